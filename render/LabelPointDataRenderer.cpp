#include "render/LabelPointDataRenderer.h"

#include <cmath>
#include <vector>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PaintColours.h"
#include "render/Painter.h"
#include "render/StemDensity.h"
#include "support/ShortText.h"

LabelPointDataRenderer::LabelPointDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                               int width, int height)
    : DotPointDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void LabelPointDataRenderer::addColor(wxColour colour) {
    labelColor = colour;
}

void LabelPointDataRenderer::render(PointData* points) {
    if (!points || !canPaint()) return;
    const ViewTransform view = transform();
    const bool drawable = view.Ok() && labelColor.IsOk();
    // 14 points on a 96-dpi screen; each label on its white box, as on the screen.
    const PaintFont font{14.0 * 96.0 / 72.0, false};
    // The label's size as it will be drawn.
    auto extent = [&](const wxString& text, int& w, int& h) {
        const TextMeasure measure = painter->Measure(PaintText(text), font);
        w = static_cast<int>(std::ceil(measure.width));
        h = static_cast<int>(std::ceil(measure.Height()));
    };
    // The labels that can show, in drawing order; those that would overlap one written
    // before them in precedence (the stems kept in colour first, then the stem table's
    // order) are left out and counted.
    struct Label {
        int x, y;
        wxString text;
        wxColour colour;
        bool front;
    };
    std::vector<Label> labels;
    int lineHeight = 0;
    if (drawable) {
        int unused = 0;
        extent("Ag", unused, lineHeight);
    }
    walkPoints(points, drawable, labelColor, [&](const wxColour& colour) {
        const int X = TruncatePixel(view.PixelX(points->getPointX()));
        const int Y = TruncatePixel(view.PixelY(points->getPointY()));
        // A label starting this far off the bitmap cannot reach into it.
        if (X >= width || Y >= height || Y <= -lineHeight - 1 || X <= -kLabelReach) return;
        const wxString name = points->getPointName();
        if (name.empty()) return;  // writes nothing, takes no room
        // Laid out whole, a name of a megabyte takes seconds and gigabytes to draw.
        labels.push_back({X, Y, ShortText(name), colour, greyingOut && keptPoints.count(name) != 0});
    });
    std::vector<std::size_t> precedence;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].front) precedence.push_back(i);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (!labels[i].front) precedence.push_back(i);
    const std::vector<bool> keep = KeepLabels(
        precedence.size(),
        [&](std::size_t i) {
            const Label& label = labels[precedence[i]];
            return PixelPlace{static_cast<double>(label.x), static_cast<double>(label.y)};
        },
        [&](std::size_t i) {
            const Label& label = labels[precedence[i]];
            int w = 0, h = 0;
            extent(label.text, w, h);
            return LabelBox{label.x, label.y, w, h};
        });
    std::vector<bool> drawn(labels.size(), false);
    leftOut = 0;
    for (std::size_t i = 0; i < precedence.size(); ++i) {
        drawn[precedence[i]] = keep[i];
        leftOut += keep[i] ? 0 : 1;
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!drawn[i]) continue;
        const Label& label = labels[i];
        const std::string text = PaintText(label.text);
        const TextMeasure measure = painter->Measure(text, font);
        painter->FillRect(label.x, label.y, measure.width, measure.Height(), PaintColour{255, 255, 255, 255});
        painter->Text(text, label.x, label.y, font, TextAlign::Left, ToPaint(label.colour));
    }
}
