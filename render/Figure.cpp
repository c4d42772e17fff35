/*
 * Works out where the map, title, bottom strip and legend of a figure go, then paints them in that
 * arrangement. Layout comes first: LayOutAroundMap grows the figure around a given map, while
 * LayOutWithin fits the map into a given size and passes it on to LayOutAroundMap. PaintFigure
 * takes the resulting FigureLayout and needs the same content and legend it was made from, since
 * the strips and the legend's columns were measured for them.
 */
#include "render/Figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/LegendPicture.h"
#include "render/PaintColours.h"
#include "render/RenderHelper.h"
#include "support/ShortText.h"

namespace {

const PaintFont kTitleFont{16.0, true};  // 12 points on a 96-dpi screen
const PaintFont kBarFont{12.0, false};   // 9 points, as the legend's
const double kTitleGap = 6;
// PaintFigure puts the scale bar's baseline 10 pixels above the strip's bottom and makes the arrow
// 12 pixels shorter than the strip, so both follow a change here.
const double kBottomHeight = 40;
const double kMargin = 8;
const unsigned int kHighlightLayer = 2048;

double TitleHeight(const FigureContent& content) {
    if (content.title.empty()) return 0;
    // Rounded up so that the map, which starts at this height, begins on a whole pixel: a text
    // height of 18.4 gives 30.4 with both gaps, hence 31.
    return std::ceil(MeasureText(content.title, kTitleFont).Height() + 2 * kTitleGap);
}

double BottomHeight(const FigureContent& content) {
    return content.scaleBar || content.northArrow ? kBottomHeight : 0;
}

// The title as shown: a title of a megabyte would take seconds to lay out.
std::string ShownTitle(const FigureContent& content) {
    return PaintText(ShortText(wxString::FromUTF8(content.title.c_str())));
}

std::string LengthLabel(double length) {
    char text[64];
    // %g drops trailing zeros, so 0.5 reads "0.5 m" and 200 reads "200 m"; from a million on it
    // turns to exponents, as in "1e+06 m".
    std::snprintf(text, sizeof text, "%g m", length);
    return text;
}

// The bar, its left end at (x, y) on its baseline: a black-and-background band in two
// halves with the length written above its right end.
void PaintScaleBar(Painter& painter, double x, double y, double pixels, double length, const PaintColour& ink,
                   const PaintColour& paper) {
    painter.BeginGroup("scale-bar");
    const double half = pixels / 2, thick = 6;
    // The ink goes down first, one pixel larger than the bar on every side; the paper then covers
    // just the right half, which leaves that half with an ink outline. In the other order the ink
    // would hide it.
    painter.FillRect(x - 1, y - thick - 1, pixels + 2, thick + 2, ink);
    painter.FillRect(x + half, y - thick, half, thick, paper);
    painter.Text("0", x, y - thick - 2 - MeasureText("0", kBarFont).Height(), kBarFont, TextAlign::Centre, ink);
    const std::string label = LengthLabel(length);
    painter.Text(label, x + pixels, y - thick - 2 - MeasureText(label, kBarFont).Height(), kBarFont,
                 TextAlign::Centre, ink);
    painter.EndGroup();
}

// An arrow pointing where world y grows on the map, with N beside its head.
void PaintNorthArrow(Painter& painter, double cx, double top, double height, bool up, const PaintColour& ink) {
    painter.BeginGroup("north-arrow");
    const double bottom = top + height, halfWidth = height * 0.3;
    // Painter y grows downwards, so an upward arrow has its tip at top. The notch cuts 0.3 of the
    // height into the base: an arrow 28 high has it 8.4 pixels in from the base.
    const double tipY = up ? top : bottom, baseY = up ? bottom : top;
    const double notchY = up ? bottom - height * 0.3 : top + height * 0.3;
    PaintLoops arrow = {{{cx, tipY}, {cx + halfWidth, baseY}, {cx, notchY}, {cx - halfWidth, baseY}}};
    painter.FillLoops(arrow, ink);
    const TextMeasure n = MeasureText("N", kBarFont);
    painter.Text("N", cx + halfWidth + 3, (up ? top : bottom - n.Height()), kBarFont, TextAlign::Left, ink);
    painter.EndGroup();
}

}  // namespace

double ScaleBarLength(double maximum) {
    if (!std::isfinite(maximum) || maximum <= 0) return 0;
    // The largest power of ten not above maximum: 73 gives 10, and the loop then takes 5 * 10 =
    // 50; 130 gives 100, where 500 and 200 are too long and 100 fits.
    const double decade = std::pow(10.0, std::floor(std::log10(maximum)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * decade <= maximum) return step * decade;
    // Reached when rounding in log10 and pow leaves decade slightly above maximum; half of it is
    // still a round length, the 5 step of the decade below.
    return decade / 2;
}

FigureLayout LayOutAroundMap(int mapWidth, int mapHeight, const FigureContent& content, const Legend& legend) {
    FigureLayout layout;
    layout.mapWidth = std::max(1, mapWidth);
    layout.mapHeight = std::max(1, mapHeight);
    layout.titleHeight = TitleHeight(content);
    layout.bottomHeight = BottomHeight(content);
    layout.mapX = 0;
    layout.mapY = layout.titleHeight;
    double legendWidth = 0, legendHeight = 0;
    layout.hasLegend = content.legend && !legend.Empty();
    if (layout.hasLegend) {
        // The legend is laid out in the map's height, which decides its columns and so its width.
        // PaintLegend must later be given the same height, or the drawn columns would not match
        // the space kept here.
        const LegendLayout drawn = LayoutLegend(legend, layout.mapHeight);
        legendWidth = drawn.size.GetWidth();
        legendHeight = drawn.size.GetHeight();
        layout.hasLegend = legendWidth > 0 && legendHeight > 0;
    }
    layout.legendX = layout.mapWidth;
    layout.legendY = layout.mapY;
    layout.width = layout.mapWidth + legendWidth;
    // A legend may be taller than the map and its bottom strip together, in which case it sets the
    // figure's height.
    layout.height = layout.mapY + std::max(layout.mapHeight + layout.bottomHeight, legendHeight);
    // A title wider than the map widens the figure rather than being cut.
    if (!content.title.empty())
        layout.width = std::max(layout.width, std::ceil(MeasureText(ShownTitle(content), kTitleFont).width + 2 * kMargin));
    return layout;
}

FigureLayout LayOutWithin(double width, double height, const FigureContent& content, const Legend& legend) {
    const double titleHeight = TitleHeight(content), bottomHeight = BottomHeight(content);
    // Height is settled before width because the legend's width depends on the map's height. In
    // 400 x 300 with a scale bar and no title the map is 260 high; a legend 90 wide at that height
    // leaves it 310 across.
    int mapHeight = static_cast<int>(std::floor(height - titleHeight - bottomHeight));
    mapHeight = std::max(1, mapHeight);
    int legendWidth = 0;
    if (content.legend && !legend.Empty()) legendWidth = LayoutLegend(legend, mapHeight).size.GetWidth();
    const int mapWidth = std::max(1, static_cast<int>(std::floor(width - legendWidth)));
    FigureLayout layout = LayOutAroundMap(mapWidth, mapHeight, content, legend);
    // The size asked for stands; the map keeps to what the furniture leaves.
    layout.width = width;
    layout.height = height;
    return layout;
}

// Paints from bottom to top, so the order of the calls is the stacking order. The title, strip and
// legend lie outside the map's group and use figure coordinates.
void PaintFigure(Painter& painter, RenderHelper& helper, const FigureContent& content, const Legend& legend,
                 const FigureLayout& layout) {
    const PaintColour paper = ToPaint(RenderHelper::BackgroundColor());
    const PaintColour ink = ToPaint(RenderHelper::ForegroundColor());
    painter.FillRect(0, 0, layout.width, layout.height, paper);

    const int w = layout.mapWidth, h = layout.mapHeight;
    // The helper's paint calls get the map's width and height but not its position, which is given
    // to this group instead.
    painter.BeginGroup("map", layout.mapX, layout.mapY, w, h);
    painter.BeginGroup("backdrop");
    helper.paintBackdrop(painter, w, h);
    painter.EndGroup();
    for (const FigureContent::Step& step : content.order) {
        // A step is drawn when its bit is also set in the mask of its kind, so order alone
        // switches nothing on.
        if (!step.perTree && (content.plotLayers & step.bit)) {
            painter.BeginGroup("layer-" + std::to_string(step.bit));
            helper.paintLayers(painter, step.bit, w, h);
            painter.EndGroup();
        }
        if (step.perTree && (content.treeLayers & step.bit))
            for (const wxString& tree : content.trees) {
                painter.BeginGroup("tree-layer-" + std::to_string(step.bit));
                helper.paintStemLayers(painter, step.bit, tree, w, h);
                painter.EndGroup();
            }
    }
    painter.BeginGroup("highlight");
    // Drawn whatever plotLayers holds, and after the steps so that no layer covers it.
    helper.paintLayers(painter, kHighlightLayer, w, h);
    painter.EndGroup();
    painter.EndGroup();

    if (!content.title.empty()) {
        painter.BeginGroup("title");
        painter.Text(ShownTitle(content), layout.width / 2, kTitleGap, kTitleFont, TextAlign::Centre, ink);
        painter.EndGroup();
    }
    const double stripTop = layout.mapY + h;
    if (content.scaleBar) {
        const ViewTransform view = helper.getViewTransform(w, h);
        if (view.Ok()) {
            // The bar may take up to 0.3 of the map's width. With 800 pixels at 4 pixels a metre
            // that is 60 m, which rounds down to 50 m and a bar of 200 pixels. Without a usable
            // transform, or with a bar under one pixel, the strip stays empty but keeps its
            // height.
            const double length = ScaleBarLength(w * 0.3 / view.ScaleX());
            const double pixels = length * view.ScaleX();
            if (length > 0 && pixels >= 1)
                PaintScaleBar(painter, layout.mapX + kMargin * 2, stripTop + kBottomHeight - 10, pixels, length, ink,
                              paper);
        }
    }
    if (content.northArrow)
        PaintNorthArrow(painter, layout.mapX + w - kMargin * 3, stripTop + 6, kBottomHeight - 12,
                        helper.getViewOptions().northUp, ink);
    if (layout.hasLegend) PaintLegend(painter, legend, layout.legendX, layout.legendY, h);
}
