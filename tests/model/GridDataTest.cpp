/*
 * Pins what a grid answers before it holds any square, and how the first square added gives it
 * real extents.
 */
#include <gtest/gtest.h>


#include "model/GridData.h"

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
    EXPECT_TRUE(grid.insideBoundingBox(1e9, 1e9, 1e9, 1e9));
    // The empty extents are inverted, minimum 100000 above maximum -100000. The square added at
    // (3, 7) below must replace both ends, leaving x from 3 to 3 and y from 7 to 7.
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

    grid.addGridSquare(3, 7, {1, 2});
    EXPECT_EQ(grid.getXMin(), 3.0);
    EXPECT_EQ(grid.getXMax(), 3.0);
    EXPECT_EQ(grid.getYMin(), 7.0);
    EXPECT_EQ(grid.getYMax(), 7.0);
}

}  // namespace
