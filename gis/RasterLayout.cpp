#include "gis/RasterLayout.h"

#include <algorithm>
#include <cmath>

#include "data/DecimalText.h"
#include "model/Lattice.h"

namespace {

// The distinct values of one axis, sorted; values closer than a billionth of the extent
// are one (a coordinate written twice in different digits).
std::vector<double> Distinct(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double scale = std::max(std::fabs(values.front()), std::fabs(values.back()));
    const double same = std::max(scale, 1.0) * 1e-9;
    std::vector<double> distinct;
    for (double value : values)
        if (distinct.empty() || value - distinct.back() > same) distinct.push_back(value);
    return distinct;
}

// The lattice spacing of one axis: its smallest step, evened out over the extent; 0 for a
// single value.
double AxisSpacing(const std::vector<double>& distinct) {
    if (distinct.size() < 2) return 0.0;
    double step = distinct[1] - distinct[0];
    for (size_t i = 2; i < distinct.size(); ++i) step = std::min(step, distinct[i] - distinct[i - 1]);
    return LatticeSpacing(step, distinct.front(), distinct.back());
}

std::string Point(double x, double y) { return "(" + FormatDecimal(x) + ", " + FormatDecimal(y) + ")"; }

}  // namespace

bool FitRaster(const std::vector<double>& x, const std::vector<double>& y, RasterLayout& layout,
               std::string& error) {
    if (x.empty()) {
        error = "the grid has no cells";
        return false;
    }
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            error = "a cell's coordinates are not finite numbers, so it has no place in a raster";
            return false;
        }
    const std::vector<double> xs = Distinct(x), ys = Distinct(y);
    const double dx = AxisSpacing(xs), dy = AxisSpacing(ys);
    if (dx == 0.0 && dy == 0.0) {
        error = "the grid has a single cell, so its cell size cannot be told";
        return false;
    }
    if (dx != 0.0 && dy != 0.0 && std::fabs(dx - dy) > 1e-6 * std::max(dx, dy)) {
        error = "the cells are not squares: they lie " + FormatDecimal(dx) + " apart in x and " + FormatDecimal(dy) +
                " apart in y";
        return false;
    }
    const double size = dx != 0.0 ? dx : dy;
    const double columns = std::round((xs.back() - xs.front()) / size) + 1;
    const double rows = std::round((ys.back() - ys.front()) / size) + 1;
    // A sparse grid of tiny cells would make a raster far larger than the plot's data.
    if (columns * rows > std::max(64.0 * static_cast<double>(x.size()), 67108864.0)) {
        error = "the cells would fill a raster of " + FormatDecimal(columns) + " by " + FormatDecimal(rows) +
                " pixels, far more than the grid's " + std::to_string(x.size()) + " cells";
        return false;
    }
    layout.cellSize = size;
    layout.columns = static_cast<size_t>(columns);
    layout.rows = static_cast<size_t>(rows);
    layout.west = xs.front() - size / 2;
    layout.north = ys.back() + size / 2;
    layout.pixels.assign(x.size(), 0);
    std::vector<bool> taken(layout.columns * layout.rows, false);
    for (size_t i = 0; i < x.size(); ++i) {
        const double column = (x[i] - xs.front()) / size, row = (ys.back() - y[i]) / size;
        const double c = std::round(column), r = std::round(row);
        // A hundredth of a cell is far beyond rounding and far below any other lattice.
        if (std::fabs(column - c) > 0.01 || std::fabs(row - r) > 0.01) {
            error = "the cell at " + Point(x[i], y[i]) + " lies off the lattice of " + FormatDecimal(size) +
                    " by " + FormatDecimal(size) + " cells the others form (cells of different sizes?)";
            return false;
        }
        const size_t pixel = static_cast<size_t>(r) * layout.columns + static_cast<size_t>(c);
        if (taken[pixel]) {
            error = "two cells lie at " + Point(x[i], y[i]);
            return false;
        }
        taken[pixel] = true;
        layout.pixels[i] = pixel;
    }
    return true;
}
