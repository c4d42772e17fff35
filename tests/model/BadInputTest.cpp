// Grid tables that are empty, hold no tree column, or hold odd names and values: no crash,
// no SQL error caused by a name, and the documented results.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/LiteralIndex.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Builds uptake and neighbour grids over awkward sources and checks the extents and extremes they
// report, the rows of their index tables and the lines in the error log. The tests share one
// pattern: write a small database into a temporary folder, open it as a dataset, construct the
// grids with a progress monitor, then query the grid objects or the database behind them. SetUp
// makes that folder the working directory first, because ErrorLog reads error.log from there.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override { logs = std::make_unique<ScopedWorkingDir>(dir.Path()); }
    std::string ErrorLog() { return ReadFile(dir.File("error.log")); }
    TempDir dir;
    // Declared after dir, so it is destroyed before it: the working directory object goes while
    // the folder it points to still exists.
    std::unique_ptr<ScopedWorkingDir> logs;
};

TEST_F(BadInput, GridWithoutRowsGivesAnEmptyRegisteredIndex) {
    ASSERT_TRUE(WriteDatabase(dir.File("plot.db"),
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"));
    OpenDataset open(dir.File("plot.db"));
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // The casts give both pointers the one type that a braced list needs, and run the same checks
    // through the common base.
    for (GridData* grid : {static_cast<GridData*>(&uptake), static_cast<GridData*>(&neighbor)}) {
        // With no rows the minimum stays at 100000 and the maximum at -100000, so an empty grid
        // shows as a minimum above its maximum.
        EXPECT_EQ(grid->getXMin(), 100000.0);
        EXPECT_EQ(grid->getXMax(), -100000.0);
        EXPECT_EQ(grid->getMinimumValue(), 100000.0);
        EXPECT_EQ(grid->getMaximumValue(), -100000.0);
        // No two coordinates exist to take a spacing from, so the cell size is 1 and not 0.
        EXPECT_EQ(grid->getGridSize(), 1.0);
        grid->Begin();
        EXPECT_FALSE(grid->HasMore());
        grid->End();
    }
    // One entry per grid: an index without rows is registered too.
    EXPECT_EQ(Registry(open.database()).size(), 2u);
    // Both constructors were handed the same monitor, so 7 is the total after the two builds.
    EXPECT_EQ(monitor.GetProgress(), 7.0);
}

TEST_F(BadInput, FailingSourceIsLoggedAndLeavesAnEmptyGrid) {
    // Only a table named other exists, so any statement that reads grid fails to compile.
    ASSERT_TRUE(WriteDatabase(dir.File("plot.db"), "CREATE TABLE other (a);"));
    OpenDataset open(dir.File("plot.db"));
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(uptake.getXMin(), 100000.0);
    EXPECT_EQ(uptake.getMaximumValue(), -100000.0);
    // The logged statement is the source with ORDER BY and LIMIT 1 appended, which is how the
    // lowest x is looked up.
    EXPECT_NE(ErrorLog().find("Problem compiling SQL statement: SELECT * FROM grid ORDER BY x_coord ASC LIMIT 1"),
              std::string::npos);
    // Iterating after the failure must still work and simply find nothing.
    uptake.Begin();
    EXPECT_FALSE(uptake.HasMore());
}

// A source that fails only at its third row (its row count does not evaluate the failing
// column, so it succeeds): the index holds the rows before the failure, as the row-by-row
// build does.
TEST_F(BadInput, SourceFailingPartWayKeepsTheRowsBeforeTheFailureLikeThePlainBuild) {
    ASSERT_TRUE(WriteDatabase(dir.File("plot.db"),
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
                              "INSERT INTO grid VALUES (1, 0, 0, 1), (2, 2, 0, 2), (3, 2, 2, 3);"));
    // The oracle's table is written beside the index table.
    OpenDataset open(dir.File("plot.db"), FileOrigin::CreatedHere);
    // For gridcell_id 3 the CASE takes abs of the smallest 64-bit integer, which has no positive
    // counterpart, so SQLite raises an overflow error at run time. Rows 1 and 2 take the ELSE
    // branch and yield 1 and 2.
    const char* source = "SELECT gridcell_id, x_coord, y_coord, "
                         "CASE WHEN gridcell_id > 2 THEN abs(-9223372036854775807 - 1) ELSE a END AS a FROM grid";
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("%s", source), "grid", "x_coord", "y_coord", monitor);
    BuildLiteralIndex(open.dataset(), LiteralMeasure::TotalUptake, "oracle_uptake", source, "x_coord", "y_coord");
    const auto expected = DumpTable(open.database(), "oracle_uptake");
    // Pins the expected table to two rows, so that the comparison below cannot pass on two empty
    // tables.
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(DumpTable(open.database(), uptake.GetIndexTable()), expected);
}

TEST_F(BadInput, OnlyCoordinateColumnsGiveZeroCounts) {
    ASSERT_TRUE(WriteDatabase(dir.File("plot.db"),
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL);"
                              "INSERT INTO grid VALUES (1, 0, 0), (2, 2, 0), (3, 2, 2);"));
    OpenDataset open(dir.File("plot.db"));
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // The cells exist but have no tree columns to add up, so the maximum is 0, unlike the -100000
    // of a grid without rows.
    EXPECT_EQ(uptake.getMaximumValue(), 0.0);
    EXPECT_EQ(neighbor.getMaximumValue(), 0.0);
    // The coordinates are 0 and 2 on both axes, which gives a spacing of 2.
    EXPECT_EQ(uptake.getGridSize(), 2.0);
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM _idx_grid_uptake_13365 WHERE n != 0 OR e != 0"), 0);
}

// Tree names full of quotes, back-quotes, semicolons and blanks, and a per-tree source
// written the way the per-stem layers write it.
TEST_F(BadInput, NamesNeverChangeWhatAStatementDoes) {
    // Doubled quotes inside a quoted name stand for one, so the first tree column is named a"b.
    // The second name holds a back-quote and a whole DROP statement, the third a blank and a
    // single quote. The values include a text and a NULL.
    ASSERT_TRUE(WriteDatabase(dir.File("plot.db"),
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, "
                              "\"a\"\"b\" REAL, \"c`d; DROP TABLE grid;\" REAL, \"e f'\" REAL);"
                              "INSERT INTO grid VALUES (1, 0, 0, 1, 2, 'x'), (2, 1, 0, NULL, 3, 4);"));
    OpenDataset open(dir.File("plot.db"));
    ProgressMonitor monitor(0, 0);
    UptakeGridData whole(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // The second row wins: its NULL counts as 0, so 0 + 3 + 4 = 7. The first has 1 + 2 and the
    // text 'x'.
    EXPECT_EQ(whole.getMaximumValue(), 7.0);
    // Inside back-quotes a back-quote is written twice, so this selects the column created above
    // as c`d; DROP TABLE grid; whose values are 2 and 3.
    const Query perTree("SELECT gridcell_id, x_coord, y_coord, `c``d; DROP TABLE grid;` FROM grid WHERE "
                        "`c``d; DROP TABLE grid;` != 0");
    UptakeGridData tree(&open.dataset(), perTree, "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(tree.getMinimumValue(), 2.0);
    EXPECT_EQ(tree.getMaximumValue(), 3.0);
    // Both rows are still there, so the DROP TABLE inside the name was never run as a statement.
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM grid"), 2);
    std::string recorded;
    ASSERT_TRUE(open.dataset().GetIndexSource("grid", tree.GetRegistryName().c_str(), recorded));
    // The source must be recorded character for character, doubled back-quotes included.
    EXPECT_EQ(recorded, perTree.GetQuery());
    // Only the three lines of a first opening (bookkeeping tables not there yet).
    const std::string errors = ErrorLog();
    // Counts line ends; a statement broken by one of the names would add to the three. The log is
    // printed on failure to show which.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
}

}  // namespace
