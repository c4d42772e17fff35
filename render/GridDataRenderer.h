#ifndef QUILLFEN_RENDER_GRIDDATARENDERER_H
#define QUILLFEN_RENDER_GRIDDATARENDERER_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>

class GridData;
class Dataset;

// Base of the renderers that draw a grid into a bitmap over a world window. The bitmap
// spans the window plus one cell on each axis; pixel y grows with world y.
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
    // Cells are written straight into the pixel buffer (default) or, when off, drawn one
    // rectangle at a time through the drawing context; both give the same pixels.
    void setFastFill(bool fast);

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
    // Horizontal and vertical scale for a grid of cell size g; false when the window
    // gives no finite positive scale (nothing can be drawn then).
    bool scales(double g, double& sx, double& sy) const;

    std::vector<wxColour> colors;
    wxMemoryDC dc;
    wxBitmap bitmap;
    double xmin, ymin, xmax, ymax;
    int width, height;
    Dataset* dataset = nullptr;
    bool fastFill = true;
    bool targetSelected = false;
};

// Pixel coordinate of a scaled world offset, truncated toward zero and kept well inside
// the int range (NaN gives a far-off coordinate that nothing draws at).
int TruncatePixel(double value);

// Colour index of a block: ((v - base) * n / range) truncated, kept within 0..n-1.
// A range of 0 or less gives the last colour; -1 when there is no colour at all.
int BlockColorIndex(double value, int base, int range, int count);

#endif
