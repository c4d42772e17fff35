// Reading a grid source for the index builds: a large plain table is read in two rowid
// ranges on two connections at once, and must give exactly the cells, in the order and
// with the value kinds, of the single read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/SourceRead.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Rows enough to be split. The first row's kinds (an integer x, an integer and a text
// value) decide how every later value reads; rowids start late and have gaps.
std::string LargeGrid(const std::string& create, const std::string& idColumn = "id") {
    return create +
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000)"
           " INSERT INTO grid SELECT i * 3 + 4, i,"
           "  CASE WHEN i = 1 THEN 0 ELSE (i % 300) * 0.5 END, (i / 300) * 0.5 - 20,"
           "  CASE WHEN i = 1 THEN 2 WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '1.75' ELSE (i % 13) * 0.37 END,"
           "  CASE WHEN i = 1 THEN '0.5' WHEN i % 5 = 0 THEN 3 ELSE (i % 9) * 0.11 - 0.2 END,"
           "  CASE WHEN i % 4 = 0 THEN 0 ELSE i * 0.001 END"
           " FROM n;"
           "DELETE FROM grid WHERE " + idColumn + " % 17 = 0;";
}

const char* kPlainColumns = "CREATE TABLE grid (id INTEGER PRIMARY KEY, gridcell_id, x_coord, y_coord, a, \"b c\", d REAL);";

struct Read {
    SourceReadMethod method;
    std::vector<CellSums> cells;
    double progress;
};

Read ReadGrid(Database& database, const std::string& source, const std::string& plainTable) {
    const Query select("SELECT * FROM (%s) ", source.c_str());
    Result listing = database.RunQuery(select);
    ProgressMonitor progress(0, 0);
    Read read;
    read.method = ReadSourceCells(database, select, listing.GetColumns(), "x_coord", "y_coord", plainTable,
                                  listing.NumRows(), read.cells, progress);
    read.progress = progress.GetProgress();
    listing.Delete();
    return read;
}

void ExpectSameCells(const std::vector<CellSums>& actual, const std::vector<CellSums>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Bit for bit: a value read with another kind would differ somewhere.
        ASSERT_EQ(std::memcmp(&actual[i].x, &expected[i].x, sizeof(float)), 0) << "row " << i;
        ASSERT_EQ(std::memcmp(&actual[i].y, &expected[i].y, sizeof(float)), 0) << "row " << i;
        ASSERT_EQ(std::memcmp(&actual[i].total, &expected[i].total, sizeof(double)), 0) << "row " << i;
        ASSERT_EQ(actual[i].trees, expected[i].trees) << "row " << i;
    }
}

TEST(PlainTableOf, KnowsOnlyAWholeTableByItsPlainName) {
    const struct {
        const char* source;
        const char* table;
    } cases[] = {
        {"SELECT * FROM grid", "grid"},        {"  select*from\tGrid_2  ", "Grid_2"},
        {"SELECT * FROM grid WHERE 1", ""},    {"SELECT x_coord FROM grid", ""},
        {"SELECT * FROM \"grid\"", ""},        {"SELECT * FROMgrid", ""},
        {"SELECT * FROM main.grid", ""},       {"SELECT * FROM grid; DROP TABLE grid", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainTableOf(c.source), c.table) << c.source;
    EXPECT_EQ(PlainTableOf(nullptr), "");
}

struct SplitCase {
    const char* name;
    std::string script;
    const char* afterOpen;  // run on the reading connection before the reads
    SourceReadMethod method;
};

TEST(SourceRead, TwoRangesGiveTheCellsOfTheSingleRead) {
    const SplitCase cases[] = {
        {"split", LargeGrid(kPlainColumns), "", SourceReadMethod::Split},
        // The select reads the temporary table, which another connection cannot see.
        {"temporary_table_of_that_name", LargeGrid(kPlainColumns),
         "CREATE TEMP TABLE grid AS SELECT * FROM main.grid WHERE id % 2 = 0;", SourceReadMethod::Summed},
        // Every name of the rowid is a column.
        {"rowid_names_taken",
         LargeGrid("CREATE TABLE grid (oid INTEGER, rowid, x_coord, y_coord, a, \"b c\", _rowid_ REAL);", "oid"),
         "", SourceReadMethod::Summed},
        {"without_rowid",
         LargeGrid("CREATE TABLE grid (id INTEGER PRIMARY KEY, gridcell_id, x_coord, y_coord, a, \"b c\", d REAL)"
                   " WITHOUT ROWID;"),
         "", SourceReadMethod::Summed},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("plot.db");
        ASSERT_TRUE(WriteDatabase(path, c.script));
        OpenDataset open(path);
        Database& database = open.database();
        if (*c.afterOpen) {
            ASSERT_EQ(database.RunQueries(c.afterOpen), 0);
        }
        const Read single = ReadGrid(database, "SELECT * FROM grid", "");
        ASSERT_EQ(single.method, SourceReadMethod::Summed);
        ASSERT_GT(single.cells.size(), 30000u);
        const Read split = ReadGrid(database, "SELECT * FROM grid", "grid");
        EXPECT_EQ(split.method, c.method);
        ExpectSameCells(split.cells, single.cells);
        EXPECT_EQ(split.progress, static_cast<double>(single.cells.size()));
    }
}

TEST(SourceRead, ReadsBothRangesItselfWhenNoSecondConnectionOpens) {
    // A database in memory has no file another connection could open.
    Database database(":memory:");
    ASSERT_EQ(database.RunQueries(LargeGrid(kPlainColumns).c_str()), 0);
    const Read single = ReadGrid(database, "SELECT * FROM grid", "");
    const Read split = ReadGrid(database, "SELECT * FROM grid", "grid");
    EXPECT_EQ(split.method, SourceReadMethod::Split);
    ExpectSameCells(split.cells, single.cells);
    EXPECT_EQ(split.progress, static_cast<double>(single.cells.size()));
    database.Close();
}

TEST(SourceRead, IndexBuiltFromTwoRangesEqualsTheOneBuiltFromASingleRead) {
    TempDir dir;
    ScopedWorkingDir logs(dir.Path());
    const std::string path = dir.File("plot.db");
    ASSERT_TRUE(WriteDatabase(path, LargeGrid(kPlainColumns)));
    OpenDataset open(path);
    ProgressMonitor monitor(0, 0);
    UptakeGridData split(&open.dataset(), Query("SELECT * FROM grid"), "grid", "x_coord", "y_coord", monitor);
    const std::string splitTable = split.GetIndexTable();
    // Not a plain table name, so read in one piece.
    UptakeGridData single(&open.dataset(), Query("SELECT * FROM (SELECT * FROM grid)"), "grid", "x_coord",
                          "y_coord", monitor);
    const std::string singleTable = single.GetIndexTable();
    ASSERT_NE(splitTable, singleTable);
    const auto expected = DumpTable(open.database(), singleTable);
    EXPECT_GT(expected.size(), 30000u);
    EXPECT_EQ(DumpTable(open.database(), splitTable), expected);
}

}  // namespace
