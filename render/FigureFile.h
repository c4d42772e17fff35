#ifndef QUILLFEN_RENDER_FIGUREFILE_H
#define QUILLFEN_RENDER_FIGUREFILE_H

#include <string>

#include "render/Figure.h"

enum class FigureFormat { Png, Svg, Pdf };

// How big a figure is: the map's pixels (the furniture goes around them), or the whole
// figure on paper in millimetres; drawn at dpi, so that at more than 96 dpi lines, dots,
// fonts and the furniture grow by dpi / 96 and the figure looks like the screen.
struct FigureSize {
    bool millimetres = false;
    int width = 800, height = 600;
    double widthMm = 0, heightMm = 0;
    double dpi = 96;
};

// The format a file name's extension asks for (.png, .svg, .pdf in any case); false for any
// other extension. A name without one is PNG.
bool FigureFormatOfName(const std::string& path, FigureFormat& format);

// The figure laid out for its size, and the pixels of the whole figure at its dpi.
FigureLayout LayOutFigure(const FigureSize& size, const FigureContent& content, const Legend& legend);
void FigurePixels(const FigureSize& size, const FigureLayout& layout, int& width, int& height);

// Draws the figure and writes it to path in the format; false with a reason on failure.
// tooLarge, when set, is asked about the picture's pixels before a PNG is drawn and
// returns why they cannot be drawn, or "".
bool WriteFigure(RenderHelper& helper, const FigureContent& content, const Legend& legend, const FigureSize& size,
                 FigureFormat format, const std::string& path, std::string& error,
                 std::string (*tooLarge)(int width, int height) = nullptr);

#endif
