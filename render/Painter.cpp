#include "render/Painter.h"

#include <memory>

#include <cairo.h>

const char* const kPaintFontFamily = "sans-serif";

namespace {

// A context of its own per thread for measuring: cairo contexts are not shared across threads.
cairo_t* MeasuringContext() {
    struct Holder {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    thread_local Holder holder;
    return holder.cr;
}

}  // namespace

void SelectPaintFont(cairo_t* cr, const PaintFont& font) {
    cairo_select_font_face(cr, kPaintFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size > 0 ? font.size : 1);
}

TextMeasure Painter::Measure(const std::string& utf8, const PaintFont& font) const {
    return MeasureText(utf8, font);
}

TextMeasure MeasureText(const std::string& utf8, const PaintFont& font) {
    cairo_t* cr = MeasuringContext();
    SelectPaintFont(cr, font);
    cairo_font_extents_t fontExtents;
    cairo_font_extents(cr, &fontExtents);
    cairo_text_extents_t textExtents;
    cairo_text_extents(cr, utf8.c_str(), &textExtents);
    TextMeasure measure;
    measure.width = textExtents.x_advance;
    measure.ascent = fontExtents.ascent;
    measure.descent = fontExtents.descent;
    return measure;
}
