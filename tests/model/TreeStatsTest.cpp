// Per-tree statistics: a small plot worked out by hand, the cases the definitions leave
// open, and quillfen-export --tree-stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/CellTrees.h"
#include "model/TreeStats.h"
#include "tests/common/ToolRun.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Cells of size 1 centred at x 0..2, y 0..1.
// A draws alone in cell 1 and beside B in cell 2; B shares both its cells; Z draws
// nowhere; N has a stem without a position; W holds a NULL, a negative value and a number
// stored as text.
const char* const kPlot =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, A REAL, B REAL, Z REAL, N REAL, W);"
    "INSERT INTO grid VALUES (1, 0, 0, 2, 0, 0, 0, NULL);"
    "INSERT INTO grid VALUES (2, 1, 0, 1, 3, 0, 0, 0);"
    "INSERT INTO grid VALUES (3, 2, 0, 0, 1, 0, 4, -1);"
    "INSERT INTO grid VALUES (4, 0, 1, 0, 0, 0, 0, '2');"
    "INSERT INTO grid VALUES (5, 1, 1, 0, 0, 0, 0, 0);"
    "INSERT INTO grid VALUES (6, 2, 1, 0, 0, 0, 0, 0);"
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL);"
    "INSERT INTO stem VALUES ('A', 0, 0, 20);"
    "INSERT INTO stem VALUES ('B', 1, 0, 20);"
    "INSERT INTO stem VALUES ('Z', 0, 0, 20);"
    "INSERT INTO stem VALUES ('N', NULL, 3, 20);"
    "INSERT INTO stem VALUES ('W', 0, 1, 20);";

std::vector<TreeStatsRow> Compute(const std::string& path) {
    OpenDataset open(path);
    std::vector<TreeStatsRow> rows;
    std::string error;
    EXPECT_TRUE(ComputeTreeStats(open.database(), nullptr, ProgressMonitor(0, 0), rows, error)) << error;
    return rows;
}

struct Expected {
    const char* tree;
    double total;
    int64_t cells;
    double area;
    double shared;
    double distance;  // NaN: none
};

}  // namespace

TEST(TreeStatsTest, SmallPlotByHand) {
    ScriptedFile file(kPlot);
    ASSERT_TRUE(file.Written());
    const double none = std::nan("");
    const Expected cases[] = {
        // Shared only in cell 2 (1 of 3); distances 0 and 1, weighted 2 and 1.
        {"A", 3, 2, 2, 1.0 / 3, 1.0 / 3},
        // Cell 2 beside A, cell 3 beside N (W's -1 there does not draw); distances 0 and 1.
        {"B", 4, 2, 2, 1, 0.25},
        // Takes up nothing: nothing of it is shared, and it has no mean distance.
        {"Z", 0, 0, 0, 0, none},
        {"N", 4, 1, 1, 1, none},
        // -1 in cell 3 (shared, sqrt 5 from the stem) and the text '2' in cell 4 (alone, 0).
        {"W", 1, 2, 2, -1, -std::sqrt(5.0)},
    };
    const std::vector<TreeStatsRow> rows = Compute(file.Path());
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Expected& want = cases[i];
        SCOPED_TRACE(want.tree);
        EXPECT_EQ(rows[i].tree, want.tree);
        EXPECT_DOUBLE_EQ(rows[i].totalUptake, want.total);
        EXPECT_EQ(rows[i].cells, want.cells);
        EXPECT_DOUBLE_EQ(rows[i].areaM2, want.area);
        EXPECT_DOUBLE_EQ(rows[i].sharedShare, want.shared);
        if (std::isnan(want.distance))
            EXPECT_TRUE(std::isnan(rows[i].meanDistanceM)) << rows[i].meanDistanceM;
        else
            EXPECT_DOUBLE_EQ(rows[i].meanDistanceM, want.distance);
    }
}

TEST(TreeStatsTest, CellSizeComesFromTheLatticeOrIsMissing) {
    struct Case {
        const char* grid;
        double cellSize;  // NaN: none
    };
    const Case cases[] = {
        // A cell size not exact in binary, evened out over the width.
        {"INSERT INTO grid VALUES (1, 0.1, 0, 1), (2, 0.2, 0, 1), (3, 0.3, 0, 0);", 0.1},
        // One column: the rows give it.
        {"INSERT INTO grid VALUES (1, 5, 2, 1), (2, 5, 4.5, 1);", 2.5},
        // A single cell has none, and neither has a coordinate that is no number.
        {"INSERT INTO grid VALUES (1, 5, 2, 1);", std::nan("")},
        {"INSERT INTO grid VALUES (1, 'left', 2, 1), (2, 3, 'top', 1);", std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        ScriptedFile file(std::string("CREATE TABLE grid (gridcell_id, x_coord, y_coord, T);") + c.grid);
        ASSERT_TRUE(file.Written());
        OpenDataset open(file.Path());
        const double size = GridCellSize(open.database());
        if (std::isnan(c.cellSize)) {
            EXPECT_TRUE(std::isnan(size)) << size;
            // Without a cell size there is no area and no distance, whatever the stem.
            const std::vector<TreeStatsRow> rows = Compute(file.Path());
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_TRUE(std::isnan(rows[0].areaM2));
            EXPECT_TRUE(std::isnan(rows[0].meanDistanceM));
        } else {
            EXPECT_NEAR(size, c.cellSize, c.cellSize * 1e-12);
        }
    }
}

TEST(TreeStatsTest, StopsWhenAsked) {
    ScriptedFile file(kPlot);
    ASSERT_TRUE(file.Written());
    OpenDataset open(file.Path());
    std::atomic<bool> stop{true};
    std::vector<TreeStatsRow> rows;
    std::string error;
    EXPECT_FALSE(ComputeTreeStats(open.database(), &stop, ProgressMonitor(0, 0), rows, error));
    EXPECT_TRUE(rows.empty());
}

TEST(TreeStatsTest, ExportToolWritesTheTableAndNeverOverwrites) {
    ScriptedFile file(kPlot, "plot.db");
    ASSERT_TRUE(file.Written());
    TempDir out;
    const std::string tool = BuiltToolPath("quillfen-export");
    ToolResult run = RunProgram(tool, out.Path(), {file.Path(), "cells.csv", "--no-totals", "--tree-stats", "stats.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(out.File("stats.csv")),
              "Tree,total_uptake,cells,area_m2,shared_share,mean_distance_m\n"
              "A,3,2,2,0.3333333333333333,0.3333333333333333\n"
              "B,4,2,2,1,0.25\n"
              "Z,0,0,0,0,\n"
              "N,4,1,1,1,\n"
              "W,1,2,2,-1,-2.23606797749979\n");

    // A taken statistics file is refused before anything is written.
    run = RunProgram(tool, out.Path(), {file.Path(), "cells2.csv", "--tree-stats", "stats.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quillfen-export: stats.csv already exists; it is never overwritten\n");
    EXPECT_EQ(FolderNames(out.Path()), (std::vector<std::string>{"cells.csv", "stats.csv"}));
    run = RunProgram(tool, out.Path(), {file.Path(), "same.csv", "--tree-stats", "same.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quillfen-export: --tree-stats needs a file of its own, not same.csv\n");
    EXPECT_EQ(FolderNames(out.Path()), (std::vector<std::string>{"cells.csv", "stats.csv"}));

    // A statistics file that cannot be written takes the cells' file written before it along.
    run = RunProgram(tool, out.Path(), {file.Path(), "cells3.csv", "--tree-stats", "missing/stats.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing"), std::string::npos) << run.err;
    std::vector<std::string> names = FolderNames(out.Path());
    names.erase(std::remove(names.begin(), names.end(), "error.log"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cells.csv", "stats.csv"}));
}

TEST(CellTreesTest, LargestFirstWithSharesOfTheCellsTotal) {
    const std::vector<std::string> trees = {"a", "b", "c", "d"};
    struct Case {
        const char* what;
        std::vector<TreeValue> values;
        std::vector<std::string> order;
        std::vector<double> shares;  // NaN: none
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"shares of the total", {{0, 1}, {1, 3}}, {"b", "a"}, {0.75, 0.25}},
        {"equal values keep the grid's order", {{2, 2}, {0, 2}, {3, 4}}, {"d", "a", "c"}, {0.5, 0.25, 0.25}},
        {"a negative value comes last", {{0, -1}, {1, 3}}, {"b", "a"}, {1.5, -0.5}},
        {"a total of 0 has no shares", {{0, -2}, {1, 2}}, {"b", "a"}, {none, none}},
        {"no tree", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double total = 0;
        const std::vector<CellTree> ranked = RankCellTrees(trees, c.values, total);
        ASSERT_EQ(ranked.size(), c.order.size());
        for (size_t i = 0; i < ranked.size(); ++i) {
            EXPECT_EQ(ranked[i].tree, c.order[i]);
            if (std::isnan(c.shares[i]))
                EXPECT_TRUE(std::isnan(ranked[i].share));
            else
                EXPECT_DOUBLE_EQ(ranked[i].share, c.shares[i]);
        }
    }
}

TEST(CellTreesTest, ReadsTheCellUnderAPoint) {
    ScriptedFile file(kPlot);
    ASSERT_TRUE(file.Written());
    OpenDataset open(file.Path());
    struct Case {
        double x, y;
        const char* id;  // nullptr: no cell there
        std::vector<std::string> trees;
    } cases[] = {
        {1.5, 0.2, "2", {"B", "A"}},
        {1.0, 0.0, "2", {"B", "A"}},  // a corner belongs to the cell it starts
        {2.99, 0.5, "3", {"N", "B", "W"}},
        {2.5, 1.5, "6", {}},
        {3.5, 0.5, nullptr, {}},
        {-0.5, 0.5, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CellTrees cell;
        std::string error;
        ASSERT_TRUE(ReadCellTrees(open.database(), c.x, c.y, 1.0, cell, error)) << error;
        ASSERT_EQ(cell.found, c.id != nullptr);
        if (!c.id) continue;
        EXPECT_EQ(cell.gridcellId, c.id);
        std::vector<std::string> names;
        for (const CellTree& tree : cell.trees) names.push_back(tree.tree);
        EXPECT_EQ(names, c.trees);
    }
}

TEST(TreeStatsTest, ReadingInBatchesGivesWhatOneReadGives) {
    // 40,000 cells, some deleted so that the rowids have gaps, read as a table (in batches
    // by rowid) and through a view over the same rows (in one statement).
    const std::string rows =
        "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 39999) "
        "INSERT INTO %s SELECT i, i % 200, i / 200, (i % 7) * 0.1, (i % 3) - 0.5, NULL FROM c;"
        "DELETE FROM %s WHERE gridcell_id % 97 = 0 OR gridcell_id BETWEEN 16000 AND 17000;"
        "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL);"
        "INSERT INTO stem VALUES ('P', 10, 20), ('Q', 150.5, 3);";
    auto script = [&rows](const std::string& table) {
        std::string text = rows;
        for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, table);
        return "CREATE TABLE " + table + " (gridcell_id INTEGER, x_coord REAL, y_coord REAL, P REAL, Q REAL, R REAL);" +
               text;
    };
    ScriptedFile table(script("grid"));
    ScriptedFile view(script("cells") + "CREATE VIEW grid AS SELECT * FROM cells;");
    ASSERT_TRUE(table.Written());
    ASSERT_TRUE(view.Written());
    const std::vector<TreeStatsRow> batched = Compute(table.Path()), whole = Compute(view.Path());
    ASSERT_EQ(batched.size(), 3u);
    ASSERT_EQ(whole.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(batched[i].tree);
        EXPECT_EQ(batched[i].tree, whole[i].tree);
        EXPECT_EQ(batched[i].cells, whole[i].cells);
        EXPECT_EQ(batched[i].totalUptake, whole[i].totalUptake);
        EXPECT_EQ(batched[i].sharedShare, whole[i].sharedShare);
        EXPECT_EQ(TreeStatsNumber(batched[i].meanDistanceM), TreeStatsNumber(whole[i].meanDistanceM));
    }
    // Every row counted once: cells 1..6 of every 7 draw for P, less those deleted.
    OpenDataset open(table.Path());
    EXPECT_EQ(batched[0].cells, CountRows(open.database(), "SELECT * FROM grid WHERE P != 0"));
}
