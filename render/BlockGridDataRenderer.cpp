#include "render/BlockGridDataRenderer.h"

#include <unordered_map>
#include <vector>

#include "model/GridData.h"
#include "render/CellPalette.h"
#include "render/GridCellWalk.h"
#include "render/PaintColours.h"
#include "render/RegionOutline.h"

namespace {

// One block to draw: its top-left pixel and its colour index.
struct Block {
    int x, y, colour;
};

// Blocks of one render all share one size, so a block drawn later at the same top-left
// pixel hides an earlier one completely. Cells that all map to one place (all at the same
// coordinates, or a cell size huge against the window) would otherwise fill the whole
// bitmap once per cell; large blocks are therefore collected and only the last one at each
// position is drawn, in drawing order. Small blocks are drawn at once: there even a pile of
// coinciding cells costs little, and a zoomed-out large plot needs no table.
class BlockQueue {
public:
    BlockQueue(int blockWidth, int blockHeight)
        : collect(static_cast<long long>(blockWidth) * blockHeight >= kCollectArea) {}

    template <typename Draw>
    void Add(const Block& block, Draw&& draw) {
        if (!collect) {
            draw(block);
            return;
        }
        const unsigned long long key =
            (static_cast<unsigned long long>(static_cast<unsigned int>(block.x)) << 32) |
            static_cast<unsigned int>(block.y);
        auto found = lastAt.find(key);
        if (found != lastAt.end()) {
            blocks[found->second].colour = -1;
            found->second = blocks.size();
        } else {
            lastAt.emplace(key, blocks.size());
        }
        blocks.push_back(block);
    }

    template <typename Draw>
    void Flush(Draw&& draw) {
        for (const Block& block : blocks)
            if (block.colour >= 0) draw(block);
        blocks.clear();
        lastAt.clear();
    }

private:
    static constexpr long long kCollectArea = 64;
    bool collect;
    std::vector<Block> blocks;
    std::unordered_map<unsigned long long, size_t> lastAt;
};

}  // namespace

BlockGridDataRenderer::BlockGridDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                             int width, int height)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void BlockGridDataRenderer::render(GridData* grid) {
    if (!grid || !canPaint()) return;

    const ViewTransform view = transformFor(grid);
    const double g = view.CellSize();
    const bool drawable = view.Ok();
    const double vmin = rangeMinimum(grid);
    const double vmax = rangeMaximum(grid);
    CellPalette palette = smooth ? CellPalette(smoothLow, smoothHigh, vmin, vmax) : CellPalette(colors, vmin, vmax, &classes);

    Query window("%s", view.VisibleCellsCondition(grid->GetXColumn(), grid->GetYColumn()).c_str());
    const int blockWidth = drawable ? LatticePixel(g * view.ScaleX() + 1.0) : 0;
    const int blockHeight = drawable ? LatticePixel(g * view.ScaleY() + 1.0) : 0;

    GridCellWalk walk(grid, dataset, window);
    GridRaster::Window cells;
    if (drawable) {
        if (const GridRaster* raster = rasterFor(grid, view, cells)) walk.UseRaster(raster, cells, false);
    }
    if (!drawable || palette.Empty() || blockWidth <= 0 || blockHeight <= 0) {
        // Nothing can be drawn; the walk still runs so the grid ends as after any render.
        walk.Run([](double, double, double) {});
        grid->SetConditions();
        return;
    }

    BlockQueue queue(blockWidth, blockHeight);
    auto visit = [&](double x, double y, double v, auto&& draw) {
        if (v == 0.0) return;
        const int X = LatticePixel(view.CellLeft(x)), Y = LatticePixel(view.CellTop(y));
        // A block wholly outside the bitmap has nothing to draw.
        if (X >= width || Y >= height || static_cast<long long>(X) + blockWidth <= 0 ||
            static_cast<long long>(Y) + blockHeight <= 0)
            return;
        queue.Add(Block{X, Y, palette.IndexOf(v)}, draw);
    };

    // The blocks' pixels, then every colour's touching blocks as one traced shape.
    ColourRaster raster(width, height);
    auto put = [&](const Block& block) {
        raster.FillRect(block.x, block.y, blockWidth, blockHeight, ToPaint(palette[block.colour]));
    };
    walk.Run([&](double x, double y, double v) { visit(x, y, v, put); });
    queue.Flush(put);
    grid->SetConditions();
    PaintRaster(*painter, raster);
}
