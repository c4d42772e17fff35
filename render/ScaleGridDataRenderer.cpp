#include "render/ScaleGridDataRenderer.h"

#include <cmath>
#include <cstdio>
#include <vector>


#include "render/PaintColours.h"
#include "render/Painter.h"
#include "model/GridData.h"

ScaleGridDataRenderer::ScaleGridDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                             int width, int height)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void ScaleGridDataRenderer::addColor(wxColour colour) {
    color = colour;
}

void ScaleGridDataRenderer::setHalo(wxColour colour) {
    halo = colour;
}

double ScaleTickStep(double w) {
    if (!std::isfinite(w) || w <= 0) return 0;
    auto fits = [](double intervals) { return intervals >= 5 && intervals <= 10; };
    double d = 1.0;
    // Each pass moves d one decade toward the answer; a double spans about 630 decades.
    for (int pass = 0; pass < 2000; ++pass) {
        if (fits(w / (5 * d))) return 5 * d;
        if (fits(w / (2 * d))) return 2 * d;
        if (fits(w / d)) return d;
        if (w / (5 * d) > 10) {
            d *= 10;
        } else if (w / d < 5) {
            d /= 10;
        } else {
            return 5 * d;  // 20 < w / d < 25: no 1-2-5 step fits; take the coarser one
        }
        if (!(d > 0) || !std::isfinite(d)) return 0;
    }
    return 0;
}

wxString ScaleTickLabel(double value) {
    // A first tick rounded up from just below 0 is -0, which prints as "-0".
    if (value == 0) value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return wxString::FromUTF8(text);
}

void ScaleGridDataRenderer::render(GridData* grid) {
    if (!grid || !canPaint()) return;

    const ViewTransform view = transformFor(grid);
    if (!view.Ok() || !color.IsOk()) return;
    const double step = ScaleTickStep(xmax - xmin);
    if (step <= 0) return;

    // A tick: its line from (x1, y1) to (x2, y2) and its label at (textX, textY).
    struct Tick {
        int x1, y1, x2, y2, textX, textY;
        wxString label;
    };
    std::vector<Tick> ticks;
    // Ticks past the bitmap's edge would be clipped anyway. A window far from the origin
    // can make the step vanish against the tick value, and a very tall window can ask for
    // huge numbers of left-edge ticks: both are bounded instead of looping.
    const int maxTicks = 10000;
    // The ticks run along the bitmap's top and left edges, over the whole shown window (with
    // true proportions wider or taller than the world window the step is chosen for).
    const double xFirst = view.ShownXmin(), xLast = view.ShownXmax();
    const double yFirst = view.ShownYmin(), yLast = view.ShownYmax();
    const int top = 0, left = 0;
    double t = std::ceil(xFirst / step) * step;
    for (int count = 0; xLast > t && count < maxTicks; ++count) {
        const int X = TruncatePixel(view.PixelX(t));
        if (X > width) break;
        ticks.push_back({X, top, X, top + 5, X, top + 6, ScaleTickLabel(t)});
        if (t + step == t) break;
        t = t + step;
    }
    t = std::ceil(yFirst / step) * step;
    for (int count = 0; yLast > t && count < maxTicks; ++count) {
        const int Y = TruncatePixel(view.PixelY(t));
        // With north up the ticks climb the bitmap as t grows.
        if (view.NorthUp() ? Y < 0 : Y > height) break;
        ticks.push_back({left, Y, left + 5, Y, left + 6, Y, ScaleTickLabel(t)});
        if (t + step == t) break;
        t = t + step;
    }

    auto draw = [&](const wxColour& colour, int dx, int dy) {
        const PaintColour ink = ToPaint(colour);
        const PaintFont font{12.0 * 96.0 / 72.0, false};
        PaintLoops lines;
        for (const Tick& tick : ticks)
            lines.push_back({{tick.x1 + dx + 0.5, tick.y1 + dy + 0.5}, {tick.x2 + dx + 0.5, tick.y2 + dy + 0.5}});
        painter->StrokeLines(lines, 1.0, ink);
        for (const Tick& tick : ticks)
            painter->Text(PaintText(tick.label), tick.textX + dx, tick.textY + dy, font, TextAlign::Left, ink);
    };
    if (halo.IsOk())
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) draw(halo, dx, dy);
    draw(color, 0, 0);
}
