#ifndef QUILLFEN_RENDER_MAPLEGEND_H
#define QUILLFEN_RENDER_MAPLEGEND_H

#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

#include "render/ColorClasses.h"
#include "render/ColourSettings.h"
#include "render/Legend.h"

// One of the plot's grids as its legend sections see it. A grid not drawable (its index
// table gone, or never stored) has no section.
struct LegendGrid {
    bool drawable = false;
    double minimum = 0, maximum = 0;
    // The smallest value other than 0 the blocks and clouds draw; NaN when they draw none.
    double lowest = 0;
    // The blocks' steps under the class rule (unused with the smooth gradient).
    ColorClasses classes;
};

// One tree with a grid of its own, as its legend entries see it.
struct LegendTree {
    wxString name;
    double minimum = 0, maximum = 0;
    // What the tree's entries say instead of its values ("" when it has values to show).
    wxString instead;
    // The range its blocks and isolines are coloured over (its own or the common scale).
    double from = 0, to = 0;
    // Its colour in the cloud layer; grey for a tree whose colour is not drawn yet.
    wxColour colour;
};

// What the legend of one view is made from, worked out by the caller.
struct LegendSources {
    ColourSettings colours;
    // False for a dataset not loaded or without grid cells: no section at all.
    bool shown = false;
    LegendGrid uptake, counts;
    // The trees of the per-tree layers, in order, each once.
    std::vector<LegendTree> trees;
};

// The legend of the grid layers among plotLayers (PlotLayerBits) and, for each tree in
// turn, of the per-tree layers among stemLayers (StemLayerBits).
Legend MapLegend(unsigned int plotLayers, unsigned int stemLayers, const LegendSources& sources);

// What a tree's entries say for a tree without a cell, without a stored index table, or
// without a value.
extern const char kTreeNotDrawn[];

#endif
