#ifndef QUILLFEN_RENDER_PAINTER_H
#define QUILLFEN_RENDER_PAINTER_H

#include <cstdint>
#include <string>
#include <vector>

// One drawing interface for every target a figure goes to: pixels (the PNG), SVG and PDF.
// Coordinates are in layout pixels (96 a inch, y down); a target scales them to its own
// resolution, so line widths, dot sizes and fonts keep their look at any DPI.
struct PaintColour {
    unsigned char red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const PaintColour& other) const {
        return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
    }
    bool operator!=(const PaintColour& other) const { return !(*this == other); }
};

struct PaintPoint {
    double x = 0, y = 0;
};

// Closed loops; filled together with the even-odd rule, so a loop inside another is a hole.
using PaintLoops = std::vector<std::vector<PaintPoint>>;

struct ColourRaster;

struct PaintFont {
    double size = 12;  // pixel height of the em
    bool bold = false;
};

// A line of text's measures with a font: its advance width, and the line box above and
// below the baseline.
struct TextMeasure {
    double width = 0, ascent = 0, descent = 0;
    double Height() const { return ascent + descent; }
};

enum class TextAlign { Left, Centre, Right };

class Painter {
public:
    virtual ~Painter() = default;

    // Groups the following shapes under a name (an SVG group), drawn with their origin at
    // (x, y) and, with a clip size above 0, cut to clipWidth x clipHeight from there.
    // Groups nest; each BeginGroup takes one EndGroup.
    virtual void BeginGroup(const std::string& name, double x = 0, double y = 0, double clipWidth = 0,
                            double clipHeight = 0) = 0;
    virtual void EndGroup() = 0;

    virtual void FillRect(double x, double y, double width, double height, const PaintColour& colour) = 0;
    virtual void FillLoops(const PaintLoops& loops, const PaintColour& colour) = 0;
    // Open polylines of one width and colour, drawn as one shape.
    virtual void StrokeLines(const PaintLoops& lines, double width, const PaintColour& colour) = 0;
    // A disc, its outline of the given width in the same colour (width 0: no outline).
    virtual void FillCircle(double cx, double cy, double radius, const PaintColour& colour) = 0;
    virtual void StrokeCircle(double cx, double cy, double radius, double width, const PaintColour& colour) = 0;
    // One line of UTF-8 text whose box has its top at y; x is its left edge, centre or right
    // edge as align says.
    virtual void Text(const std::string& utf8, double x, double y, const PaintFont& font, TextAlign align,
                      const PaintColour& colour) = 0;
    // The raster's colours at (x, y), one layout pixel each: vector targets fill every
    // colour's traced regions as one shape; a pixel target may copy the pixels.
    virtual void FillRaster(const ColourRaster& raster, double x, double y);
    // Every target measures text with the same font machinery, so layouts agree.
    TextMeasure Measure(const std::string& utf8, const PaintFont& font) const;
};

// The text with every byte that is no part of a UTF-8 character, and every control
// character, replaced by U+FFFD: cairo stops drawing for good at a bad string.
std::string ValidUtf8(const std::string& text);

// Text measured as every painter measures it.
TextMeasure MeasureText(const std::string& utf8, const PaintFont& font);

// The font family every target names and measures with.
extern const char* const kPaintFontFamily;

#endif
