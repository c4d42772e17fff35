/*
 * Draws a point set as discs of one size through the point set's own cursor. render first walks
 * the points to collect the visible places and derive the radius from them, then walks them again
 * through walkPoints to paint. walkPoints and inPass decide the order and colour of the points,
 * and derived renderers reuse them with their own drawing.
 */
#include "render/DotPointDataRenderer.h"

#include <cmath>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PaintColours.h"
#include "render/Painter.h"
#include "render/StemDensity.h"

DotPointDataRenderer::DotPointDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                           int width, int height)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), width(width), height(height) {}

DotPointDataRenderer::~DotPointDataRenderer() = default;

void DotPointDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void DotPointDataRenderer::setCellSize(double size) {
    cellSize = size;
}

void DotPointDataRenderer::greyOutAllBut(std::set<wxString> kept) {
    // Set even for an empty set of names, in which case every point is drawn grey.
    greyingOut = true;
    keptPoints = std::move(kept);
}

bool DotPointDataRenderer::inPass(PointData* points, int pass, const wxColour& layerColour,
                                  wxColour& colour) const {
    if (!greyingOut) {
        colour = layerColour;
        return true;
    }
    const bool kept = keptPoints.count(points->getPointName()) != 0;
    colour = kept ? layerColour : GreyedOutColour();
    // Pass 0 takes the points not kept and pass 1 the kept ones, so each point is drawn in exactly
    // one of the two passes.
    return kept == (pass == 1);
}

void DotPointDataRenderer::setViewOptions(const ViewOptions& options) {
    viewOptions = options;
}

ViewTransform DotPointDataRenderer::transform() const {
    return ViewTransform(xmin, ymin, xmax, ymax, width, height, cellSize, viewOptions);
}

void DotPointDataRenderer::render(PointData* points) {
    if (!points || !canPaint()) return;
    const ViewTransform view = transform();
    const bool drawable = view.Ok() && color.IsOk();
    // Crowded stems get smaller dots (render/StemDensity.h): one walk finds their spacing.
    int radius = kFixedDotRadius;
    if (drawable) {
        std::vector<PixelPlace> shown;
        points->firstPoint();
        while (points->hasMorePoints()) {
            const double px = points->getPointX(), py = points->getPointY();
            // The same test as in the drawing walk below, so only points that get a dot influence
            // the radius.
            if (view.ShowsPoint(px, py)) shown.push_back({view.PixelX(px), view.PixelY(py)});
            points->nextPoint();
        }
        points->end();
        radius = DotRadius(shown);
    }
    // Recorded before drawing; a layer that cannot be drawn reports the fixed radius.
    drawnRadius = radius;
    walkPoints(points, drawable, color, [&](const wxColour& colour) {
        const double px = points->getPointX(), py = points->getPointY();
        if (!view.ShowsPoint(px, py)) return;
        const int X = TruncatePixel(view.PixelX(px)), Y = TruncatePixel(view.PixelY(py));
        // The disc and its one-pixel outline of the same colour, half of it outside.
        painter->FillCircle(X, Y, radius + 0.5, ToPaint(colour));
    });
}

void DotPointDataRenderer::walkPoints(PointData* points, bool drawable, const wxColour& layerColour,
                                      const std::function<void(const wxColour&)>& draw) {
    for (int pass = 0; pass < passes(); ++pass) {
        points->firstPoint();
        // Testing drawable first leaves the cursor where firstPoint put it, while end still closes
        // the walk.
        while (drawable && points->hasMorePoints()) {
            wxColour colour;
            // The cursor moves on only after draw returns, so draw may read the current point but
            // must not advance the cursor itself.
            if (inPass(points, pass, layerColour, colour)) draw(colour);
            points->nextPoint();
        }
        points->end();
    }
}
