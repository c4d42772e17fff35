#include "render/PixelBuffer.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dcmemory.h>

PixelBuffer::PixelBuffer(wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return;
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
    if (bitmap.GetDepth() == 32) {
        alphaData.reset(new wxAlphaPixelData(bitmap));
        if (!*alphaData) return;
        wxAlphaPixelData::Iterator origin(*alphaData);
        base = reinterpret_cast<unsigned char*>(origin.m_ptr);
        stride = alphaData->GetRowStride();
        pixelBytes = wxAlphaPixelFormat::SizePixel;
        redOffset = wxAlphaPixelFormat::RED;
        greenOffset = wxAlphaPixelFormat::GREEN;
        blueOffset = wxAlphaPixelFormat::BLUE;
        alphaOffset = wxAlphaPixelFormat::ALPHA;
    } else {
        nativeData.reset(new wxNativePixelData(bitmap));
        if (!*nativeData) return;
        wxNativePixelData::Iterator origin(*nativeData);
        base = reinterpret_cast<unsigned char*>(origin.m_ptr);
        stride = nativeData->GetRowStride();
        pixelBytes = wxNativePixelFormat::SizePixel;
        redOffset = wxNativePixelFormat::RED;
        greenOffset = wxNativePixelFormat::GREEN;
        blueOffset = wxNativePixelFormat::BLUE;
    }
}

void PixelBuffer::FillRect(int x, int y, int w, int h, const wxColour& colour) {
    if (!base || w <= 0 || h <= 0) return;
    // 64-bit ends: a rectangle may start far left and still reach into the bitmap.
    long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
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

wxBitmap NewBlackBitmap(int width, int height, int depth, bool forDrawingContext) {
    wxBitmap bitmap(width, height, depth);
    if (!bitmap.IsOk()) return bitmap;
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
