// Behaviour of the uptake and neighbour grids over their stored index tables: the worked
// examples, walks, reuse on reopening, progress, the registry, and sources whose names hash
// alike.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "data/common.h"
#include "model/IndexRaster.h"
#include "model/IndexRasterReads.h"
#include "model/NeighborGridData.h"
#include "model/SourceRead.h"
#include "model/RootDataReader.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// The cells lie 5 apart, and (5, 5) is missing. Their uptake totals are 1 + 2 = 3, 0 and 4 + 0 =
// 4, and the trees drawing in them number 2, 0 and 1. The expected values of most tests below
// follow from these numbers.
const char* kThreeCells =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"17\" REAL, \"23\" REAL);"
    "INSERT INTO grid VALUES (1, 0, 0, 1, 2), (2, 5, 0, 0, 0), (3, 0, 5, 4, 0);";

// One step of a walk. The order exists for the multiset and has no other meaning; values are
// compared exactly, which suits the small whole numbers used here.
struct WalkedCell {
    double x, y, value;
    bool operator<(const WalkedCell& o) const {
        return x != o.x ? x < o.x : y != o.y ? y < o.y : value < o.value;
    }
    bool operator==(const WalkedCell& o) const { return x == o.x && y == o.y && value == o.value; }
};

// Collects a full walk, from Begin to the closing End, without regard to its order. A multiset
// keeps repeats, so a cell visited twice makes the comparison fail.
std::multiset<WalkedCell> Walk(GridData& grid) {
    std::multiset<WalkedCell> cells;
    for (grid.Begin(); grid.HasMore(); grid.Next()) cells.insert({grid.GetPointX(), grid.GetPointY(), grid.GetValue()});
    grid.End();
    return cells;
}

// Counts rows inserted into index tables through the connection.
struct InsertCounter {
    int inserts = 0;
    // The rfind from position 0 is a test for the prefix. Rows written to the registry or to
    // _db_index_sources are thus not counted, and a count of 0 means that no index was built.
    static void CB_Count(void* data, int change, const char* table) {
        if (change == DataInserted && std::string(table).rfind("_idx_", 0) == 0)
            ++static_cast<InsertCounter*>(data)->inserts;
    }
};

class AggregatedGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the temporary folder the working directory, so that log files land there and go
        // away with it.
        logs = std::make_unique<ScopedWorkingDir>(dir.Path());
        path = dir.File("plot.db");
        ASSERT_TRUE(WriteDatabase(path, kThreeCells));
    }
    // Declared before logs and therefore destroyed after it, so the working directory is given up
    // before the folder is removed.
    TempDir dir;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::string path;
};

TEST_F(AggregatedGrid, UptakeOverThreeCells) {
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData grid(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // The number is the hash of the source's text, here SELECT * FROM grid, so another wording of
    // the same query would get another name and table.
    EXPECT_EQ(grid.GetRegistryName(), "uptake_13365");
    EXPECT_STREQ(grid.GetIndexTable(), "_idx_grid_uptake_13365");
    EXPECT_EQ(grid.getGridSize(), 5.0);
    EXPECT_EQ(grid.getMinimumValue(), 0.0);
    EXPECT_EQ(grid.getMaximumValue(), 4.0);
    EXPECT_EQ(grid.getXMin(), 0.0);
    EXPECT_EQ(grid.getXMax(), 5.0);
    EXPECT_EQ(grid.getYMax(), 5.0);
    EXPECT_EQ(grid.getName(), "Neighborhood Uptake Grid");
    EXPECT_EQ(monitor.GetTarget(), 7.0);
    EXPECT_EQ(monitor.GetProgress(), 7.0);
    EXPECT_STREQ(monitor.GetDescription().c_str(), "Loading Uptake Data...");

    // count, n, e, s, w in table order.
    const auto rows = DumpTable(open.database(), "_idx_grid_uptake_13365");
    // The columns are x, y, the cell's value and then its n, e, s and w neighbours, at indexes 0
    // to 6. Numbers are dumped in hexadecimal so that they compare exactly: 0x1.8p+1 is 1.5 * 2 =
    // 3 and 0x1p+2 is 4. A side without a cell holds 0, as the south and west of (0, 0) do.
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> first = {"real:0x0p+0", "real:0x0p+0", "real:0x1.8p+1", "real:0x1p+2",
                                            "real:0x0p+0", "real:0x0p+0", "real:0x0p+0"};
    EXPECT_EQ(rows[0], first);                     // (0, 0) = 3, n = 4, e = 0
    EXPECT_EQ(rows[1][6], "real:0x1.8p+1");        // (5, 0): w = 3
    EXPECT_EQ(rows[2][5], "real:0x1.8p+1");        // (0, 5): s = 3

    EXPECT_EQ(Walk(grid), (std::multiset<WalkedCell>{{0, 0, 3}, {5, 0, 0}, {0, 5, 4}}));
    // Keeps the column at x = 0 and so leaves out (5, 0). The call without arguments further down
    // lifts the condition again.
    grid.SetConditions(Query("WHERE x_coord >= 0 AND x_coord <= 0"));
    EXPECT_EQ(Walk(grid), (std::multiset<WalkedCell>{{0, 0, 3}, {0, 5, 4}}));
    grid.SetConditions();
    EXPECT_EQ(Walk(grid).size(), 3u);

    // Cells added by hand live beside the index and answer getValueAt.
    EXPECT_EQ(grid.getValueAt(0, 0), 0.0);
    // The values of an added square are summed, 1.5 + 2 = 3.5, and the square widens the grid's
    // extent from 5 to 7.
    grid.addGridSquare(7, 7, {1.5, 2});
    EXPECT_EQ(grid.getValueAt(7, 7), 3.5);
    EXPECT_EQ(grid.getXMax(), 7.0);

    // The SQL indexes carry the hash in their names.
    EXPECT_EQ(CountRows(open.database(), "SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                                         "('TB_IDX_LOCATION_XY_UPTAKE_13365', 'TB_IDX_LOCATION_X_UPTAKE_13365', "
                                         "'TB_IDX_LOCATION_Y_UPTAKE_13365', 'TB_IDX_COUNT_UPTAKE_13365')"),
              4);
}

TEST_F(AggregatedGrid, NeighbourCountsOverThreeCells) {
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    NeighborGridData grid(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_STREQ(grid.GetIndexTable(), "_idx_grid_neighbor_13365");
    EXPECT_EQ(grid.getMinimumValue(), 0.0);
    EXPECT_EQ(grid.getMaximumValue(), 2.0);
    EXPECT_EQ(grid.getName(), "Total Nitrogen Uptake Grid");
    EXPECT_STREQ(monitor.GetDescription().c_str(), "Loading Neighbor Data...");
    EXPECT_EQ(monitor.GetProgress(), 7.0);
    // The value of a cell is the number of trees with uptake in it, not the amount: (0, 0) has two
    // trees and (0, 5) one, although the latter draws more.
    EXPECT_EQ(Walk(grid), (std::multiset<WalkedCell>{{0, 0, 2}, {5, 0, 0}, {0, 5, 1}}));
    const auto rows = DumpTable(open.database(), "_idx_grid_neighbor_13365");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"real:0x0p+0", "real:0x0p+0", "int:2", "int:1", "int:0", "int:0",
                                                 "int:0"}));
    // getValueAt answers something else than the walk: on how many sides there is a neighbour with
    // a count above zero. The west neighbour of (5, 0) has a count of 2, yet the answer is 1, so
    // sides are counted and not added up.
    EXPECT_EQ(grid.getValueAt(0, 0), 1.0);    // only n is positive
    EXPECT_EQ(grid.getValueAt(5, 0), 1.0);    // only w
    EXPECT_EQ(grid.getValueAt(2.5, 0), 0.0);  // no such cell
    // Unlike in the uptake grid, an added square leaves the extent as it was.
    grid.addGridSquare(9, 9, {1});
    EXPECT_EQ(grid.getXMax(), 5.0);
    // Both kinds of table of one source stand side by side.
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(Registry(open.database()),
              (std::vector<std::string>{"grid|neighbor_13365|_idx_grid_neighbor_13365",
                                        "grid|uptake_13365|_idx_grid_uptake_13365"}));
}

TEST_F(AggregatedGrid, ReopeningReusesTheStoredIndex) {
    {
        // The inner scope closes the dataset after both indexes are stored, so what follows can
        // find them only in the file.
        OpenDataset open(path);
        ProgressMonitor monitor(0, 0);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    }
    OpenDataset open(path);
    InsertCounter counter;
    // Registered before the grids are made, because an index would be built in their constructors.
    open.database().RegisterCallback(InsertCounter::CB_Count, &counter);
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // Progress has to reach its target even when there is nothing to build, or a bar would stop
    // short on a reopen.
    EXPECT_EQ(monitor.GetProgress(), 7.0);
    EXPECT_EQ(monitor.GetTarget(), 7.0);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(counter.inserts, 0);
    EXPECT_EQ(uptake.getGridSize(), 5.0);
    EXPECT_EQ(uptake.getMaximumValue(), 4.0);
    EXPECT_EQ(neighbor.getMaximumValue(), 2.0);
    EXPECT_EQ(Walk(uptake).size(), 3u);

    // CreateIndex rebuilds in place.
    uptake.CreateIndex(monitor);
    // One insert for each of the three cells. The count was 0 until here, so they all come from
    // this rebuild, and the registry below still holds two entries because none was added.
    EXPECT_EQ(counter.inserts, 3);
    EXPECT_EQ(Walk(uptake), (std::multiset<WalkedCell>{{0, 0, 3}, {5, 0, 0}, {0, 5, 4}}));
    EXPECT_EQ(Registry(open.database()).size(), 2u);
}

// Every cell of a raster with what the isolines see of it, in walk order (cells of 5).
std::vector<std::vector<double>> RasterCells(const GridRaster* raster) {
    std::vector<std::vector<double>> cells;
    // A missing raster gives an empty list, which differs from the three stored cells and so fails
    // the comparison instead of crashing.
    if (!raster) return cells;
    const double huge = 1e300;
    // A window far wider than the plot, so that no cell is cut off.
    raster->ForEachWithNeighbours(GridRaster::Window{-huge, huge, -huge, huge}, 5.0,
                                  [&](double x, double y, double value, bool isNull, const std::array<float, 4>& around) {
                                      cells.push_back({x, y, value, double(isNull), around[0], around[1], around[2],
                                                       around[3]});
                                  });
    return cells;
}

// On a reopen the stored tables are read into rasters on another connection while the grids
// load; a grid that rebuilds its index must not take the stale read.
TEST_F(AggregatedGrid, RastersReadAheadMatchTheirTablesAndYieldToARebuild) {
    std::vector<std::vector<double>> storedUptake, storedCounts;
    {
        OpenDataset open(path);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                              ProgressMonitor(0, 0));
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                                  ProgressMonitor(0, 0));
        // Reads the stored tables directly, with no read ahead, as the reference for the two cases
        // below.
        storedUptake = RasterCells(ReadIndexRaster(open.dataset(), "_idx_grid_uptake_13365", "x_coord", "y_coord").get());
        storedCounts = RasterCells(ReadIndexRaster(open.dataset(), "_idx_grid_neighbor_13365", "x_coord", "y_coord").get());
        // Two empty lists would be equal too, so the reference has to be known to hold the three
        // cells.
        ASSERT_EQ(storedUptake.size(), 3u);
        ASSERT_EQ(storedCounts.size(), 3u);
    }
    {
        OpenDataset open(path);
        SourceShare share;
        // Given the same table, source text and coordinate columns as the grids that use it. Both
        // grids get the one share and find their own raster in it.
        share.rasterReads = StartStoredRasterReads(open.dataset(), "grid", "SELECT * FROM grid", "x_coord", "y_coord");
        ASSERT_TRUE(share.rasterReads);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                              ProgressMonitor(0, 0), &share);
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                                  ProgressMonitor(0, 0), &share);
        EXPECT_EQ(RasterCells(uptake.Raster()), storedUptake);
        EXPECT_EQ(RasterCells(neighbor.Raster()), storedCounts);
    }
    // Emptied by hand: the read ahead (done before the grid looks) sees no rows, the grid
    // rebuilds and draws its own.
    ASSERT_TRUE(WriteDatabase(path, "DELETE FROM _idx_grid_uptake_13365;"));
    OpenDataset open(path);
    SourceShare share;
    share.rasterReads = StartStoredRasterReads(open.dataset(), "grid", "SELECT * FROM grid", "x_coord", "y_coord");
    ASSERT_TRUE(share.rasterReads);
    // Fixes the order: the read has finished on the empty table before the grid starts. Otherwise
    // it might run after the rebuild and find the new rows, and the test would pass without trying
    // the stale case.
    share.rasterReads->Wait();
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                          ProgressMonitor(0, 0), &share);
    // The source table was not touched, so the rebuilt index has to equal the first one.
    EXPECT_EQ(RasterCells(uptake.Raster()), storedUptake);
}

TEST_F(AggregatedGrid, DroppedTableLeavesALiveGridEmptyButIntact) {
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData grid(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // Drops the tables while the grid is still in use. From then on it has no table name and walks
    // no cells, but the maximum and cell size it worked out on loading stay.
    open.dataset().DropAllIndexTables();
    EXPECT_STREQ(grid.GetIndexTable(), "");
    EXPECT_TRUE(Walk(grid).empty());
    EXPECT_EQ(grid.getMaximumValue(), 4.0);
    EXPECT_EQ(grid.getGridSize(), 5.0);
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM _db_index_sources"), 0);
}

TEST_F(AggregatedGrid, PerTreeAndWholePlotSourcesKeepTheirOwnTables) {
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData whole(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    // The backticks make 17 a column name; bare, SQL would take it for the number. The condition
    // leaves the cells (0, 0) with 1 and (0, 5) with 4.
    UptakeGridData tree(&open.dataset(), Query("SELECT gridcell_id, x_coord, y_coord, `17` FROM grid WHERE `17` != 0"),
                        "grid", "x_coord", "y_coord", monitor);
    EXPECT_NE(whole.GetRegistryName(), tree.GetRegistryName());
    EXPECT_EQ(Walk(tree), (std::multiset<WalkedCell>{{0, 0, 1}, {0, 5, 4}}));
    EXPECT_EQ(Walk(whole).size(), 3u);
    // A per-tree grid has a single distinct x: the grid size stays 1.
    EXPECT_EQ(tree.getGridSize(), 1.0);
}

// The neighbour build reuses the uptake build's read of the source only while nothing could
// have changed it: a change through the same connection or through another one is seen.
TEST_F(AggregatedGrid, NeighbourBuildSeesChangesMadeAfterTheUptakeBuild) {
    for (bool sameConnection : {true, false}) {
        // Each pass gets a file of its own, so the second cannot find indexes stored by the first.
        const std::string copy = dir.File(sameConnection ? "same.db" : "other.db");
        ASSERT_TRUE(WriteDatabase(copy, kThreeCells));
        // The test plays the other program that changes the grid, on either connection.
        OpenDataset open(copy, FileOrigin::CreatedHere);
        ProgressMonitor monitor(0, 0);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        // Gives the cell at (5, 0) its first drawing tree, which takes its count from 0 to 1. A
        // build from the earlier read would still show 0.
        const char* change = "UPDATE grid SET \"23\" = 5 WHERE gridcell_id = 2";
        if (sameConnection) {
            open.dataset().RunQuery(change);
        } else {
            Database other(copy.c_str(), FileOrigin::CreatedHere);
            other.RunQuery(change);
            other.Close();
        }
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                                  monitor);
        EXPECT_EQ(Walk(neighbor), (std::multiset<WalkedCell>{{0, 0, 2}, {5, 0, 1}, {0, 5, 1}}))
            << (sameConnection ? "same connection" : "other connection");
        EXPECT_EQ(monitor.GetProgress(), 7.0);
    }
}

// Opening a dataset asks for the same extents three times (root reader, both grids) and
// shares the answer; a change in between, from any connection, or another file opened on
// a connection at the same place, must still be seen.
TEST_F(AggregatedGrid, SharedExtentsFollowChanges) {
    const char* changes[] = {"same connection", "other connection", "another file"};
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        const std::string copy = dir.File(std::string(change) + ".db");
        ASSERT_TRUE(WriteDatabase(copy, kThreeCells));
        // The test plays the other program that changes the grid, on either connection.
        auto open = std::make_unique<OpenDataset>(copy, FileOrigin::CreatedHere);
        ProgressMonitor monitor(0, 0);
        // Asks for the extents first, so an answer with the maximum of 5 is there to be shared
        // before the change is made.
        RootDataReader roots(&open->dataset(), "grid", monitor);
        EXPECT_EQ(roots.getxMax(), 5.0);
        const char* widen = "UPDATE grid SET x_coord = 40 WHERE gridcell_id = 2";
        if (std::string(change) == "same connection") {
            open->dataset().RunQuery(widen);
        } else if (std::string(change) == "other connection") {
            Database other(copy.c_str(), FileOrigin::CreatedHere);
            other.RunQuery(widen);
            other.Close();
        } else {
            // roots was made on the dataset closed here, so it is not asked again after this
            // point.
            open.reset();
            const std::string second = dir.File("second.db");
            ASSERT_TRUE(WriteDatabase(second, kThreeCells));
            {
                // The second file is widened and closed before it is opened as a dataset. Its
                // maximum is 40 from the start, so a 5 below could come only from the first file.
                Database writer(second.c_str(), FileOrigin::CreatedHere);
                writer.RunQuery(widen);
                writer.Close();
            }
            open = std::make_unique<OpenDataset>(second);
        }
        UptakeGridData uptake(&open->dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        EXPECT_EQ(uptake.getXMax(), 40.0);
        NeighborGridData neighbor(&open->dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                                  monitor);
        EXPECT_EQ(neighbor.getXMax(), 40.0);
    }
}

// Per-tree sources for trees 120 and 201 have one hash. Each must still show its own tree.
TEST(HashCollision, CollidingSourcesGetTheirOwnIndexTables) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string path = dir.File("plot.db");
    ASSERT_TRUE(WriteDatabase(path,
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"120\" REAL, "
                              "\"201\" REAL);"
                              "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 1, 0, 2, 7), (3, 2, 0, 0, 9);"));
    const char* source120 = "SELECT gridcell_id, x_coord, y_coord, `120` FROM grid WHERE `120` != 0";
    const char* source201 = "SELECT gridcell_id, x_coord, y_coord, `201` FROM grid WHERE `201` != 0";
    // The rest of the test means something only while the two texts collide. Should the hash
    // change, it stops here instead of passing without a collision.
    ASSERT_EQ(shash(source120), shash(source201));
    const std::string plain = "uptake_" + std::to_string(shash(source120));
    // Both trees draw in the cell at (1, 0), 2 and 7, and each also has a cell the other lacks, so
    // showing the wrong tree's table cannot go unnoticed.
    const std::multiset<WalkedCell> cells120 = {{0, 0, 1}, {1, 0, 2}};
    const std::multiset<WalkedCell> cells201 = {{1, 0, 7}, {2, 0, 9}};
    {
        OpenDataset open(path);
        ProgressMonitor monitor(0, 0);
        UptakeGridData first(&open.dataset(), Query("%s", source120), "grid", "x_coord", "y_coord", monitor);
        UptakeGridData second(&open.dataset(), Query("%s", source201), "grid", "x_coord", "y_coord", monitor);
        EXPECT_EQ(first.GetRegistryName(), plain);
        // The first source takes the plain name. The second finds it held by a different source
        // and gets the suffix.
        EXPECT_EQ(second.GetRegistryName(), plain + "_2");
        EXPECT_EQ(Walk(first), cells120);
        EXPECT_EQ(Walk(second), cells201);
        NeighborGridData neighbors(&open.dataset(), Query("%s", source201), "grid", "x_coord", "y_coord", monitor);
        // Names are settled for each kind by itself: no neighbour table has this hash yet, so the
        // source that is _2 among the uptake tables gets the plain name here.
        EXPECT_EQ(neighbors.GetRegistryName(), "neighbor_" + std::to_string(shash(source201)));
        // substr(7) takes off the seven characters of uptake_ and leaves the hash. The SQL index
        // has to carry the suffix as well, because index names are unique within a database.
        EXPECT_EQ(CountRows(open.database(), "SELECT name FROM sqlite_master WHERE name = 'TB_IDX_COUNT_UPTAKE_" +
                                                 plain.substr(7) + "_2'"),
                  1);
    }
    {
        // A later run finds both again, in either order, without building anything.
        OpenDataset open(path);
        InsertCounter counter;
        open.database().RegisterCallback(InsertCounter::CB_Count, &counter);
        ProgressMonitor monitor(0, 0);
        // Opened in the reverse order on purpose: the source with the suffixed table comes first
        // and must pass over the plain one, which is told apart by the recorded source text.
        UptakeGridData second(&open.dataset(), Query("%s", source201), "grid", "x_coord", "y_coord", monitor);
        UptakeGridData first(&open.dataset(), Query("%s", source120), "grid", "x_coord", "y_coord", monitor);
        EXPECT_EQ(Walk(second), cells201);
        EXPECT_EQ(Walk(first), cells120);
        EXPECT_EQ(counter.inserts, 0);
        // Two uptake tables and one neighbour table, the same three as after the first run.
        EXPECT_EQ(Registry(open.database()).size(), 3u);

        // Dropping one registration forgets its source too; rebuilding takes the same name.
        open.dataset().DropIndexTable("grid", (plain + "_2").c_str());
        EXPECT_EQ(CountRows(open.database(), "SELECT * FROM _db_index_sources WHERE name = '" + plain + "_2'"), 0);
        // The plain name still belongs to tree 120's source, so the rebuild ends up at _2 again.
        UptakeGridData again(&open.dataset(), Query("%s", source201), "grid", "x_coord", "y_coord", monitor);
        EXPECT_EQ(again.GetRegistryName(), plain + "_2");
        EXPECT_EQ(Walk(again), cells201);
    }
    {
        // A registration without a record was made by an earlier program: trusted as before.
        OpenDataset open(path);
        // With the records gone and the suffixed table dropped, the plain uptake table remains
        // with nothing to say which source it was built from.
        open.dataset().RunQuery("DELETE FROM _db_index_sources");
        open.dataset().DropIndexTable("grid", (plain + "_2").c_str());
        ProgressMonitor monitor(0, 0);
        UptakeGridData legacy(&open.dataset(), Query("%s", source201), "grid", "x_coord", "y_coord", monitor);
        EXPECT_EQ(legacy.GetRegistryName(), plain);
        // The cells are those of tree 120 although tree 201 was asked for: the matching hash alone
        // decided, and the table was taken over without a rebuild.
        EXPECT_EQ(Walk(legacy), cells120);
    }
}

}  // namespace
