// The in-memory raster of an index table against the table itself: for every window the
// raster gives the very cells, in the very order and with the very values the SQL walk
// gives, and the neighbour values the table stores; odd plots included.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/GridRaster.h"
#include "model/IndexRaster.h"
#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// The name also becomes the test's suffix, so two plots must not share one, even after the suffix
// function below has replaced their punctuation.
struct Plot {
    const char* name;
    const char* script;
};

// Cells are (gridcell_id, x, y, tree 1, tree 2).
const Plot kPlots[] = {
    {"lattice",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 63) "
     "INSERT INTO grid SELECT i, (i % 8) + 0.5, (i / 8) + 0.5, (i * 7 % 5) * 1.25, (i % 3) FROM n;"},
    {"negative coordinates, rows out of order",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, -2, 1, 3, 0), (2, -1, -1, 1, 1), (3, -2, -1, 0, 2), (4, 0, 0, 5, 0),"
     "(5, -1, 1, 0.1, 0), (6, 0, -1, 2, 2), (7, -2, 0, 1, 0), (8, -1, 0, 0, 0), (9, 0, 1, 7, 1);"},
    {"duplicate coordinates",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 1, 0, 2, 0), (3, 0, 0, 3, 1), (4, 1, 1, 0, 4),"
     "(5, 0, 1, 5, 0), (6, 1, 0, 0, 0), (7, 0, 0, 0, 0);"},
    {"gaps",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 3, 0, 2, 0), (3, 0, 2, 3, 1), (4, 1, 2, 1, 4),"
     "(5, 4, 5, 5, 0), (6, 2, 2, 2, 2);"},
    {"one row",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 3, 1, 0), (2, 1, 3, 2, 0), (3, 2, 3, 0, 0), (4, 3, 3, 4, 1);"},
    {"one column",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 7, 0, 1, 0), (2, 7, 1, 2, 0), (3, 7, 2, 0, 0), (4, 7, 3, 4, 1);"},
    {"off the lattice, tiny and NaN-free odd values",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1e-9, 0), (2, 0.3, 0, 123456.7891, 0), (3, 1.1, 0.05, 2, 1),"
     "(4, 0, 1, 1e12, 0), (5, 1, 1, -3, 0), (6, 2.5, 1, 0, 0);"},
};

// Coordinates and value of one picked cell. Equality compares bytes, which works because three
// doubles leave no padding; it is stricter than == on the members, since 0.0 and -0.0 differ while
// a NaN equals its own bit pattern.
struct WalkedCell {
    double x, y, value;
    bool operator==(const WalkedCell& o) const {
        return std::memcmp(this, &o, sizeof o) == 0;
    }
};

// Seventeen significant digits let each double survive the trip through SQL text unchanged. The
// comparisons are strict, so a cell lying exactly on a bound is left out: with bounds 0 and 1,
// cells at 0 and at 1 are both dropped and one at 0.5 stays.
std::string Condition(double xLow, double xHigh, double yLow, double yHigh) {
    char text[256];
    std::snprintf(text, sizeof text, "WHERE x_coord > %.17g AND x_coord < %.17g AND y_coord > %.17g AND y_coord < %.17g",
                  xLow, xHigh, yLow, yHigh);
    return text;
}

// Columns are read by position: x, y and value first, then the four neighbour values, which are
// collected only if a vector is passed. There is no ORDER BY, because the table's own scan order
// is what the raster has to reproduce.
std::vector<WalkedCell> SqlWalk(Database& database, const std::string& table, const std::string& condition,
                                std::vector<std::array<float, 4>>* neighbours) {
    std::vector<WalkedCell> cells;
    Statement walk(database, ("SELECT * FROM (" + table + ") " + condition).c_str());
    EXPECT_TRUE(walk.Ok()) << walk.ErrorMessage();
    while (walk.Step()) {
        // Narrowing to float and widening again sets the expected precision: a stored 0.3 is
        // expected as about 0.30000001192, not as the double 0.3.
        cells.push_back({static_cast<float>(walk.ColumnDouble(0)), static_cast<float>(walk.ColumnDouble(1)),
                         static_cast<float>(walk.ColumnDouble(2))});
        if (neighbours)
            neighbours->push_back({static_cast<float>(walk.ColumnDouble(3)), static_cast<float>(walk.ColumnDouble(4)),
                                   static_cast<float>(walk.ColumnDouble(5)), static_cast<float>(walk.ColumnDouble(6))});
    }
    return cells;
}

class GridRasterTest : public ::testing::TestWithParam<Plot> {
protected:
    // A failed ASSERT here keeps the test body from running on a plot that was not written.
    void SetUp() override {
        logs = std::make_unique<ScopedWorkingDir>(dir.Path());
        path = dir.File("plot.db");
        ASSERT_TRUE(WriteDatabase(path, GetParam().script));
    }
    // Members are destroyed in reverse order, so logs goes before the directory it was built on;
    // keep dir declared first.
    TempDir dir;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::string path;
};

TEST_P(GridRasterTest, EveryWindowWalksLikeTheIndexTable) {
    OpenDataset open(path);
    const Query source("SELECT * FROM grid");
    UptakeGridData uptake(&open.dataset(), source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
    NeighborGridData neighbours(&open.dataset(), source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
    // Besides ordinary windows, {1, 1} and the inverted {5, 4} can match no x, so both walks must
    // come back empty. The last window sits one double step away from whole and half coordinates:
    // -1 lies just inside its low bounds, 0.5 just outside its high x and 2 just inside its high
    // y. Rounding those bounds to float would land them on the coordinates and lose the cells at
    // -1 and 2.
    struct Bounds {
        double xLow, xHigh, yLow, yHigh;
    } windows[] = {
        {-1e9, 1e9, -1e9, 1e9}, {-0.5, 1.5, -0.5, 1.5}, {0, 1, 0, 1},       {-2, 0, -1, 1},
        {0.3, 7.1, 0.05, 3},    {1, 1, -10, 10},         {-10, 10, 3, 3.5}, {5, 4, 0, 9},
        {-1.0000000000000002, 0.49999999999999994, -1.0000000000000002, 2.0000000000000004},
    };
    for (AggregatedGridData* grid : {static_cast<AggregatedGridData*>(&uptake), static_cast<AggregatedGridData*>(&neighbours)}) {
        const std::string table = grid->GetIndexTable();
        const GridRaster* raster = grid->Raster();
        // A null raster fails the test instead of skipping the comparison, so each plot, however
        // irregular, must yield one for both grids.
        ASSERT_NE(raster, nullptr) << table;
        EXPECT_LE(raster->MemoryBytes(), GridRaster::MemoryBound(raster->CellCount()));
        for (const Bounds& b : windows) {
            std::vector<std::array<float, 4>> stored;
            const std::vector<WalkedCell> expected =
                SqlWalk(open.database(), table, Condition(b.xLow, b.xHigh, b.yLow, b.yHigh), &stored);
            GridRaster::Window window;
            // WindowOf has to accept the inverted and empty windows too; it is the walk that then
            // finds nothing.
            ASSERT_TRUE(GridRaster::WindowOf(b.xLow, b.xHigh, b.yLow, b.yHigh, window));
            std::vector<WalkedCell> walked;
            std::vector<std::array<float, 4>> derived;
            // The callback's cell index is what ties a walked cell to its neighbour values, so
            // both vectors fill in step and are compared in walk order.
            raster->ForEach(window, [&](double x, double y, double value, size_t cell) {
                walked.push_back({x, y, value});
                derived.push_back(raster->NeighboursOf(cell));
            });
            EXPECT_EQ(walked, expected) << table << " window " << Condition(b.xLow, b.xHigh, b.yLow, b.yHigh);
            // Unlike the cells, these arrays compare as floats, so 0.0 and -0.0 count as equal
            // here.
            EXPECT_EQ(derived, stored) << table;
        }
    }
}

// GoogleTest allows only letters, digits and underscores in a parameter name, so "one row" becomes
// "one_row". The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Plots, GridRasterTest, ::testing::ValuesIn(kPlots),
                         [](const ::testing::TestParamInfo<Plot>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Infinity and NaN would print as inf or nan, which are not SQL number literals. A large finite
// bound such as 1e300 must pass and stay exact, although it exceeds the range of float.
TEST(GridRasterWindow, BoundsThatNoSqlTextCanHoldGiveNoWindow) {
    GridRaster::Window window;
    EXPECT_FALSE(GridRaster::WindowOf(-INFINITY, 1, 0, 1, window));
    EXPECT_FALSE(GridRaster::WindowOf(0, NAN, 0, 1, window));
    ASSERT_TRUE(GridRaster::WindowOf(-0.5, 1e300, 3, 4, window));
    EXPECT_EQ(window.xLow, -0.5);
    EXPECT_EQ(window.xHigh, 1e300);
}

// The second row's y falls from 2 to 1. Add reports nothing to the caller; the refusal shows as a
// null result from Finish.
TEST(GridRasterBuild, RowsOutOfScanOrderAreNotHeld) {
    GridRaster::Builder builder;
    GridRaster::Row row;
    row.y = 2;
    builder.Add(row);
    row.y = 1;
    builder.Add(row);
    EXPECT_EQ(builder.Finish(), nullptr);
}

TEST(GridRasterBuild, ScatteredNeighboursBeyondTheMemoryBoundAreNotHeld) {
    // Every cell's stored neighbours differ from the lattice's: 20 bytes each would be kept.
    GridRaster::Builder builder;
    // Fills 25 rows of 40 cells with x running fastest, for example i = 41 gives (1, 1). As y
    // never falls, row order is not what makes Finish refuse.
    for (int i = 0; i < 1000; ++i) {
        GridRaster::Row row;
        row.x = i % 40;
        row.y = i / 40;
        row.count = 1;
        row.neighbours = {9, 9, 9, 9};
        builder.Add(row);
    }
    EXPECT_EQ(builder.Finish(), nullptr);
}

}  // namespace
