#include "render/GridDataRenderer.h"

#include "model/GridData.h"
#include "render/PixelBuffer.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>

GridDataRenderer::GridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                                   int height)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), width(width), height(height) {
    // The own target is created on first use: every caller hands over its layer bitmap
    // first, and a full-size bitmap per renderer would only be thrown away.
}

GridDataRenderer::~GridDataRenderer() {
    releaseTarget();
}

void GridDataRenderer::setBitmap(wxBitmap target) {
    releaseTarget();
    bitmap = target;
}

void GridDataRenderer::addColor(wxColour colour) {
    colors.push_back(colour);
}

void GridDataRenderer::setDataset(Dataset* source) {
    dataset = source;
}

void GridDataRenderer::setCellSize(double cellSize) {
    viewCellSize = cellSize;
    hasViewCellSize = true;
}

void GridDataRenderer::setDrawFromMemory(bool fromMemory) {
    drawFromMemory = fromMemory;
}

const GridRaster* GridDataRenderer::rasterFor(GridData* grid, const ViewTransform& view,
                                              GridRaster::Window& window) const {
    if (!drawFromMemory || !grid) return nullptr;
    const GridRaster* raster = grid->Raster();
    if (!raster) return nullptr;
    double xLow, xHigh, yLow, yHigh;
    view.VisibleCellsBounds(xLow, xHigh, yLow, yHigh);
    return GridRaster::WindowOf(xLow, xHigh, yLow, yHigh, window) ? raster : nullptr;
}

void GridDataRenderer::setSmoothRamp(const wxColour& low, const wxColour& high) {
    smooth = true;
    smoothLow = low;
    smoothHigh = high;
}

void GridDataRenderer::setViewOptions(const ViewOptions& options) {
    viewOptions = options;
}

void GridDataRenderer::setValueRange(double minimum, double maximum) {
    hasValueRange = true;
    valueMinimum = minimum;
    valueMaximum = maximum;
}

double GridDataRenderer::rangeMinimum(GridData* grid) const {
    return hasValueRange ? valueMinimum : grid->getMinimumValue();
}

double GridDataRenderer::rangeMaximum(GridData* grid) const {
    return hasValueRange ? valueMaximum : grid->getMaximumValue();
}

bool GridDataRenderer::ensureTarget() {
    if (painter) return width >= 1 && height >= 1;
    if (bitmap.IsOk()) return true;
    if (width < 1 || height < 1) return false;
    bitmap = NewBlackBitmap(width, height, -1);
    return bitmap.IsOk();
}

void GridDataRenderer::selectTarget() {
    if (targetSelected || !ensureTarget()) return;
    if (painter) {
        targetSelected = true;
        return;
    }
    dc().SelectObject(bitmap);
    targetSelected = true;
    if (wxGraphicsContext* context = dc().GetGraphicsContext())
        context->SetAntialiasMode(wxANTIALIAS_NONE);
}

wxBitmap GridDataRenderer::finished() {
    releaseTarget();
    return bitmap;
}

void GridDataRenderer::releaseTarget() {
    if (!targetSelected) return;
    if (!painter) dc().SelectObject(wxNullBitmap);
    targetSelected = false;
}

ViewTransform GridDataRenderer::transformFor(GridData* grid) const {
    const double g = hasViewCellSize ? viewCellSize : grid->getGridSize();
    return ViewTransform(xmin, ymin, xmax, ymax, width, height, g, viewOptions);
}

wxBitmap GridDataRenderer::render(const GridData*) {
    selectTarget();
    if (!targetSelected) return finished();
    dc().SetPen(wxPen(wxColour(255, 0, 0), 1, wxPENSTYLE_SOLID));
    dc().SetBackground(wxBrush(wxColour(255, 0, 0), wxBRUSHSTYLE_SOLID));
    dc().SetBrush(wxBrush(wxColour(255, 0, 0), wxBRUSHSTYLE_SOLID));
    dc().DrawLine(0, 0, 1000, 1000);
    return finished();
}

int TruncatePixel(double value) {
    const double limit = 1 << 28;
    if (std::isnan(value)) return -(1 << 28);
    if (value > limit) return 1 << 28;
    if (value < -limit) return -(1 << 28);
    return static_cast<int>(value);
}

int LatticePixel(double value) {
    // About a thousandth, but a binary fraction: positions with a few decimals (0.4 of a
    // cell of 15.325 pixels is 6.13) never lie exactly that far from a whole pixel, where
    // the hair of rounding would decide.
    const double hair = 1.0 / 1024;
    const double nearest = std::round(value);
    return TruncatePixel(std::fabs(value - nearest) < hair ? nearest : value);
}

int BlockColorIndex(double value, double base, double range, int count) {
    if (count <= 0) return -1;
    if (range <= 0) return count - 1;
    if (std::isinf(range)) return value == HUGE_VAL ? count - 1 : 0;
    // Extended precision: (value - base) * count overflows a double for totals near its
    // largest values, where the share itself is perfectly representable.
    const long double index =
        (static_cast<long double>(value) - base) * count / static_cast<long double>(range);
    if (!(index >= 0)) return 0;  // below the truncated minimum (or not a number)
    if (index >= count) return count - 1;
    return static_cast<int>(index);
}
