// Index tables as later openings find them: damaged or stale ones are built again, a build
// whose registration cannot be written leaves nothing behind, and outliers keep the build
// writing each row once.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/Statement.h"
#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/LiteralIndex.h"
#include "tests/model/ModelTestSupport.h"

namespace {

int CountLines(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// A 6 x 5 lattice with spacing 2, some cells empty.
std::string Lattice() {
    std::string script =
        "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"17\" REAL, \"23\" REAL);";
    int id = 1;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j)
            script += "INSERT INTO grid VALUES (" + std::to_string(id++) + ", " + std::to_string(2 * i) + ", " +
                      std::to_string(2 * j) + ", " + std::to_string((i + j) % 3 == 0 ? 0 : i + 1) + ", " +
                      std::to_string(j % 2 == 0 ? 0.5 : 0.0) + ");";
    return script;
}

// A test's own folder, its logs included, and the plot file's place in it.
struct PlotFolder {
    TempDir dir;
    ScopedWorkingDir logs{dir.Path()};
    const std::string path = dir.File("plot.db");
};

const char* const kUptakeTable = "_idx_grid_uptake_13365";
const char* const kNeighborTable = "_idx_grid_neighbor_13365";

struct Damage {
    const char* name;
    const char* script;  // run on the file after a clean build
    const char* reason;  // what the one error.log line says
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedIndex : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        logs = std::make_unique<ScopedWorkingDir>(dir.Path());
        path = dir.File("plot.db");
        ASSERT_TRUE(WriteDatabase(path, Lattice()));
    }
    void Build() {
        OpenDataset open(path);
        ProgressMonitor monitor(0, 0);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        clean[0] = DumpTable(open.database(), kUptakeTable);
        clean[1] = DumpTable(open.database(), kNeighborTable);
    }
    TempDir dir;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::string path;
    std::vector<std::vector<std::string>> clean[2];
};

TEST_P(DamagedIndex, IsBuiltAgainOnOpenWithOneLineSayingWhy) {
    Build();
    ASSERT_EQ(clean[0].size(), 30u);
    {
        Database file(path.c_str());
        ASSERT_EQ(file.RunQueries(GetParam().script), 0);
        file.Close();
    }
    std::remove("error.log");

    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(DumpTable(open.database(), kUptakeTable), clean[0]);
    EXPECT_EQ(DumpTable(open.database(), kNeighborTable), clean[1]);
    EXPECT_EQ(monitor.GetProgress(), 7.0);
    EXPECT_EQ(uptake.getMaximumValue(), 6.5);
    EXPECT_EQ(Registry(open.database()),
              (std::vector<std::string>{"grid|neighbor_13365|_idx_grid_neighbor_13365",
                                        "grid|uptake_13365|_idx_grid_uptake_13365"}));
    // Its SQL indexes came back with it.
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                                             std::string(kUptakeTable) + "'"),
              4);

    const std::string log = ReadFile("error.log");
    EXPECT_EQ(CountLines(log, "\n"), 1) << log;
    EXPECT_NE(log.find(std::string("Index table ") + kUptakeTable + " " + GetParam().reason), std::string::npos)
        << log;

    // Sound again: the next opening builds nothing and logs nothing.
    UptakeGridData again(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(ReadFile("error.log"), log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIndex,
    ::testing::Values(
        Damage{"dropped", "DROP TABLE _idx_grid_uptake_13365;", "is missing"},
        Damage{"half_deleted", "DELETE FROM _idx_grid_uptake_13365 WHERE rowid % 2 = 0;",
               "holds 15 rows for 30 rows of its source"},
        Damage{"one_row_more", "INSERT INTO _idx_grid_uptake_13365 VALUES (99, 99, 1, 0, 0, 0, 0);",
               "holds 31 rows for 30 rows of its source"},
        Damage{"wrong_columns",
               "DROP TABLE _idx_grid_uptake_13365; CREATE TABLE _idx_grid_uptake_13365 (x_coord, y_coord, total);",
               "does not have the columns"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The source grew by one row since the build: both tables are built again and hold it.
TEST(StaleIndex, SourceThatChangedIsAggregatedAgain) {
    PlotFolder folder;
    const std::string& path = folder.path;
    ASSERT_TRUE(WriteDatabase(path, Lattice()));
    {
        // The test plays the user who adds a cell afterwards.
        OpenDataset open(path, FileOrigin::CreatedHere);
        ProgressMonitor monitor(0, 0);
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
        open.dataset().RunQuery("INSERT INTO grid VALUES (31, 12, 0, 40, 0)");
    }
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(uptake.getMaximumValue(), 40.0);
    EXPECT_EQ(CountRows(open.database(), std::string("SELECT * FROM ") + kUptakeTable), 31);
    EXPECT_EQ(CountRows(open.database(), std::string("SELECT * FROM ") + kNeighborTable), 31);
    const std::string log = ReadFile("error.log");
    EXPECT_EQ(CountLines(log, "holds 30 rows for 31 rows of its source; it is built again."), 2) << log;
}

// Without its source record a registration would pass for any source whose text hashes
// alike: a build that cannot write the record must not leave a registered index.
TEST(StoredIndex, BuildWhoseSourceRecordFailsLeavesNothing) {
    PlotFolder folder;
    const std::string& path = folder.path;
    ASSERT_TRUE(WriteDatabase(
        path, Lattice() +
                  "CREATE TABLE _db_index_sources (data_table varchar(256), name varchar(256), source text, "
                  "CONSTRAINT refused CHECK (0));"));
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_STREQ(uptake.GetIndexTable(), "");
    EXPECT_TRUE(Registry(open.database()).empty());
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM sqlite_master WHERE name LIKE '_idx_%'"), 0);
    const std::string log = ReadFile("error.log");
    EXPECT_NE(log.find("Error writing the index registry"), std::string::npos) << log;
    EXPECT_NE(log.find("could not be registered"), std::string::npos) << log;
}

// Counts rows changed in index tables through the connection.
struct ChangeCounter {
    int inserts = 0, updates = 0;
    static void CB_Count(void* data, int change, const char* table) {
        if (std::string(table).rfind("_idx_", 0) != 0) return;
        ChangeCounter* counter = static_cast<ChangeCounter*>(data);
        if (change == DataInserted) ++counter->inserts;
        if (change == DataUpdated) ++counter->updates;
    }
};

// One value of 1e8 or more, or an infinite one, used to send the whole build to row-by-row
// updates, each of which scanned the table (hours for a large plot). Every row is written
// once, complete, whatever the values.
TEST(OutlierValues, BuildWritesEachRowOnceAndKeepsTheLiteralRows) {
    PlotFolder folder;
    const std::string& path = folder.path;
    ASSERT_TRUE(WriteDatabase(path, Lattice() +
                                        "UPDATE grid SET \"17\" = 2.5e9 WHERE gridcell_id = 8;"
                                        "UPDATE grid SET y_coord = 1e12 WHERE gridcell_id = 30;"
                                        "UPDATE grid SET \"23\" = 1e39 WHERE gridcell_id = 14;"));
    // The oracle's table is written beside the index tables.
    OpenDataset open(path, FileOrigin::CreatedHere);
    ChangeCounter counter;
    open.database().RegisterCallback(ChangeCounter::CB_Count, &counter);
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(counter.inserts, 60);
    EXPECT_EQ(counter.updates, 0);
    open.database().RegisterCallback(Dataset::CB_DataUpdate, &open.dataset());

    // The infinite total keeps its row (the literal INSERT of "inf" could not run and lost
    // it) and, having no literal, is never written as a neighbour's count; every other row
    // is the literal statements' row.
    open.dataset().RunQueries("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
    BuildLiteralIndex(open.dataset(), LiteralMeasure::TotalUptake, "oracle", "SELECT * FROM grid", "x_coord",
                      "y_coord");
    auto rows = DumpTable(open.database(), kUptakeTable);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[13][2], "real:inf");
    rows.erase(rows.begin() + 13);
    EXPECT_EQ(rows, DumpTable(open.database(), "oracle"));
    EXPECT_EQ(CountRows(open.database(), std::string("SELECT * FROM ") + kUptakeTable +
                                             " WHERE n > 1e38 OR e > 1e38 OR s > 1e38 OR w > 1e38"),
              0);
}

}  // namespace

// A build tunes the connection's page cache for its sorts and its writing; the viewer's
// later reads on the same connection must find the settings it had.
TEST(StoredIndex, BuildLeavesTheConnectionsCacheSettingsAsTheyWere) {
    PlotFolder folder;
    const std::string& path = folder.path;
    ASSERT_TRUE(WriteDatabase(path, Lattice()));
    OpenDataset open(path);
    Database& database = open.database();
    Statement(database, "PRAGMA cache_size = -3000").Step();
    Statement(database, "PRAGMA cache_spill = 777").Step();
    const int64_t cacheSize = SingleInteger(database, "PRAGMA cache_size");
    const int64_t spillSize = SingleInteger(database, "PRAGMA cache_spill");
    OpenPlotGrids(open.dataset(), nullptr);
    ASSERT_FALSE(Registry(database).empty());
    EXPECT_EQ(SingleInteger(database, "PRAGMA cache_size"), cacheSize);
    EXPECT_EQ(SingleInteger(database, "PRAGMA cache_spill"), spillSize);
}
