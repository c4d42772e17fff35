/*
 * Turns a figure's size and format into a finished file. WriteFigure guards WriteFigureFile
 * against running out of memory; the latter lays the figure out once, puts its pixel size to the
 * tooLarge check, and lets PaintFigure draw through the painter of the chosen format. PNG and SVG
 * are built as bytes in memory and then written, whereas the PDF painter is given the path and
 * must be finished. Layout is in pixels of 1/96 inch throughout, and dpi enters when sizes are
 * converted to or from it.
 */
#include "render/FigureFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

#include "render/CairoPainter.h"
#include "render/SvgPainter.h"

namespace {

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may fail to reach the disk until then.
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool FigureFormatOfName(const std::string& path, FigureFormat& format) {
    // Cutting off the directories keeps their dots out of the search: "out.v2/map" has no
    // extension and becomes PNG.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden file's name, not an extension, so ".svg" is PNG as well.
    // "map." has an empty extension and is refused.
    if (dot == std::string::npos || dot == 0) {
        format = FigureFormat::Png;
        return true;
    }
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values, which bytes of non-ASCII names can be where char
    // is signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") format = FigureFormat::Png;
    else if (extension == "svg") format = FigureFormat::Svg;
    else if (extension == "pdf") format = FigureFormat::Pdf;
    else return false;
    return true;
}

// A paper size fixes the whole figure and does not depend on dpi: 254 mm is 10 inches, or 960
// layout pixels. A pixel size is the map's at the output's dpi, so 800 at 192 dpi is a map 400
// layout pixels wide.
FigureLayout LayOutFigure(const FigureSize& size, const FigureContent& content, const Legend& legend) {
    const double scale = size.dpi / 96.0;
    if (size.millimetres)
        return LayOutWithin(size.widthMm / 25.4 * 96.0, size.heightMm / 25.4 * 96.0, content, legend);
    return LayOutAroundMap(static_cast<int>(std::lround(size.width / scale)),
                           static_cast<int>(std::lround(size.height / scale)), content, legend);
}

void FigurePixels(const FigureSize& size, const FigureLayout& layout, int& width, int& height) {
    const double scale = size.dpi / 96.0;
    // Rounds up so that a partly covered last pixel is kept, after taking off a hair so that
    // rounding noise adds none: 800.0000001 gives 800, 800.4 gives 801.
    width = std::max(1, static_cast<int>(std::ceil(layout.width * scale - 1e-6)));
    height = std::max(1, static_cast<int>(std::ceil(layout.height * scale - 1e-6)));
}

namespace {
// Declared ahead because WriteFigure calls it before its definition below.
bool WriteFigureFile(RenderHelper& helper, const FigureContent& content, const Legend& legend,
                     const FigureSize& size, FigureFormat format, const std::string& path, std::string& error,
                     std::string (*tooLarge)(int width, int height));
}  // namespace

bool WriteFigure(RenderHelper& helper, const FigureContent& content, const Legend& legend, const FigureSize& size,
                 FigureFormat format, const std::string& path, std::string& error,
                 std::string (*tooLarge)(int width, int height)) {
    try {
        return WriteFigureFile(helper, content, legend, size, format, path, error, tooLarge);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a figure of that size; choose a smaller size";
        return false;
    }
}

namespace {

bool WriteFigureFile(RenderHelper& helper, const FigureContent& content, const Legend& legend,
                     const FigureSize& size, FigureFormat format, const std::string& path, std::string& error,
                     std::string (*tooLarge)(int width, int height)) {
    const FigureLayout layout = LayOutFigure(size, content, legend);
    int pixelWidth = 0, pixelHeight = 0;
    FigurePixels(size, layout, pixelWidth, pixelHeight);
    // Blocks and clouds are traced from a raster of the layout's pixels, whatever the format.
    const int layoutWidth = static_cast<int>(std::ceil(layout.width)), layoutHeight = static_cast<int>(std::ceil(layout.height));
    // PNG is left to its own case, which asks about the output pixels instead; at 192 dpi these
    // are twice the layout's each way.
    if (tooLarge && format != FigureFormat::Png) {
        error = tooLarge(layoutWidth, layoutHeight);
        if (!error.empty()) return false;
    }
    switch (format) {
    case FigureFormat::Png: {
        if (tooLarge) {
            error = tooLarge(pixelWidth, pixelHeight);
            if (!error.empty()) return false;
        }
        // The scale lets PaintFigure keep drawing in layout pixels while the image has dpi / 96
        // times as many.
        CairoPainter painter = CairoPainter::Image(pixelWidth, pixelHeight, size.dpi / 96.0);
        if (!painter.Ok()) {
            error = "cannot make a " + std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight) +
                    " picture: " + painter.Error() + "; choose a smaller size";
            return false;
        }
        PaintFigure(painter, helper, content, legend, layout);
        // PaintFigure returns nothing, so a failure while drawing shows up in the painter's state
        // and has to be asked for before encoding.
        if (!painter.Ok()) {
            error = "the picture could not be drawn: " + painter.Error();
            return false;
        }
        const std::string bytes = painter.PngBytes(size.dpi);
        if (bytes.empty()) {
            error = "the picture could not be encoded";
            return false;
        }
        if (!WriteBytes(path, bytes)) {
            error = "the file could not be written";
            return false;
        }
        return true;
    }
    case FigureFormat::Svg: {
        // The first two sizes are the layout's, the next two the printed or displayed size in the
        // given unit: a 960-pixel layout can thus stand for 254 mm.
        SvgPainter painter(layout.width, layout.height, size.millimetres ? size.widthMm : pixelWidth,
                           size.millimetres ? size.heightMm : pixelHeight, size.millimetres ? "mm" : "px");
        PaintFigure(painter, helper, content, legend, layout);
        if (!WriteBytes(path, painter.Document())) {
            error = "the file could not be written";
            return false;
        }
        return true;
    }
    case FigureFormat::Pdf: {
        // Layout pixels are 1/96 inch; PDF measures in points of 1/72.
        CairoPainter painter = CairoPainter::Pdf(path, layout.width * 72.0 / 96.0, layout.height * 72.0 / 96.0);
        if (!painter.Ok()) {
            error = painter.Error();
            return false;
        }
        PaintFigure(painter, helper, content, legend, layout);
        // Finish is called just when drawing went well, and its failure counts as a failed write.
        if (!painter.Ok() || !painter.Finish()) {
            error = painter.Error();
            return false;
        }
        return true;
    }
    }
    return false;
}

}  // namespace
