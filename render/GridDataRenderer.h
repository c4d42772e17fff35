#ifndef QUILLFEN_RENDER_GRIDDATARENDERER_H
#define QUILLFEN_RENDER_GRIDDATARENDERER_H

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>

#include "model/GridRaster.h"
#include "render/ViewTransform.h"

class Painter;

class GridData;
class Dataset;

// Base of the renderers that draw a grid into a bitmap over a world window. The bitmap
// spans the window plus one cell on each axis, laid out as the view options say.
class GridDataRenderer {
public:
    GridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width, int height);
    ~GridDataRenderer();
    GridDataRenderer(const GridDataRenderer&) = delete;
    GridDataRenderer& operator=(const GridDataRenderer&) = delete;

    // The layer bitmap to draw over. Selecting it into the drawing context gives the
    // renderer its own copy of the pixels; render returns the drawn bitmap.
    void setBitmap(wxBitmap target);
    void addColor(wxColour colour);
    // A fixed test pattern; the real layers use the derived renderers' render.
    virtual wxBitmap render(const GridData* grid);

    // Lets the cell walk read the grid's index table straight through a prepared
    // statement (the same SQL the grid would run) instead of the grid's cursor.
    void setDataset(Dataset* source);
    // The cell size of the view's transform. The render helper hands every layer of a view
    // the plot grid's, so that all of them map alike; without it the grid's own is used.
    void setCellSize(double cellSize);
    // Cells are read from the grid's raster when it has one (default) or, when off, always
    // walked through SQL; both give the same pixels (the SQL walk is the reference).
    void setDrawFromMemory(bool fromMemory);
    // The smooth gradient: blocks and clouds colour every cell by its place between the
    // grid's minimum and maximum on the straight line from low to high (both reached), in
    // place of the steps of the colour list or the cloud's one colour.
    void setSmoothRamp(const wxColour& low, const wxColour& high);
    // North up and true proportions of the view (both off by default).
    void setViewOptions(const ViewOptions& options);
    // Colours blocks and isoline levels over minimum..maximum instead of the grid's own
    // range (a tree's layers on the scale every tree shares).
    void setValueRange(double minimum, double maximum);
    // Draws onto painter instead of a bitmap (render then returns a null bitmap); null:
    // the bitmap.
    void setPainter(Painter* target) { painter = target; }

protected:
    // Makes sure there is a target: the renderer's own black one when none was set.
    bool ensureTarget();
    // Selects the target into dc with crisp, non-antialiased drawing so that ramp colours
    // land on pixels exactly. Layers that write pixels directly never select it: selecting
    // and releasing converts the whole bitmap between pixel formats each time.
    void selectTarget();
    void releaseTarget();
    // Releases the target from dc (which completes its pixels) and returns the handle.
    wxBitmap finished();
    // The world-to-pixel transform for drawing this grid (see setCellSize).
    ViewTransform transformFor(GridData* grid) const;
    // The grid's raster and the window of the view's walk in it, or null when the cells
    // are to be walked through SQL (no raster, drawing from memory off, or bounds that no
    // SQL text can hold).
    const GridRaster* rasterFor(GridData* grid, const ViewTransform& view, GridRaster::Window& window) const;
    // The range colours are given over: the one set, or the grid's.
    double rangeMinimum(GridData* grid) const;
    double rangeMaximum(GridData* grid) const;

    std::vector<wxColour> colors;
    Painter* painter = nullptr;
    // Made on first use: a figure drawn through a painter needs none (and no display).
    wxMemoryDC& dc() {
        if (!dcStorage) dcStorage.reset(new wxMemoryDC);
        return *dcStorage;
    }
    std::unique_ptr<wxMemoryDC> dcStorage;
    wxBitmap bitmap;
    double xmin, ymin, xmax, ymax;
    int width, height;
    Dataset* dataset = nullptr;
    bool drawFromMemory = true;
    bool targetSelected = false;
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
