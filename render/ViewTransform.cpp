#include "render/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ViewTransform::ViewTransform(double xmin, double ymin, double xmax, double ymax, int width,
                             int height, double cellSize, ViewOptions options)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), cell(cellSize), options(options),
      shownXmin(xmin), shownYmin(ymin), shownXmax(xmax), shownYmax(ymax) {
    const double spanX = xmax - xmin + cell, spanY = ymax - ymin + cell;
    sx = width / spanX;
    sy = height / spanY;
    if (options.trueProportions && Ok()) {
        // The smaller scale fits the whole window on both axes; the window's area starts on
        // a whole pixel (rounded, as the product may fall a hair short of a whole number), so
        // its blocks keep the pixel grid they have at the whole plot.
        const double scale = std::min(sx, sy);
        sx = sy = scale;
        left = std::max(0.0, std::round((width - scale * spanX) / 2));
        top = std::max(0.0, std::round((height - scale * spanY) / 2));
        // The bitmap's edges, less the one cell past the maximum the bitmap always shows.
        shownXmin = WorldX(0);
        shownXmax = WorldX(width) - cell;
        shownYmin = options.northUp ? WorldY(height) : WorldY(0);
        shownYmax = (options.northUp ? WorldY(0) : WorldY(height)) - cell;
    }
}

bool ViewTransform::Ok() const {
    return std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0;
}

bool ViewTransform::ShowsPoint(double worldX, double worldY) const {
    // A coordinate that is not a number fails every comparison and is not shown.
    return shownXmin <= worldX && worldX <= shownXmax + cell && shownYmin <= worldY && worldY <= shownYmax + cell;
}

void ViewTransform::VisibleCellsBounds(double& xLow, double& xHigh, double& yLow, double& yHigh) const {
    xLow = shownXmin - cell;
    xHigh = shownXmax + cell;
    yLow = shownYmin - cell;
    yHigh = shownYmax + cell;
}

std::string ViewTransform::VisibleCellsCondition(const char* xColumn, const char* yColumn) const {
    // Full precision, so a bound never rounds a partly visible cell away; strict, so a cell
    // that only touches the shown area is left out.
    const char* format = "WHERE %s > %.17g AND %s < %.17g AND %s > %.17g AND %s < %.17g";
    double xLow, xHigh, yLow, yHigh;
    VisibleCellsBounds(xLow, xHigh, yLow, yHigh);
    auto print = [&](char* out, size_t size) {
        return std::snprintf(out, size, format, xColumn, xLow, xColumn, xHigh, yColumn, yLow, yColumn, yHigh);
    };
    const int length = print(nullptr, 0);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    print(&text[0], text.size());
    text.resize(static_cast<size_t>(length));
    return text;
}

double WholePlotWindowMax(double lastCell, double farthestStem, double cell) {
    if (!(cell > 0) || !std::isfinite(cell)) return std::max(lastCell, farthestStem);
    double windowMax = std::max(lastCell, farthestStem - cell);
    // Subtracting and adding the cell again may round a hair below the stem, which the
    // point layers then leave out: step up to the next doubles until it is shown.
    for (int i = 0; i < 8 && windowMax + cell < farthestStem; ++i) windowMax = std::nextafter(windowMax, HUGE_VAL);
    return windowMax;
}
