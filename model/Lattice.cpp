#include "model/Lattice.h"

#include <cmath>

double LatticeSpacing(double roughSpacing, double low, double high) {
    const double span = high - low;
    if (!(roughSpacing > 0) || !std::isfinite(roughSpacing) || !(span > 0) || !std::isfinite(span))
        return roughSpacing;
    const double steps = span / roughSpacing;
    const double whole = std::round(steps);
    // Past 2^52 steps a double no longer tells whole steps apart.
    if (whole < 1 || whole > 4503599627370496.0 || std::fabs(steps - whole) > 0.1) return roughSpacing;
    return span / whole;
}
