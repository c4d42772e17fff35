// Reading a grid source for the index builds: the summing read must give exactly the cells,
// in the order and with the value kinds, of the SQL layer's row-by-row read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/SourceRead.h"
#include "model/NeighborGridData.h"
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

Read ReadGrid(Database& database, const std::string& source) {
    const Query select("SELECT * FROM (%s) ", source.c_str());
    Result listing = database.RunQuery(select);
    ProgressMonitor progress(0, 0);
    Read read;
    read.method = ReadSourceCells(database, select, listing.GetColumns(), "x_coord", "y_coord", listing.NumRows(),
                                  read.cells, progress, PlainTableOf(source.c_str()));
    read.progress = progress.GetProgress();
    listing.Delete();
    return read;
}

// The cells as the SQL layer's rows give them: the reference the fast read must match.
std::vector<CellSums> RowCells(Database& database, const std::string& source) {
    std::vector<CellSums> cells;
    Result rows = database.RunQuery(Query("SELECT * FROM (%s) ", source.c_str()));
    while (rows.HasMore()) {
        const Row row = rows.Next();
        CellSums cell{row.GetFloat("x_coord"), row.GetFloat("y_coord"), 0.0, 0};
        for (int i = 3; i < row.NumColumns(); ++i) {
            const float value = row.GetFloat(i);
            cell.total += value;
            if (value > 0.0f) ++cell.trees;
        }
        cells.push_back(cell);
    }
    rows.Delete();
    return cells;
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

struct ReadCase {
    const char* name;
    std::string script;
    const char* source;
    SourceReadMethod method;
    bool inTransaction = false;  // the reading connection has a transaction open
};

TEST(SourceRead, GivesTheCellsOfTheRowByRowRead) {
    const ReadCase cases[] = {
        {"plain_table", LargeGrid(kPlainColumns), "SELECT * FROM grid", SourceReadMethod::SummedInHalves},
        // Columns named like the rowid, and rowids mostly in the lower half of their range:
        // the halves still meet where they should. With every rowid name taken there is no
        // rowid to split by.
        {"rowid_column",
         LargeGrid("CREATE TABLE grid (id INTEGER PRIMARY KEY, ROWID, x_coord, y_coord, a, \"b c\", d REAL);"),
         "SELECT * FROM grid", SourceReadMethod::SummedInHalves},
        {"rowid_names_taken",
         LargeGrid("CREATE TABLE grid (oid INTEGER, rowid, x_coord, y_coord, a, \"b c\", _rowid_ REAL);", "oid"),
         "SELECT * FROM grid", SourceReadMethod::Summed},
        {"uneven_rowids", LargeGrid(kPlainColumns) + "INSERT INTO grid (id, x_coord, y_coord, a) VALUES (9000000, 1, 2, 3);",
         "select  *  from  grid", SourceReadMethod::SummedInHalves},
        // Each reader of a WAL file keeps a snapshot of its own, and another connection cannot
        // see what this one has not committed: both are read in one piece.
        {"wal", "PRAGMA journal_mode = WAL;" + LargeGrid(kPlainColumns), "SELECT * FROM grid",
         SourceReadMethod::Summed},
        {"in_transaction", LargeGrid(kPlainColumns), "SELECT * FROM grid", SourceReadMethod::Summed, true},
        {"without_rowid",
         LargeGrid("CREATE TABLE grid (id INTEGER PRIMARY KEY, gridcell_id, x_coord, y_coord, a, \"b c\", d REAL)"
                   " WITHOUT ROWID;"),
         "SELECT * FROM grid", SourceReadMethod::Summed},
        {"subselect", LargeGrid(kPlainColumns), "SELECT *, a AS A FROM grid WHERE id % 2 = 1",
         SourceReadMethod::Summed},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFile file(c.script);
        ASSERT_TRUE(file.Written());
        OpenDataset open(file.Path());
        Database& database = open.database();
        if (c.inTransaction) database.RunQueries("BEGIN; UPDATE grid SET a = 8 WHERE id % 5 = 0;");
        const std::vector<CellSums> expected = RowCells(database, c.source);
        ASSERT_GT(expected.size(), 30000u);
        const Read read = ReadGrid(database, c.source);
        EXPECT_EQ(read.method, c.method);
        ExpectSameCells(read.cells, expected);
        EXPECT_EQ(read.progress, static_cast<double>(expected.size()));
    }
}

// One load hands the read from the uptake build to the neighbour build; the index it gives
// is the one a read of its own gives, and a commit by another connection in between is seen.
TEST(SourceShare, NeighbourIndexFromTheSharedReadEqualsItsOwnRead) {
    for (bool otherWrites : {false, true}) {
        SCOPED_TRACE(otherWrites ? "another connection writes in between" : "nothing changes in between");
        TempDir dir;
        ScopedWorkingDir logs(dir.Path());
        const std::string path = dir.File("plot.db");
        ASSERT_TRUE(WriteDatabase(path, LargeGrid(kPlainColumns)));
        OpenDataset open(path);
        ProgressMonitor monitor(0, 0);
        SourceShare share;
        const Query source("SELECT * FROM grid");
        UptakeGridData uptake(&open.dataset(), source, "grid", "x_coord", "y_coord", monitor, &share);
        ASSERT_FALSE(share.cells.empty());
        if (otherWrites) {
            Database other(path.c_str(), FileOrigin::CreatedHere);  // another program's change
            other.RunQuery("UPDATE grid SET a = 9 WHERE id % 3 = 0");
            other.Close();
        }
        NeighborGridData shared(&open.dataset(), source, "grid", "x_coord", "y_coord", monitor, &share);
        const std::string sharedTable = shared.GetIndexTable();
        // Another source text, so another table, from a read of its own.
        NeighborGridData own(&open.dataset(), Query("SELECT * FROM (SELECT * FROM grid)"), "grid", "x_coord",
                             "y_coord", monitor);
        const std::string ownTable = own.GetIndexTable();
        ASSERT_NE(sharedTable, ownTable);
        const auto expected = DumpTable(open.database(), ownTable);
        EXPECT_GT(expected.size(), 30000u);
        EXPECT_EQ(DumpTable(open.database(), sharedTable), expected);
    }
}

}  // namespace
