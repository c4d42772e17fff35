/*
 * Takes a usable cell size from the grid and finds the pixels a grid covers in a view. The two
 * meet in the view's transform: GridPixels reads its cell size there, and a size of 0 leaves
 * blocks without width or height.
 */
#include "render/ViewWindow.h"

#include <algorithm>
#include <cmath>

#include "model/Lattice.h"
#include "render/GridDataRenderer.h"

double ViewCellOf(double gridSpacing, double gridXmin, double gridXmax) {
    const double cell = LatticeSpacing(gridSpacing, gridXmin, gridXmax);
    return std::isfinite(cell) && cell > 0 ? cell : 0.0;
}

bool GridPixels(const ViewTransform& view, const WorldRect& cells, int width, int height, PixelRect& inside) {
    const double cell = view.CellSize();
    const int blockWidth = cell > 0 ? TruncatePixel(cell * view.ScaleX() + 1.0) : 0;
    const int blockHeight = cell > 0 ? TruncatePixel(cell * view.ScaleY() + 1.0) : 0;
    const long long left = TruncatePixel(view.CellLeft(cells.xmin));
    const long long right = static_cast<long long>(TruncatePixel(view.CellLeft(cells.xmax))) + blockWidth;
    // With north up pixel y runs against world y, so the topmost row is the one at ymax.
    const double topCell = view.NorthUp() ? cells.ymax : cells.ymin;
    const double bottomCell = view.NorthUp() ? cells.ymin : cells.ymax;
    const long long top = TruncatePixel(view.CellTop(topCell));
    const long long bottom = static_cast<long long>(TruncatePixel(view.CellTop(bottomCell))) + blockHeight;
    // Edges are half-open: pixels -20 to 101 in a view 100 wide become 0 to 100.
    const long long l = std::max(left, 0LL), r = std::min(right, static_cast<long long>(width));
    const long long t = std::max(top, 0LL), b = std::min(bottom, static_cast<long long>(height));
    if (!(l < r && t < b)) return false;
    inside = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
    return true;
}
