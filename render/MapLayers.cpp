#include "render/MapLayers.h"

#include "render/BlockGridDataRenderer.h"
#include "render/CloudGridDataRenderer.h"
#include "render/DotPointDataRenderer.h"
#include "render/DoublePointDataRenderer.h"
#include "render/IsolineGridDataRenderer.h"
#include "render/LabelPointDataRenderer.h"
#include "render/PaintColours.h"
#include "render/Painter.h"
#include "render/ScaleGridDataRenderer.h"

namespace {

// Radius in pixels below which the selected stems' highlight is never drawn.
const int kHighlightMinimumRadius = 12;

}  // namespace

MapLayers::MapLayers(const MapLayerSources& sources, Painter& painter, int width, int height)
    : sources(sources), painter(painter), width(width), height(height) {}

void MapLayers::SetUp(GridDataRenderer& renderer) {
    renderer.setPainter(&painter);
    // The plot grid's cell, also for a tree's own grid: a tree drawing from scattered cells
    // has a wider spacing, and its layers must line up with the plot's.
    renderer.setCellSize(sources.cellSize);
    renderer.setViewOptions(sources.viewOptions);
    renderer.setDataset(sources.dataset);
}

void MapLayers::SetUp(DotPointDataRenderer& renderer) {
    renderer.setPainter(&painter);
    renderer.setCellSize(sources.cellSize);
    renderer.setViewOptions(sources.viewOptions);
}

template <typename PointRenderer>
void MapLayers::PaintStems(PointRenderer& renderer, const wxColour& colour) {
    // Each renderer's own addColor: the label renderer keeps its colour apart.
    renderer.addColor(colour);
    SetUp(renderer);
    if (sources.greyingOut) renderer.greyOutAllBut(sources.kept);
    renderer.render(sources.stems);
}

void MapLayers::PaintPlotLayers(unsigned int layers) {
    const WorldRect& w = sources.window;
    const ColourSettings& colours = sources.colours;
    static const unsigned int kOrder[] = {
        LayerUptakeBlocks,   LayerCountBlocks,   LayerUptakeClouds, LayerCountClouds,
        LayerUptakeIsolines, LayerCountIsolines, LayerStemsCrown,   LayerStemsPlain,
        LayerStemsDbh,       LayerStemLabels,    LayerMarkedStems,  LayerScale,
    };
    for (unsigned int bit : kOrder) {
        if (!(layers & bit)) continue;
        // The grid of the uptake layers, or of the tree-count layers.
        const bool uptakeLayer = bit & (LayerUptakeBlocks | LayerUptakeIsolines);
        GridData* const grid = uptakeLayer ? sources.uptake : sources.counts;
        const bool drawable = uptakeLayer ? sources.uptakeDrawable : sources.countsDrawable;
        switch (bit) {
        case LayerUptakeBlocks:
        case LayerCountBlocks: {
            if (!drawable) break;
            BlockGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            for (const wxColour& colour : colours.Ramp()) renderer.addColor(colour);
            if (colours.UsesSmoothGradient())
                renderer.setSmoothRamp(colours.SmoothLow(), colours.SmoothHigh());
            else
                renderer.setClasses(uptakeLayer ? sources.uptakeClasses : sources.countClasses);
            SetUp(renderer);
            renderer.render(grid);
            break;
        }
        case LayerUptakeClouds:
        case LayerCountClouds: {
            // Both cloud layers draw the uptake grid; only the colour differs.
            if (!sources.uptakeDrawable) break;
            CloudGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            renderer.addColor(bit == LayerUptakeClouds ? wxColour(255, 0, 0) : wxColour(0, 0, 255));
            if (colours.UsesSmoothGradient()) renderer.setSmoothRamp(colours.SmoothLow(), colours.SmoothHigh());
            SetUp(renderer);
            renderer.render(sources.uptake);
            break;
        }
        case LayerUptakeIsolines:
        case LayerCountIsolines: {
            if (!drawable) break;
            IsolineGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height, sources.dataset);
            for (const wxColour& colour : colours.Ramp()) renderer.addColor(colour);
            SetUp(renderer);
            renderer.render(grid);
            break;
        }
        case LayerStemsCrown:
        case LayerStemsDbh: {
            DoublePointDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            renderer.setdiameter(bit == LayerStemsCrown ? "Crown_d_m" : "dbh");
            // A size marked missing would otherwise be drawn as a size of 0 or -1.
            renderer.setSkipMissing(true);
            PaintStems(renderer, bit == LayerStemsCrown ? wxColour(0, 150, 0) : wxColour(150, 60, 0));
            skipped[bit] = renderer.skippedCount();
            break;
        }
        case LayerStemsPlain: {
            DotPointDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            PaintStems(renderer, wxColour(200, 100, 0));
            break;
        }
        case LayerStemLabels: {
            // (1, 1, 1), not black: black is the screen layers' transparency key.
            LabelPointDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            PaintStems(renderer, wxColour(1, 1, 1));
            skipped[bit] = renderer.leftOutCount();
            break;
        }
        case LayerMarkedStems:
            PaintMarkedStems();
            break;
        case LayerScale: {
            ScaleGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            renderer.addColor(colours.Foreground());
            // Dark marks for print stay legible over dark cells.
            if (colours.background == MapBackground::White) renderer.setHalo(colours.Background());
            SetUp(renderer);
            renderer.render(sources.counts);
            break;
        }
        }
    }
}

void MapLayers::PaintMarkedStems() {
    if (!sources.marked) return;
    const WorldRect& w = sources.window;
    DoublePointDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
    // A disc that stands out on the background: white on black, dark on white.
    renderer.addColor(sources.colours.Foreground());
    SetUp(renderer);
    // Many datasets store the DBH in metres, which scales to a ring of a pixel or two:
    // a selected stem is always marked at least this large.
    renderer.setMinimumRadius(kHighlightMinimumRadius);
    renderer.render(sources.marked);
}

void MapLayers::PaintTreeLayers(unsigned int layers, const TreeLayerSources& tree) {
    if (!tree.grid) return;
    const WorldRect& w = sources.window;
    static const unsigned int kOrder[] = {StemLayerBlocks, StemLayerCloud, StemLayerIsolines};
    for (unsigned int bit : kOrder) {
        if (!(layers & bit)) continue;
        if (bit == StemLayerBlocks) {
            BlockGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            for (const wxColour& fixed : FixedRamp()) renderer.addColor(fixed);
            if (tree.hasRange) renderer.setValueRange(tree.low, tree.high);
            SetUp(renderer);
            renderer.render(tree.grid);
        } else if (bit == StemLayerCloud) {
            CloudGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height);
            renderer.addColor(tree.colour);
            SetUp(renderer);
            renderer.render(tree.grid);
        } else {
            IsolineGridDataRenderer renderer(w.xmin, w.ymin, w.xmax, w.ymax, width, height, sources.dataset);
            for (const wxColour& fixed : FixedRamp()) renderer.addColor(fixed);
            if (tree.hasRange) renderer.setValueRange(tree.low, tree.high);
            SetUp(renderer);
            renderer.render(tree.grid);
        }
    }
}

void PaintBackdrop(Painter& painter, const ViewTransform& view, const ColourSettings& colours,
                   const WorldRect* cells, int width, int height) {
    const PaintColour inside = ToPaint(colours.Background());
    if (!cells || !view.Ok()) {
        painter.FillRect(0, 0, width, height, inside);
        return;
    }
    painter.FillRect(0, 0, width, height, ToPaint(colours.Outside()));
    PixelRect grid;
    if (GridPixels(view, *cells, width, height, grid)) painter.FillRect(grid.x, grid.y, grid.width, grid.height, inside);
}
