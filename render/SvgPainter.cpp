/*
 * Builds an SVG document as text. The constructor fixes the header, drawing calls append their
 * elements to body in call order, so later shapes lie over earlier ones, and Document joins the
 * two and adds the closing tags. BeginGroup and EndGroup nest: groupDepths remembers how many g
 * elements each group opened, and openGroups how many are open in all.
 */
#include "render/SvgPainter.h"

#include <cmath>
#include <cstdio>

namespace {

// Numbers to two decimals, without trailing zeros: coordinates of a large map add up.
std::string Number(double value) {
    // Infinity and NaN would print as words, which SVG does not accept as numbers.
    if (!std::isfinite(value)) value = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out(text);
    const size_t dot = out.find('.');
    // Only zeros after a point may go: 12.50 becomes 12.5, and 100.00 loses its zeros up to the
    // point, then the point, leaving 100.
    if (dot != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    // A value such as -0.001 prints as -0.00 and is trimmed to -0.
    if (out == "-0") out = "0";
    return out;
}

std::string Colour(const PaintColour& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

std::string Opacity(const char* attribute, const PaintColour& colour) {
    // Opaque is SVG's default, so the attribute is left out; alpha 128 writes 0.5.
    if (colour.alpha == 255) return "";
    return std::string(" ") + attribute + "=\"" + Number(colour.alpha / 255.0) + "\"";
}

}  // namespace

std::string XmlEscaped(const std::string& utf8) {
    const std::string valid = ValidUtf8(utf8);
    std::string out;
    out.reserve(valid.size());
    // Going byte by byte works for UTF-8, as the bytes of a multi-byte character are all 0x80 or
    // above and match none of these. Single quotes stay, so attribute values must stand in double
    // quotes.
    for (char c : valid) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out.push_back(c);
    }
    return out;
}

SvgPainter::SvgPainter(double layoutWidth, double layoutHeight, double documentWidth, double documentHeight,
                       const std::string& unit) {
    // The viewBox maps layout units to the document size: a layout 800 wide in a document 200 wide
    // with unit mm makes one layout unit 0.25 mm.
    header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
             Number(documentWidth) + unit + "\" height=\"" + Number(documentHeight) + unit + "\" viewBox=\"0 0 " +
             Number(layoutWidth) + " " + Number(layoutHeight) + "\">\n";
}

void SvgPainter::BeginGroup(const std::string& name, double x, double y, double clipWidth, double clipHeight) {
    std::string attributes = " id=\"" + XmlEscaped(name) + "\"";
    if (x != 0 || y != 0) attributes += " transform=\"translate(" + Number(x) + " " + Number(y) + ")\"";
    if (clipWidth > 0 && clipHeight > 0) {
        const std::string id = "clip" + std::to_string(++clips);
        body += "<clipPath id=\"" + id + "\"><rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
                Number(clipWidth) + "\" height=\"" + Number(clipHeight) + "\"/></clipPath>\n";
        // The clip is set on an outer group, in the coordinates outside the translation.
        body += "<g clip-path=\"url(#" + id + ")\">\n";
        ++openGroups;
    }
    body += "<g" + attributes + ">\n";
    ++openGroups;
    // Must use the same test as the clip above, or EndGroup would close the wrong number of
    // elements.
    groupDepths.push_back(clipWidth > 0 && clipHeight > 0 ? 2 : 1);
}

void SvgPainter::EndGroup() {
    if (groupDepths.empty()) return;
    for (int i = 0; i < groupDepths.back(); ++i) body += "</g>\n";
    openGroups -= groupDepths.back();
    groupDepths.pop_back();
}

void SvgPainter::FillRect(double x, double y, double width, double height, const PaintColour& colour) {
    body += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) + "\" height=\"" +
            Number(height) + "\" fill=\"" + Colour(colour) + "\"" + Opacity("fill-opacity", colour) +
            " shape-rendering=\"crispEdges\"/>\n";
}

void SvgPainter::FillLoops(const PaintLoops& loops, const PaintColour& colour) {
    // All loops go into one path, so that under the evenodd rule a loop inside another cuts a
    // hole. The points (0,0), (10,0), (10,5) become M0 0H10V5Z, where Z draws the closing side.
    std::string d;
    for (const auto& loop : loops) {
        if (loop.empty()) continue;
        d += "M" + Number(loop[0].x) + " " + Number(loop[0].y);
        for (size_t i = 1; i < loop.size(); ++i) {
            const PaintPoint& p = loop[i];
            const PaintPoint& q = loop[i - 1];
            // Region outlines run along the pixel grid: one coordinate a step is enough.
            if (p.y == q.y) d += "H" + Number(p.x);
            else if (p.x == q.x) d += "V" + Number(p.y);
            else d += "L" + Number(p.x) + " " + Number(p.y);
        }
        d += "Z";
    }
    if (d.empty()) return;
    body += "<path d=\"" + d + "\" fill=\"" + Colour(colour) + "\"" + Opacity("fill-opacity", colour) +
            " fill-rule=\"evenodd\" shape-rendering=\"crispEdges\"/>\n";
}

void SvgPainter::StrokeLines(const PaintLoops& lines, double width, const PaintColour& colour) {
    // One path for all lines, so a translucent colour does not darken where they cross. The lines
    // stay open, without a Z.
    std::string d;
    for (const auto& points : lines) {
        if (points.size() < 2) continue;
        d += "M" + Number(points[0].x) + " " + Number(points[0].y);
        for (size_t i = 1; i < points.size(); ++i) d += "L" + Number(points[i].x) + " " + Number(points[i].y);
    }
    if (d.empty()) return;
    body += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + Colour(colour) + "\"" +
            Opacity("stroke-opacity", colour) + " stroke-width=\"" + Number(width) + "\"/>\n";
}

void SvgPainter::FillCircle(double cx, double cy, double radius, const PaintColour& colour) {
    if (!(radius > 0)) return;
    body += "<circle cx=\"" + Number(cx) + "\" cy=\"" + Number(cy) + "\" r=\"" + Number(radius) + "\" fill=\"" +
            Colour(colour) + "\"" + Opacity("fill-opacity", colour) + "/>\n";
}

void SvgPainter::StrokeCircle(double cx, double cy, double radius, double width, const PaintColour& colour) {
    // NaN fails this test as well. The stroke straddles the circle: radius 10 and width 2 paint
    // from 9 to 11.
    if (!(radius > 0)) return;
    body += "<circle cx=\"" + Number(cx) + "\" cy=\"" + Number(cy) + "\" r=\"" + Number(radius) +
            "\" fill=\"none\" stroke=\"" + Colour(colour) + "\"" + Opacity("stroke-opacity", colour) +
            " stroke-width=\"" + Number(width) + "\"/>\n";
}

void SvgPainter::Text(const std::string& utf8, double x, double y, const PaintFont& font, TextAlign align,
                      const PaintColour& colour) {
    // The caller's y is the top of the text, while SVG places the baseline: y 20 with an ascent of
    // 12 is written as 32. The meaning of x follows align: left end, middle or right end.
    const TextMeasure measure = Measure(utf8, font);
    const char* anchor = align == TextAlign::Centre ? "middle" : align == TextAlign::Right ? "end" : "start";
    body += "<text x=\"" + Number(x) + "\" y=\"" + Number(y + measure.ascent) + "\" font-family=\"" +
            kPaintFontFamily + "\" font-size=\"" + Number(font.size) + "\"" +
            (font.bold ? " font-weight=\"bold\"" : "") + " text-anchor=\"" + anchor + "\" fill=\"" +
            Colour(colour) + "\"" + Opacity("fill-opacity", colour) + " xml:space=\"preserve\">" + XmlEscaped(utf8) +
            "</text>\n";
}

std::string SvgPainter::Document() const {
    std::string out = header + body;
    // Closes open groups in the returned copy only, so this may be called between BeginGroup and
    // EndGroup and drawing can go on.
    for (int i = 0; i < openGroups; ++i) out += "</g>\n";
    out += "</svg>\n";
    return out;
}
