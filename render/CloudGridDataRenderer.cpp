#include "render/CloudGridDataRenderer.h"

#include <cstdlib>

#include "model/GridData.h"
#include "render/CellPalette.h"
#include "render/GridCellWalk.h"
#include "render/PaintColours.h"
#include "render/RegionOutline.h"

CloudGridDataRenderer::CloudGridDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                             int width, int height)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void CloudGridDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void CloudGridDataRenderer::SetDensity(int dots) {
    density = dots;
}

void CloudGridDataRenderer::render(GridData* grid) {
    if (!grid || !canPaint()) return;

    const ViewTransform view = transformFor(grid);
    const double g = view.CellSize();
    const bool drawable = view.Ok() && (smooth || color.IsOk());
    const double sx = view.ScaleX(), sy = view.ScaleY();
    const double vmax = grid->getMaximumValue();
    // A maximum of 0 or less gives no meaningful share of it: such a grid draws no dots.
    const bool hasShare = vmax > 0;

    Query window("%s AND count > 0",
                 view.VisibleCellsCondition(grid->GetXColumn(), grid->GetYColumn()).c_str());
    GridCellWalk walk(grid, dataset, window);
    GridRaster::Window cells;
    if (drawable && hasShare) {
        if (const GridRaster* raster = rasterFor(grid, view, cells)) walk.UseRaster(raster, cells, true);
    }
    if (!drawable || !hasShare) {
        walk.Run([](double, double, double) {});
        return;
    }

    const double cellWidth = g * sx, cellHeight = g * sy;
    // The smooth gradient gives each cell's dots the colour of its value.
    CellPalette shades(smoothLow, smoothHigh, grid->getMinimumValue(), vmax);
    // The dots of one cell, two numbers of the process-wide generator per dot.
    auto dots = [&](double px, double py, double v, auto&& plot) {
        const double x0 = view.CellLeft(px), y0 = view.CellTop(py);
        const double wanted = density * (v / vmax);
        // Never more than density dots, even for a value above a stale maximum.
        for (int i = 0; wanted > i && i < density; ++i) {
            int r1 = std::rand();
            int r2 = std::rand();
            int x = LatticePixel(((r1 % 100) / 100.0) * cellWidth + x0) - 1;
            int y = LatticePixel(((r2 % 100) / 100.0) * cellHeight + y0) - 1;
            plot(x, y);
        }
    };

    ColourRaster raster(width, height);
    walk.Run([&](double px, double py, double v) {
        const wxColour& dotColour = smooth ? shades[shades.IndexOf(v)] : color;
        const PaintColour paint = ToPaint(dotColour);
        dots(px, py, v, [&](int x, int y) { raster.FillRect(x, y, 2, 2, paint); });
    });
    PaintRaster(*painter, raster);
}
