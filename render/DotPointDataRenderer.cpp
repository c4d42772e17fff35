#include "render/DotPointDataRenderer.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/pen.h>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PixelBuffer.h"
#include "render/PaintColours.h"
#include "render/Painter.h"
#include "render/StemDensity.h"

DotPointDataRenderer::DotPointDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                           int width, int height)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), width(width), height(height) {
    // The own target is created only if render runs without setBitmap.
}

DotPointDataRenderer::~DotPointDataRenderer() {
    releaseTarget();
}

void DotPointDataRenderer::setBitmap(wxBitmap target) {
    releaseTarget();
    bitmap = target;
}

void DotPointDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void DotPointDataRenderer::selectTarget() {
    if (targetSelected) return;
    if (painter) {
        targetSelected = width >= 1 && height >= 1;
        return;
    }
    if (!bitmap.IsOk()) {
        if (width < 1 || height < 1) return;
        bitmap = NewBlackBitmap(width, height, -1);
    }
    dc().SelectObject(bitmap);
    targetSelected = true;
}

wxBitmap DotPointDataRenderer::finished() {
    releaseTarget();
    return bitmap;
}

void DotPointDataRenderer::releaseTarget() {
    if (!targetSelected) return;
    if (!painter) dc().SelectObject(wxNullBitmap);
    targetSelected = false;
}

void DotPointDataRenderer::setCellSize(double size) {
    cellSize = size;
}

void DotPointDataRenderer::greyOutAllBut(std::set<wxString> kept) {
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
    return kept == (pass == 1);
}

void DotPointDataRenderer::setViewOptions(const ViewOptions& options) {
    viewOptions = options;
}

ViewTransform DotPointDataRenderer::transform() const {
    return ViewTransform(xmin, ymin, xmax, ymax, width, height, cellSize, viewOptions);
}

wxBitmap DotPointDataRenderer::render(PointData* points) {
    selectTarget();
    if (!points || !targetSelected) return finished();
    const ViewTransform view = transform();
    const bool drawable = view.Ok() && color.IsOk();
    // Crowded stems get smaller dots (render/StemDensity.h): one walk finds their spacing.
    int radius = kFixedDotRadius;
    if (drawable) {
        std::vector<PixelPlace> shown;
        points->firstPoint();
        while (points->hasMorePoints()) {
            const double px = points->getPointX(), py = points->getPointY();
            if (view.ShowsPoint(px, py)) shown.push_back({view.PixelX(px), view.PixelY(py)});
            points->nextPoint();
        }
        points->end();
        radius = DotRadius(shown);
    }
    drawnRadius = radius;
    walkPoints(points, drawable, color, [&](const wxColour& colour) {
        const double px = points->getPointX(), py = points->getPointY();
        if (!view.ShowsPoint(px, py)) return;
        const int X = TruncatePixel(view.PixelX(px)), Y = TruncatePixel(view.PixelY(py));
        if (painter) {
            // The disc and its one-pixel outline of the same colour, half of it outside.
            painter->FillCircle(X, Y, radius + 0.5, ToPaint(colour));
            return;
        }
        usePenAndBrush(colour);
        dc().DrawEllipse(X - radius, Y - radius, 2 * radius, 2 * radius);
    });
    return finished();
}

void DotPointDataRenderer::walkPoints(PointData* points, bool drawable, const wxColour& layerColour,
                                      const std::function<void(const wxColour&)>& draw) {
    for (int pass = 0; pass < passes(); ++pass) {
        points->firstPoint();
        while (drawable && points->hasMorePoints()) {
            wxColour colour;
            if (inPass(points, pass, layerColour, colour)) draw(colour);
            points->nextPoint();
        }
        points->end();
    }
}

void DotPointDataRenderer::usePenAndBrush(const wxColour& colour) {
    dc().SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc().SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
}
