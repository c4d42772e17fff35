#ifndef QUILLFEN_RENDER_FIGURE_H
#define QUILLFEN_RENDER_FIGURE_H

#include <string>
#include <vector>

#include <wx/string.h>

#include "render/Legend.h"
#include "render/Painter.h"

class RenderHelper;

// What a figure shows: the layers (composited as the viewer composites its view) and the
// map furniture laid out around the map, never over it.
struct FigureContent {
    // Bottom to top: a plot layer bit, or (perTree) a per-tree layer bit drawn for every tree.
    struct Step {
        bool perTree;
        unsigned int bit;
    };
    std::vector<Step> order;
    unsigned int plotLayers = 0;
    unsigned int treeLayers = 0;
    std::vector<wxString> trees;
    bool legend = false;
    bool scaleBar = false;
    bool northArrow = false;
    std::string title;  // UTF-8; empty: none
};

// Where the parts of a figure go, in layout pixels (96 an inch).
struct FigureLayout {
    double width = 0, height = 0;
    double mapX = 0, mapY = 0;
    int mapWidth = 0, mapHeight = 0;
    double titleHeight = 0;   // strip above the map
    double bottomHeight = 0;  // strip below it: scale bar and north arrow
    double legendX = 0, legendY = 0;
    bool hasLegend = false;
};

// The figure around a map of mapWidth x mapHeight: the title above, the scale bar and north
// arrow below, the legend (in columns of the map's height) right of it.
FigureLayout LayOutAroundMap(int mapWidth, int mapHeight, const FigureContent& content, const Legend& legend);
// The figure within width x height: the map takes what the furniture leaves (at least one
// pixel each way).
FigureLayout LayOutWithin(double width, double height, const FigureContent& content, const Legend& legend);

// Draws the figure: the background, the map's layers as the viewer stacks them (backdrop,
// plot and per-tree layers in composite order, the named trees' highlight on top), then
// the furniture, all through painter.
void PaintFigure(Painter& painter, RenderHelper& helper, const FigureContent& content, const Legend& legend,
                 const FigureLayout& layout);

// A round length (1, 2 or 5 times a power of ten) no longer than maximum, for a scale bar;
// 0 when maximum is not a positive finite number.
double ScaleBarLength(double maximum);

#endif
