#ifndef QUILLFEN_RENDER_PIXELBUFFER_H
#define QUILLFEN_RENDER_PIXELBUFFER_H

#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/rawbmp.h>

// Direct write access to a bitmap's pixels for layers that fill many cells: one memory
// write per pixel instead of one drawing call per cell. The bitmap must not be selected
// into a drawing context while this exists.
class PixelBuffer {
public:
    explicit PixelBuffer(wxBitmap& bitmap);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    bool Ok() const { return base != nullptr; }
    // Fills the opaque rectangle [x, x + w) x [y, y + h), clipped to the bitmap.
    void FillRect(int x, int y, int w, int h, const wxColour& colour);
    // Copies the colours of rows of 32-bit 0xAARRGGBB pixels (cairo's image layout) of the
    // bitmap's size, every pixel opaque.
    void CopyRgb(const unsigned char* pixels, int pixelStride);

private:
    // Gets direct access through one of the toolkit's pixel layouts; false when refused.
    template <typename PixelData>
    bool Open(std::unique_ptr<PixelData>& data, wxBitmap& bitmap);

    std::unique_ptr<wxAlphaPixelData> alphaData;
    std::unique_ptr<wxNativePixelData> nativeData;
    unsigned char* base = nullptr;
    int stride = 0;
    int pixelBytes = 0;
    int redOffset = 0, greenOffset = 1, blueOffset = 2, alphaOffset = -1;
    int width = 0, height = 0;
};

// A new bitmap of the given depth (-1: the display's) with every pixel black and opaque (a
// fresh bitmap holds garbage until cleared). The toolkit keeps a bitmap either as a pixel
// buffer or as a drawing surface and converts the whole bitmap when it changes hands, so
// one that drawing-context layers will draw on is cleared through a drawing context, and
// one only pixel-buffer layers will fill is cleared directly.
wxBitmap NewBlackBitmap(int width, int height, int depth, bool forDrawingContext = false);

#endif
