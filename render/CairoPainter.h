#ifndef QUILLFEN_RENDER_CAIROPAINTER_H
#define QUILLFEN_RENDER_CAIROPAINTER_H

#include <string>

#include "render/Painter.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Draws through cairo onto an image surface (pixels, written as PNG) or a PDF surface (with
// its fonts embedded as extractable subsets). Needs no display.
class CairoPainter : public Painter {
public:
    // A pixelWidth x pixelHeight picture, opaque black at first, drawn at scale device
    // pixels per layout pixel.
    static CairoPainter Image(int pixelWidth, int pixelHeight, double scale);
    // A PDF of widthPoints x heightPoints written to path, layout pixels at 72/96 points.
    static CairoPainter Pdf(const std::string& path, double widthPoints, double heightPoints);

    CairoPainter(CairoPainter&& other) noexcept;
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;
    ~CairoPainter() override;

    bool Ok() const;
    // Why the surface failed, or "".
    std::string Error() const;

    void BeginGroup(const std::string& name, double x, double y, double clipWidth, double clipHeight) override;
    void EndGroup() override;
    void FillRect(double x, double y, double width, double height, const PaintColour& colour) override;
    void FillLoops(const PaintLoops& loops, const PaintColour& colour) override;
    void StrokeLines(const PaintLoops& lines, double width, const PaintColour& colour) override;
    void FillCircle(double cx, double cy, double radius, const PaintColour& colour) override;
    void StrokeCircle(double cx, double cy, double radius, double width, const PaintColour& colour) override;
    void Text(const std::string& utf8, double x, double y, const PaintFont& font, TextAlign align,
              const PaintColour& colour) override;
    void FillRaster(const ColourRaster& raster, double x, double y) override;

    // The image surface's pixels (cairo's native 32-bit layout), after a flush; null for PDF.
    cairo_surface_t* Surface() { return surface; }
    // The image as PNG bytes recording dpi; empty on failure.
    std::string PngBytes(double dpi);
    // Ends a PDF (writes the last page); false when the file could not be written.
    bool Finish();

private:
    CairoPainter(cairo_surface_t* surface, double scale);
    void SetColour(const PaintColour& colour);

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

// Puts a pHYs chunk recording dpi into PNG bytes, right after the header chunk (replacing
// one already there); false when the bytes are no PNG.
bool SetPngDpi(std::string& png, double dpi);

#endif
