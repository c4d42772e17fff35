#include "render/GridDataRenderer.h"

#include "model/GridData.h"

#include <cmath>


GridDataRenderer::GridDataRenderer(double xmin, double ymin, double xmax, double ymax, int width,
                                   int height)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), width(width), height(height) {}

GridDataRenderer::~GridDataRenderer() = default;

void GridDataRenderer::addColor(wxColour colour) {
    colors.push_back(colour);
}

void GridDataRenderer::setDataset(Dataset* source) {
    dataset = source;
}

void GridDataRenderer::setCellSize(double cellSize) {
    viewCellSize = cellSize;
    // A flag instead of a special value lets a cell size of 0 be passed on as given.
    hasViewCellSize = true;
}

const GridRaster* GridDataRenderer::rasterFor(GridData* grid, const ViewTransform& view,
                                              GridRaster::Window& window) const {
    if (!grid) return nullptr;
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

ViewTransform GridDataRenderer::transformFor(GridData* grid) const {
    // The grid is dereferenced only when no view cell size was set.
    const double g = hasViewCellSize ? viewCellSize : grid->getGridSize();
    return ViewTransform(xmin, ymin, xmax, ymax, width, height, g, viewOptions);
}

int TruncatePixel(double value) {
    // At 2^28, even the sum of two limited coordinates, or twice a limited radius, still fits a
    // 32-bit int.
    const double limit = 1 << 28;
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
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
    // This also avoids dividing by zero. A NaN range passes this test and the next, and ends at
    // index 0.
    if (range <= 0) return count - 1;
    // Dividing infinity by infinity gives NaN, which would put an infinite value in the first
    // colour instead of the last.
    if (std::isinf(range)) return value == HUGE_VAL ? count - 1 : 0;
    // Extended precision: (value - base) * count overflows a double for totals near its
    // largest values, where the share itself is perfectly representable.
    const long double index =
        (static_cast<long double>(value) - base) * count / static_cast<long double>(range);
    if (!(index >= 0)) return 0;  // below the truncated minimum (or not a number)
    // The maximum itself lands on count and belongs to the last colour. With base 10, range 40 and
    // 5 colours, 50 gives 5 and becomes 4, while 27 gives 2.125 and becomes 2.
    if (index >= count) return count - 1;
    return static_cast<int>(index);
}
