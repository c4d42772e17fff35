#ifndef QUILLFEN_PREFS_REMEMBEREDIMAGE_H
#define QUILLFEN_PREFS_REMEMBEREDIMAGE_H

#include <wx/string.h>

// File > Save Current Image's choices beyond the file name, kept between runs in the
// settings file. The pixel size is the view's each time and is not kept.
struct ImageChoices {
    bool millimetres = false;  // the size in millimetres at dpi, not the view's pixels
    int width = 0, height = 0; // pixels (the view's at first)
    double widthMm = 160, heightMm = 120;
    double dpi = 300;          // with millimetres; pixels are 96 dpi, as on the screen
    bool legend = false;
    bool scaleBar = false;
    bool northArrow = false;
    bool title = false;
    wxString titleText;
    // Set by a dialog that asked about the legend itself, so that it is not asked again.
    bool legendAnswered = false;
    // Whether the view has a legend to offer (not kept).
    bool legendOffered = false;

    // Whether the picture is the view as it stands (today's PNG of the canvas): pixels at
    // the view's size and nothing drawn around the map but, perhaps, the legend.
    bool IsTheView(int viewWidth, int viewHeight) const {
        return !millimetres && width == viewWidth && height == viewHeight && !scaleBar && !northArrow &&
               !(title && !titleText.empty());
    }
};

// Reads the kept choices into choices (a missing file or key leaves a choice as it is; a
// value out of range is ignored).
void LoadImageChoices(ImageChoices& choices, const wxString& file);
// Writes them, leaving the file's other settings as they were.
void SaveImageChoices(const ImageChoices& choices, const wxString& file);

#endif
