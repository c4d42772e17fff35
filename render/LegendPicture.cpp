#include "render/LegendPicture.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

namespace {

const int kMargin = 8;        // around the whole legend
const int kSwatch = 14;       // side of a swatch, width of a bar
const int kTextGap = 6;       // between a swatch and its label
const int kRowGap = 4;        // between rows of swatches
const int kSectionGap = 12;   // between sections
const int kBarHeight = 120;
const wxColour kOutline(128, 128, 128);

// Light texts on a dark background, dark ones on a light background (for print).
bool LightBackground(const Legend& legend) {
    const wxColour& back = legend.background;
    return back.IsOk() && back.Red() + back.Green() + back.Blue() > 3 * 128;
}

wxColour TextColour(const Legend& legend) {
    return LightBackground(legend) ? wxColour(1, 1, 1) : wxColour(255, 255, 255);
}

wxColour UnitTextColour(const Legend& legend) {
    return LightBackground(legend) ? wxColour(80, 80, 80) : wxColour(190, 190, 190);
}

wxColour BackgroundOf(const Legend& legend) {
    return legend.background.IsOk() ? legend.background : wxColour(0, 0, 0);
}

wxFont TitleFont() {
    return wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS).Bold());
}

wxFont BodyFont() {
    return wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
}

// One piece of text to draw.
struct TextPiece {
    wxString text;
    wxPoint at;
    bool title;
    wxColour colour;
};

struct Arrangement {
    LegendLayout layout;
    std::vector<TextPiece> texts;
};

// Lays the legend out with dc's text measures.
Arrangement Arrange(const Legend& legend, wxDC& dc) {
    Arrangement result;
    LegendLayout& layout = result.layout;
    if (legend.Empty()) return result;
    const wxColour textColour = TextColour(legend), unitColour = UnitTextColour(legend);
    int y = kMargin, right = 0;
    auto text = [&](const wxString& line, int x, int top, bool title, const wxColour& colour) {
        dc.SetFont(title ? TitleFont() : BodyFont());
        const wxSize extent = dc.GetTextExtent(line);
        result.texts.push_back({line, wxPoint(x, top), title, colour});
        right = std::max(right, x + extent.GetWidth());
        return extent;
    };
    for (size_t s = 0; s < legend.sections.size(); ++s) {
        const LegendSection& section = legend.sections[s];
        if (s > 0) y += kSectionGap;
        y += text(section.title, kMargin, y, true, textColour).GetHeight();
        y += text(section.unit, kMargin, y, false, unitColour).GetHeight() + kRowGap;
        std::vector<wxRect> swatches;
        wxRect bar, zeroSwatch;
        const int labelX = kMargin + kSwatch + kTextGap;
        // One row of a swatch and its label.
        auto row = [&](const wxString& label) {
            dc.SetFont(BodyFont());
            const int lineHeight = dc.GetTextExtent(label).GetHeight();
            const int rowHeight = std::max(kSwatch + 2, lineHeight);
            // The swatch's outline lies around it, so the swatch holds its colour alone.
            const wxRect swatch(kMargin + 1, y + (rowHeight - kSwatch) / 2, kSwatch, kSwatch);
            text(label, labelX, y + (rowHeight - lineHeight) / 2, false, textColour);
            y += rowHeight + kRowGap;
            return swatch;
        };
        if (section.hasZeroEntry) zeroSwatch = row(section.zeroEntry.label);
        if (section.bar) {
            bar = wxRect(kMargin + 1, y + 1, kSwatch, kBarHeight);
            dc.SetFont(BodyFont());
            const int lineHeight = dc.GetTextExtent("0").GetHeight();
            text(section.minimumLabel, labelX, bar.GetTop(), false, textColour);
            text(section.maximumLabel, labelX, bar.GetBottom() + 1 - lineHeight, false, textColour);
            y += kBarHeight + 2;
        } else {
            for (const LegendEntry& entry : section.entries) swatches.push_back(row(entry.label));
        }
        layout.swatches.push_back(swatches);
        layout.bars.push_back(bar);
        layout.zeroSwatches.push_back(zeroSwatch);
        right = std::max(right, kMargin + kSwatch + 2);
    }
    layout.size = wxSize(right + kMargin, y + kMargin);
    return result;
}

void FillRect(wxImage& image, const wxRect& rect, const wxColour& colour) {
    const wxRect inside = rect.Intersect(wxRect(image.GetSize()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
}

void Outline(wxImage& image, const wxRect& rect) {
    const wxRect around = wxRect(rect).Inflate(1);
    FillRect(image, wxRect(around.GetLeft(), around.GetTop(), around.GetWidth(), 1), kOutline);
    FillRect(image, wxRect(around.GetLeft(), around.GetBottom(), around.GetWidth(), 1), kOutline);
    FillRect(image, wxRect(around.GetLeft(), around.GetTop(), 1, around.GetHeight()), kOutline);
    FillRect(image, wxRect(around.GetRight(), around.GetTop(), 1, around.GetHeight()), kOutline);
}

}  // namespace

LegendLayout LayoutLegend(const Legend& legend) {
    wxBitmap scratch(1, 1, 24);
    wxMemoryDC dc(scratch);
    return Arrange(legend, dc).layout;
}

wxImage DrawLegend(const Legend& legend) {
    wxBitmap scratch(1, 1, 24);
    Arrangement arrangement;
    {
        wxMemoryDC measure(scratch);
        arrangement = Arrange(legend, measure);
    }
    const LegendLayout& layout = arrangement.layout;
    if (layout.size.GetWidth() <= 0 || layout.size.GetHeight() <= 0) return wxImage();

    // The text through a drawing context, the colours straight into the pixels, so that
    // every swatch holds exactly its colour.
    wxBitmap picture(layout.size.GetWidth(), layout.size.GetHeight(), 24);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(BackgroundOf(legend)));
        dc.Clear();
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        for (const TextPiece& piece : arrangement.texts) {
            dc.SetFont(piece.title ? TitleFont() : BodyFont());
            dc.SetTextForeground(piece.colour);
            dc.DrawText(piece.text, piece.at);
        }
    }
    wxImage image = picture.ConvertToImage();
    for (size_t s = 0; s < legend.sections.size() && s < layout.swatches.size(); ++s) {
        const LegendSection& section = legend.sections[s];
        if (s < layout.zeroSwatches.size() && !layout.zeroSwatches[s].IsEmpty()) {
            Outline(image, layout.zeroSwatches[s]);
            FillRect(image, layout.zeroSwatches[s], section.zeroEntry.colour);
        }
        for (size_t e = 0; e < layout.swatches[s].size() && e < section.entries.size(); ++e) {
            Outline(image, layout.swatches[s][e]);
            FillRect(image, layout.swatches[s][e], section.entries[e].colour);
        }
        const wxRect& bar = layout.bars[s];
        if (bar.IsEmpty()) continue;
        Outline(image, bar);
        for (int row = 0; row < bar.GetHeight(); ++row) {
            const double share = bar.GetHeight() > 1 ? static_cast<double>(row) / (bar.GetHeight() - 1) : 1.0;
            FillRect(image, wxRect(bar.GetLeft(), bar.GetTop() + row, bar.GetWidth(), 1),
                     LegendBarColour(section, share));
        }
    }
    return image;
}

wxImage BesideMap(const wxImage& map, const Legend& legend) {
    if (legend.Empty() || !map.IsOk()) return map;
    const wxImage drawn = DrawLegend(legend);
    if (!drawn.IsOk()) return map;
    const int width = map.GetWidth() + drawn.GetWidth();
    const int height = std::max(map.GetHeight(), drawn.GetHeight());
    wxImage both(width, height, false);
    const wxColour back = BackgroundOf(legend);
    both.SetRGB(wxRect(0, 0, width, height), back.Red(), back.Green(), back.Blue());
    both.Paste(map, 0, 0);
    both.Paste(drawn, map.GetWidth(), 0);
    return both;
}
