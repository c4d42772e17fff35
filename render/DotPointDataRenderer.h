#ifndef QUILLFEN_RENDER_DOTPOINTDATARENDERER_H
#define QUILLFEN_RENDER_DOTPOINTDATARENDERER_H

#include <functional>
#include <memory>
#include <set>

#include <wx/colour.h>
#include <wx/string.h>

#include "render/ViewTransform.h"

class Painter;

class PointData;

// Marks every point the bitmap shows (bounds inclusive) with a filled circle of 20 pixels,
// whatever the zoom, smaller where the shown points crowd (DotRadius, render/StemDensity.h). Base of the other point renderers. On its own the point transform has
// no extra cell (sx = width / (xmax - xmin)); the render helper gives every point layer the
// plot grid's cell size, so points map exactly as the grid layers beneath them.
class DotPointDataRenderer {
public:
    DotPointDataRenderer(double xmin, double ymin, double xmax, double ymax, int width, int height);
    virtual ~DotPointDataRenderer();
    DotPointDataRenderer(const DotPointDataRenderer&) = delete;
    DotPointDataRenderer& operator=(const DotPointDataRenderer&) = delete;

    void addColor(wxColour colour);
    // The cell size of the view's transform (0, the default, maps the window alone).
    void setCellSize(double cellSize);
    // Draws every point not named in kept in grey, and the kept ones in the layer's colour
    // after the others, so that a grey neighbour never covers them. Without a call (the
    // default) every point is drawn in the layer's colour in the point set's order.
    void greyOutAllBut(std::set<wxString> kept);
    // North up and true proportions of the view (both off by default).
    void setViewOptions(const ViewOptions& options);
    // Draws the points' layer onto the painter (nothing without one, or without points).
    virtual void render(PointData* points);
    // The dots' radius in pixels of the last render.
    int dotRadius() const { return drawnRadius; }

    // The colour of greyed-out points.
    static wxColour GreyedOutColour() { return wxColour(128, 128, 128); }

    // What render draws onto, in layout pixels; kept by the caller.
    void setPainter(Painter* target) { painter = target; }

protected:
    // Whether there is a painter and a picture of at least one pixel to draw.
    bool canPaint() const { return painter && width >= 1 && height >= 1; }
    ViewTransform transform() const;
    // Walks of one render: two while greying out (the others, then the kept points), else one.
    int passes() const { return greyingOut ? 2 : 1; }
    // Whether the current point belongs to the pass; sets the colour to draw it in.
    bool inPass(PointData* points, int pass, const wxColour& layerColour, wxColour& colour) const;
    // Walks the points once per pass and calls draw, with the point set's cursor on it, for
    // each point of the pass, in the colour it takes there. Without drawable each pass
    // opens and closes the walk and draws nothing.
    void walkPoints(PointData* points, bool drawable, const wxColour& layerColour,
                    const std::function<void(const wxColour&)>& draw);
    Painter* painter = nullptr;
    double xmin, ymin, xmax, ymax;
    int width, height;
    wxColour color;
    double cellSize = 0;
    ViewOptions viewOptions;
    bool greyingOut = false;
    std::set<wxString> keptPoints;
    int drawnRadius = 10;
};

#endif
