#ifndef QUILLFEN_RENDER_RGBACOLOUR_H
#define QUILLFEN_RENDER_RGBACOLOUR_H

#include <wx/colour.h>

#include "prefs/Rgba.h"

// Between the settings' colours and the toolkit's. A colour that is not set (a picker that
// never chose one) reads as opaque black, as the toolkit draws it.
inline wxColour ToColour(const Rgba& rgb) { return wxColour(rgb.red, rgb.green, rgb.blue, rgb.alpha); }

inline Rgba ToRgba(const wxColour& colour) {
    if (!colour.IsOk()) return Rgba{};
    return Rgba{colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()};
}

#endif
