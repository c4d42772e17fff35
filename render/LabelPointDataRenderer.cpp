#include "render/LabelPointDataRenderer.h"

#include <wx/brush.h>
#include <wx/font.h>

#include "model/Pointdata.h"
#include "render/GridDataRenderer.h"
#include "render/PaintColours.h"
#include "support/ShortText.h"

LabelPointDataRenderer::LabelPointDataRenderer(double xmin, double ymin, double xmax, double ymax,
                                               int width, int height)
    : DotPointDataRenderer(xmin, ymin, xmax, ymax, width, height) {}

void LabelPointDataRenderer::addColor(wxColour colour) {
    labelColor = colour;
}

wxBitmap LabelPointDataRenderer::render(PointData* points) {
    selectTarget();
    if (!points || !targetSelected) return finished();
    const ViewTransform view = transform();
    const bool drawable = view.Ok() && labelColor.IsOk();
    if (drawable && painter) {
        // 14 points on a 96-dpi screen; each label on its white box, as on the screen.
        const PaintFont font{14.0 * 96.0 / 72.0, false};
        walkPoints(points, drawable, labelColor, [&](const wxColour& colour) {
            const int X = TruncatePixel(view.PixelX(points->getPointX()));
            const int Y = TruncatePixel(view.PixelY(points->getPointY()));
            const std::string text = PaintText(ShortText(points->getPointName()));
            const TextMeasure measure = painter->Measure(text, font);
            painter->FillRect(X, Y, measure.width, measure.Height(), PaintColour{255, 255, 255, 255});
            painter->Text(text, X, Y, font, TextAlign::Left, ToPaint(colour));
        });
        return finished();
    }
    if (drawable) {
        usePenAndBrush(labelColor);
        dc().SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                          wxEmptyString, wxFONTENCODING_DEFAULT));
        dc().SetTextForeground(labelColor);
        dc().SetTextBackground(wxColour(255, 255, 255, 255));
        dc().SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    }
    walkPoints(points, drawable, labelColor, [&](const wxColour& colour) {
        if (greyingOut) {
            usePenAndBrush(colour);
            dc().SetTextForeground(colour);
        }
        const int X = TruncatePixel(view.PixelX(points->getPointX()));
        const int Y = TruncatePixel(view.PixelY(points->getPointY()));
        // Laid out whole, a name of a megabyte takes seconds and gigabytes to draw.
        dc().DrawText(ShortText(points->getPointName()), X, Y);
    });
    return finished();
}
