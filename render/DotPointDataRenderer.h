#ifndef QUILLFEN_RENDER_DOTPOINTDATARENDERER_H
#define QUILLFEN_RENDER_DOTPOINTDATARENDERER_H

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>

class PointData;

// Marks every point inside the window (bounds inclusive) with a filled circle of 20
// pixels, whatever the zoom. Base of the other point renderers; the point transform has
// no extra cell: sx = width / (xmax - xmin).
class DotPointDataRenderer {
public:
    DotPointDataRenderer(double xmin, double ymin, double xmax, double ymax, int width, int height);
    ~DotPointDataRenderer();
    DotPointDataRenderer(const DotPointDataRenderer&) = delete;
    DotPointDataRenderer& operator=(const DotPointDataRenderer&) = delete;

    // The layer bitmap to draw over. Selecting it into the drawing context gives the
    // renderer its own copy of the pixels; render returns the drawn bitmap.
    void setBitmap(wxBitmap target);
    void addColor(wxColour colour);
    wxBitmap render(PointData* points);

protected:
    void selectTarget();
    void releaseTarget();
    // Releases the target from dc (which completes its pixels) and returns the handle.
    wxBitmap finished();
    // false when the window gives no finite scale.
    bool scales(double& sx, double& sy) const;

    wxMemoryDC dc;
    wxBitmap bitmap;
    double xmin, ymin, xmax, ymax;
    int width, height;
    wxColour color;
    bool targetSelected = false;
};

#endif
