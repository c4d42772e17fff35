// A first opening that works the index tables out in memory and writes them afterwards on a
// connection and thread of their own: the stored tables, the range and the raster drawn
// meanwhile must be exactly those of the usual build, and a kill at any moment of the write
// must leave no index at all.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "model/GridRaster.h"
#include "model/IndexRaster.h"
#include "model/IndexTableWrite.h"
#include "model/NeighborGridData.h"
#include "model/RootDataReader.h"
#include "model/UptakeGridData.h"
#include "tests/model/KillPoint.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Every cell a window over the whole plot picks, as the raster gives it (cells of 1).
using RasterCell = std::tuple<double, double, double, bool, std::array<float, 4>>;
std::vector<RasterCell> Cells(const GridRaster& raster) {
    GridRaster::Window window;
    EXPECT_TRUE(GridRaster::WindowOf(-1e9, 1e9, -1e9, 1e9, window));
    std::vector<RasterCell> cells;
    raster.ForEach(window, [&](double x, double y, double value, size_t cell) {
        cells.emplace_back(x, y, value, raster.IsNull(cell), raster.NeighboursOf(cell, 1.0));
    });
    return cells;
}

// A generated plot, not yet opened, in a folder that also takes the logs; and copies of it.
struct PlotCopies {
    TempDir dir;
    ScopedWorkingDir logs{dir.Path()};
    const std::string pristine = dir.File("pristine.db");
    const bool generated = GenerateKillPointPlot(pristine);

    std::string Copy(const std::string& name) {
        const std::string path = dir.File(name);
        std::filesystem::copy_file(pristine, path);
        return path;
    }
};

TEST(IndexTableWrite, WritesWhatTheUsualBuildStoresAndDrawsTheSameMeanwhile) {
    PlotCopies plot;
    ASSERT_TRUE(plot.generated);
    const std::string reference = plot.Copy("reference.db");
    const std::string deferred = plot.Copy("deferred.db");

    OpenDataset built(reference);
    PlotGrids usual = OpenPlotGrids(built.dataset(), nullptr);

    OpenDataset open(deferred);
    SourceShare share;
    share.deferWrites = true;
    PlotGrids early = OpenPlotGrids(open.dataset(), &share);
    ASSERT_EQ(share.pending.size(), 2u);
    // Nothing is written yet; the grids are drawn from memory.
    EXPECT_TRUE(Registry(open.database()).empty());
    for (auto pair : {std::make_pair<GridData*, GridData*>(early.uptake.get(), usual.uptake.get()),
                      std::make_pair<GridData*, GridData*>(early.neighbor.get(), usual.neighbor.get())}) {
        EXPECT_EQ(pair.first->getMinimumValue(), pair.second->getMinimumValue());
        EXPECT_EQ(pair.first->getMaximumValue(), pair.second->getMaximumValue());
        EXPECT_EQ(pair.first->getGridSize(), pair.second->getGridSize());
        ASSERT_NE(pair.first->Raster(), nullptr);
        std::unique_ptr<GridRaster> stored =
            ReadIndexRaster(built.dataset(), pair.second->GetIndexTable(), "x_coord", "y_coord");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(Cells(*pair.first->Raster()), Cells(*stored));
    }

    IndexTableWrite write(deferred, "grid", Query("SELECT * FROM grid"), "x_coord", "y_coord", share,
                          ProgressMonitor(0, 0));
    write.Start();
    write.Wait();
    EXPECT_TRUE(write.Finished());
    EXPECT_TRUE(write.Succeeded());
    EXPECT_EQ(Registry(open.database()), Registry(built.database()));
    for (const char* table : kKillPointPlotTables)
        EXPECT_EQ(DumpTable(open.database(), table), DumpTable(built.database(), table)) << table;
    EXPECT_STREQ(early.uptake->GetIndexTable(), "_idx_grid_uptake_13365");
}

// The write may start with the uptake index alone and take the tree counts' when the load
// has worked them out: stored only when the load hands them over and keeps the write.
TEST(IndexTableWrite, StartedBeforeTheLastIndexStoresOnlyWhatTheLoadKeeps) {
    enum class End { Kept, Dropped, NeverHanded };
    PlotCopies plot;
    ASSERT_TRUE(plot.generated);
    OpenDataset built(plot.Copy("reference.db"));
    OpenPlotGrids(built.dataset(), nullptr);

    for (End end : {End::Kept, End::Dropped, End::NeverHanded}) {
        SCOPED_TRACE(static_cast<int>(end));
        const std::string file = plot.Copy("open-" + std::to_string(static_cast<int>(end)) + ".db");
        OpenDataset open(file);
        SourceShare share;
        share.deferWrites = true;
        UptakeGridData uptake(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                              ProgressMonitor(0, 0), &share);
        ASSERT_EQ(share.pending.size(), 1u);
        auto write = std::make_unique<IndexTableWrite>(file, "grid", Query("SELECT * FROM grid"), "x_coord",
                                                       "y_coord", share, ProgressMonitor(0, 0),
                                                       IndexTableWrite::Contents::Open);
        write->Start();
        NeighborGridData neighbor(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord",
                                  ProgressMonitor(0, 0), &share);
        ASSERT_EQ(share.pending.size(), 1u);
        if (end != End::NeverHanded) write->Complete(share, end == End::Kept);
        write->Wait();  // never handed: the wait itself ends the contents, keeping nothing
        EXPECT_TRUE(write->Finished());
        EXPECT_EQ(write->Succeeded(), end == End::Kept);
        write.reset();
        if (end == End::Kept) {
            EXPECT_TRUE(share.cells.empty());
            EXPECT_EQ(Registry(open.database()), Registry(built.database()));
            for (const char* table : kKillPointPlotTables)
                EXPECT_EQ(DumpTable(open.database(), table), DumpTable(built.database(), table)) << table;
        } else {
            EXPECT_TRUE(Registry(open.database()).empty());
        }
    }
}

// A write may begin before the load has read a cell, with a step of its own (the long rows'
// SQL index) run while the load goes on: it takes the cells and indexes when the load hands
// them over and stores them with the step's writes; a write that keeps nothing stops the
// step where it is and stores none of it.
TEST(IndexTableWrite, BegunBeforeTheLoadStoresItsFirstStepOnlyWithWhatTheLoadKeeps) {
    PlotCopies plot;
    ASSERT_TRUE(plot.generated);
    OpenDataset built(plot.Copy("reference.db"));
    OpenPlotGrids(built.dataset(), nullptr);

    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        const std::string file = plot.Copy(keep ? "kept.db" : "dropped.db");
        OpenDataset open(file);
        SourceShare share;
        share.deferWrites = true;
        // As the load does it: the grid's extents are read through the share first.
        RootDataReader extents(&open.dataset(), "grid", ProgressMonitor(0, 0), &share);
        auto write = std::make_unique<IndexTableWrite>(file, "grid", Query("SELECT * FROM grid"), "x_coord",
                                                       "y_coord", share, ProgressMonitor(0, 0),
                                                       IndexTableWrite::Contents::Open);
        std::promise<void> stepping;
        bool stepEnded = false;
        write->SetFirstStep([&](Dataset& writing) {
            writing.RunQuery("CREATE TABLE _idx_first_step (a)");
            stepping.set_value();
            // Without the stop, the count would run for hours.
            if (!keep) writing.RunQuery("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                        "WHERE i < 10000000000) SELECT count(*) FROM n");
            stepEnded = true;
            return true;
        });
        write->Start();
        stepping.get_future().wait();
        PlotGrids grids = OpenPlotGrids(open.dataset(), &share);
        ASSERT_EQ(share.pending.size(), 2u);
        write->Complete(share, keep);
        write->Wait();
        EXPECT_TRUE(stepEnded);
        EXPECT_EQ(write->Succeeded(), keep);
        write.reset();
        EXPECT_EQ(open.database().HasSchemaTable("_idx_first_step"), keep);
        if (keep) {
            EXPECT_EQ(Registry(open.database()), Registry(built.database()));
            for (const char* table : kKillPointPlotTables)
                EXPECT_EQ(DumpTable(open.database(), table), DumpTable(built.database(), table)) << table;
        } else {
            EXPECT_TRUE(Registry(open.database()).empty());
        }
    }
}

class BackgroundCrashSafety : public ::testing::TestWithParam<KillPoint> {};

TEST_P(BackgroundCrashSafety, KilledWriteLeavesNoIndex) {
    PlotCopies plot;
    ASSERT_TRUE(plot.generated);
    const std::string& pristine = plot.pristine;
    const std::string victim = plot.Copy("victim.db");

    ASSERT_TRUE(KilledInChild(
        [&] {
            Database database(victim.c_str());
            Dataset dataset(&database);
            SourceShare share;
            share.deferWrites = true;
            PlotGrids early = OpenPlotGrids(dataset, &share);
            IndexTableWrite write(victim, "grid", Query("SELECT * FROM grid"), "x_coord", "y_coord", share,
                                  ProgressMonitor(0, 0));
            KillCounter counter(GetParam());
            write.SetConnectionHook([&counter](Database& writing) { counter.Watch(writing); });
            write.Start();
            write.Wait();
        },
        "write"));

    {
        OpenDataset killed(victim);
        EXPECT_TRUE(Registry(killed.database()).empty());
        for (const char* table : kKillPointPlotTables)
            EXPECT_EQ(CountRows(killed.database(), std::string("SELECT * FROM sqlite_master WHERE name = '") + table + "'"), 0)
                << table;
    }
    OpenDataset reference(pristine);
    OpenPlotGrids(reference.dataset(), nullptr);
    OpenDataset reopened(victim);
    OpenPlotGrids(reopened.dataset(), nullptr);
    EXPECT_EQ(Registry(reopened.database()), Registry(reference.database()));
    for (const char* table : kKillPointPlotTables)
        EXPECT_EQ(DumpTable(reopened.database(), table), DumpTable(reference.database(), table)) << table;
}

INSTANTIATE_TEST_SUITE_P(KillPoints, BackgroundCrashSafety, ::testing::ValuesIn(kIndexWriteKillPoints),
                         KillPointName);

}  // namespace
