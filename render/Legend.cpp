#include "render/Legend.h"

#include <algorithm>
#include <cmath>

#include "render/ColorClasses.h"
#include "render/ColorRamps.h"

const char kUptakeUnit[] = "uptake per cell";
const char kTreesUnit[] = "trees";
const char kNoUptake[] = "no uptake";

// At least decimals, and as many more as a value other than 0 needs to show its first digit.
int DecimalsShowing(double value, int decimals) {
    if (!std::isfinite(value) || value == 0) return decimals;
    while (decimals < 12 && std::fabs(value) < std::pow(10.0, -decimals)) ++decimals;
    return decimals;
}

namespace {

const char kDash[] = " \u2013 ";

// The label of a step covering [low, high), or [low, high] when closed (the last step, or
// one that ends at the largest value drawn).
wxString RangeLabel(double low, double high, bool closed, bool wholeNumbers, int decimals) {
    if (!wholeNumbers) {
        // An isoline level between two whole numbers holds no value (levels go by whole parts).
        if (!closed && !(low < high)) return "none";
        return LegendNumber(low, decimals) + wxString::FromUTF8(kDash) + LegendNumber(high, decimals);
    }
    // Tree counts are whole numbers: the ones the step holds.
    const double first = std::ceil(low);
    const double last = closed ? std::floor(high) : std::ceil(high) - 1;
    if (!(first <= last)) return "none";
    if (first == last) return LegendNumber(first, 0);
    return LegendNumber(first, 0) + wxString::FromUTF8(kDash) + LegendNumber(last, 0);
}

void LabelEntries(std::vector<LegendEntry>& entries, bool wholeNumbers, int decimals) {
    for (size_t k = 0; k < entries.size(); ++k)
        entries[k].label = RangeLabel(entries[k].low, entries[k].high, k + 1 == entries.size(), wholeNumbers, decimals);
}

// Narrows labelled steps to the values drawn, lowest..highest: the step holding lowest
// starts there, the one holding highest ends there, and those wholly outside read "none".
void NarrowToDrawn(std::vector<LegendEntry>& entries, double lowest, double highest, bool wholeNumbers,
                   int decimals) {
    if (std::isnan(lowest) && std::isnan(highest)) return;
    for (size_t k = 0; k < entries.size(); ++k) {
        LegendEntry& entry = entries[k];
        const bool last = k + 1 == entries.size();
        const bool belowAll = !std::isnan(lowest) && (last ? entry.high < lowest : entry.high <= lowest);
        const bool aboveAll = !std::isnan(highest) && entry.low > highest;
        if (belowAll || aboveAll) {
            entry.label = "none";
            continue;
        }
        double low = entry.low, high = entry.high;
        bool closed = last;
        if (!std::isnan(lowest) && lowest > low) low = lowest;
        if (!std::isnan(highest) && highest < high) {
            high = highest;
            closed = true;
        }
        entry.label = RangeLabel(low, high, closed, wholeNumbers, decimals);
        // Values drawn are not 0, and a bound narrowed to one must not read as 0 either.
        if (!wholeNumbers && (low != entry.low || high != entry.high) && low < high)
            entry.label = LegendNumber(low, low != entry.low ? DecimalsShowing(low, decimals) : decimals) +
                          wxString::FromUTF8(kDash) +
                          LegendNumber(high, high != entry.high ? DecimalsShowing(high, decimals) : decimals);
        entry.low = low;
        entry.high = high;
    }
}

}  // namespace

wxString LegendNumber(double value, int decimals) {
    if (std::isinf(value)) return wxString::FromUTF8(value > 0 ? "\u221e" : "\u2212\u221e");
    if (std::isnan(value)) return "?";
    return wxString::Format("%.*f", decimals, value);
}

int LegendDecimals(double width) {
    if (!(width > 0) || !std::isfinite(width)) return 0;
    const int decimals = 1 - static_cast<int>(std::floor(std::log10(width)));
    return std::max(0, std::min(6, decimals));
}

LegendEntry ZeroEntry(const wxColour& background, bool counts) {
    return {background, 0, 0, counts ? "0 / no trees" : "0 / no roots"};
}

std::vector<LegendEntry> BlockLegendEntries(const std::vector<wxColour>& ramp, double minimum, double maximum,
                                            bool wholeNumbers, double lowest, double highest) {
    std::vector<LegendEntry> entries;
    const size_t n = ramp.size();
    if (n == 0) return entries;
    // The same whole-number base and range BlockColorIndex is given.
    const double base = std::trunc(minimum);
    const double range = std::trunc(maximum - base);
    if (!(range > 0)) {
        // Every cell takes the last colour.
        entries.push_back({ramp.back(), minimum, maximum, wxString()});
        const int decimals = LegendDecimals((maximum - minimum) / 100);
        LabelEntries(entries, wholeNumbers, decimals);
        NarrowToDrawn(entries, lowest, highest, wholeNumbers, decimals);
        return entries;
    } else if (std::isinf(range)) {
        // Finite values take the first colour, infinite ones the last.
        entries.push_back({ramp.front(), minimum, HUGE_VAL, wxString()});
        entries.push_back({ramp.back(), HUGE_VAL, HUGE_VAL, wxString()});
        LabelEntries(entries, wholeNumbers, 1);
        entries.front().label = "finite values";
        return entries;
    } else {
        for (size_t k = 0; k < n; ++k) {
            double low = base + range * static_cast<double>(k) / static_cast<double>(n);
            double high = base + range * static_cast<double>(k + 1) / static_cast<double>(n);
            // The first step also takes values below the truncated minimum, the last every
            // value up to the maximum.
            if (k == 0) low = std::min(low, minimum);
            if (k + 1 == n) high = std::max(high, maximum);
            entries.push_back({ramp[k], low, high, wxString()});
        }
    }
    const int decimals = LegendDecimals(range / static_cast<double>(n));
    LabelEntries(entries, wholeNumbers, decimals);
    NarrowToDrawn(entries, lowest, highest, wholeNumbers, decimals);
    return entries;
}

std::vector<LegendEntry> ClassLegendEntries(const std::vector<wxColour>& ramp, const ColorClasses& classes,
                                            double minimum, double maximum, bool wholeNumbers, double lowest) {
    if (classes.Rule() == ClassRule::Equal || classes.Count() != static_cast<int>(ramp.size()))
        return BlockLegendEntries(ramp, minimum, maximum, wholeNumbers, lowest);
    std::vector<LegendEntry> entries;
    // An empty step sits where the values before it end, so that a bar of steps still runs
    // from the smallest value drawn to the largest.
    double reached = classes.ClassBounds(0).low;
    for (int k = 0; k < classes.Count(); ++k) {
        const ColorClasses::Bounds bounds = classes.ClassBounds(k);
        LegendEntry entry{ramp[static_cast<size_t>(k)], bounds.low, bounds.high, "none"};
        if (!bounds.empty) {
            // Each step its own decimals: logarithmic steps differ in width by orders of
            // magnitude, and no bound drawn may read as 0.
            const double width = bounds.high - bounds.low;
            const int decimals = LegendDecimals(std::isfinite(width) && width > 0 ? width : std::fabs(bounds.low));
            const int lowDecimals = DecimalsShowing(bounds.low, decimals);
            const int highDecimals = DecimalsShowing(bounds.high, decimals);
            if (wholeNumbers)
                entry.label = RangeLabel(bounds.low, bounds.high, bounds.closed, true, 0);
            else
                entry.label = LegendNumber(bounds.low, lowDecimals) + wxString::FromUTF8(kDash) +
                              LegendNumber(bounds.high, highDecimals);
            reached = bounds.high;
        } else {
            entry.low = entry.high = reached;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<LegendEntry> IsolineLegendEntries(const std::vector<wxColour>& ramp, double minimum, double maximum,
                                              bool wholeNumbers) {
    std::vector<LegendEntry> entries;
    const size_t n = ramp.size();
    if (n == 0) return entries;
    const double step = (maximum - minimum) / static_cast<double>(n);
    // No level without a positive, finite step: the renderer draws no line then.
    if (!(step > 0) || !std::isfinite(step)) return entries;
    for (size_t k = 0; k < n; ++k) {
        // A value reaches level k once its whole part reaches k steps.
        double low = k == 0 ? std::min(0.0, minimum) : std::ceil(step * static_cast<double>(k));
        double high = k + 1 == n ? std::max(maximum, low) : std::ceil(step * static_cast<double>(k + 1));
        entries.push_back({ramp[k], low, high, wxString()});
    }
    LabelEntries(entries, wholeNumbers, LegendDecimals(step));
    return entries;
}

LegendSection SteppedSection(const wxString& title, const wxString& unit, std::vector<LegendEntry> entries,
                             double minimum, double maximum, bool wholeNumbers) {
    LegendSection section;
    section.title = title;
    section.unit = unit;
    section.entries = std::move(entries);
    if (section.entries.size() > kMostLegendRows) {
        section.bar = true;
        section.minimum = section.entries.front().low;
        section.maximum = section.entries.back().high;
        const int decimals = wholeNumbers ? 0 : LegendDecimals((maximum - minimum) / 100);
        section.minimumLabel = LegendNumber(section.minimum, decimals);
        section.maximumLabel = LegendNumber(section.maximum, decimals);
    }
    return section;
}

LegendSection SmoothSection(const wxString& title, const wxString& unit, const wxColour& low, const wxColour& high,
                            double minimum, double maximum, bool wholeNumbers) {
    LegendSection section;
    section.title = title;
    section.unit = unit;
    section.bar = true;
    section.continuous = true;
    section.barLow = low;
    section.barHigh = high;
    section.minimum = minimum;
    section.maximum = maximum;
    const int decimals = wholeNumbers ? 0 : LegendDecimals((maximum - minimum) / 100);
    section.minimumLabel = LegendNumber(minimum, decimals);
    section.maximumLabel = LegendNumber(maximum, decimals);
    return section;
}

wxColour LegendBarColour(const LegendSection& section, double share) {
    share = share < 0 ? 0 : share > 1 ? 1 : share;
    if (section.continuous) return SmoothColour(section.barLow, section.barHigh, share);
    if (section.entries.empty()) return wxColour(0, 0, 0);
    // Equal bands, one per step, in order.
    const size_t n = section.entries.size();
    const size_t band = std::min(n - 1, static_cast<size_t>(share * static_cast<double>(n)));
    return section.entries[band].colour;
}
