#include "render/BlockGridDataRenderer.h"

#include <cmath>

#include <wx/brush.h>
#include <wx/pen.h>

#include "model/GridData.h"
#include "render/GridCellWalk.h"
#include "render/PixelBuffer.h"

BlockGridDataRenderer::BlockGridDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                             int width, int height)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

wxBitmap BlockGridDataRenderer::render(GridData* grid) {
    if (!grid || !ensureTarget()) return finished();

    const double g = grid->getGridSize();
    double sx = 0, sy = 0;
    const bool drawable = scales(g, sx, sy);
    const double vmin = grid->getMinimumValue();
    const double vmax = grid->getMaximumValue();
    const int base = TruncatePixel(std::trunc(vmin));
    const int range = TruncatePixel(std::trunc(vmax - base));
    const int n = static_cast<int>(colors.size());

    Query window("WHERE %s >= %f AND %s <= %f AND %s >= %f AND %s <= %f", grid->GetXColumn(), xmin,
                 grid->GetXColumn(), xmax, grid->GetYColumn(), ymin, grid->GetYColumn(), ymax);
    const int blockWidth = drawable ? TruncatePixel(g * sx + 1.0) : 0;
    const int blockHeight = drawable ? TruncatePixel(g * sy + 1.0) : 0;

    GridCellWalk walk(grid, dataset, window);
    if (!drawable || n == 0) {
        // Nothing can be drawn; the walk still runs so the grid ends as after any render.
        walk.Run([](double, double, double) {});
    } else if (fastFill) {
        releaseTarget();
        PixelBuffer pixels(bitmap);
        walk.Run([&](double x, double y, double v) {
            if (v == 0.0) return;
            int k = BlockColorIndex(v, base, range, n);
            pixels.FillRect(TruncatePixel(sx * (x - xmin)), TruncatePixel(sy * (y - ymin)), blockWidth,
                            blockHeight, colors[k]);
        });
    } else {
        selectTarget();
        walk.Run([&](double x, double y, double v) {
            if (v == 0.0) return;
            const wxColour& colour = colors[BlockColorIndex(v, base, range, n)];
            // A mitred outline keeps the corners square: outline and fill cover exactly
            // blockWidth x blockHeight pixels.
            wxPen pen(colour, 1, wxPENSTYLE_SOLID);
            pen.SetJoin(wxJOIN_MITER);
            dc.SetPen(pen);
            dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
            dc.DrawRectangle(TruncatePixel(sx * (x - xmin)), TruncatePixel(sy * (y - ymin)),
                             blockWidth, blockHeight);
        });
    }
    grid->SetConditions();
    return finished();
}
