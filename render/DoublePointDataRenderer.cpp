#include "render/DoublePointDataRenderer.h"

#include <wx/brush.h>
#include <wx/pen.h>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"

DoublePointDataRenderer::DoublePointDataRenderer(double xmin, double ymin, double xmax,
                                                 double ymax, int width, int height)
    : DotPointDataRenderer(xmin, ymin, xmax, ymax, width, height), diameterAttribute("dbh") {}

void DoublePointDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void DoublePointDataRenderer::setdiameter(wxString attribute) {
    diameterAttribute = attribute;
}

wxBitmap DoublePointDataRenderer::render(PointData* points) {
    selectTarget();
    if (!points || !targetSelected) return finished();
    double sx = 0, sy = 0;
    const bool drawable = scales(sx, sy) && color.IsOk();
    points->firstPoint();
    while (drawable && points->hasMorePoints()) {
        const int X = TruncatePixel(sx * (points->getPointX() - xmin));
        const int Y = TruncatePixel(sy * (points->getPointY() - ymin));
        const int r = TruncatePixel(points->getPointAttribute(diameterAttribute) * sx);
        // A radius of 0 is an empty circle; a negative one (a negative attribute or a
        // mirrored window) has no circle to draw either.
        if (r > 0) {
            dc.SetPen(wxPen(color, 1, wxPENSTYLE_SOLID));
            dc.SetBrush(wxBrush(color, wxBRUSHSTYLE_SOLID));
            dc.DrawEllipse(X - r, Y - r, 2 * r, 2 * r);
        }
        points->nextPoint();
    }
    points->end();
    return finished();
}
