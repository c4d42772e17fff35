#ifndef QUILLFEN_PREFS_RGBA_H
#define QUILLFEN_PREFS_RGBA_H

// A colour as the settings keep it: plain bytes, so that the settings need no GUI toolkit.
// render/RgbaColour.h turns it into the toolkit's colour where something is drawn.
struct Rgba {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

#endif
