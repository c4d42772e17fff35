// The cursor readout's in-memory lookup: which cell a world point falls in, what a cell
// without a row reads, where the grid ends, and which stem is nearest.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/GridRaster.h"
#include "render/ReadoutIndex.h"

namespace {

// A 3 x 2 grid of 2-unit cells with corners from (10, 20), the cell at (12, 22) without a
// row, single-precision corners as the index table gives them back.
ReadoutIndex SmallGrid() {
    std::vector<ReadoutIndex::CellRow> uptake = {
        {10, 20, 1.5}, {12, 20, 2.5}, {14, 20, 0}, {10, 22, 4.25}, {static_cast<float>(14.0000001), 22, 8},
    };
    std::vector<ReadoutIndex::CellRow> trees = {
        {10, 20, 1}, {12, 20, 2}, {14, 20, 0}, {10, 22, 3}, {14, 22, 5},
    };
    std::vector<ReadoutIndex::Stem> stems = {{"a", 11, 21}, {"b", 15, 23}, {"c", 15, 23}};
    return ReadoutIndex(2.0, {nullptr, uptake}, {nullptr, trees}, stems);
}

std::unique_ptr<GridRaster> RasterOf(const std::vector<ReadoutIndex::CellRow>& rows) {
    GridRaster::Builder builder;
    for (const ReadoutIndex::CellRow& row : rows) {
        GridRaster::Row cell;
        cell.x = row.x;
        cell.y = row.y;
        cell.count = row.value;
        builder.Add(cell);
    }
    return builder.Finish();
}

}  // namespace

TEST(ReadoutIndexTest, CellsCoverTheirCornerUpToTheNextCorner) {
    const ReadoutIndex index = SmallGrid();
    EXPECT_EQ(index.CellCount(), 5u);
    struct Case {
        double x, y;
        bool inside;
        double uptake;
        long trees;
    } cases[] = {
        {10, 20, true, 1.5, 1},        // a corner belongs to its cell
        {11.99, 21.99, true, 1.5, 1},  // up to the far edges
        {12, 20, true, 2.5, 2},        // the far edge is the next cell's
        {15.9, 23.9, true, 8, 5},      // the last cell, its corner stored a hair off
        {13, 23, true, 0, 0},          // inside the grid, no row: nothing drawn from there
        {9.99, 21, false, 0, 0},       // before the first cell
        {16, 21, false, 0, 0},         // past the last
        {11, 24, false, 0, 0},
        {NAN, 21, false, 0, 0},
    };
    for (const Case& c : cases) {
        ReadoutIndex::CellValues values;
        ASSERT_EQ(index.CellAt(c.x, c.y, values), c.inside) << c.x << ", " << c.y;
        if (!c.inside) continue;
        EXPECT_DOUBLE_EQ(values.uptake, c.uptake) << c.x << ", " << c.y;
        EXPECT_EQ(values.trees, c.trees) << c.x << ", " << c.y;
    }
}

TEST(ReadoutIndexTest, NearestStemWithTheFirstOfEqualOnesWinning) {
    const ReadoutIndex index = SmallGrid();
    ReadoutIndex::NearStem nearest;
    ASSERT_TRUE(index.NearestStem(11, 24, nearest));
    EXPECT_EQ(nearest.name, "a");
    EXPECT_DOUBLE_EQ(nearest.distance, 3.0);
    ASSERT_TRUE(index.NearestStem(100, 100, nearest));
    EXPECT_EQ(nearest.name, "b") << "of stems at one spot the first";
}

TEST(ReadoutIndexTest, WithoutCellSizeOrStemsNothingIsFound) {
    const ReadoutIndex empty(0.0, {nullptr, {{10, 20, 1}}}, {nullptr, {{10, 20, 1}}}, {});
    ReadoutIndex::CellValues values;
    ReadoutIndex::NearStem nearest;
    EXPECT_FALSE(empty.CellAt(10, 20, values));
    EXPECT_FALSE(empty.NearestStem(10, 20, nearest));
    EXPECT_EQ(empty.CellCount(), 0u);
}

TEST(ReadoutIndexTest, GridsHeldAsRastersReadAsTheirRows) {
    // The same cells as the small grid, in the scan order a raster keeps (ascending y).
    const std::vector<ReadoutIndex::CellRow> uptake = {{10, 20, 1.5}, {12, 20, 2.5}, {14, 20, 0}, {10, 22, 4.25}, {14, 22, 8}};
    const std::vector<ReadoutIndex::CellRow> trees = {{10, 20, 1}, {12, 20, 2}, {14, 20, 0}, {10, 22, 3}, {14, 22, 5}};
    std::unique_ptr<GridRaster> uptakeRaster = RasterOf(uptake), treeRaster = RasterOf(trees);
    ASSERT_TRUE(uptakeRaster && treeRaster);
    const ReadoutIndex fromRows(2.0, {nullptr, uptake}, {nullptr, trees}, {});
    const ReadoutIndex fromRasters(2.0, {uptakeRaster.get(), {}}, {treeRaster.get(), {}}, {});
    EXPECT_EQ(fromRasters.CellCount(), 5u);
    for (double x = 9; x <= 17; x += 0.25)
        for (double y = 19; y <= 25; y += 0.25) {
            ReadoutIndex::CellValues rows, rasters;
            const bool inRows = fromRows.CellAt(x, y, rows);
            ASSERT_EQ(fromRasters.CellAt(x, y, rasters), inRows) << x << ", " << y;
            EXPECT_DOUBLE_EQ(rasters.uptake, rows.uptake) << x << ", " << y;
            EXPECT_EQ(rasters.trees, rows.trees) << x << ", " << y;
        }
}
