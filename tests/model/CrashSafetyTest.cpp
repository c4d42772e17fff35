// An index build killed at any point must leave the dataset either with the complete index
// or with none, so that the next opening builds it afresh instead of reusing a torso.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/model/KillPoint.h"
#include "tests/model/ModelTestSupport.h"

namespace {

class CrashSafety : public ::testing::TestWithParam<KillPoint> {};

TEST_P(CrashSafety, KilledBuildLeavesNoHalfIndex) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string pristine = dir.File("pristine.db");
    const std::string victim = dir.File("victim.db");
    ASSERT_TRUE(GenerateKillPointPlot(pristine));
    std::filesystem::copy_file(pristine, victim);

    ASSERT_TRUE(KilledInChild(
        [&] {
            Database database(victim.c_str());
            Dataset dataset(&database);
            KillCounter counter(GetParam());
            counter.Watch(database);
            OpenPlotGrids(dataset);
        },
        "build"));

    {
        OpenDataset open(pristine);
        OpenPlotGrids(open.dataset());
    }
    OpenDataset reference(pristine);
    OpenDataset reopened(victim);
    OpenPlotGrids(reopened.dataset());
    EXPECT_EQ(Registry(reopened.database()), Registry(reference.database()));
    for (const char* table : kKillPointPlotTables)
        EXPECT_EQ(DumpTable(reopened.database(), table), DumpTable(reference.database(), table)) << table;
    EXPECT_EQ(CountRows(reopened.database(), "SELECT * FROM _idx_grid_uptake_13365"), 900);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashSafety, ::testing::ValuesIn(kIndexWriteKillPoints), KillPointName);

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
