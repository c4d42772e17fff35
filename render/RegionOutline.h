#ifndef QUILLFEN_RENDER_REGIONOUTLINE_H
#define QUILLFEN_RENDER_REGIONOUTLINE_H

#include <cstdint>
#include <vector>

#include "render/Painter.h"

// A picture of pixels to go into a vector figure: 0 is empty, anything else an opaque
// colour 0xRRGGBB | 0xFF000000.
struct ColourRaster {
    ColourRaster(int width, int height);
    int width, height;
    std::vector<uint32_t> pixels;

    // Fills [x, x + w) x [y, y + h), clipped to the raster, as PixelBuffer fills a bitmap.
    void FillRect(int x, int y, int w, int h, const PaintColour& colour);
    bool Empty() const;
};

uint32_t RasterValue(const PaintColour& colour);
PaintColour RasterColour(uint32_t value);

// Every region of one value (pixels touching along a side) traced to its outline: for each
// value, the loops of all its regions along the pixel edges, outer edges and holes alike,
// which filled with the even-odd rule cover exactly its pixels. Straight runs are one
// segment. Values in order of their first pixel.
struct TracedRegions {
    uint32_t value;
    PaintLoops loops;
};
std::vector<TracedRegions> TraceRegions(const ColourRaster& raster);

// Fills every colour of the raster as one shape, offset by (x, y) layout pixels.
void PaintRaster(Painter& painter, const ColourRaster& raster, double x = 0, double y = 0);

#endif
