/*
 * Works out where a legend's titles, labels, swatches and bars go, then paints them or copies them
 * into an image. Arrange does the geometry for both LayoutLegend and PaintLegend, so reported and
 * drawn positions come from the same steps and agree as long as both painters measure text alike.
 * DrawLegend needs the layout first, because its surface is created at the final size; then it
 * paints and copies the pixels out. BesideMap joins that image to a map. The lists in a layout run
 * parallel to the legend's sections, which lets painting pair them by index.
 */
#include "render/LegendPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cstring>
#include <functional>

#include <cairo.h>

#include "render/CairoPainter.h"
#include "render/PaintColours.h"

namespace {

const int kMargin = 8;        // around the whole legend
const int kSwatch = 14;       // side of a swatch, width of a bar
const int kTextGap = 6;       // between a swatch and its label
const int kRowGap = 4;        // between rows of swatches
const int kSectionGap = 12;   // between sections
const int kBarHeight = 120;
const int kColumnGap = 16;    // between columns
const wxColour kOutline(128, 128, 128);
// Light texts on a dark background, dark ones on a light background (for print).
bool LightBackground(const Legend& legend) {
    const wxColour& back = legend.background;
    // Light means the channels average above 128: (129, 129, 129) sums to 387 and passes, (128,
    // 128, 128) sums to 384 and does not. An unset colour counts as dark, in step with the black
    // that BackgroundOf falls back to.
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


// 9 points on a 96-dpi screen.
PaintFont TitleFont() { return PaintFont{12.0, true}; }
PaintFont BodyFont() { return PaintFont{12.0, false}; }

// Whole-pixel text boxes, so that swatches and rows land on pixels.
wxSize TextExtent(const Painter& painter, const wxString& line, bool title) {
    const TextMeasure measure = painter.Measure(PaintText(line), title ? TitleFont() : BodyFont());
    return wxSize(static_cast<int>(std::ceil(measure.width)), static_cast<int>(std::ceil(measure.Height())));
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

// Lays the legend out with dc's text measures, in one column, or with columnHeight above 0
// in columns left to right that each end before that height: a section that fits in a
// column is not split, a longer one keeps its title with its first row, a bar is never
// split, and a piece taller than a column has one of its own.
Arrangement Arrange(const Legend& legend, const Painter& measurer, int columnHeight) {
    Arrangement result;
    LegendLayout& layout = result.layout;
    if (legend.Empty()) return result;
    const wxColour textColour = TextColour(legend), unitColour = UnitTextColour(legend);
    // left and y are where the next piece goes in the current column; right and bottom are the
    // furthest extents over all columns so far, and set the final size.
    int left = kMargin, y = kMargin, right = 0, bottom = 0;
    auto extent = [&](const wxString& line, bool title) { return TextExtent(measurer, line, title); };
    auto text = [&](const wxString& line, int x, int top, bool title, const wxColour& colour) {
        const wxSize size = extent(line, title);
        result.texts.push_back({line, wxPoint(x, top), title, colour});
        right = std::max(right, x + size.GetWidth());
        return size;
    };
    // Whether a piece of that height, placed next, would run past the column's end; if so
    // the next column starts. The first piece of a column always stays.
    auto breakBefore = [&](int height) {
        // With columnHeight 200 and y at 150, a height of 42 just fits (150 + 42 + 8 = 200) and 43
        // starts a new column.
        if (columnHeight <= 0 || y == kMargin || y + height + kMargin <= columnHeight) return false;
        // The finished column's extents must be taken before left and y move, as the new column
        // starts to the right of its widest text.
        bottom = std::max(bottom, y);
        right = std::max(right, left + kSwatch + 2);
        left = right + kColumnGap;
        y = kMargin;
        return true;
    };
    auto rowHeight = [&](const LegendEntry& entry) {
        return std::max(kSwatch + 2, extent(entry.label, false).GetHeight());
    };
    for (size_t s = 0; s < legend.sections.size(); ++s) {
        const LegendSection& section = legend.sections[s];
        // This measuring pass must add up the same heights by which the placing steps below move
        // y, or a section judged to fit could run over the column's end.
        const int header = extent(section.title, true).GetHeight() + extent(section.unit, false).GetHeight() + kRowGap;
        int first = section.bar ? kBarHeight + 2 : 0, whole = header + first;
        if (section.hasZeroEntry) whole += rowHeight(section.zeroEntry) + kRowGap;
        for (size_t e = 0; e < section.entries.size(); ++e) {
            const int row = rowHeight(section.entries[e]) + kRowGap;
            if (e == 0) first = row;
            whole += row;
        }
        // A section that fits in a column is kept whole; a longer one starts where it may.
        const bool fitsInAColumn = whole + 2 * kMargin <= columnHeight;
        // The gap counts towards the fit but is added only when the section stays in its column;
        // after a break, and for the first section, the title sits right at the margin.
        if (y != kMargin && !breakBefore(kSectionGap + (fitsInAColumn ? whole : header + first))) y += kSectionGap;
        y += text(section.title, left, y, true, textColour).GetHeight();
        y += text(section.unit, left, y, false, unitColour).GetHeight() + kRowGap;
        std::vector<wxRect> swatches;
        wxRect bar, zeroSwatch;
        // One row of a swatch and its label.
        auto row = [&](const LegendEntry& entry) {
            const int lineHeight = extent(entry.label, false).GetHeight();
            const int height = rowHeight(entry);
            // The swatch's outline lies around it, so the swatch holds its colour alone.
            const wxRect swatch(left + 1, y + (height - kSwatch) / 2, kSwatch, kSwatch);
            text(entry.label, left + kSwatch + kTextGap, y + (height - lineHeight) / 2, false, textColour);
            y += height + kRowGap;
            return swatch;
        };
        if (section.hasZeroEntry) zeroSwatch = row(section.zeroEntry);
        if (section.bar) {
            bar = wxRect(left + 1, y + 1, kSwatch, kBarHeight);
            const int lineHeight = extent("0", false).GetHeight();
            text(section.minimumLabel, left + kSwatch + kTextGap, bar.GetTop(), false, textColour);
            // GetBottom is the last row inside the bar, hence the + 1: a bar at 100 ends at 219,
            // and a 15-pixel label goes at 205 to end there too.
            text(section.maximumLabel, left + kSwatch + kTextGap, bar.GetBottom() + 1 - lineHeight, false, textColour);
            y += kBarHeight + 2;
        } else {
            for (size_t e = 0; e < section.entries.size(); ++e) {
                const LegendEntry& entry = section.entries[e];
                // The first row below the header is never moved on, so a title is not left alone.
                // row reads left and y when called, so it has to come after any break.
                if (e > 0 || section.hasZeroEntry) breakBefore(rowHeight(entry) + kRowGap);
                swatches.push_back(row(entry));
            }
        }
        // Pushed for each section, even when empty, so that index s means the same section in all
        // three lists and in the legend.
        layout.swatches.push_back(swatches);
        layout.bars.push_back(bar);
        layout.zeroSwatches.push_back(zeroSwatch);
        right = std::max(right, left + kSwatch + 2);
    }
    bottom = std::max(bottom, y);
    layout.size = wxSize(right + kMargin, bottom + kMargin);
    return result;
}

void Outline(Painter& painter, const wxRect& rect, double x, double y) {
    // Inflate changes the rectangle it is called on, so it works on a copy; a 14-pixel swatch gets
    // a 16-pixel frame that leaves the swatch's own pixels untouched.
    const wxRect around = wxRect(rect).Inflate(1);
    const PaintColour grey = ToPaint(kOutline);
    painter.FillRect(x + around.GetLeft(), y + around.GetTop(), around.GetWidth(), 1, grey);
    painter.FillRect(x + around.GetLeft(), y + around.GetBottom(), around.GetWidth(), 1, grey);
    painter.FillRect(x + around.GetLeft(), y + around.GetTop(), 1, around.GetHeight(), grey);
    painter.FillRect(x + around.GetRight(), y + around.GetTop(), 1, around.GetHeight(), grey);
}

void Swatch(Painter& painter, const wxRect& rect, double x, double y, const wxColour& colour) {
    painter.FillRect(x + rect.GetLeft(), y + rect.GetTop(), rect.GetWidth(), rect.GetHeight(), ToPaint(colour));
}

}  // namespace

LegendLayout LayoutLegend(const Legend& legend, int columnHeight) {
    CairoPainter measurer = CairoPainter::Image(1, 1, 1.0);
    return Arrange(legend, measurer, columnHeight).layout;
}

void PaintLegend(Painter& painter, const Legend& legend, double x, double y, int columnHeight) {
    const Arrangement arrangement = Arrange(legend, painter, columnHeight);
    const LegendLayout& layout = arrangement.layout;
    // An empty legend leaves here, before BeginGroup, so that no group is opened without its
    // EndGroup.
    if (layout.size.GetWidth() <= 0 || layout.size.GetHeight() <= 0) return;
    painter.BeginGroup("legend");
    painter.FillRect(x, y, layout.size.GetWidth(), layout.size.GetHeight(), ToPaint(BackgroundOf(legend)));
    for (const TextPiece& piece : arrangement.texts)
        painter.Text(PaintText(piece.text), x + piece.at.x, y + piece.at.y, piece.title ? TitleFont() : BodyFont(),
                     TextAlign::Left, ToPaint(piece.colour));
    for (size_t s = 0; s < legend.sections.size() && s < layout.swatches.size(); ++s) {
        const LegendSection& section = legend.sections[s];
        if (s < layout.zeroSwatches.size() && !layout.zeroSwatches[s].IsEmpty()) {
            Outline(painter, layout.zeroSwatches[s], x, y);
            Swatch(painter, layout.zeroSwatches[s], x, y, section.zeroEntry.colour);
        }
        for (size_t e = 0; e < layout.swatches[s].size() && e < section.entries.size(); ++e) {
            Outline(painter, layout.swatches[s][e], x, y);
            Swatch(painter, layout.swatches[s][e], x, y, section.entries[e].colour);
        }
        const wxRect& bar = layout.bars[s];
        if (bar.IsEmpty()) continue;
        Outline(painter, bar, x, y);
        for (int row = 0; row < bar.GetHeight(); ++row) {
            // Runs from 0 on the top row, beside the minimum label, to 1 on the bottom one: of 120
            // rows, row 60 gets 60 / 119, about 0.504. A bar one row high would divide by 0, so it
            // takes 1.
            const double share = bar.GetHeight() > 1 ? static_cast<double>(row) / (bar.GetHeight() - 1) : 1.0;
            Swatch(painter, wxRect(bar.GetLeft(), bar.GetTop() + row, bar.GetWidth(), 1), x, y,
                   LegendBarColour(section, share));
        }
    }
    painter.EndGroup();
}

wxImage DrawLegend(const Legend& legend, int columnHeight) {
    const LegendLayout layout = LayoutLegend(legend, columnHeight);
    if (layout.size.GetWidth() <= 0 || layout.size.GetHeight() <= 0) return wxImage();
    const int width = layout.size.GetWidth(), height = layout.size.GetHeight();
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (!painter.Ok()) return wxImage();
    PaintLegend(painter, legend, 0, 0, columnHeight);
    return ImageOfSurface(painter.Surface());
}

// Copies the pixels, so the image outlives the surface. Expects 32-bit pixels with red in bits 16
// to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
wxImage ImageOfSurface(cairo_surface_t* surface) {
    // Cairo may still hold back drawing; flushing brings the pixels up to date before they are
    // read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    wxImage image(width, height, false);
    if (!image.IsOk() || !data) return wxImage();
    unsigned char* out = image.GetData();
    for (int row = 0; row < height; ++row) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int col = 0; col < width; ++col) {
            const uint32_t pixel = in[col];
            *out++ = static_cast<unsigned char>((pixel >> 16) & 0xff);
            *out++ = static_cast<unsigned char>((pixel >> 8) & 0xff);
            *out++ = static_cast<unsigned char>(pixel & 0xff);
        }
    }
    return image;
}

wxImage BesideMap(const wxImage& map, const Legend& legend) {
    if (legend.Empty() || !map.IsOk()) return map;
    const wxImage drawn = DrawLegend(legend, map.GetHeight());
    if (!drawn.IsOk()) return map;
    const int width = map.GetWidth() + drawn.GetWidth();
    const int height = std::max(map.GetHeight(), drawn.GetHeight());
    // Created uncleared, so the fill below must cover everything and come before the pastes: an
    // 800 x 600 map beside a 180 x 400 legend gives 980 x 600, with background under the legend.
    wxImage both(width, height, false);
    const wxColour back = BackgroundOf(legend);
    both.SetRGB(wxRect(0, 0, width, height), back.Red(), back.Green(), back.Blue());
    both.Paste(map, 0, 0);
    both.Paste(drawn, map.GetWidth(), 0);
    return both;
}
