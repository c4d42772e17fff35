// What the grid layers put on screen, read back pixel by pixel: the ramp colour of every
// level, the size of a block on both axes, and the cells on and across the window's edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "tests/common/Colours.h"
#include "tests/common/InsertRow.h"
#include "data/Database.h"
#include "prefs/Preferences.h"
#include "render/BlockGridDataRenderer.h"
#include "render/CloudGridDataRenderer.h"
#include "render/IsolineGridDataRenderer.h"
#include "render/RenderHelper.h"
#include "render/RgbaColour.h"
#include "tests/common/TempDir.h"
#include "tests/render/OpenedPlot.h"

namespace {

// 5 x 5 cells 10 apart over 0..40 and one tree "a" whose uptake rises by column: 1, 3, 5,
// 7, 9. With five colours (base 1, range 8) column i is level i.
void WriteLevelPlot(const std::string& path) {
    Database database(path.c_str());
    database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double)");
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, "INSERT INTO grid VALUES (?, ?, ?, ?)");
    int id = 1;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) InsertRow(cell, id++, 10.0 * i, 10.0 * j, 1.0 + 2.0 * i);
    database.RunQueries("INSERT INTO stem VALUES ('a', 20, 20, 1, 0.1)");
    transaction.Commit();
    database.Close();
}

class LevelPlotTest : public OpenedPlotTest {
protected:
    void SetUp() override { OpenPlot("levels.db", WriteLevelPlot); }
};

}  // namespace

// 500 x 500 pixels over 0..40 with cells of 10: 10 pixels per unit, column i at 100 i.
TEST_F(LevelPlotTest, EveryLevelTakesItsOwnRampColour) {
    struct Case {
        const char* what;
        bool perTree;
        bool custom;
        int steps;
        wxColour low, high;
        std::vector<wxColour> byColumn;
    } cases[] = {
        {"plot blocks, fixed ramp", false, false, 5, {}, {}, kFixedRamp},
        {"plot blocks, custom ramp of five", false, true, 5, wxColour(0, 0, 255), wxColour(255, 0, 0),
         {wxColour(0, 0, 255), wxColour(51, 0, 204), wxColour(102, 0, 153), wxColour(153, 0, 102),
          wxColour(204, 0, 51)}},
        // Three colours over the range 8: columns 1, 3 | 5 | 7, 9.
        {"plot blocks, custom ramp of three", false, true, 3, wxColour(30, 60, 90), wxColour(240, 180, 120),
         {wxColour(30, 60, 90), wxColour(30, 60, 90), wxColour(100, 100, 100), wxColour(170, 140, 110),
          wxColour(170, 140, 110)}},
        {"per-tree blocks", true, false, 5, {}, {}, kFixedRamp},
        {"per-tree blocks keep the fixed ramp under a custom one", true, true, 3, wxColour(30, 60, 90),
         wxColour(240, 180, 120), kFixedRamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPrefs->SetUseCustomColors(c.custom);
        gPrefs->SetColorSteps(c.steps);
        if (c.custom) {
            gPrefs->SetLowColor(ToRgba(c.low));
            gPrefs->SetHighColor(ToRgba(c.high));
        }
        wxImage image = Pixels(c.perTree ? helper->getStemBitmap(1, "a", 500, 500) : helper->getbitmap(1, 500, 500));
        for (int column = 0; column < 5; ++column)
            for (int y : {5, 250, 495}) {
                const int x = 100 * column + 50;
                EXPECT_FALSE(image.IsTransparent(x, y)) << "column " << column;
                EXPECT_EQ(Name(At(image, x, y)), Name(c.byColumn[column])) << "column " << column << " at y " << y;
            }
    }
}

// "Smooth Color Gradient": each column's blocks and dots take the colour of its place
// between the minimum 1 and the maximum 9 (column i at i / 4), both ends reached; it counts
// only with custom colours, as the dialog enables it only then.
TEST_F(LevelPlotTest, SmoothGradientColoursBlocksAndCloudsByTheirPlaceInTheRange) {
    const std::vector<wxColour> smooth = {wxColour(0, 0, 255), wxColour(64, 64, 191), wxColour(128, 128, 128),
                                          wxColour(191, 191, 64), wxColour(255, 255, 0)};
    struct Case {
        const char* what;
        bool custom, smooth;
        unsigned int bit;
        std::vector<wxColour> byColumn;
    } cases[] = {
        {"blocks, smooth", true, true, 1, smooth},
        {"clouds, smooth", true, true, 512, smooth},
        {"blocks, smooth without custom colours", false, true, 1, kFixedRamp},
        {"clouds, smooth without custom colours", false, true, 512, std::vector<wxColour>(5, wxColour(255, 0, 0))},
        {"blocks, stepped", true, false, 1,
         {wxColour(0, 0, 255), wxColour(51, 51, 204), wxColour(102, 102, 153), wxColour(153, 153, 102),
          wxColour(204, 204, 51)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPrefs->SetUseCustomColors(c.custom);
        gPrefs->SetSmoothGradient(c.smooth);
        gPrefs->SetColorSteps(5);
        gPrefs->SetLowColor(Rgba{0, 0, 255});
        gPrefs->SetHighColor(Rgba{255, 255, 0});
        const wxImage image = Pixels(helper->getbitmap(c.bit, 500, 500));
        for (int column = 0; column < 5; ++column) {
            int drawn = 0;
            for (int y = 2; y < 498; y += 3)
                for (int x = 100 * column + 2; x < 100 * column + 98; x += 3) {
                    if (image.IsTransparent(x, y)) continue;
                    ASSERT_EQ(Name(At(image, x, y)), Name(c.byColumn[column])) << "column " << column << " at " << x << ", " << y;
                    ++drawn;
                }
            EXPECT_GT(drawn, 0) << "column " << column;
        }
    }
}

// The legend of the checked grid layers: the steps the blocks are drawn in, the smooth bar,
// and one cloud entry per tree in the tree's colour; layers that are no grid have none.
TEST_F(LevelPlotTest, LegendFollowsTheCheckedLayersAndThePreferences) {
    Legend legend = helper->getLegend(1 | 2 | 16 | 128 | 256 | 512 | 4, 0, {});
    std::vector<std::string> titles;
    for (const LegendSection& section : legend.sections) titles.push_back(section.title.utf8_string());
    EXPECT_EQ(titles, (std::vector<std::string>{"Total Nitrogen Uptake (blocks)", "# of Trees Drawing (blocks)",
                                                "Total Nitrogen Uptake (clouds)", "Total Nitrogen Uptake (isoline)"}));
    ASSERT_EQ(legend.sections[0].entries.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(Name(legend.sections[0].entries[k].colour), Name(kFixedRamp[k]));
    EXPECT_EQ(legend.sections[0].unit, kUptakeUnit);
    EXPECT_EQ(legend.sections[1].unit, kTreesUnit);
    EXPECT_TRUE(helper->getLegend(16 | 32 | 64 | 128 | 256, 0, {"a"}).Empty()) << "no grid layer, no legend";

    gPrefs->SetUseCustomColors(true);
    gPrefs->SetSmoothGradient(true);
    gPrefs->SetLowColor(Rgba{0, 0, 255});
    gPrefs->SetHighColor(Rgba{255, 255, 0});
    legend = helper->getLegend(1 | 4, 0, {});
    ASSERT_EQ(legend.sections.size(), 2u);
    EXPECT_TRUE(legend.sections[0].bar && legend.sections[0].continuous) << "blocks: the continuous bar";
    EXPECT_EQ(Name(legend.sections[0].barLow), Name(wxColour(0, 0, 255)));
    EXPECT_EQ(Name(legend.sections[0].barHigh), Name(wxColour(255, 255, 0)));
    EXPECT_DOUBLE_EQ(legend.sections[0].minimum, 1);
    EXPECT_DOUBLE_EQ(legend.sections[0].maximum, 9);
    EXPECT_FALSE(legend.sections[1].bar) << "isolines keep their levels";

    helper->setStemColor("a", wxColour(12, 34, 56));
    legend = helper->getLegend(0, 1 | 4, {"a", "no such tree"});
    ASSERT_EQ(legend.sections.size(), 2u);
    EXPECT_EQ(legend.sections[0].title, "Nitrogen Uptake (Blocks): a");
    EXPECT_EQ(Name(legend.sections[0].entries.back().colour), Name(kFixedRamp.back()));
    ASSERT_EQ(legend.sections[1].entries.size(), 1u) << "one entry per tree drawn";
    EXPECT_EQ(Name(legend.sections[1].entries[0].colour), Name(wxColour(12, 34, 56)));
}

// With one tree, the tree's own layers show exactly what the plot's uptake layers show, at
// the whole plot, zoomed, and panned so that cells are cut by the edges.
TEST_F(LevelPlotTest, ASingleTreesLayersMatchThePlotLayersPixelForPixel) {
    struct Window {
        double xmin, ymin, xmax, ymax;
    } windows[] = {{0, 0, 40, 40}, {10, 10, 30, 30}, {5, -5, 27, 33}, {-12, 13, 31, 44}};
    struct Pair {
        const char* what;
        unsigned int plotBit, treeBit;
    } pairs[] = {{"blocks", 1, 1}, {"clouds", 512, 4}, {"isolines", 4, 2}};
    helper->setStemColor("a", wxColour(255, 0, 0));  // the plot's cloud colour
    for (const Window& w : windows)
        for (const Pair& p : pairs) {
            SCOPED_TRACE(std::string(p.what) + " over " + std::to_string(w.xmin) + ", " + std::to_string(w.ymin) +
                         " .. " + std::to_string(w.xmax) + ", " + std::to_string(w.ymax));
            helper->setWindowXmin(w.xmin);
            helper->setWindowYmin(w.ymin);
            helper->setWindowXmax(w.xmax);
            helper->setWindowYMax(w.ymax);
            std::srand(5);
            wxImage plot = Pixels(helper->getbitmap(p.plotBit, 330, 270));
            std::srand(5);
            wxImage tree = Pixels(helper->getStemBitmap(p.treeBit, "a", 330, 270));
            EXPECT_GT(CountNonBlack(plot), 0);
            EXPECT_TRUE(SamePixels(plot, tree));
        }
}

// A block covers its cell plus one pixel on each axis (g s + 1, truncated), from its
// truncated corner; neighbours overlap instead of leaving gaps.
TEST(BlockSize, WidthAndHeightFollowTheirOwnScale) {
    struct Case {
        const char* what;
        double xmin, ymin, xmax, ymax;
        int width, height;
        double cell, x, y;
        int left, top, blockWidth, blockHeight;
    } cases[] = {
        {"2 pixels per unit", 0, 0, 40, 40, 100, 100, 10, 10, 20, 20, 40, 21, 21},
        {"4 across, 3 down", 0, 0, 40, 20, 200, 90, 10, 10, 10, 40, 30, 41, 31},
        {"4.25 across, 3.25 down", 0, 0, 30, 30, 170, 130, 10, 10, 10, 42, 32, 43, 33},
        {"zoomed, cells of 2.5", 5, 5, 15, 15, 300, 200, 2.5, 10, 7.5, 120, 40, 61, 41},
        {"tall: 6 across, 5.56 down", 0, 0, 10, 40, 90, 250, 5, 5, 20, 30, 111, 31, 28},
    };
    for (const Case& c : cases) {
        ScratchDataset data;
        data.AddIndexTable("cells", {{c.x, c.y, 5}});
        SCOPED_TRACE(c.what);
        TableGrid grid(data.get(), "cells", c.cell, 0, 10);
        wxImage image = RenderBlocks(grid, data.get(), c.xmin, c.ymin, c.xmax, c.ymax, c.width, c.height);
        int left = c.width, right = -1, top = c.height, bottom = -1, lit = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (!IsBlack(image, x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    ++lit;
                }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right - left + 1, c.blockWidth) << "block width";
        EXPECT_EQ(bottom - top + 1, c.blockHeight) << "block height";
        EXPECT_EQ(lit, c.blockWidth * c.blockHeight) << "a solid rectangle";
    }
}

// Rows and columns of blocks at a fractional scale meet without a black seam.
TEST(BlockSize, NeighboursLeaveNoGapAtFractionalScales) {
    ScratchDataset data;
    std::vector<IndexCell> cells;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) cells.push_back({10.0 * i, 10.0 * j, 5});
    data.AddIndexTable("cells", cells);
    TableGrid grid(data.get(), "cells", 10, 0, 10);
    // 170 / 40 = 4.25 and 130 / 40 = 3.25 pixels per unit: every block is drawn.
    EXPECT_EQ(CountNonBlack(RenderBlocks(grid, data.get(), 0, 0, 30, 30, 170, 130)), 170 * 130);
}

// Cells lying exactly on each bound of the window draw their isolines (the window query is
// inclusive on all four sides). Window 10..30 with cells of 10 in 300 x 300: 10 pixels per
// unit. Each cell's w neighbour is higher, so its line runs down its left edge; on xmin that
// neighbour lies outside what the bitmap shows and is found all the same.
TEST(IsolineWindow, CellsOnEveryBoundDrawTheirLines) {
    struct Case {
        const char* bound;
        double x, y;
        int px, py;  // a pixel of the cell's line
    } cases[] = {
        {"xmin", 10, 20, 0, 150},
        {"xmax", 30, 20, 200, 150},
        {"ymin", 20, 10, 100, 50},
        {"ymax", 20, 30, 100, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        ScratchDataset data;
        data.AddIndexTable("cells", {{c.x, c.y, 5}, {c.x - 10, c.y, 9}});
        TableGrid grid(data.get(), "cells", 10, 0, 10);
        IsolineGridDataRenderer renderer(10, 10, 30, 30, 300, 300, data.get());
        for (const wxColour& colour : kFixedRamp) renderer.addColor(colour);
        wxImage image = Painted(renderer, &grid, 300, 300);
        EXPECT_EQ(Name(At(image, c.px, c.py)), Name(kFixedRamp[2]));
    }
}

// Cells only partly inside the area the bitmap shows draw their part, at all four edges.
// Window 10..30 with cells of 10 in 300 x 300: 10 pixels per unit, the bitmap showing 10..40
// on each axis. Each cell lies half outside one edge.
TEST(EdgeCells, PartlyVisibleCellsDrawBlocksCloudsAndIsolines) {
    struct Case {
        const char* edge;
        double x, y;
        int blockX, blockY;          // a pixel of the visible part of the block
        int left, top, right, bottom;  // where its dots may fall (a dot starts a pixel before)
        double higherX, higherY;       // the higher neighbour that puts the isoline on the visible side
        int lineX, lineY;              // a pixel of that isoline
    } cases[] = {
        {"left", 5, 20, 25, 150, 0, 99, 50, 199, 15, 20, 51, 150},
        {"right", 35, 20, 275, 150, 249, 99, 299, 199, 25, 20, 250, 150},
        {"top", 20, 5, 150, 25, 99, 0, 199, 50, 20, 15, 150, 51},
        {"bottom", 20, 35, 150, 275, 99, 249, 199, 299, 20, 25, 150, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edge) + " edge");
        ScratchDataset data;
        data.AddIndexTable("cells", {{c.x, c.y, 5}});
        data.AddIndexTable("lines", {{c.x, c.y, 5}, {c.higherX, c.higherY, 9}});

        TableGrid grid(data.get(), "cells", 10, 0, 10);
        wxImage image = RenderBlocks(grid, data.get(), 10, 10, 30, 30, 300, 300);
        EXPECT_EQ(Name(At(image, c.blockX, c.blockY)), Name(kFixedRamp[2])) << "block";

        TableGrid cloudGrid(data.get(), "cells", 10, 0, 10);
        CloudGridDataRenderer cloud(10, 10, 30, 30, 300, 300);
        cloud.addColor(wxColour(255, 0, 0));
        cloud.setDataset(data.get());
        std::srand(11);
        wxImage dots = Painted(cloud, &cloudGrid, 300, 300);
        int inCell = 0;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) inCell += !IsBlack(dots, x, y);
        EXPECT_GT(inCell, 0) << "cloud dots";
        EXPECT_EQ(CountNonBlack(dots), inCell) << "no dots outside the cell";

        TableGrid lineGrid(data.get(), "lines", 10, 0, 10);
        IsolineGridDataRenderer isolines(10, 10, 30, 30, 300, 300, data.get());
        for (const wxColour& colour : kFixedRamp) isolines.addColor(colour);
        wxImage lines = Painted(isolines, &lineGrid, 300, 300);
        EXPECT_EQ(Name(At(lines, c.lineX, c.lineY)), Name(kFixedRamp[2])) << "isoline";
    }
}
