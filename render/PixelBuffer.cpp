/*
 * Writes colours straight into a bitmap's memory and makes black bitmaps. The constructor picks a
 * pixel layout by depth, and Open records the base address, strides and channel offsets that
 * FillRect and CopyRgb then use. When the bitmap is invalid or access is refused, base stays null
 * and both do nothing. NewBlackBitmap clears through this access or through a drawing context.
 */
#include "render/PixelBuffer.h"

#include <algorithm>
#include <cstdint>

#include <wx/brush.h>
#include <wx/dcmemory.h>

PixelBuffer::PixelBuffer(wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return;
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
    // Other depths keep alphaOffset at -1, which makes the writers skip the alpha byte.
    if (bitmap.GetDepth() == 32) {
        if (Open(alphaData, bitmap)) alphaOffset = wxAlphaPixelFormat::ALPHA;
    } else {
        Open(nativeData, bitmap);
    }
}

template <typename PixelData>
bool PixelBuffer::Open(std::unique_ptr<PixelData>& data, wxBitmap& bitmap) {
    using Format = typename PixelData::Iterator::PixelFormat;
    // The pixel data object lives in a member because base points into the memory it gives access
    // to.
    data.reset(new PixelData(bitmap));
    if (!*data) return false;
    typename PixelData::Iterator origin(*data);
    base = reinterpret_cast<unsigned char*>(origin.m_ptr);
    // Can be negative where rows are stored bottom up, so row offsets are computed signed.
    stride = data->GetRowStride();
    pixelBytes = Format::SizePixel;
    redOffset = Format::RED;
    greenOffset = Format::GREEN;
    blueOffset = Format::BLUE;
    return true;
}

void PixelBuffer::FillRect(int x, int y, int w, int h, const wxColour& colour) {
    if (!base || w <= 0 || h <= 0) return;
    // 64-bit ends: a rectangle may start far left and still reach into the bitmap.
    long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    // With x = -5 and w = 8 the columns filled are 0 to 2.
    long long x1 = std::min<long long>((long long)x + w, width);
    long long y1 = std::min<long long>((long long)y + h, height);
    if (x0 >= x1 || y0 >= y1) return;
    const unsigned char r = colour.Red(), g = colour.Green(), b = colour.Blue();
    for (long long row = y0; row < y1; ++row) {
        unsigned char* pixel = base + row * stride + x0 * pixelBytes;
        for (long long column = x0; column < x1; ++column, pixel += pixelBytes) {
            pixel[redOffset] = r;
            pixel[greenOffset] = g;
            pixel[blueOffset] = b;
            if (alphaOffset >= 0) pixel[alphaOffset] = 255;
        }
    }
}

void PixelBuffer::CopyRgb(const unsigned char* pixels, int pixelStride) {
    if (!base || !pixels) return;
    for (int row = 0; row < height; ++row) {
        // pixelStride is in bytes, and the source needs at least the bitmap's width and height.
        // Reading whole 32-bit values keeps the shifts independent of byte order: 0xFF102030 gives
        // red 0x10, green 0x20, blue 0x30.
        const uint32_t* in = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(row) * pixelStride);
        unsigned char* pixel = base + static_cast<long long>(row) * stride;
        for (int column = 0; column < width; ++column, pixel += pixelBytes) {
            const uint32_t value = in[column];
            pixel[redOffset] = static_cast<unsigned char>(value >> 16);
            pixel[greenOffset] = static_cast<unsigned char>(value >> 8);
            pixel[blueOffset] = static_cast<unsigned char>(value);
            if (alphaOffset >= 0) pixel[alphaOffset] = 255;
        }
    }
}

wxBitmap NewBlackBitmap(int width, int height, int depth, bool forDrawingContext) {
    wxBitmap bitmap(width, height, depth);
    if (!bitmap.IsOk()) return bitmap;
    // The buffer's scope ends before the drawing context below selects the bitmap; refused access
    // falls through to that path.
    if (!forDrawingContext) {
        PixelBuffer pixels(bitmap);
        if (pixels.Ok()) {
            pixels.FillRect(0, 0, width, height, *wxBLACK);
            return bitmap;
        }
    }
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}
