#ifndef QUILLFEN_RENDER_GRIDDATARENDERER_H
#define QUILLFEN_RENDER_GRIDDATARENDERER_H

#include <memory>
#include <vector>

#include <wx/colour.h>

#include "model/GridRaster.h"
#include "render/ViewTransform.h"

class Painter;

class GridData;
class Dataset;

// Base of the renderers that draw a grid onto a painter over a world window. The width x
// height picture spans the window plus one cell on each axis, laid out as the view options say.
class GridDataRenderer {
public:
    GridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width, int height);
    virtual ~GridDataRenderer();
    GridDataRenderer(const GridDataRenderer&) = delete;
    GridDataRenderer& operator=(const GridDataRenderer&) = delete;

    void addColor(wxColour colour);
    // Draws the grid's layer onto the painter (nothing without one, or without a grid).
    virtual void render(GridData* grid) = 0;

    // Lets the cell walk read the grid's index table straight through a prepared
    // statement (the same SQL the grid would run) instead of the grid's cursor.
    void setDataset(Dataset* source);
    // The cell size of the view's transform. The render helper hands every layer of a view
    // the plot grid's, so that all of them map alike; without it the grid's own is used.
    void setCellSize(double cellSize);
    // The smooth gradient: blocks and clouds colour every cell by its place between the
    // grid's minimum and maximum on the straight line from low to high (both reached), in
    // place of the steps of the colour list or the cloud's one colour.
    void setSmoothRamp(const wxColour& low, const wxColour& high);
    // North up and true proportions of the view (both off by default).
    void setViewOptions(const ViewOptions& options);
    // Colours blocks and isoline levels over minimum..maximum instead of the grid's own
    // range (a tree's layers on the scale every tree shares).
    void setValueRange(double minimum, double maximum);
    // What render draws onto, in layout pixels; kept by the caller.
    void setPainter(Painter* target) { painter = target; }

protected:
    // Whether there is a painter and a picture of at least one pixel to draw.
    bool canPaint() const { return painter && width >= 1 && height >= 1; }
    // The world-to-pixel transform for drawing this grid (see setCellSize).
    ViewTransform transformFor(GridData* grid) const;
    // The grid's raster and the window of the view's walk in it, or null when the cells
    // are to be walked through SQL (no raster, or bounds that no SQL text can hold).
    const GridRaster* rasterFor(GridData* grid, const ViewTransform& view, GridRaster::Window& window) const;
    // The range colours are given over: the one set, or the grid's.
    double rangeMinimum(GridData* grid) const;
    double rangeMaximum(GridData* grid) const;

    std::vector<wxColour> colors;
    Painter* painter = nullptr;
    double xmin, ymin, xmax, ymax;
    int width, height;
    Dataset* dataset = nullptr;
    bool hasViewCellSize = false;
    double viewCellSize = 0;
    bool smooth = false;
    wxColour smoothLow, smoothHigh;
    ViewOptions viewOptions;
    bool hasValueRange = false;
    double valueMinimum = 0, valueMaximum = 0;
};

// Pixel coordinate of a scaled world offset, truncated toward zero and kept well inside
// the int range (NaN gives a far-off coordinate that nothing draws at).
int TruncatePixel(double value);
// The pixel of a grid layer's position: TruncatePixel of it, a position within 1/1024 of a
// pixel of a whole pixel counting as on it. Cell edges that fall on whole pixels with
// exact coordinates (cells of 0.1 m at 50 pixels a metre) come a hair to either side from
// single-precision ones, and truncation would move about half of them by a pixel.
int LatticePixel(double value);

// Colour index of a block: ((v - base) * n / range) truncated, kept within 0..n-1, where
// base is the grid minimum and range the distance from it to the maximum, both truncated
// to whole numbers but never clamped (totals far beyond the int range keep their shares).
// A range of 0 or less gives the last colour; an infinite range (an infinite maximum)
// gives the last colour to infinite values and the first to every finite one; -1 when
// there is no colour at all.
int BlockColorIndex(double value, double base, double range, int count);

#endif
