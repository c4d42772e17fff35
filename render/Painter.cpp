/*
 * Measures text for the painters and prepares strings and fonts for cairo. Painter::Measure
 * forwards to MeasureText, which takes the calling thread's own cairo context, sets the font
 * through SelectPaintFont and measures the string once ValidUtf8 has cleaned it. Nothing is drawn
 * here, so measuring needs no open target.
 */
#include "render/Painter.h"

#include <memory>

#include <cairo.h>

const char* const kPaintFontFamily = "sans-serif";

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            // A newline is replaced too, and so is a zero byte, which would otherwise end the
            // string early at c_str() in MeasureText. 0x7F passes.
            if (c < 0x20 && c != '\t') out += "\xEF\xBF\xBD";
            else out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int length = 0;
        unsigned int code = 0;
        // A stray continuation byte, 0xC0, 0xC1 or anything above 0xF4 leaves length at 0 and so
        // fails below. E2 82 AC starts with code 0x2, grows to 0x82 and ends as 0x20AC.
        if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07;
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) valid = false;
            else code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates, non-characters XML refuses and values past U+10FFFF.
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                      (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF))
            valid = false;
        // Skips one byte only, so a good character after a cut sequence survives: E2 82 41 gives
        // two replacements, then "A".
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

namespace {

// A context of its own per thread for measuring: cairo contexts are not shared across
// threads. One that failed (out of memory) is made anew: a failed context stays failed.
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
    if (cairo_status(holder.cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(holder.cr);
        holder.cr = cairo_create(holder.surface);
    }
    return holder.cr;
}

}  // namespace

void SelectPaintFont(cairo_t* cr, const PaintFont& font) {
    cairo_select_font_face(cr, kPaintFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A zero, negative or NaN size falls back to 1.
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
    cairo_text_extents(cr, ValidUtf8(utf8).c_str(), &textExtents);
    TextMeasure measure;
    // The advance, unlike the ink width, counts trailing spaces; the heights come from the font,
    // so they don't depend on the letters.
    measure.width = textExtents.x_advance;
    measure.ascent = fontExtents.ascent;
    measure.descent = fontExtents.descent;
    return measure;
}
