#include "render/IsolineGridDataRenderer.h"

#include <algorithm>
#include <cmath>

#include <wx/brush.h>
#include <wx/pen.h>

#include "data/Dataset.h"
#include "data/SqlText.h"
#include "model/GridData.h"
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

wxBitmap IsolineGridDataRenderer::render(GridData* grid) {
    if (!grid || !ensureTarget()) return finished();

    const ViewTransform view = transformFor(grid);
    const double g = view.CellSize();
    const bool drawable = view.Ok();
    const double cellWidth = g * view.ScaleX(), cellHeight = g * view.ScaleY();
    const int n = static_cast<int>(colors.size());
    const double step = (rangeMaximum(grid) - rangeMinimum(grid)) / n;

    // A level needs a positive, finite step and at least one colour.
    if (drawable && n > 0 && std::isfinite(step) && step > 0 && dataset) {
        int penLevel = -1;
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
            // Selected only once there is a line to draw (selecting converts the bitmap).
            selectTarget();
            if (!targetSelected) return false;
            if (colourIndex != penLevel) {
                dc.SetPen(wxPen(colors[colourIndex], 1, wxPENSTYLE_SOLID));
                dc.SetBrush(wxBrush(colors[colourIndex], wxBRUSHSTYLE_SOLID));
                penLevel = colourIndex;
            }
            dc.DrawLine(TruncatePixel(segment.x1), TruncatePixel(segment.y1), TruncatePixel(segment.x2),
                        TruncatePixel(segment.y2));
            return true;
        };
        GridRaster::Window cells;
        if (const GridRaster* raster = rasterFor(grid, view, cells)) {
            // The walk's "count != n OR ..." leaves out only cells whose four neighbours all
            // equal their count (those draw no line anyway) and cells with a NULL count.
            bool drawing = true;
            raster->ForEachWithNeighbours(cells, [&](double x, double y, double count, bool isNull,
                                                     const std::array<float, 4>& around) {
                if (!drawing || isNull) return;
                drawing = drawCell(x, y, count, around[GridRaster::North], around[GridRaster::East],
                                   around[GridRaster::South], around[GridRaster::West]);
            });
        } else {
            // The inner select keeps every cell that overlaps the bitmap, at all four edges.
            Query query("SELECT * FROM (SELECT * FROM %s %s) \t\tWHERE count != n OR count != e OR "
                        "count != s OR count != w",
                        TableIdentifier(grid->GetIndexTable()).c_str(),
                        view.VisibleCellsCondition(grid->GetXColumn(), grid->GetYColumn()).c_str());
            IndexRowWalk rows(dataset, query.GetQuery());
            const int countColumn = rows.Column("count");
            const int northColumn = rows.Column("n");
            const int eastColumn = rows.Column("e");
            const int southColumn = rows.Column("s");
            const int westColumn = rows.Column("w");
            const int xColumn = rows.Column(grid->GetXColumn());
            const int yColumn = rows.Column(grid->GetYColumn());
            while (rows.Next()) {
                if (!drawCell(rows.Get(xColumn), rows.Get(yColumn), rows.Get(countColumn), rows.Get(northColumn),
                              rows.Get(eastColumn), rows.Get(southColumn), rows.Get(westColumn)))
                    break;
            }
        }
    }
    grid->SetConditions();
    return finished();
}
