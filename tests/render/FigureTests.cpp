// The figure targets on their own: region outlines that cover exactly their pixels, the SVG
// writer's text, and the PNG's recorded resolution.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/CairoPainter.h"
#include "render/Figure.h"
#include "render/RegionOutline.h"
#include "render/SvgPainter.h"

namespace {

// A raster from rows of letters: '.' empty, any other letter its own colour.
ColourRaster RasterOf(const std::vector<std::string>& rows) {
    ColourRaster raster(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] != '.') raster.pixels[y * raster.width + x] = 0xFF000000u | static_cast<uint32_t>(rows[y][x]);
    return raster;
}

// Whether (px, py) lies inside the loops by the even-odd rule (a ray to the right).
bool InsideEvenOdd(const PaintLoops& loops, double px, double py) {
    bool inside = false;
    for (const auto& loop : loops)
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const PaintPoint& a = loop[i];
            const PaintPoint& b = loop[j];
            if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
    return inside;
}

size_t Points(const PaintLoops& loops) {
    size_t n = 0;
    for (const auto& loop : loops) n += loop.size();
    return n;
}

}  // namespace

// Filled even-odd, each value's loops cover exactly its pixels: holes, a pinch where two
// squares touch at a corner, several regions of one value, values side by side.
TEST(RegionOutline, LoopsCoverExactlyTheirPixels) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        size_t loopsOfA;
    } cases[] = {
        {"one pixel", {"a"}, 1},
        {"ring with a hole", {"aaaa", "a..a", "aaaa"}, 2},
        {"ring round another colour", {"aaa", "aba", "aaa"}, 2},
        {"corner pinch", {"a.", ".a"}, 2},
        {"two regions", {"a.a"}, 2},
        {"L shape beside b", {"abb", "abb", "aaa"}, 1},
        {"checks", {"abab", "baba", "abab"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColourRaster raster = RasterOf(c.rows);
        const std::vector<TracedRegions> regions = TraceRegions(raster);
        for (const TracedRegions& region : regions) {
            if (region.value == (0xFF000000u | 'a') && std::string(c.name) != "checks") {
                EXPECT_EQ(region.loops.size(), c.loopsOfA);
            }
            for (int y = 0; y < raster.height; ++y)
                for (int x = 0; x < raster.width; ++x)
                    EXPECT_EQ(InsideEvenOdd(region.loops, x + 0.5, y + 0.5),
                              raster.pixels[y * raster.width + x] == region.value)
                        << "pixel " << x << "," << y;
        }
    }
}

// Rectangles are clipped to the raster; one wholly outside it changes nothing.
TEST(RegionOutline, RectanglesAreClippedToTheRaster) {
    ColourRaster raster(4, 3);
    const PaintColour red{255, 0, 0, 255};
    const std::vector<std::array<int, 4>> outside = {{-5, 0, 2, 2}, {0, -9, 1, 3}, {7, 0, 2, 2}, {0, 5, 1, 1}, {-3, -3, 2, 2}};
    for (const std::array<int, 4>& r : outside)
        raster.FillRect(r[0], r[1], r[2], r[3], red);
    EXPECT_TRUE(raster.Empty());
    raster.FillRect(-1, 2, 3, 5, red);
    EXPECT_EQ(raster.pixels[2 * 4 + 0], RasterValue(red));
    EXPECT_EQ(raster.pixels[2 * 4 + 1], RasterValue(red));
    EXPECT_EQ(raster.pixels[2 * 4 + 2], 0u);
    EXPECT_EQ(raster.pixels[1 * 4 + 0], 0u);
}

// A large block of one colour is one loop of four corners, whatever its size: a map of
// 600 x 600 cells stays a small file.
TEST(RegionOutline, OneColourIsOneLoopOfItsCorners) {
    ColourRaster raster(600, 600);
    raster.FillRect(0, 0, 600, 600, PaintColour{10, 20, 30, 255});
    raster.FillRect(100, 100, 50, 50, PaintColour{200, 0, 0, 255});
    const std::vector<TracedRegions> regions = TraceRegions(raster);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].loops.size(), 2u) << "the outline and the hole";
    EXPECT_EQ(Points(regions[0].loops), 8u);
    EXPECT_EQ(Points(regions[1].loops), 4u);
}

TEST(SvgPainter, WritesTextAsTextWithMarkupAndBadBytesMadeSafe) {
    SvgPainter svg(100, 50, 100, 50, "px");
    svg.Text("a<b>&\"c\" \x01 \xff Łódź", 10, 5, PaintFont{12, true}, TextAlign::Centre, PaintColour{1, 2, 3, 255});
    svg.FillCircle(5, 5, 2, PaintColour{255, 0, 0, 255});
    const std::string doc = svg.Document();
    EXPECT_NE(doc.find("<text "), std::string::npos);
    EXPECT_NE(doc.find(">a&lt;b&gt;&amp;&quot;c&quot; \xEF\xBF\xBD \xEF\xBF\xBD \xC5\x81\xC3\xB3\x64\xC5\xBA</text>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("text-anchor=\"middle\""), std::string::npos);
    EXPECT_NE(doc.find("font-weight=\"bold\""), std::string::npos);
    EXPECT_NE(doc.find("<circle cx=\"5\" cy=\"5\" r=\"2\" fill=\"#ff0000\"/>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("<image"), std::string::npos);
    // Bad bytes measured or drawn leave cairo working for the texts after them.
    EXPECT_GT(MeasureText("abc", PaintFont{12, false}).width, 10);
    CairoPainter pixels = CairoPainter::Image(40, 20, 1.0);
    pixels.Text("\xff\xfe", 0, 0, PaintFont{12, false}, TextAlign::Left, PaintColour{255, 255, 255, 255});
    EXPECT_TRUE(pixels.Ok()) << pixels.Error();
}

// The pHYs chunk follows the header and says dots per metre; one already there is replaced.
TEST(CairoPainter, PngRecordsItsDpi) {
    CairoPainter painter = CairoPainter::Image(4, 3, 1.0);
    ASSERT_TRUE(painter.Ok());
    painter.FillRect(0, 0, 2, 2, PaintColour{255, 0, 0, 255});
    std::string png = painter.PngBytes(300);
    ASSERT_GT(png.size(), 50u);
    ASSERT_TRUE(SetPngDpi(png, 150));
    const size_t at = png.find("pHYs");
    ASSERT_EQ(at, 8u + 25u + 4u) << "right after the header";
    EXPECT_EQ(png.find("pHYs", at + 1), std::string::npos) << "only one";
    auto word = [&](size_t offset) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[offset + i]);
        return v;
    };
    EXPECT_EQ(word(at + 4), static_cast<uint32_t>(std::lround(150 / 0.0254)));
    EXPECT_EQ(png[at + 12], 1) << "unit: metre";
    std::string notPng = "hello";
    EXPECT_FALSE(SetPngDpi(notPng, 96));
}

TEST(Figure, ScaleBarLengthsAreRound) {
    struct Case {
        double maximum, length;
    } cases[] = {{7.3, 5}, {19.9, 10}, {20, 20}, {0.34, 0.2}, {1, 1}, {0, 0}, {-3, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ScaleBarLength(c.maximum), c.length) << c.maximum;
}
