// The in-memory raster of an index table against the table itself: for every window the
// raster gives the very cells, in the very order and with the very values the SQL walk
// gives, and each cell's neighbours on the lattice as a search of the whole table finds
// them (which are the ones the table stores where its cells sit exactly on the lattice);
// odd plots included.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/GridRaster.h"
#include "model/IndexRaster.h"
#include "model/Lattice.h"
#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/common/CaseName.h"

namespace {

struct Plot {
    const char* name;
    const char* script;
    bool storedNeighboursRight;  // every cell on a lattice exact in binary: n, e, s, w were matched right
};

// Cells are (gridcell_id, x, y, tree 1, tree 2).
const Plot kPlots[] = {
    {"lattice",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 63) "
     "INSERT INTO grid SELECT i, (i % 8) + 0.5, (i / 8) + 0.5, (i * 7 % 5) * 1.25, (i % 3) FROM n;", true},
    {"negative coordinates, rows out of order",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, -2, 1, 3, 0), (2, -1, -1, 1, 1), (3, -2, -1, 0, 2), (4, 0, 0, 5, 0),"
     "(5, -1, 1, 0.1, 0), (6, 0, -1, 2, 2), (7, -2, 0, 1, 0), (8, -1, 0, 0, 0), (9, 0, 1, 7, 1);", true},
    {"duplicate coordinates",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 1, 0, 2, 0), (3, 0, 0, 3, 1), (4, 1, 1, 0, 4),"
     "(5, 0, 1, 5, 0), (6, 1, 0, 0, 0), (7, 0, 0, 0, 0);", false},
    {"gaps",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 3, 0, 2, 0), (3, 0, 2, 3, 1), (4, 1, 2, 1, 4),"
     "(5, 4, 5, 5, 0), (6, 2, 2, 2, 2);", true},
    {"one row",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 3, 1, 0), (2, 1, 3, 2, 0), (3, 2, 3, 0, 0), (4, 3, 3, 4, 1);", true},
    {"one column",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 7, 0, 1, 0), (2, 7, 1, 2, 0), (3, 7, 2, 0, 0), (4, 7, 3, 4, 1);", true},
    {"off the lattice, tiny and NaN-free odd values",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "INSERT INTO grid VALUES (1, 0, 0, 1e-9, 0), (2, 0.3, 0, 123456.7891, 0), (3, 1.1, 0.05, 2, 1),"
     "(4, 0, 1, 1e12, 0), (5, 1, 1, -3, 0), (6, 2.5, 1, 0, 0);", false},
    {"cells of 0.1: coordinates not exact in binary",
     "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"1\" REAL, \"2\" REAL);"
     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 143) "
     "INSERT INTO grid SELECT i, round(((i % 12) + 0.5) * 0.1, 4), round(((i / 12) + 0.5) * 0.1, 4), "
     "(i * 7 % 5) * 1.25, (i % 3) FROM n;", false},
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

// A cell's neighbours by the lattice rule, searched among every cell of the table in walk
// order: the last one walked wins; a finite count is passed on, anything else gives 0.
std::array<float, 4> NeighboursByRule(const std::vector<WalkedCell>& all, const WalkedCell& cell, double g) {
    std::array<float, 4> found{};
    for (const WalkedCell& other : all) {
        const float passed = std::isfinite(other.value) ? static_cast<float>(other.value) : 0.0f;
        if (other.x == cell.x && OneCellBeyond(cell.y, other.y, g)) found[GridRaster::North] = passed;
        if (other.y == cell.y && OneCellBeyond(cell.x, other.x, g)) found[GridRaster::East] = passed;
        if (other.x == cell.x && OneCellBeyond(other.y, cell.y, g)) found[GridRaster::South] = passed;
        if (other.y == cell.y && OneCellBeyond(other.x, cell.x, g)) found[GridRaster::West] = passed;
    }
    return found;
}

TEST_P(GridRasterTest, EveryWindowWalksLikeTheIndexTable) {
    OpenDataset open(path);
    const Query source("SELECT * FROM grid");
    UptakeGridData uptake(&open.dataset(), source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
    NeighborGridData neighbours(&open.dataset(), source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0));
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
        ASSERT_NE(raster, nullptr) << table;
        EXPECT_LE(raster->MemoryBytes(), GridRaster::MemoryBound(raster->CellCount()));
        const double g = grid->getGridSize();
        const std::vector<WalkedCell> all = SqlWalk(open.database(), table, Condition(-1e9, 1e9, -1e9, 1e9), nullptr);
        for (const Bounds& b : windows) {
            std::vector<std::array<float, 4>> stored;
            const std::vector<WalkedCell> expected =
                SqlWalk(open.database(), table, Condition(b.xLow, b.xHigh, b.yLow, b.yHigh), &stored);
            GridRaster::Window window;
            ASSERT_TRUE(GridRaster::WindowOf(b.xLow, b.xHigh, b.yLow, b.yHigh, window));
            std::vector<WalkedCell> walked;
            std::vector<std::array<float, 4>> found, byRule, isolines, isolinesByRule;
            raster->ForEach(window, [&](double x, double y, double value, size_t cell) {
                walked.push_back({x, y, value});
                found.push_back(raster->NeighboursOf(cell, g));
                byRule.push_back(NeighboursByRule(all, walked.back(), g));
            });
            // The isolines' walk may leave out a cell whose neighbours all equal it.
            raster->ForEachWithNeighbours(window, g, [&](double x, double y, double value, bool,
                                                         const std::array<float, 4>& around) {
                isolines.push_back(around);
                isolinesByRule.push_back(NeighboursByRule(all, WalkedCell{x, y, value}, g));
            });
            EXPECT_EQ(walked, expected) << table << " window " << Condition(b.xLow, b.xHigh, b.yLow, b.yHigh);
            EXPECT_EQ(found, byRule) << table;
            EXPECT_EQ(isolines, isolinesByRule) << table;
            if (GetParam().storedNeighboursRight) {
                EXPECT_EQ(found, stored) << table;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plots, GridRasterTest, ::testing::ValuesIn(kPlots), CaseName());

// Neighbours one whole step apart, however the coordinates and the spacing are rounded.
TEST(Lattice, OneCellBeyondRoundsTheDistanceInCells) {
    const struct {
        double from, to, cell;
        bool beyond;
    } cases[] = {
        {0.15f, 0.25f, 0.1f - 0.0000006f, true},  // cells of 0.1 read in single precision
        {9.85f, 9.95f, 0.1, true},
        {0.25f, 0.15f, 0.1, false},  // the other way
        {0.15f, 0.35f, 0.1, false},  // two cells
        {0.15f, 0.15f, 0.1, false},  // the cell itself
        {1, 1.5, 1, true},           // half a cell counts as one
        {1, 2.4999, 1, true},
        {1, 2.5, 1, false},
        {1, 1.4999, 1, false},
        {0, 1, 0, false},            // no spacing
        {0, 1, -1, false},
        {0, 1, NAN, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OneCellBeyond(c.from, c.to, c.cell), c.beyond) << c.from << " to " << c.to;
}

// The spacing evened out over the grid's width: exact spacings come back unchanged.
TEST(Lattice, SpacingIsTheWidthOverItsWholeSteps) {
    const float first = 0.05f, last = 9.95f;
    const double rough = static_cast<double>(9.95f) - 9.85f;  // the two largest x in single precision
    const struct {
        double rough, low, high, spacing;
    } cases[] = {
        {rough, first, last, (static_cast<double>(last) - first) / 99},
        {1, 0.5, 99.5, 1},
        {0.25, 0.125, 24.875, 0.25},
        {2.5, 0, 75, 2.5},
        {1, 0.5, 0.5, 1},       // one column: nothing to even out
        {1, 0.5, 10.9, 1},      // not whole steps: kept
        {0, 0, 10, 0},          // no spacing
        {1, 0, INFINITY, 1},
        {NAN, 0, 10, NAN},
    };
    for (const auto& c : cases) {
        const double spacing = LatticeSpacing(c.rough, c.low, c.high);
        if (std::isnan(c.spacing)) {
            EXPECT_TRUE(std::isnan(spacing));
        } else {
            EXPECT_EQ(spacing, c.spacing) << c.rough << " over " << c.low << " .. " << c.high;
        }
    }
    EXPECT_NEAR(LatticeSpacing(rough, first, last), 0.1, 1e-8) << "the rough spacing is 6e-7 off";
}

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

// The stored n, e, s, w play no part: a table whose neighbour columns are all wrong (as the
// build leaves them for cells of 0.1, which its steps miss) is held, with the lattice's.
TEST(GridRasterBuild, StoredNeighbourColumnsAreNotRead) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string path = dir.File("plot.db");
    ASSERT_TRUE(WriteDatabase(path, std::string(kPlots[0].script)));
    std::vector<std::array<float, 4>> before, after;
    for (std::vector<std::array<float, 4>>* neighbours : {&before, &after}) {
        if (neighbours == &after) {
            ASSERT_TRUE(WriteDatabase(path, "UPDATE _idx_grid_uptake_13365 SET n = NULL, e = 'x', s = 9, w = -1;"));
        }
        OpenDataset open(path);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                              ProgressMonitor(0, 0));
        std::unique_ptr<GridRaster> raster = ReadIndexRaster(open.dataset(), uptake.GetIndexTable(), "x_coord", "y_coord");
        ASSERT_NE(raster, nullptr);
        raster->ForEach(GridRaster::Window{-1e9, 1e9, -1e9, 1e9}, [&](double, double, double, size_t cell) {
            neighbours->push_back(raster->NeighboursOf(cell, 1.0));
        });
    }
    ASSERT_EQ(before.size(), 64u);
    EXPECT_EQ(after, before);
}

}  // namespace
