// The view window's arithmetic: where a view's pixels lie over the grid, and the cell size
// its transform takes.

#include <gtest/gtest.h>

#include <cmath>

#include "render/ViewWindow.h"

namespace {

// Runs table rows through two calculations behind a drawn view: the pixel rectangle GridPixels
// finds for a range of grid cells, and the cell size ViewCellOf gives for a spacing. Each
// rectangle row becomes its own test, which builds a ViewTransform from the window, view size,
// cell and direction and passes it to GridPixels with the range. The rectangle is compared only
// when the row expects one.
struct GridPixelsCase {
    const char* what;
    WorldRect window;
    double cell;
    bool northUp;
    // Corners of the first and last cells, not the outer edge of the range. For rows 10 to 20 with
    // y down, the last block starts at pixel 40 and ends at 61, so from pixel 20 the height is 41.
    WorldRect cells;
    int width, height;
    bool any;
    // Already cut to the view: zoomed in, 30 units cover 90 pixels and the last block would end at
    // 91, so the width stops at 90.
    PixelRect inside;
};

// At a cell of 10 over a window of 40 on 100 pixels, 2 pixels a unit: each block 21 wide.
const GridPixelsCase kGridPixels[] = {
    {"the whole grid fills the view", {0, 0, 40, 40}, 10, false, {0, 0, 40, 40}, 100, 100, true, {0, 0, 100, 100}},
    {"a band of rows, y down", {0, 0, 40, 40}, 10, false, {0, 10, 40, 20}, 100, 100, true, {0, 20, 100, 41}},
    {"a band of rows, north up", {0, 0, 40, 40}, 10, true, {0, 10, 40, 20}, 100, 100, true, {0, 40, 100, 41}},
    {"a narrow grid, its last block one pixel wider than its cell", {0, 0, 40, 40}, 10, false, {10, 0, 20, 40},
     100, 100, true, {20, 0, 41, 100}},
    {"zoomed in: cut to the view", {20, 20, 40, 40}, 10, false, {0, 0, 40, 40}, 90, 90, true, {0, 0, 90, 90}},
    {"panned past the grid", {100, 0, 140, 40}, 10, false, {0, 0, 40, 40}, 100, 100, false, {}},
    {"no cell size: blocks of no width", {0, 0, 40, 40}, 0, false, {0, 0, 20, 40}, 100, 100, true, {0, 0, 50, 100}},
    {"a one-pixel view", {0, 0, 40, 40}, 10, false, {0, 0, 40, 40}, 1, 1, true, {0, 0, 1, 1}},
};

class GridPixelsTable : public ::testing::TestWithParam<GridPixelsCase> {};

TEST_P(GridPixelsTable, BoundTheBlocksOfTheFirstAndLastCells) {
    const GridPixelsCase& c = GetParam();
    ViewOptions options;
    options.northUp = c.northUp;
    const ViewTransform view(c.window.xmin, c.window.ymin, c.window.xmax, c.window.ymax, c.width, c.height, c.cell,
                             options);
    PixelRect inside;
    ASSERT_EQ(GridPixels(view, c.cells, c.width, c.height, inside), c.any) << c.what;
    // Rows that expect false leave their rectangle empty, so there is nothing to compare.
    if (!c.any) return;
    EXPECT_EQ(inside.x, c.inside.x) << c.what;
    EXPECT_EQ(inside.y, c.inside.y) << c.what;
    EXPECT_EQ(inside.width, c.inside.width) << c.what;
    EXPECT_EQ(inside.height, c.inside.height) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Views, GridPixelsTable, ::testing::ValuesIn(kGridPixels));

TEST(ViewCell, IsTheLatticeSpacingOrNothing) {
    const struct {
        double spacing, xmin, xmax, cell;
    } cases[] = {
        {10, 0, 40, 10},
        {0, 0, 40, 0},
        {NAN, 0, 40, 0},
        {-1, 0, 40, 0},
        {INFINITY, 0, 40, 0},
    };
    // Comparing with 0 also catches a NaN passed straight through, since NaN equals nothing.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ViewCellOf(c.spacing, c.xmin, c.xmax), c.cell) << c.spacing << " over " << c.xmin << ".."
                                                                         << c.xmax;
}

}  // namespace
