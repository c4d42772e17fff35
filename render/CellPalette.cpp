/*
 * Turns cell values into colour indexes. A stepped palette has its colours from the start and
 * picks one by class or by equal steps; a smooth one starts empty and gains a colour whenever
 * IndexOf meets a new shade.
 */
#include "render/CellPalette.h"

#include <cmath>

#include "render/ColorRamps.h"
#include "render/GridDataRenderer.h"

CellPalette::CellPalette(const std::vector<wxColour>& ramp, double minimum, double maximum,
                         const ColorClasses* given)
    : smooth(false), minimum(minimum), maximum(maximum), colours(ramp) {
    // The counts must match, or the classes could give an index outside the ramp; otherwise equal
    // steps are used.
    byClasses = given && given->Rule() != ClassRule::Equal && given->Count() == static_cast<int>(ramp.size());
    if (byClasses) classes = *given;
    // Whole numbers as the colour shares need them, but not squeezed into the int range:
    // totals in the hundreds of millions keep their own colours.
    base = std::trunc(minimum);
    // For 2.7 to 10.2, base is 2 and range is 8.
    range = std::trunc(maximum - base);
}

CellPalette::CellPalette(const wxColour& low, const wxColour& high, double minimum, double maximum)
    : smooth(true), low(low), high(high), minimum(minimum), maximum(maximum) {}

int CellPalette::IndexOf(double value) {
    if (!smooth && byClasses) return classes.IndexOf(value);
    if (!smooth) return BlockColorIndex(value, base, range, static_cast<int>(colours.size()));
    const wxColour shade = SmoothColour(low, high, SmoothShare(value, minimum, maximum));
    const unsigned long key = (static_cast<unsigned long>(shade.Red()) << 16) |
                              (static_cast<unsigned long>(shade.Green()) << 8) | shade.Blue();
    auto found = shadeIndex.find(key);
    if (found != shadeIndex.end()) return found->second;
    const int index = static_cast<int>(colours.size());
    // May move the stored colours, so a reference from operator[] must not be kept across IndexOf.
    colours.push_back(shade);
    shadeIndex.emplace(key, index);
    return index;
}
