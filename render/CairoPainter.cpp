/*
 * Carries out the Painter drawing calls with cairo, on an image in memory or on a PDF page. Image
 * and Pdf make the surface and a context scaled to layout pixels; the drawing calls then share
 * that context, so each one that changes antialiasing or the fill rule puts cairo's default back.
 * Errors stay in the surface or context, where Ok and Error find them later. An image ends in
 * PngBytes, which adds the resolution through SetPngDpi; a PDF ends in Finish.
 */
#include "render/CairoPainter.h"

#include <cmath>
#include <cstring>

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include "render/RegionOutline.h"

void SelectPaintFont(cairo_t* cr, const PaintFont& font);

namespace {

// Cairo's write callback: closure is the std::string to fill. Cairo may hand over the PNG in
// several pieces, so each one is appended.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Most significant byte first, as PNG stores its numbers: 9 becomes 00 00 00 09.
void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

uint32_t GetBigEndian(const std::string& in, size_t at) {
    uint32_t value = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and
    // overwrite the higher bits. The caller makes sure that four bytes follow at.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

}  // namespace

bool SetPngDpi(std::string& png, double dpi) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The 8 signature bytes are followed by a header chunk of 25: length 4, type 4, data 13, CRC
    // 4.
    if (png.size() < 8 + 25 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return false;
    // Remove any pHYs already there; chunks are length, type, data, CRC.
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = GetBigEndian(png, at);
        // The loop condition keeps this subtraction from going below zero. A chunk that claims
        // more data than is left makes the call fail.
        if (length > png.size() - at - 12) return false;
        if (png.compare(at + 4, 4, "pHYs") == 0) {
            // The next chunk has now moved to at, so at must not advance.
            png.erase(at, 12 + length);
            continue;
        }
        if (png.compare(at + 4, 4, "IEND") == 0) break;
        at += 12 + length;
    }
    // An inch is 0.0254 m, so 300 dpi gives 11811 pixels per metre and 96 dpi gives 3780.
    const uint32_t perMetre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    std::string chunk;
    PutBigEndian(chunk, 9);
    chunk += "pHYs";
    PutBigEndian(chunk, perMetre);
    PutBigEndian(chunk, perMetre);
    chunk.push_back(1);  // unit: metre
    // A PNG CRC covers the type and the data but not the length: skip 4 bytes, then take 4 + 9 =
    // 13.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 13);
    PutBigEndian(chunk, static_cast<uint32_t>(crc));
    // Offset 33 is just after the header chunk, which must stay first; pHYs has to come before the
    // image data.
    png.insert(8 + 25, chunk);
    return true;
}

// Takes over the caller's reference to surface, which the destructor releases. If the surface has
// failed, cairo_create returns a context in an error state, which Ok reports.
CairoPainter::CairoPainter(cairo_surface_t* surface, double scale) : surface(surface), cr(cairo_create(surface)) {
    cairo_scale(cr, scale, scale);
}

CairoPainter::CairoPainter(CairoPainter&& other) noexcept : surface(other.surface), cr(other.cr) {
    // Emptied so that the moved-from painter's destructor does not release the same surface and
    // context again.
    other.surface = nullptr;
    other.cr = nullptr;
}

CairoPainter::~CairoPainter() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
}

CairoPainter CairoPainter::Image(int pixelWidth, int pixelHeight, double scale) {
    CairoPainter painter(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight), scale);
    if (painter.Ok()) {
        cairo_save(painter.cr);
        cairo_identity_matrix(painter.cr);
        cairo_set_source_rgb(painter.cr, 0, 0, 0);
        cairo_paint(painter.cr);
        cairo_restore(painter.cr);
    }
    return painter;
}

CairoPainter CairoPainter::Pdf(const std::string& path, double widthPoints, double heightPoints) {
    // A PDF point is 1/72 inch and a layout pixel 1/96 inch, so 96 layout pixels cover 72 points.
    return CairoPainter(cairo_pdf_surface_create(path.c_str(), widthPoints, heightPoints), 72.0 / 96.0);
}

// Cairo errors stick, so one check after a run of drawing calls also catches a failure early in
// the run.
bool CairoPainter::Ok() const {
    return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cr &&
           cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

std::string CairoPainter::Error() const {
    if (!surface) return "no surface";
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return cairo_status_to_string(cairo_surface_status(surface));
    if (cr && cairo_status(cr) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr));
    return "";
}

void CairoPainter::SetColour(const PaintColour& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

// Saves the context, moves the origin to x, y and clips if both clip sizes are positive. Groups
// nest and their offsets add up; each needs its EndGroup, whose restore undoes both the shift and
// the clip.
void CairoPainter::BeginGroup(const std::string&, double x, double y, double clipWidth, double clipHeight) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (clipWidth > 0 && clipHeight > 0) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, clipWidth, clipHeight);
        cairo_clip(cr);
    }
}

void CairoPainter::EndGroup() {
    cairo_restore(cr);
}

void CairoPainter::FillRect(double x, double y, double width, double height, const PaintColour& colour) {
    // Cells and swatches land on whole pixels in exactly their colour, as the screen shows them.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColour(colour);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void CairoPainter::FillLoops(const PaintLoops& loops, const PaintColour& colour) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // With even-odd filling a loop inside another becomes a hole, whichever way it runs. That
    // works only because all the loops go into one path and one fill.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetColour(colour);
    cairo_new_path(cr);
    for (const auto& loop : loops) {
        if (loop.empty()) continue;
        cairo_move_to(cr, loop[0].x, loop[0].y);
        for (size_t i = 1; i < loop.size(); ++i) cairo_line_to(cr, loop[i].x, loop[i].y);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void CairoPainter::StrokeLines(const PaintLoops& lines, double width, const PaintColour& colour) {
    // Isolines and ticks are crisp, as the screen always drew them: a shaded pixel beside a
    // line would be neither the line's colour nor the masked black of an empty pixel.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColour(colour);
    cairo_set_line_width(cr, width);
    cairo_new_path(cr);
    for (const auto& points : lines) {
        if (points.size() < 2) continue;
        cairo_move_to(cr, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    }
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void CairoPainter::FillCircle(double cx, double cy, double radius, const PaintColour& colour) {
    // Written this way round, the test turns away NaN as well as zero and negative radii.
    if (!(radius > 0)) return;
    SetColour(colour);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

void CairoPainter::StrokeCircle(double cx, double cy, double radius, double width, const PaintColour& colour) {
    if (!(radius > 0)) return;
    SetColour(colour);
    cairo_set_line_width(cr, width);
    // With a current point left over, cairo_arc would first draw a line from it to the start of
    // the circle.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_stroke(cr);
}

// y is the top of the text, while cairo places the baseline, so the ascent is added. For x = 100
// and a width of 40, the text starts at 100, 80 or 60 for left, centre or right.
void CairoPainter::Text(const std::string& utf8, double x, double y, const PaintFont& font, TextAlign align,
                        const PaintColour& colour) {
    const TextMeasure measure = Measure(utf8, font);
    SelectPaintFont(cr, font);
    SetColour(colour);
    double left = x;
    if (align == TextAlign::Centre) left = x - measure.width / 2;
    if (align == TextAlign::Right) left = x - measure.width;
    cairo_move_to(cr, left, y + measure.ascent);
    // Invalid UTF-8 would put the context into an error state and stop all later drawing, hence
    // ValidUtf8.
    cairo_show_text(cr, ValidUtf8(utf8).c_str());
    cairo_new_path(cr);
}

void CairoPainter::FillRaster(const ColourRaster& raster, double x, double y) {
    // A PDF gets shapes, never an embedded picture.
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || raster.width == 0 || raster.height == 0) {
        Painter::FillRaster(raster, x, y);
        return;
    }
    // Pixels are copied: the same pixels the traced shapes would fill, without tracing them.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster.width, raster.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        Painter::FillRaster(raster, x, y);
        return;
    }
    // Direct access to the pixels needs a flush before it and cairo_surface_mark_dirty after it,
    // or cairo may work from stale contents.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < raster.height; ++row)
        // Empty is 0, transparent; every colour is opaque, so premultiplied equals plain.
        std::memcpy(data + static_cast<size_t>(row) * stride, &raster.pixels[static_cast<size_t>(row) * raster.width],
                    static_cast<size_t>(raster.width) * 4);
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_set_source_surface(cr, image, x, y);
    // At a scale of 2 each raster pixel becomes a plain 2 x 2 block; a smoothing filter would
    // blend neighbouring colours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, x, y, raster.width, raster.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

std::string CairoPainter::PngBytes(double dpi) {
    std::string bytes;
    if (!Ok()) return bytes;
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes) != CAIRO_STATUS_SUCCESS) return "";
    if (!SetPngDpi(bytes, dpi)) return "";
    return bytes;
}

bool CairoPainter::Finish() {
    if (!surface) return false;
    cairo_show_page(cr);
    cairo_surface_finish(surface);
    // Read only after finishing, since the end of the file is written then and a write error may
    // first show there.
    return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}
