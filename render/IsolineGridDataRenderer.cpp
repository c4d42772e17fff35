#include "render/IsolineGridDataRenderer.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/Dataset.h"
#include "data/SqlText.h"
#include "render/PaintColours.h"
#include "model/GridData.h"
#include "model/GridRaster.h"
#include "render/GridCellWalk.h"

IsolineGridDataRenderer::IsolineGridDataRenderer(double xmin, double ymin, double xmax,
                                                 double ymax, int width, int height,
                                                 Dataset* dataset)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {
    this->dataset = dataset;
}

namespace {

// Level of a value: the whole part of the value, scaled by the step, truncated.
double ScaledLevel(double value, double step) {
    return std::trunc(value) / step;
}

// The walk of the cells the bitmap shows through SQL, the reference the raster is drawn
// against: the shown cells are read with a margin of two cells around them, so that every
// neighbour of a shown cell is read too, and the neighbours are then looked up by their
// coordinates as GridRaster::NeighboursOf states the rule. Calls visit(x, y, count, isNull,
// neighbours) for every shown cell in walk order, until it returns false.
template <typename Visit>
void WalkShownCells(Dataset* dataset, GridData* grid, const ViewTransform& view, Visit&& visit) {
    double xLow, xHigh, yLow, yHigh;
    view.VisibleCellsBounds(xLow, xHigh, yLow, yHigh);
    for (double bound : {xLow, xHigh, yLow, yHigh})
        if (!std::isfinite(bound)) return;  // nothing the bitmap shows can be named in SQL
    const double g = view.CellSize();
    const bool lattice = std::isfinite(g) && g > 0;
    const double margin = lattice ? 2 * g : 0;
    auto widened = [](double value) { return std::max(-DBL_MAX, std::min(DBL_MAX, value)); };
    const char* xColumn = grid->GetXColumn();
    const char* yColumn = grid->GetYColumn();
    const std::string shown = view.VisibleCellsCondition(xColumn, yColumn);
    if (shown.compare(0, 6, "WHERE ") != 0) return;
    char around[512];
    std::snprintf(around, sizeof around, "WHERE %s > %.17g AND %s < %.17g AND %s > %.17g AND %s < %.17g", xColumn,
                  widened(xLow - margin), xColumn, widened(xHigh + margin), yColumn, widened(yLow - margin),
                  yColumn, widened(yHigh + margin));
    const std::string sql = "SELECT *, count IS NULL AS qf_null, (" + shown.substr(6) + ") AS qf_shown FROM (" +
                            TableIdentifier(grid->GetIndexTable()) + ") " + around;

    struct Cell {
        double x, y, count;
        bool isNull, shown;
    };
    std::vector<Cell> cells;
    {
        IndexRowWalk rows(dataset, sql.c_str());
        const int xAt = rows.Column(xColumn), yAt = rows.Column(yColumn), countAt = rows.Column("count");
        const int nullAt = rows.Column("qf_null"), shownAt = rows.Column("qf_shown");
        while (rows.Next())
            cells.push_back({rows.Get(xAt), rows.Get(yAt), rows.Get(countAt), rows.Get(nullAt) != 0,
                             rows.Get(shownAt) != 0});
    }
    // The cells by row (y, then x) and by column (x, then y), in walk order among equals.
    std::vector<uint32_t> byRow(cells.size()), byColumn(cells.size());
    for (uint32_t i = 0; i < cells.size(); ++i) byRow[i] = byColumn[i] = i;
    auto rowOrder = [&](uint32_t a, uint32_t b) {
        const Cell &p = cells[a], &q = cells[b];
        return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : a < b;
    };
    auto columnOrder = [&](uint32_t a, uint32_t b) {
        const Cell &p = cells[a], &q = cells[b];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : a < b;
    };
    std::sort(byRow.begin(), byRow.end(), rowOrder);
    std::sort(byColumn.begin(), byColumn.end(), columnOrder);

    // The value the last cell walked one cell beyond (or before) `i` along a line passes on:
    // a finite count, else 0. `line` is sorted along the line (`along`), `across` names the
    // coordinate the line keeps.
    auto neighbour = [&](const std::vector<uint32_t>& line, auto&& order, double Cell::*along, double Cell::*across,
                         uint32_t i, bool forward) -> float {
        if (!lattice) return 0.0f;
        const Cell& here = cells[i];
        auto at = std::lower_bound(line.begin(), line.end(), i, order);
        long long last = -1;
        auto take = [&](uint32_t j) {
            const double from = forward ? here.*along : cells[j].*along, to = forward ? cells[j].*along : here.*along;
            if (OneCellBeyond(from, to, g)) last = std::max<long long>(last, j);
            return (to - from) / g < 1.5;
        };
        if (forward) {
            for (auto it = at; it != line.end() && cells[*it].*across == here.*across && take(*it); ++it) {
            }
        } else {
            for (auto it = at; it != line.begin() && cells[*(it - 1)].*across == here.*across && take(*(it - 1)); --it) {
            }
        }
        if (last < 0) return 0.0f;
        const float value = static_cast<float>(cells[static_cast<size_t>(last)].count);
        return std::isfinite(value) ? value : 0.0f;
    };
    for (uint32_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        if (!cell.shown) continue;
        const std::array<float, 4> neighbours = {
            neighbour(byColumn, columnOrder, &Cell::y, &Cell::x, i, true),
            neighbour(byRow, rowOrder, &Cell::x, &Cell::y, i, true),
            neighbour(byColumn, columnOrder, &Cell::y, &Cell::x, i, false),
            neighbour(byRow, rowOrder, &Cell::x, &Cell::y, i, false),
        };
        if (!visit(cell.x, cell.y, cell.count, cell.isNull, neighbours)) return;
    }
}

}  // namespace

bool IsolineCrosses(double count, double north, double east, double south, double west, double step) {
    // Four neighbours equal to the cell are on its level: the usual case, decided without
    // dividing.
    if (north == count && east == count && south == count && west == count) return false;
    const double level = std::trunc(ScaledLevel(count, step));
    if (!std::isfinite(level)) return false;
    const int higher = (ScaledLevel(west, step) > level) + (ScaledLevel(east, step) > level) +
                       (ScaledLevel(south, step) > level) + (ScaledLevel(north, step) > level);
    return higher != 0 && higher != 4;
}

bool IsolineForCell(double count, double north, double east, double south, double west,
                    double step, double X, double Y, double cellWidth, double cellHeight,
                    IsolineSegment& segment) {
    const double level = std::trunc(ScaledLevel(count, step));
    if (!std::isfinite(level)) return false;
    const bool higherW = ScaledLevel(west, step) > level;
    const bool higherE = ScaledLevel(east, step) > level;
    const bool higherS = ScaledLevel(south, step) > level;
    const bool higherN = ScaledLevel(north, step) > level;
    const int higher = higherW + higherE + higherS + higherN;
    if (higher == 0 || higher == 4) return false;

    struct Corner {
        bool qualifies;
        double x, y;
    };
    // n is the bottom edge on the bitmap, s the top, e the right, w the left.
    const Corner corners[4] = {
        {higherE != higherN, X + cellWidth + 1, Y + cellHeight + 1},  // n/e
        {higherE != higherS, X + cellWidth + 1, Y},                   // e/s
        {higherN != higherW, X, Y + cellHeight + 1},                  // n/w
        {higherS != higherW, X, Y},                                   // s/w
    };
    bool started = false;
    for (const Corner& corner : corners) {
        if (!corner.qualifies) continue;
        if (!started) {
            segment.x1 = corner.x;
            segment.y1 = corner.y;
            started = true;
        } else {
            segment.x2 = corner.x;
            segment.y2 = corner.y;
        }
    }
    const double limit = 1 << 28;
    segment.level = level > limit ? (1 << 28) : level < -limit ? -(1 << 28) : static_cast<int>(level);
    return started;
}

void IsolineGridDataRenderer::render(GridData* grid) {
    if (!grid || !canPaint()) return;

    const ViewTransform view = transformFor(grid);
    const double g = view.CellSize();
    const bool drawable = view.Ok();
    const double cellWidth = g * view.ScaleX(), cellHeight = g * view.ScaleY();
    const int n = static_cast<int>(colors.size());
    const double step = (rangeMaximum(grid) - rangeMinimum(grid)) / n;

    // A level needs a positive, finite step and at least one colour.
    if (drawable && n > 0 && std::isfinite(step) && step > 0 && dataset) {
        // Each level's segments go out as one shape at the end.
        std::vector<PaintLoops> lines(n);
        // Draws one cell's line; false once nothing more can be drawn.
        auto drawCell = [&](double x, double y, double count, double north, double east, double south,
                            double west) {
            // Most cells draw nothing: they are told apart before any pixel is worked out.
            if (!IsolineCrosses(count, north, east, south, west, step)) return true;
            IsolineSegment segment;
            const double X = view.PixelX(x);
            // The segment's corners take the south edge at Y and the north edge at
            // Y + cellHeight + 1; with north up the north edge is the block's top, so the
            // same corners are reached from the bottom edge with a height that points up.
            double Y = view.PixelY(y), signedHeight = cellHeight;
            if (view.NorthUp()) {
                const double northEdge = view.CellTop(y);
                Y = northEdge + cellHeight + 1;
                signedHeight = northEdge - Y - 1;
            }
            if (!IsolineForCell(count, north, east, south, west, step, X, Y, cellWidth, signedHeight, segment))
                return true;
            // A line wholly outside the bitmap draws nothing.
            if (std::max(segment.x1, segment.x2) < 0 || std::min(segment.x1, segment.x2) > width ||
                std::max(segment.y1, segment.y2) < 0 || std::min(segment.y1, segment.y2) > height)
                return true;
            // Levels past the list (a grid whose minimum is above 0) take the last colour.
            const int colourIndex = segment.level < 0 ? 0 : segment.level >= n ? n - 1 : segment.level;
            // Half a pixel in: a one-pixel line on the pixel's middle.
            lines[colourIndex].push_back({{LatticePixel(segment.x1) + 0.5, LatticePixel(segment.y1) + 0.5},
                                          {LatticePixel(segment.x2) + 0.5, LatticePixel(segment.y2) + 0.5}});
            return true;
        };
        GridRaster::Window cells;
        if (const GridRaster* raster = rasterFor(grid, view, cells)) {
            bool drawing = true;
            raster->ForEachWithNeighbours(cells, g, [&](double x, double y, double count, bool isNull,
                                                        const std::array<float, 4>& around) {
                if (!drawing || isNull) return;
                drawing = drawCell(x, y, count, around[GridRaster::North], around[GridRaster::East],
                                   around[GridRaster::South], around[GridRaster::West]);
            });
        } else {
            WalkShownCells(dataset, grid, view, [&](double x, double y, double count, bool isNull,
                                                    const std::array<float, 4>& around) {
                return isNull || drawCell(x, y, count, around[GridRaster::North], around[GridRaster::East],
                                          around[GridRaster::South], around[GridRaster::West]);
            });
        }
        for (size_t level = 0; level < lines.size(); ++level)
            if (!lines[level].empty()) painter->StrokeLines(lines[level], 1.0, ToPaint(colors[level]));
    }
    grid->SetConditions();
}
