#ifndef QUILLFEN_TESTS_COMMON_COLOURS_H
#define QUILLFEN_TESTS_COMMON_COLOURS_H

#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/image.h>

// The five steps blocks and isolines take without a chosen ramp, lowest first: written out
// here, not taken from the program, so that pixel tests notice when its colours change.
inline const std::vector<wxColour> kFixedRamp = {wxColour(0, 0, 150), wxColour(0, 150, 100), wxColour(100, 200, 0),
                                                 wxColour(255, 255, 0), wxColour(255, 0, 0)};

// A colour as "rgb(r, g, b)": failed comparisons print something readable.
inline std::string Name(const wxColour& colour) { return colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString(); }

// Whether two colours have the same red, green and blue (alpha aside).
inline bool SameRgb(const wxColour& a, const wxColour& b) {
    return a.Red() == b.Red() && a.Green() == b.Green() && a.Blue() == b.Blue();
}

// The colour of one pixel of an image.
inline wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

#endif
