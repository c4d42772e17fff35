#ifndef QUILLFEN_RENDER_SVGPAINTER_H
#define QUILLFEN_RENDER_SVGPAINTER_H

#include <string>
#include <vector>

#include "render/Painter.h"

// Writes plain SVG: <rect>, <path>, <circle> and <text> elements (text stays text, editable
// in a drawing program), in layout pixels under a viewBox; the document's own size is given
// in the unit the figure was asked in ("px" or "mm").
class SvgPainter : public Painter {
public:
    SvgPainter(double layoutWidth, double layoutHeight, double documentWidth, double documentHeight,
               const std::string& unit);

    void BeginGroup(const std::string& name, double x, double y, double clipWidth, double clipHeight) override;
    void EndGroup() override;
    void FillRect(double x, double y, double width, double height, const PaintColour& colour) override;
    void FillLoops(const PaintLoops& loops, const PaintColour& colour) override;
    void StrokeLines(const PaintLoops& lines, double width, const PaintColour& colour) override;
    void FillCircle(double cx, double cy, double radius, const PaintColour& colour) override;
    void StrokeCircle(double cx, double cy, double radius, double width, const PaintColour& colour) override;
    void Text(const std::string& utf8, double x, double y, const PaintFont& font, TextAlign align,
              const PaintColour& colour) override;

    // The whole document, closing what is still open.
    std::string Document() const;

private:
    std::string body;
    std::string header;
    int openGroups = 0;
    int clips = 0;
    std::vector<int> groupDepths;
};

// Text for XML character data and attribute values: markup characters escaped, control
// characters XML forbids and bytes that are no UTF-8 replaced by U+FFFD.
std::string XmlEscaped(const std::string& utf8);

#endif
