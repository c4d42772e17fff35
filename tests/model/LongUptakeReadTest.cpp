// The long layout's odd rows: a repeated (cell, tree) pair sums, a row of a cell the grid
// lacks is left out (and said once), a NULL reads as 0 and a text as the number it starts
// with; the whole-plot cells and a tree's own source agree on each of them. And a file
// holding both layouts is refused by every reader, left exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridExport.h"
#include "model/LongUptakeRead.h"
#include "model/UptakeSource.h"
#include "tests/common/CaseName.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char* kCells =
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL);"
    "INSERT INTO stem VALUES ('a', 0, 0), ('b', 1, 1);"
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL);"
    "INSERT INTO grid VALUES (1, 0, 0), (2, 1, 0), (3, 0, 1);"
    "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL);";

struct Expected {
    double total;
    int trees;
    double ownA;  // tree a's own value of the cell; 0 where its source gives no row
};

struct Case {
    const char* name;
    const char* rows;  // VALUES of tree_uptake
    Expected cell[3];
    long long withoutCell, repeated;
    const char* logged;  // a line error.log must hold, or ""
};

const Case kCases[] = {
    {"plain", "(1, 'a', 1.5), (1, 'b', 2), (2, 'a', 0.25)", {{3.5, 2, 1.5}, {0.25, 1, 0.25}, {0, 0, 0}}, 0, 0, ""},
    {"repeated pair", "(1, 'a', 1), (1, 'b', 2), (1, 'a', 2), (1, 'a', 0.5)", {{5.5, 2, 3.5}, {0, 0, 0}, {0, 0, 0}}, 0, 1,
     "1 pairs of a cell and a tree have more than one row in tree_uptake"},
    {"pair summing to 0", "(1, 'a', 1), (1, 'a', -1), (1, 'b', 2)", {{2, 1, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 1, ""},
    {"missing cell", "(9, 'a', 5), (1, 'a', 1), (NULL, 'a', 4)", {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}, 2, 0,
     "2 rows of tree_uptake name a gridcell_id the grid table lacks: they are left out."},
    {"NULL uptake", "(1, 'a', NULL), (1, 'b', 2), (3, 'a', NULL), (3, 'a', 1)", {{2, 1, 0}, {0, 0, 0}, {1, 1, 1}}, 0, 1,
     ""},
    {"text uptake", "(1, 'a', '2.5'), (1, 'b', 'abc'), (2, 'a', '0.75 kg')", {{2.5, 1, 2.5}, {0.75, 1, 0.75}, {0, 0, 0}},
     0, 0, ""},
    {"negative uptake", "(1, 'a', -2), (1, 'b', 3), (2, 'b', 1)", {{1, 1, -2}, {1, 1, 0}, {0, 0, 0}}, 0, 0, ""},
    {"cell named as text", "('2', 'a', 4), (2.0, 'b', 1)", {{0, 0, 0}, {5, 2, 4}, {0, 0, 0}}, 0, 0, ""},
};

class LongRows : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir;
    ScopedWorkingDir logs{dir.Path()};
    std::string path = dir.File("plot.db");
};

TEST_P(LongRows, PlotCellsAndATreesOwnRowsAgree) {
    const Case& c = GetParam();
    RawExec(path, std::string(kCells) + "INSERT INTO tree_uptake VALUES " + c.rows + ";");
    Database database(path.c_str());
    ASSERT_EQ(FindUptakeLayout(database), UptakeLayout::Long);
    std::vector<CellSums> cells;
    ProgressMonitor progress(0, 0);
    LongReadCounts counts;
    ASSERT_TRUE(ReadLongPlotCells(database, cells, progress, &counts));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(counts.withoutCell, c.withoutCell);
    EXPECT_EQ(counts.repeatedPairs, c.repeated);
    Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
    std::unique_ptr<UptakeSource> source = MakeUptakeSource(dataset, UptakeLayout::Long, {});
    std::vector<double> ownA(3, 0.0);
    {
        Statement own(database, source->TreeSource("a").c_str());
        ASSERT_TRUE(own.Ok());
        while (own.Step()) ownA[static_cast<size_t>(own.ColumnInt(0) - 1)] = static_cast<float>(own.ColumnDouble(3));
    }
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FLOAT_EQ(cells[i].total, c.cell[i].total);
        EXPECT_EQ(cells[i].trees, c.cell[i].trees);
        EXPECT_FLOAT_EQ(ownA[i], c.cell[i].ownA);
    }
    // The faster read of the same rows, through the SQL index, gives the very same.
    ASSERT_TRUE(source->StoreTreeReads(dataset));
    const std::string faster = source->TreeRows(dataset, "a");
    ASSERT_FALSE(faster.empty());
    std::vector<std::string> slow, fast;
    for (auto* rows : {&slow, &fast}) {
        Statement read(database, (rows == &slow ? source->TreeSource("a") : faster).c_str());
        while (read.Step()) rows->push_back(std::to_string(read.ColumnInt(0)) + ":" + std::to_string(read.ColumnDouble(3)));
    }
    EXPECT_EQ(slow, fast);
    // Delete Index Tables takes the SQL index with the index tables.
    dataset.DropAllIndexTables();
    EXPECT_FALSE(source->TreeReadsStored(dataset));
    Statement indexes(database, "SELECT count(*) FROM sqlite_master WHERE type = 'index'");
    ASSERT_TRUE(indexes.Step());
    EXPECT_EQ(indexes.ColumnInt(0), 0);
    EXPECT_EQ(source->TreeRows(dataset, "a"), "");
    database.Close();
    const std::string log = ReadBytes(dir.File("error.log"));
    if (*c.logged) {
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LongRows, ::testing::ValuesIn(kCases), CaseName());

// A file whose uptake cannot be read one way only: tree columns and tree_uptake rows
// together, or a tree_uptake table without the columns it needs (rather than a plot without
// uptake). The export says why and leaves the file as it came, byte for byte.
TEST(LongRowsRefusals, TheExportSaysWhyAndWritesNothing) {
    const std::string stem = "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL); INSERT INTO stem VALUES ('a', 0, 0);";
    struct Case {
        const char* name;
        std::string sql;
        const char* reason;
    } cases[] = {
        {"both layouts",
         stem + "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
                "INSERT INTO grid VALUES (1, 0, 0, 2);"
                "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL); INSERT INTO tree_uptake VALUES (1, 'a', 2);",
         "The grid table has tree columns and the file also holds a tree_uptake table, so the uptake would be read "
         "twice; keep one of the two."},
        {"rows without an uptake column",
         stem + "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL); INSERT INTO grid VALUES (1, 0, 0);"
                "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, value REAL); INSERT INTO tree_uptake VALUES (1, 'a', 2);",
         "The file's tree_uptake table lacks one of its columns gridcell_id, Tree and uptake, so its uptake cannot be "
         "read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedWorkingDir logs(dir.Path());
        const std::string path = dir.File("plot.db");
        RawExec(path, c.sql);
        const std::string before = ReadBytes(path);
        GridExport exporter(path, dir.File("out.csv"));
        EXPECT_FALSE(exporter.Run());
        EXPECT_EQ(exporter.Error(), path + ": " + c.reason);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_TRUE(ReadBytes(dir.File("out.csv")).empty());
    }
}

// Trees the rows name without a stem row are trees of their own, listed after the stems'
// in byte order, alike whether the read of the cells met them (a first open) or the rows'
// SQL index walks them (a reopen). A reopen walks a census's index in parts split at stem
// names: names on either side of each split, before the first stem and after the last are
// all found; under a collation other than the bytes' the walk is one part.
struct TreesCase {
    const char* name;
    const char* uptakeColumn;  // the declaration of tree_uptake's Tree
    const char* moreStems;     // SQL adding stems to a and b
    const char* rows;          // tree_uptake's rows
    std::vector<wxString> others;  // the trees without a stem row, as listed
    size_t stems;
};

const char* kManyStems =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
    "INSERT INTO stem SELECT printf('s%04d', i), i, i FROM n;";
const char* kRowsAroundSplits =
    "INSERT INTO tree_uptake VALUES (1, 'a', 1), (2, 's0500', 1), (1, 'zz', 1), (2, '0first', 1), (3, 'ab', 1), "
    "(1, 's0297x', 1), (2, 's0298x', 1), (3, 's0598x', 1), (1, 's0599x', 1), (2, 's0897x', 1), (3, 's0898x', 1), "
    "(1, 's1199', 1), (2, 's1199x', 1), (3, 'z', 2);";

class LongRowsTrees : public ::testing::TestWithParam<TreesCase> {};

TEST_P(LongRowsTrees, TreesWithoutAStemRowAreListedAlikeOnEveryOpen) {
    const TreesCase& c = GetParam();
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string path = dir.File("plot.db");
    RawExec(path, std::string("CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL);"
                              "INSERT INTO stem VALUES ('a', 0, 0), ('b', 1, 1);") +
                      c.moreStems +
                      "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL);"
                      "INSERT INTO grid VALUES (1, 0, 0), (2, 1, 0), (3, 0, 1);"
                      "CREATE TABLE tree_uptake (gridcell_id INTEGER, " +
                      c.uptakeColumn + ", uptake REAL);" + c.rows);
    Database database(path.c_str());
    Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
    std::unique_ptr<UptakeSource> first = MakeUptakeSource(dataset, UptakeLayout::Long, {});
    std::vector<wxString> expected = first->TreeNames();
    ASSERT_EQ(expected.size(), c.stems);
    EXPECT_EQ(expected[0], "a");
    EXPECT_EQ(expected[1], "b");
    expected.insert(expected.end(), c.others.begin(), c.others.end());
    std::vector<CellSums> cells;
    ProgressMonitor progress(0, 0);
    LongReadCounts counts;
    ASSERT_TRUE(ReadLongPlotCells(database, cells, progress, &counts));
    first->AddTreesMet(counts.trees);
    EXPECT_EQ(first->TreeNames(), expected);
    ASSERT_TRUE(first->StoreTreeReads(dataset));
    EXPECT_EQ(MakeUptakeSource(dataset, UptakeLayout::Long, {})->TreeNames(), expected);
    // Asked for at once, or once the load has gone on.
    std::unique_ptr<UptakeSource> again = MakeUptakeSource(dataset, UptakeLayout::Long, {});
    again->AddTreesMet({});
    EXPECT_EQ(again->TreeNames(), expected);
    database.Close();
}

const TreesCase kTreesCases[] = {
    {"few stems", "Tree", "",
     "INSERT INTO tree_uptake VALUES (1, 'z', 1), (1, 'b', 2), (2, 'c', 1), (2, 'a', 1), (3, 'z', 2), (3, '', 0);",
     {"c", "z"}, 2},
    {"census of stems", "Tree", kManyStems, kRowsAroundSplits,
     {"0first", "ab", "s0297x", "s0298x", "s0598x", "s0599x", "s0897x", "s0898x", "s1199x", "z", "zz"}, 1202},
    {"census of stems, names without case", "Tree TEXT COLLATE NOCASE", kManyStems, kRowsAroundSplits,
     {"0first", "ab", "s0297x", "s0298x", "s0598x", "s0599x", "s0897x", "s0898x", "s1199x", "z", "zz"}, 1202},
};
INSTANTIATE_TEST_SUITE_P(Trees, LongRowsTrees, ::testing::ValuesIn(kTreesCases), CaseName());

}  // namespace
