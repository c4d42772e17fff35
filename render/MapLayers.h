#ifndef QUILLFEN_RENDER_MAPLAYERS_H
#define QUILLFEN_RENDER_MAPLAYERS_H

#include <map>
#include <set>

#include <wx/colour.h>
#include <wx/string.h>

#include "render/ColorClasses.h"
#include "render/ColourSettings.h"
#include "render/ViewTransform.h"
#include "render/ViewWindow.h"

class Dataset;
class DotPointDataRenderer;
class GridData;
class GridDataRenderer;
class Painter;
class PointData;

// Plot layer bits of getbitmap.
enum PlotLayerBits : unsigned int {
    LayerUptakeBlocks = 1,
    LayerCountBlocks = 2,
    LayerUptakeIsolines = 4,
    LayerCountIsolines = 8,
    LayerStemsPlain = 16,
    LayerStemsDbh = 32,
    LayerStemsCrown = 64,
    LayerStemLabels = 128,
    LayerScale = 256,
    LayerUptakeClouds = 512,
    LayerCountClouds = 1024,
    LayerMarkedStems = 2048,
};

// Per-stem layer bits of getStemBitmap (their own bit space).
enum StemLayerBits : unsigned int {
    StemLayerBlocks = 1,
    StemLayerIsolines = 2,
    StemLayerCloud = 4,
};

// What one view's layers are drawn from and with, worked out by the caller: the painting
// reads nothing else (no preferences, no registry, no threads).
struct MapLayerSources {
    // The world window shown and the cell size of its transform (the plot grid's, for
    // every layer, so that all of them line up).
    WorldRect window;
    double cellSize = 0;
    ViewOptions viewOptions;
    ColourSettings colours;
    // Where the grid layers' renderers read cells through SQL when a grid has no raster.
    Dataset* dataset = nullptr;
    // The plot's grids; a layer of a grid not marked drawable is left out (its index table
    // is gone, or cannot be read yet).
    GridData* uptake = nullptr;
    GridData* counts = nullptr;
    bool uptakeDrawable = false, countsDrawable = false;
    // The steps of each grid's blocks under the class rule (unused with the smooth gradient).
    ColorClasses uptakeClasses, countClasses;
    PointData* stems = nullptr;
    // The marked stems' own rows, for their highlight; null when none is marked.
    PointData* marked = nullptr;
    // While greying out, every stem but these is drawn grey.
    bool greyingOut = false;
    std::set<wxString> kept;
};

// What one tree's own layers are drawn from: its grid (null: nothing to draw), its colour
// for the cloud, and the range its blocks and isolines are coloured over.
struct TreeLayerSources {
    GridData* grid = nullptr;
    wxColour colour;
    bool hasRange = false;
    double low = 0, high = 0;
};

// Paints a width x height view's layers onto a painter in layout pixels, in the fixed
// drawing order, each through its renderer.
class MapLayers {
public:
    MapLayers(const MapLayerSources& sources, Painter& painter, int width, int height);

    // The plot layers among layers (PlotLayerBits).
    void PaintPlotLayers(unsigned int layers);
    // One tree's layers among layers (StemLayerBits).
    void PaintTreeLayers(unsigned int layers, const TreeLayerSources& tree);
    // Stems the last painting of the crown or DBH layer left out for a size marked missing;
    // for the labels layer, the labels left out where they would have overlapped; no entry
    // for a layer not painted.
    const std::map<unsigned int, int>& Skipped() const { return skipped; }

private:
    void SetUp(GridDataRenderer& renderer);
    void SetUp(DotPointDataRenderer& renderer);
    template <typename PointRenderer>
    void PaintStems(PointRenderer& renderer, const wxColour& colour);
    void PaintMarkedStems();

    const MapLayerSources& sources;
    Painter& painter;
    int width, height;
    std::map<unsigned int, int> skipped;
};

// What lies beneath every layer, opaque: the outside colour everywhere, and the background
// over the pixels of the grid whose first and last cells cells names. Without cells (a
// dataset not loaded) or without a usable view, the background alone.
void PaintBackdrop(Painter& painter, const ViewTransform& view, const ColourSettings& colours,
                   const WorldRect* cells, int width, int height);

#endif
