#include "render/ColorClasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/GridDataRenderer.h"

ColorClasses ColorClasses::Equal(double minimum, double maximum, int count) {
    ColorClasses classes;
    classes.count = std::max(0, count);
    // The whole-number base and range the block layers have always used.
    classes.base = std::trunc(minimum);
    classes.range = std::trunc(maximum - classes.base);
    return classes;
}

ColorClasses ColorClasses::FromValues(ClassRule rule, std::vector<double> values, double minimum, double maximum,
                                      int count) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v == 0 || std::isnan(v); }),
                 values.end());
    if (rule == ClassRule::Equal || count <= 0 || values.empty()) return Equal(minimum, maximum, count);
    ColorClasses classes;
    classes.rule = rule;
    classes.count = count;
    const size_t n = static_cast<size_t>(count);
    classes.lower.assign(n, NAN);

    if (rule == ClassRule::Quantile) {
        std::sort(values.begin(), values.end());
        const size_t m = values.size();
        classes.lower[0] = values.front();
        classes.highest = values.back();
        if (values.front() == values.back()) {
            std::fill(classes.lower.begin() + 1, classes.lower.end(), values.front());
            return classes;
        }
        for (size_t k = 1; k < n; ++k) {
            // The first cell whose count of smaller cells reaches k / n of them.
            const uint64_t wanted = (static_cast<uint64_t>(k) * m + n - 1) / n;
            size_t at = static_cast<size_t>(wanted);
            // Inside a run of equal values the run's first cell decides: the next value.
            if (at > 0 && at < m && values[at - 1] == values[at])
                at = static_cast<size_t>(std::upper_bound(values.begin() + static_cast<std::ptrdiff_t>(at), values.end(),
                                                          values[at]) -
                                         values.begin());
            if (at >= m) break;
            classes.lower[k] = values[at];
        }
        return classes;
    }

    // Log.
    double smallest = NAN, largest = NAN, lowest = values.front(), top = values.front();
    for (double v : values) {
        lowest = std::min(lowest, v);
        top = std::max(top, v);
        if (v > 0 && std::isfinite(v)) {
            if (!(v >= smallest)) smallest = v;
            if (!(v <= largest)) largest = v;
        }
    }
    if (std::isnan(smallest)) return Equal(minimum, maximum, count);
    classes.lower[0] = lowest;
    classes.highest = top;
    const double from = std::log10(smallest), to = std::log10(largest);
    for (size_t k = 1; k < n; ++k) {
        const double bound = std::pow(10.0, from + (to - from) * static_cast<double>(k) / static_cast<double>(n));
        // Rounding must not carry a bound outside the values it splits.
        classes.lower[k] = std::min(largest, std::max(smallest, bound));
    }
    return classes;
}

int ColorClasses::IndexOf(double value) const {
    if (count <= 0) return -1;
    if (rule == ClassRule::Equal) return BlockColorIndex(value, base, range, count);
    if (std::isnan(value)) return 0;
    // The colours whose lower bound the value reaches; NaN bounds (never reached) sit at the end.
    const auto reached = std::find_if(lower.begin() + 1, lower.end(), [](double b) { return std::isnan(b); });
    const auto past = std::upper_bound(lower.begin() + 1, reached, value);
    return static_cast<int>(past - lower.begin()) - 1;
}

ColorClasses::Bounds ColorClasses::ClassBounds(int k) const {
    Bounds bounds;
    if (rule == ClassRule::Equal || k < 0 || k >= count) return bounds;
    const size_t at = static_cast<size_t>(k);
    bounds.low = lower[at];
    if (std::isnan(bounds.low)) return bounds;
    // Up to the next colour that some value reaches.
    size_t next = at + 1;
    while (next < lower.size() && !std::isnan(lower[next]) && lower[next] == bounds.low) ++next;
    const bool last = next >= lower.size() || std::isnan(lower[next]);
    // Colours with the same lower bound as a later one are skipped over by every value.
    if (next != at + 1) return bounds;
    bounds.high = last ? highest : lower[next];
    bounds.closed = last;
    bounds.empty = false;
    return bounds;
}
