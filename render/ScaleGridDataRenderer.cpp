#include "render/ScaleGridDataRenderer.h"

#include <cmath>
#include <cstdio>

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>

#include "model/GridData.h"

ScaleGridDataRenderer::ScaleGridDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                             int width, int height)
    : GridDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void ScaleGridDataRenderer::addColor(wxColour colour) {
    color = colour;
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

wxBitmap ScaleGridDataRenderer::render(GridData* grid) {
    selectTarget();
    if (!grid || !targetSelected) return finished();

    const ViewTransform view = transformFor(grid);
    if (!view.Ok() || !color.IsOk()) return finished();
    const double step = ScaleTickStep(xmax - xmin);
    if (step <= 0) return finished();

    dc.SetPen(wxPen(color, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(color, wxBRUSHSTYLE_SOLID));
    dc.SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                      wxEmptyString, wxFONTENCODING_DEFAULT));
    dc.SetTextForeground(color);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    // Ticks past the bitmap's edge would be clipped anyway. A window far from the origin
    // can make the step vanish against the tick value, and a very tall window can ask for
    // huge numbers of left-edge ticks: both are bounded instead of looping.
    const int maxTicks = 10000;
    // The ticks run along the bitmap's top and left edges, over the whole shown window (with
    // true proportions wider or taller than the world window the step is chosen for).
    const double xFirst = view.ShownXmin(), xLast = view.ShownXmax();
    const double yFirst = view.ShownYmin(), yLast = view.ShownYmax();
    double t = std::ceil(xFirst / step) * step;
    for (int ticks = 0; xLast > t && ticks < maxTicks; ++ticks) {
        const int X = TruncatePixel(view.PixelX(t));
        if (X > width) break;
        dc.DrawLine(X, 0, X, 5);
        dc.DrawText(ScaleTickLabel(t), X, 6);
        if (t + step == t) break;
        t = t + step;
    }
    t = std::ceil(yFirst / step) * step;
    for (int ticks = 0; yLast > t && ticks < maxTicks; ++ticks) {
        const int Y = TruncatePixel(view.PixelY(t));
        // With north up the ticks climb the bitmap as t grows.
        if (view.NorthUp() ? Y < 0 : Y > height) break;
        dc.DrawLine(0, Y, 5, Y);
        dc.DrawText(ScaleTickLabel(t), 6, Y);
        if (t + step == t) break;
        t = t + step;
    }
    return finished();
}
