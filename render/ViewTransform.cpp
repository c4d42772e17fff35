#include "render/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ViewTransform::ViewTransform(double xmin, double ymin, double xmax, double ymax, int width,
                             int height, double cellSize, ViewOptions options)
    : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax), cell(cellSize), options(options),
      width(width), height(height) {
    const double spanX = xmax - xmin + cell, spanY = ymax - ymin + cell;
    sx = width / spanX;
    sy = height / spanY;
    plotWidth = width;
    plotHeight = height;
    if (options.trueProportions && Ok()) {
        // The smaller scale fits the whole window on both axes; the shown area starts on a
        // whole pixel (rounded, as the product may fall a hair short of a whole number), so
        // its blocks line up with the margins' edges.
        const double scale = std::min(sx, sy);
        sx = sy = scale;
        left = std::max(0.0, std::round((width - scale * spanX) / 2));
        top = std::max(0.0, std::round((height - scale * spanY) / 2));
        plotLeft = static_cast<int>(left);
        plotTop = static_cast<int>(top);
        plotWidth = std::min(width - plotLeft, static_cast<int>(std::ceil(scale * spanX)));
        plotHeight = std::min(height - plotTop, static_cast<int>(std::ceil(scale * spanY)));
    }
}

bool ViewTransform::Ok() const {
    return std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0;
}

bool ViewTransform::HasMargins() const {
    return plotLeft > 0 || plotTop > 0 || plotWidth < width || plotHeight < height;
}

bool ViewTransform::ShowsPoint(double worldX, double worldY) const {
    // A coordinate that is not a number fails every comparison and is not shown.
    return xmin <= worldX && worldX <= xmax + cell && ymin <= worldY && worldY <= ymax + cell;
}

void ViewTransform::VisibleCellsBounds(double& xLow, double& xHigh, double& yLow, double& yHigh) const {
    xLow = xmin - cell;
    xHigh = xmax + cell;
    yLow = ymin - cell;
    yHigh = ymax + cell;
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
