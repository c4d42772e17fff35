#include "render/DotPointDataRenderer.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/pen.h>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PixelBuffer.h"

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
    if (!bitmap.IsOk()) {
        if (width < 1 || height < 1) return;
        bitmap = NewBlackBitmap(width, height, -1);
    }
    dc.SelectObject(bitmap);
    targetSelected = true;
}

wxBitmap DotPointDataRenderer::finished() {
    releaseTarget();
    return bitmap;
}

void DotPointDataRenderer::releaseTarget() {
    if (!targetSelected) return;
    dc.SelectObject(wxNullBitmap);
    targetSelected = false;
}

bool DotPointDataRenderer::scales(double& sx, double& sy) const {
    sx = width / (xmax - xmin);
    sy = height / (ymax - ymin);
    return std::isfinite(sx) && std::isfinite(sy);
}

wxBitmap DotPointDataRenderer::render(PointData* points) {
    selectTarget();
    if (!points || !targetSelected) return finished();
    double sx = 0, sy = 0;
    const bool drawable = scales(sx, sy) && color.IsOk();
    points->firstPoint();
    while (drawable && points->hasMorePoints()) {
        const double px = points->getPointX(), py = points->getPointY();
        if (xmin <= px && px <= xmax && ymin <= py && py <= ymax) {
            dc.SetPen(wxPen(color, 1, wxPENSTYLE_SOLID));
            dc.SetBrush(wxBrush(color, wxBRUSHSTYLE_SOLID));
            dc.DrawEllipse(TruncatePixel(sx * (px - xmin)) - 10, TruncatePixel(sy * (py - ymin)) - 10,
                           20, 20);
        }
        points->nextPoint();
    }
    points->end();
    return finished();
}
