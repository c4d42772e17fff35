// Grid renderers drawn into bitmaps and read back: block colours, sizes and bounds, cloud
// dots, isoline corners and scale ticks, over small hand-made index tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "RenderTestSupport.h"
#include "render/BlockGridDataRenderer.h"
#include "render/CloudGridDataRenderer.h"
#include "render/IsolineGridDataRenderer.h"
#include "render/ScaleGridDataRenderer.h"
#include "tests/common/Colours.h"

namespace {

bool Is(const wxImage& image, int x, int y, const wxColour& c) {
    return IsColour(image, x, y, c.Red(), c.Green(), c.Blue());
}

}  // namespace

TEST(BlockColorIndex, PicksEqualSharesOfTheIntegerRangeAndStaysInTheList) {
    struct Case {
        double value;
        int base, range, count, expected;
    } cases[] = {
        {10.7, 0, 10, 5, 4},  // k = 5 clamped to the last colour
        {10.0, 0, 10, 5, 4},  // a whole-number maximum is clamped too
        {2.0, 0, 10, 5, 1},
        {1.9, 0, 10, 5, 0},
        {0.4, 0, 10, 5, 0},
        {5.0, 0, 10, 0, -1},   // no colours: nothing to draw with
        {0.7, 0, 0, 5, 4},     // a range of 0: every cell takes the last colour
        {-3.5, -2, 8, 4, 0},   // below the truncated minimum: the first colour
        {NAN, 0, 10, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockColorIndex(c.value, c.base, c.range, c.count), c.expected) << c.value;
}

// Grid layers take a position a hair from a whole pixel as on it; elsewhere they truncate
// as every layer does.
TEST(LatticePixel, TruncatesAndTakesAHairFromAWholePixelAsOnIt) {
    const struct {
        double value;
        int pixel;
    } cases[] = {
        {5, 5},           {4.99997, 5},  {5.00003, 5},  {4.998, 4},   {5.7, 5},
        {4.9991, 5},      {4.999, 4},    // 1/1024 is the bound
        {-4.99997, -5},   {-5.0004, -5}, {-4.5, -4},    {0.0004, 0},  {-0.0004, 0},
        {1e300, 1 << 28}, {NAN, -(1 << 28)},
    };
    for (const auto& c : cases) EXPECT_EQ(LatticePixel(c.value), c.pixel) << c.value;
}

TEST(BlockRenderer, DrawsInclusiveWindowCellsAsOversizedBlocksByValue) {
    ScratchDataset data;
    data.AddIndexTable("cells", {{0, 0, 10.7}, {10, 0, 2.0}, {20, 0, 1.9}, {30, 0, 0.0},
                                 {40, 40, 5.0}, {50, 0, 5.0}, {-10, 20, 5.0}, {0, 20, 0.4}});
    for (bool direct : {true, false}) {
        TableGrid grid(data.get(), "cells", 10, 0.4, 10.7);
        // The window 0..40 x 0..40 (cell 10) in 100 x 100 pixels: 2 pixels per world unit,
        // 20 per cell, blocks of 21.
        wxImage image = RenderBlocks(grid, direct ? data.get() : nullptr, 0, 0, 40, 40, 100, 100);
        EXPECT_TRUE(Is(image, 10, 10, kFixedRamp[4])) << "maximum takes the last colour";
        EXPECT_TRUE(Is(image, 30, 10, kFixedRamp[1]));
        EXPECT_TRUE(Is(image, 50, 10, kFixedRamp[0]));
        EXPECT_TRUE(Is(image, 60, 10, kFixedRamp[0])) << "a block is one pixel wider than its cell";
        EXPECT_TRUE(IsBlack(image, 61, 10)) << "a zero cell leaves its pixels alone";
        EXPECT_TRUE(IsBlack(image, 70, 20));
        EXPECT_TRUE(Is(image, 80, 80, kFixedRamp[2])) << "the cell on xmax and ymax is drawn";
        EXPECT_TRUE(Is(image, 99, 99, kFixedRamp[2]));
        EXPECT_TRUE(Is(image, 0, 40, kFixedRamp[0])) << "the cell on xmin is drawn";
        EXPECT_TRUE(IsBlack(image, 99, 10)) << "cells outside the window are not drawn";
        ASSERT_GE(grid.conditionLog.size(), 2u);
        EXPECT_EQ(grid.conditionLog.front(),
                  "WHERE x_coord > -10 AND x_coord < 50 AND y_coord > -10 AND y_coord < 50");
        EXPECT_EQ(grid.conditionLog.back(), "") << "conditions are cleared after the walk";
    }
}

TEST(BlockRenderer, OneCellWindowFillsTheWholeWidth) {
    ScratchDataset data;
    data.AddIndexTable("cells", {{10, 0, 3.0}});
    TableGrid grid(data.get(), "cells", 10, 3, 3);
    wxImage image = RenderBlocks(grid, data.get(), 10, 0, 10, 0, 50, 50);
    for (int x : {0, 25, 49}) EXPECT_TRUE(Is(image, x, 49, kFixedRamp[4])) << x;
}

// The painted blocks against every block filled in turn by hand: each at its truncated
// pixel corner, one pixel wider and taller than a cell, cut at the edges, later blocks over
// earlier ones; with the cells read through the dataset and through the grid.
TEST(BlockRenderer, PaintedBlocksMatchBlocksFilledByHand) {
    ScratchDataset data;
    std::vector<IndexCell> cells;  // inserted in the walk's order: by x, then y
    std::srand(5);
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) cells.push_back({i * 2.5, j * 2.5, double(std::rand() % 40) * (std::rand() % 4 != 0)});
    data.AddIndexTable("cells", cells);

    const double xmin = 3.1, ymin = -1.3, xmax = 61.7, ymax = 70.2, cell = 2.5;
    const int width = 173, height = 131;
    // The bitmap spans the window plus one cell; blocks take colour (v * 5 / 39) truncated.
    const double sx = width / (xmax - xmin + cell), sy = height / (ymax - ymin + cell);
    const int blockWidth = int(cell * sx + 1), blockHeight = int(cell * sy + 1);
    wxImage expected(width, height);
    expected.SetRGB(wxRect(0, 0, width, height), 0, 0, 0);
    for (const IndexCell& c : cells) {
        if (c.count == 0) continue;
        const int X = int(sx * (c.x - xmin)), Y = int(sy * (c.y - ymin));
        const wxColour& colour = kFixedRamp[std::min(4, int(c.count * 5 / 39))];
        for (int y = std::max(Y, 0); y < std::min(Y + blockHeight, height); ++y)
            for (int x = std::max(X, 0); x < std::min(X + blockWidth, width); ++x)
                expected.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
    }
    for (bool direct : {true, false}) {
        TableGrid grid(data.get(), "cells", cell, 0, 39);
        wxImage image = RenderBlocks(grid, direct ? data.get() : nullptr, xmin, ymin, xmax, ymax, width, height);
        EXPECT_GT(CountNonBlack(image), 10000);
        EXPECT_TRUE(SamePixels(image, expected)) << (direct ? "through the dataset" : "through the grid");
    }
}

TEST(BlockRenderer, DegenerateWindowsAndEmptyRampsDrawNothing) {
    ScratchDataset data;
    data.AddIndexTable("cells", {{0, 0, 3.0}, {10, 0, 4.0}});
    struct Case {
        double xmin, xmax;
        bool emptyRamp;
    } cases[] = {{0, 40, true}, {20, 20 - 10, false}, {NAN, 40, false}, {0, INFINITY, false}};
    for (const Case& c : cases) {
        TableGrid grid(data.get(), "cells", 10, 0, 4);
        BlockGridDataRenderer renderer(c.xmin, 0, c.xmax, 40, 60, 60);
        if (!c.emptyRamp)
            for (const wxColour& colour : kFixedRamp) renderer.addColor(colour);
        renderer.setDataset(data.get());
        EXPECT_EQ(CountNonBlack(Painted(renderer, &grid, 60, 60)), 0) << c.xmin << " " << c.xmax;
    }
}

// ---------------------------------------------------------------------------------------

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Replays the generator for a cell's dots: 2 numbers per dot, 2 x 2 pixels from the corner.
void ExpectedDots(PixelSet& pixels, int dots, double x0, double y0, double cellPixels, int size) {
    for (int i = 0; i < dots; ++i) {
        int r1 = std::rand(), r2 = std::rand();
        int x = int(((r1 % 100) / 100.0) * cellPixels + x0) - 1;
        int y = int(((r2 % 100) / 100.0) * cellPixels + y0) - 1;
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < size && y + dy < size) pixels.insert({x + dx, y + dy});
    }
}

PixelSet ColouredPixels(const wxImage& image, const wxColour& colour, int& others) {
    PixelSet pixels;
    others = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (Is(image, x, y, colour)) pixels.insert({x, y});
            else if (!IsBlack(image, x, y)) ++others;
        }
    return pixels;
}

wxImage RenderCloud(TableGrid& grid, Dataset* dataset) {
    CloudGridDataRenderer renderer(0, 0, 40, 40, 100, 100);
    renderer.addColor(wxColour(255, 0, 0));
    renderer.setDataset(dataset);
    return Painted(renderer, &grid, 100, 100);
}

}  // namespace

TEST(CloudRenderer, DrawsCeilingOfDensityShareDotsOfTwoByTwoPixels) {
    ScratchDataset data;
    // Cells on the window edge show in the bitmap and get their dots; cells with a zero
    // count draw no dots and use no numbers.
    data.AddIndexTable("cells", {{0, 10, 10}, {10, 10, 10}, {20, 20, 0}, {30, 10, 1}, {40, 30, 10}});
    TableGrid grid(data.get(), "cells", 10, 0, 10);
    std::srand(123);
    wxImage image = RenderCloud(grid, data.get());
    const int next = std::rand();

    std::srand(123);
    PixelSet expected;
    ExpectedDots(expected, 18, 0, 20, 20, 100);   // on xmin
    ExpectedDots(expected, 18, 20, 20, 20, 100);  // the maximum: 18 dots
    ExpectedDots(expected, 2, 60, 20, 20, 100);   // a tenth: 1.8 rounded up
    ExpectedDots(expected, 18, 80, 60, 20, 100);  // on xmax
    EXPECT_EQ(next, std::rand()) << "exactly 56 dots drew 112 numbers";
    int others = 0;
    EXPECT_EQ(ColouredPixels(image, wxColour(255, 0, 0), others), expected);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(grid.conditionLog.front(),
              "WHERE x_coord > -10 AND x_coord < 50 AND y_coord > -10 AND y_coord < 50 AND count > 0");
}

TEST(CloudRenderer, NonPositiveMaximumDrawsNoDots) {
    ScratchDataset data;
    data.AddIndexTable("cells", {{10, 10, 5}});
    TableGrid grid(data.get(), "cells", 10, -3, -1);
    std::srand(9);
    wxImage image = RenderCloud(grid, data.get());
    const int next = std::rand();
    std::srand(9);
    EXPECT_EQ(next, std::rand());
    EXPECT_EQ(CountNonBlack(image), 0);
}

// ---------------------------------------------------------------------------------------

TEST(IsolineCell, CornerRulesPickTheLine) {
    struct Case {
        const char* what;
        double count, n, e, s, w;
        bool draws;
        double x1, y1, x2, y2;
        int level;
    } cases[] = {
        // X = 20, Y = 20, cell 20 x 20 pixels; step 2.
        {"worked example", 5, 7, 5, 3, 4, true, 41, 20, 20, 41, 2},
        {"n and s higher, e and w not: n/e to s/w", 5, 9, 1, 9, 1, true, 41, 41, 20, 20, 2},
        {"only e higher", 4, 0, 9, 0, 0, true, 41, 41, 41, 20, 2},
        {"all higher", 1, 9, 9, 9, 9, false, 0, 0, 0, 0, 0},
        {"none higher", 9, 1, 1, 1, 1, false, 0, 0, 0, 0, 0},
        {"counts below 1 truncate to level 0", 0.5, 0.9, 0.2, 0.9, 0.2, false, 0, 0, 0, 0, 0},
        {"all equal on a whole level", 4, 4, 4, 4, 4, false, 0, 0, 0, 0, 0},
        {"all equal inside a level: all higher", 5, 5, 5, 5, 5, false, 0, 0, 0, 0, 0},
        {"equal on three sides inside a level, one lower", 5, 5, 5, 5, 1, true, 20, 41, 20, 20, 2},
    };
    for (const Case& c : cases) {
        IsolineSegment segment{};
        const bool draws = IsolineForCell(c.count, c.n, c.e, c.s, c.w, 2.0, 20, 20, 20, 20, segment);
        EXPECT_EQ(draws, c.draws) << c.what;
        // The quick test that spares most cells the pixel work lets through exactly these.
        EXPECT_EQ(IsolineCrosses(c.count, c.n, c.e, c.s, c.w, 2.0), c.draws) << c.what;
        if (!draws || !c.draws) continue;
        EXPECT_EQ(segment.x1, c.x1) << c.what;
        EXPECT_EQ(segment.y1, c.y1) << c.what;
        EXPECT_EQ(segment.x2, c.x2) << c.what;
        EXPECT_EQ(segment.y2, c.y2) << c.what;
        EXPECT_EQ(segment.level, c.level) << c.what;
    }
    IsolineSegment segment{};
    EXPECT_FALSE(IsolineForCell(5, 7, 5, 3, 4, 0.0, 0, 0, 1, 1, segment)) << "no step, no level";
    // A neighbour equal to the cell is higher when the scaled count is not whole.
    ASSERT_TRUE(IsolineForCell(5, 5, 1, 1, 1, 3.0, 0, 0, 1, 1, segment));
}

TEST(IsolineRenderer, DrawsTheWorkedExampleLineInTheLevelColour) {
    // Each cell's neighbours are the cells one cell of 10 away; the bitmap shows 0..100 at
    // 2 pixels a unit, 20 a cell.
    ScratchDataset data;
    data.AddIndexTable("cells", {
                                    // The worked example at (10, 10) with n 7, e 5, s 3, w 4.
                                    {10, 10, 5}, {10, 20, 7}, {20, 10, 5}, {10, 0, 3}, {0, 10, 4},
                                    // A cell of 5 inside its level with four neighbours of 5.
                                    {60, 60, 5}, {60, 70, 5}, {70, 60, 5}, {60, 50, 5}, {50, 60, 5},
                                    // Level 4 of 5 (the last colour) with a higher w.
                                    {70, 10, 9}, {60, 10, 10},
                                });
    TableGrid grid(data.get(), "cells", 10, 0, 10);

    IsolineGridDataRenderer renderer(0, 0, 90, 90, 200, 200, data.get());
    for (const wxColour& c : kFixedRamp) renderer.addColor(c);
    wxImage image = Painted(renderer, &grid, 200, 200);
    // From (X + gw + 1, Y) to (X, Y + gh + 1) with X = Y = 20, gw = gh = 20, on the pixels'
    // middles.
    EXPECT_TRUE(Is(image, 39, 22, kFixedRamp[2]));
    EXPECT_TRUE(Is(image, 22, 39, kFixedRamp[2]));
    EXPECT_TRUE(Is(image, 31, 30, kFixedRamp[2]) || Is(image, 30, 31, kFixedRamp[2]));
    // The flat cell draws no line through its block (its neighbours' lines run along its
    // edges).
    for (int x = 122; x < 140; ++x)
        for (int y = 122; y < 140; ++y) EXPECT_TRUE(IsBlack(image, x, y)) << x << "," << y;
    // The high cell: its w neighbour is higher; corners n/w and s/w give a vertical line.
    EXPECT_TRUE(Is(image, 140, 30, kFixedRamp[4]));
    EXPECT_EQ(grid.conditionLog.back(), "");
}

// ---------------------------------------------------------------------------------------

TEST(ScaleTicks, StepGivesFiveToTenIntervals) {
    struct Case {
        double width, step;
    } cases[] = {{100, 20}, {12, 2}, {60, 10}, {7, 1}, {1, 0.2}, {0.5, 0.1}, {50, 5}, {250, 50},
                 {10, 2},   {5, 1},  {1000, 200},
                 // No 1-2-5 step fits: the coarser neighbour (4.4 intervals).
                 {22, 5}, {220, 50},
                 // No step at all.
                 {0, 0}, {-3, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) EXPECT_NEAR(ScaleTickStep(c.width), c.step, c.step * 1e-9) << c.width;
}

TEST(ScaleTicks, LabelsPrintWithPercentG) {
    struct Case {
        double value;
        const char* label;
    } cases[] = {{20, "20"}, {2.5, "2.5"}, {0.002, "0.002"}, {1e6, "1e+06"},
                 {0.1 + 0.2, "0.3"}, {-5, "-5"}, {0, "0"}, {-0.0, "0"}};
    for (const Case& c : cases) EXPECT_EQ(ScaleTickLabel(c.value), c.label);
}

namespace {

wxImage RenderScale(double xmin, double xmax, GridData& grid) {
    ScaleGridDataRenderer renderer(xmin, 0, xmax, 50, 600, 600);
    renderer.addColor(wxColour(255, 255, 255));
    return Painted(renderer, &grid, 600, 600);
}

}  // namespace

TEST(ScaleRenderer, TicksAtMultiplesOfTheStepAlongTopAndLeft) {
    ScratchDataset data;
    TableGrid grid(data.get(), "none", 10, 0, 0);
    // Width 50: step 5; 600 / (50 + 10) = 10 pixels per unit.
    wxImage image = RenderScale(0, 50, grid);
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(IsColour(image, 50 * k, 2, 255, 255, 255)) << k;
    EXPECT_TRUE(IsBlack(image, 500, 2)) << "a tick on xmax is not drawn";
    EXPECT_TRUE(IsBlack(image, 25, 2));
    EXPECT_TRUE(IsColour(image, 2, 50, 255, 255, 255)) << "left edge tick at y 5";
    EXPECT_TRUE(IsBlack(image, 2, 500));
    EXPECT_GT(CountNonBlack(image), 60 * 3) << "labels are drawn beside the ticks";

    // A negative minimum starts at the first multiple not below it: -5 at pixel 20.
    wxImage shifted = RenderScale(-7, 43, grid);
    EXPECT_TRUE(IsColour(shifted, 20, 2, 255, 255, 255));
    EXPECT_TRUE(IsColour(shifted, 70, 2, 255, 255, 255));
    EXPECT_TRUE(IsBlack(shifted, 0, 2));
}

TEST(ScaleRenderer, WindowsWithoutAStepDrawNothingAndReturn) {
    ScratchDataset data;
    TableGrid grid(data.get(), "none", 10, 0, 0);
    for (double xmax : {0.0, -20.0, double(NAN)}) EXPECT_EQ(CountNonBlack(RenderScale(0, xmax, grid)), 0) << xmax;
    // Far from the origin the step vanishes against the tick values: still returns.
    RenderScale(1e17, 1e17 + 32, grid);
}
