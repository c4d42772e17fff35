#ifndef QUILLFEN_RENDER_PAINTCOLOURS_H
#define QUILLFEN_RENDER_PAINTCOLOURS_H

#include <wx/colour.h>
#include <wx/string.h>

#include "render/Painter.h"

// The renderers keep their colours as the toolkit's; painters take plain ones.
inline PaintColour ToPaint(const wxColour& colour) {
    PaintColour paint;
    if (!colour.IsOk()) return paint;
    paint.red = colour.Red();
    paint.green = colour.Green();
    paint.blue = colour.Blue();
    return paint;
}

inline std::string PaintText(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return std::string(utf8.data(), utf8.length());
}

#endif
