/*
 * Checks the grid base class and the in-memory grid built on it, without any database. The base
 * class answers fixed defaults, and SingleColumnGridData stores one chosen value for each added
 * square. Headers and the column choice come before the squares, because the choice decides which
 * value is taken when a square is added. Extremes and bounds are checked as squares arrive.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/GridData.h"
#include "model/SingleColumnGridData.h"

namespace {

TEST(GridData, BlankGridAnswersItsDefaultsEverywhere) {
    GridData grid(4);
    EXPECT_EQ(grid.getValueAt(1, 2), 0.0);
    EXPECT_EQ(grid.getMaximumValue(), 0.0);
    EXPECT_EQ(grid.getMinimumValue(), 0.0);
    EXPECT_EQ(grid.GetValue(), 0.0);
    EXPECT_EQ(grid.GetPointX(), 0.0);
    EXPECT_EQ(grid.GetPointY(), 0.0);
    grid.Begin();
    EXPECT_FALSE(grid.HasMore());
    // A blank grid has no extent to test against, so even a box far outside its starting bounds
    // counts as inside.
    EXPECT_TRUE(grid.insideBoundingBox(1e9, 1e9, 1e9, 1e9));
    EXPECT_EQ(grid.getXMin(), 100000.0);
    EXPECT_EQ(grid.getXMax(), -100000.0);
    EXPECT_EQ(grid.getYMin(), 100000.0);
    EXPECT_EQ(grid.getYMax(), -100000.0);
    EXPECT_EQ(grid.getGridSize(), 1.0);
    EXPECT_STREQ(grid.GetXColumn(), "");
    EXPECT_STREQ(grid.GetIndexTable(), "");
    EXPECT_EQ(grid.getName(), "Blank grid");
    grid.setDefaultValue(2.5);
    EXPECT_EQ(grid.getValueAt(0, 0), 2.5);

    // The bounds start inverted, so the first square sets both ends of each axis to its own
    // position.
    grid.addGridSquare(3, 7, {1, 2});
    EXPECT_EQ(grid.getXMin(), 3.0);
    EXPECT_EQ(grid.getXMax(), 3.0);
    EXPECT_EQ(grid.getYMin(), 7.0);
    EXPECT_EQ(grid.getYMax(), 7.0);
}

TEST(SingleColumnGridData, CellsShareAKeyWhenTheyAgreeToTwoDecimals) {
    SingleColumnGridData grid(2);
    grid.addGridSquare(1.004, 2, {5});
    // Both squares round to 1.00 and 2.00, so the second replaces the value of the first. The
    // maximum still remembers the replaced 5, as the extremes cover every value added and not just
    // those still stored.
    grid.addGridSquare(1.001, 2.001, {-3});
    EXPECT_EQ(grid.getValueAt(1.0, 2.0), -3.0);
    EXPECT_EQ(grid.getMaximumValue(), 5.0);
    EXPECT_EQ(grid.getMinimumValue(), -3.0);
    // A lookup of a missing cell answers the default and adds nothing.
    EXPECT_EQ(grid.getValueAt(9, 9), 0.0);
    EXPECT_FALSE(grid.insideBoundingBox(9, 9, 9, 9));
}

TEST(SingleColumnGridData, MinimumStartsAboveEveryValue) {
    SingleColumnGridData grid(1);
    grid.addGridSquare(0, 0, {4});
    grid.addGridSquare(1, 0, {6});
    // A minimum that started at 0 would stay there, since both values are positive.
    EXPECT_EQ(grid.getMinimumValue(), 4.0);
    EXPECT_EQ(grid.getMaximumValue(), 6.0);
}

TEST(SingleColumnGridData, GridSizeIsTheSmallestDistanceToTheSmallestX) {
    SingleColumnGridData grid(1);
    EXPECT_EQ(grid.getGridSize(), 100000.0);
    grid.addGridSquare(10, 0, {1});
    grid.addGridSquare(0, 0, {1});
    grid.addGridSquare(5, 0, {1});
    // The squares arrive out of order. The smallest x is 0, the others lie 5 and 10 away from it,
    // and the nearer one gives 5.
    EXPECT_EQ(grid.getGridSize(), 5.0);
}

TEST(SingleColumnGridData, ColumnChoiceAndName) {
    SingleColumnGridData grid(2);
    grid.headers({"gridcell_id", "x_coord", "y_coord", "17", "23"});
    EXPECT_EQ(grid.getName(), "17");
    grid.setColumn(1);
    EXPECT_EQ(grid.getName(), "23");
    grid.setColumn(2);  // equal to the column count: ignored
    EXPECT_EQ(grid.getName(), "23");
    grid.addGridSquare(0, 0, {1, 8});
    EXPECT_EQ(grid.getValueAt(0, 0), 8.0);
    // Too few values for the chosen column: nothing is added.
    grid.addGridSquare(4, 4, {1});
    // The square at x = 4 must not widen the bounds either, so the largest x is still 0.
    EXPECT_EQ(grid.getXMax(), 0.0);

    SingleColumnGridData unnamed(3);
    unnamed.headers({"id", "x", "y"});
    EXPECT_EQ(unnamed.getName(), "");
}

TEST(SingleColumnGridData, BoundingBoxNeedsACornerInside) {
    SingleColumnGridData grid(1);
    grid.addGridSquare(10, 10, {1});
    grid.addGridSquare(20, 20, {1});
    // The corners are the pairs (xA, yA) and (xB, yB), in either order, and the grid's edges count
    // as inside: (20, 20) and (10, 10) both match. A comparison with NaN is false, so a corner
    // holding one never matches, but the other corner can still decide.
    struct Case {
        double xA, xB, yA, yB;
        bool inside;
    } cases[] = {
        {0, 100, 0, 100, false},  // covers the grid, but neither corner lies in it
        {15, 100, 15, 100, true},
        {0, 20, 0, 20, true},
        {10, 0, 10, 0, true},
        {NAN, 15, NAN, 15, true},
        {NAN, NAN, 15, 15, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.insideBoundingBox(c.xA, c.xB, c.yA, c.yB), c.inside) << c.xA << " " << c.xB;
    // Iteration offers no rows here although two squares were added; the cells are reached by
    // coordinates.
    grid.Begin();
    EXPECT_FALSE(grid.HasMore());
}

}  // namespace
