/*
 * Paints a helper's layers in two ways so that the pictures can be compared. Two functions leave
 * the work to the helper's own painting calls; the other two take the helper's layer sources, put
 * a SqlWalkGrid in place of the grids to be drawn and run MapLayers themselves. Each call paints
 * on an image painter of its own and returns that picture.
 */
#include "SqlWalkedLayers.h"

#include "RenderTestSupport.h"
#include "render/CairoPainter.h"
#include "render/MapLayers.h"
#include "render/RenderHelper.h"
#include "tests/common/SqlWalkGrid.h"

wxImage PaintedLayers(RenderHelper& helper, unsigned int layers, int width, int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    helper.paintLayers(painter, layers, width, height);
    return PaintedImage(painter);
}

wxImage PaintedTreeLayers(RenderHelper& helper, unsigned int layers, const wxString& tree, int width, int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    helper.paintStemLayers(painter, layers, tree, width, height);
    return PaintedImage(painter);
}

wxImage SqlWalkedLayers(RenderHelper& helper, unsigned int layers, int width, int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    // A helper that is not loaded skips the painting, and the picture comes back as the painter
    // started it.
    if (helper.IsLoaded()) {
        MapLayerSources sources = helper.LayerSources(layers);
        // Both wrappers are locals of this block, so they outlive the painting below.
        SqlWalkGrid uptake(sources.uptake), counts(sources.counts);
        sources.uptake = uptake.Of();
        sources.counts = counts.Of();
        MapLayers(sources, painter, width, height).PaintPlotLayers(layers);
    }
    return PaintedImage(painter);
}

wxImage SqlWalkedTreeLayers(RenderHelper& helper, unsigned int layers, const wxString& tree, int width,
                            int height) {
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (helper.IsLoaded()) {
        TreeLayerSources own = helper.TreeSources(tree);
        SqlWalkGrid grid(own.grid);
        own.grid = grid.Of();
        const MapLayerSources sources = helper.LayerSources(0);
        MapLayers(sources, painter, width, height).PaintTreeLayers(layers, own);
    }
    return PaintedImage(painter);
}
