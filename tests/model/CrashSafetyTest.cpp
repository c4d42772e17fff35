// An index build killed at any point must leave the dataset either with the complete index
// or with none, so that the next opening builds it afresh instead of reusing a torso.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"
#include "tools/gen/Generator.h"

namespace {

struct KillPoint {
    const char* name;
    const char* table;  // the process dies when a row goes into this table ...
    int afterRows;      // ... for the afterRows-th time
};

struct KillCounter {
    const KillPoint* point;
    int seen = 0;
    static void CB_KillDuringBuild(void* data, int change, const char* table) {
        auto* counter = static_cast<KillCounter*>(data);
        if (change != DataInserted || std::string(table) != counter->point->table) return;
        if (++counter->seen == counter->point->afterRows) raise(SIGKILL);
    }
};

void OpenBothGrids(Dataset& dataset) {
    ProgressMonitor monitor(0, 0);
    UptakeGridData uptake(&dataset, Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    NeighborGridData neighbor(&dataset, Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
}

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class CrashSafety : public ::testing::TestWithParam<KillPoint> {};

TEST_P(CrashSafety, KilledBuildLeavesNoHalfIndex) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    GenOptions options;
    options.side = 30;
    options.trees = 6;
    options.seed = 5;
    std::string error;
    const std::string pristine = dir.File("pristine.db");
    const std::string victim = dir.File("victim.db");
    ASSERT_TRUE(GeneratePlot(options, pristine, error)) << error;
    std::filesystem::copy_file(pristine, victim);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Database database(victim.c_str());
        Dataset dataset(&database);
        KillCounter counter{&GetParam()};
        database.RegisterCallback(KillCounter::CB_KillDuringBuild, &counter);
        OpenBothGrids(dataset);
        _exit(0);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed mid-build";

    {
        OpenDataset open(pristine);
        OpenBothGrids(open.dataset());
    }
    OpenDataset reference(pristine);
    OpenDataset reopened(victim);
    OpenBothGrids(reopened.dataset());
    EXPECT_EQ(Registry(reopened.database()), Registry(reference.database()));
    for (const char* table : {"_idx_grid_uptake_13365", "_idx_grid_neighbor_13365"})
        EXPECT_EQ(DumpTable(reopened.database(), table), DumpTable(reference.database(), table)) << table;
    EXPECT_EQ(CountRows(reopened.database(), "SELECT * FROM _idx_grid_uptake_13365"), 900);
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, CrashSafety,
    ::testing::Values(KillPoint{"right_after_registering", "_db_index_sources", 1},
                      KillPoint{"while_filling_the_uptake_table", "_idx_grid_uptake_13365", 450},
                      KillPoint{"while_filling_the_neighbour_table", "_idx_grid_neighbor_13365", 10}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A table left unregistered by an interrupted earlier program must not be adopted with its
// old rows in it.
TEST(CrashSafetyDebris, UnregisteredLeftoverTableIsReplaced) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string path = dir.File("plot.db");
    ASSERT_TRUE(WriteDatabase(path,
                              "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
                              "INSERT INTO grid VALUES (1, 0, 0, 1), (2, 1, 0, 2);"
                              "CREATE TABLE _idx_grid_uptake_13365 (x_coord double, y_coord double, count double, "
                              "n double, e double, s double, w double);"
                              "INSERT INTO _idx_grid_uptake_13365 VALUES (7, 7, 99, 0, 0, 0, 0);"));
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData grid(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    EXPECT_EQ(CountRows(open.database(), "SELECT * FROM _idx_grid_uptake_13365"), 2);
    EXPECT_EQ(grid.getMaximumValue(), 2.0);
}

}  // namespace
