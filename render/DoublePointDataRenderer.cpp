#include "render/DoublePointDataRenderer.h"

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PaintColours.h"
#include "render/Painter.h"

DoublePointDataRenderer::DoublePointDataRenderer(double xmin, double ymin, double xmax,
                                                 double ymax, int width, int height)
    : DotPointDataRenderer(xmin, ymin, xmax, ymax, width, height), diameterAttribute("dbh") {}

void DoublePointDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void DoublePointDataRenderer::setdiameter(wxString attribute) {
    diameterAttribute = attribute;
}

void DoublePointDataRenderer::setMinimumRadius(int pixels) {
    minimumRadius = pixels;
}

void DoublePointDataRenderer::setSkipMissing(bool skip) {
    skipMissing = skip;
}

void DoublePointDataRenderer::render(PointData* points) {
    skipped = 0;
    if (!points || !canPaint()) return;
    const ViewTransform view = transform();
    const bool drawable = view.Ok() && color.IsOk();
    walkPoints(points, drawable, color, [&](const wxColour& colour) {
        // The missing mark is not a size: such a point is counted, not drawn.
        if (skipMissing && points->getStoredPointAttribute(diameterAttribute) == -1.0) {
            ++skipped;
            return;
        }
        const int X = TruncatePixel(view.PixelX(points->getPointX()));
        const int Y = TruncatePixel(view.PixelY(points->getPointY()));
        int r = TruncatePixel(points->getPointAttribute(diameterAttribute) * view.ScaleX());
        // A radius too small to see (a DBH stored in metres, a missing or unreadable value)
        // is raised to the minimum, when one is set.
        if (r < minimumRadius) r = minimumRadius;
        // A radius of 0 is an empty circle; a negative one (a negative attribute) has no
        // circle to draw either.
        // The disc and its one-pixel outline of the same colour, half of it outside.
        if (r > 0) painter->FillCircle(X, Y, r + 0.5, ToPaint(colour));
    });
}
