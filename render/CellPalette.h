#ifndef QUILLFEN_RENDER_CELLPALETTE_H
#define QUILLFEN_RENDER_CELLPALETTE_H

#include <unordered_map>
#include <vector>

#include <wx/colour.h>

#include "render/ColorClasses.h"

// The colours one render gives its cells, each known by a small index so that collected
// blocks stay small: either the steps of a colour ramp over the grid's value range
// (BlockColorIndex), or, for the smooth gradient, every distinct shade met so far on the
// straight line from the low to the high colour (SmoothShare, SmoothColour).
class CellPalette {
public:
    // The steps of ramp, lowest first, over minimum..maximum; with classes of as many
    // colours (quantiles, logarithmic), the colour they give instead.
    CellPalette(const std::vector<wxColour>& ramp, double minimum, double maximum,
                const ColorClasses* classes = nullptr);
    // A smooth gradient from low (at the minimum) to high (at the maximum).
    CellPalette(const wxColour& low, const wxColour& high, double minimum, double maximum);

    // No colour to give: a stepped ramp without steps.
    bool Empty() const { return !smooth && colours.empty(); }
    // The index of the value's colour; -1 only when Empty.
    int IndexOf(double value);
    const wxColour& operator[](int index) const { return colours[static_cast<size_t>(index)]; }

private:
    bool smooth;
    wxColour low, high;
    double minimum, maximum;
    double base = 0, range = 0;  // of the stepped ramp, as BlockColorIndex takes them
    std::vector<wxColour> colours;
    bool byClasses = false;
    ColorClasses classes;
    std::unordered_map<unsigned long, int> shadeIndex;  // smooth: 0xRRGGBB to its index
};

#endif
