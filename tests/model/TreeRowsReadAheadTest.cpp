// The rows read ahead for each tree's own source: a source restricted to them gives exactly
// the rows, values and order it gives on the whole table, whatever the values' storage
// classes and the columns' affinities; and a grid built through them stores the same index.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "data/Statement.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeGridData.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Every row a query gives, in order, each value with its storage class (doubles in hex).
std::vector<std::string> Rows(Database& database, const std::string& sql) {
    std::vector<std::string> rows;
    Statement query(database, sql.c_str());
    EXPECT_TRUE(query.Ok()) << sql;
    while (query.Step()) {
        std::string row;
        for (int i = 0; i < query.ColumnCount(); ++i) {
            char number[64];
            const int type = query.ColumnType(i);
            if (type == 2) std::snprintf(number, sizeof number, "%a", query.ColumnDouble(i));
            row += std::to_string(type) + ":" + (type == 2 ? number : type == 5 ? "" : query.ColumnText(i)) + "|";
        }
        rows.push_back(row);
    }
    EXPECT_TRUE(query.Done()) << sql;
    return rows;
}

std::string TreeSource(const std::string& column) {
    return "SELECT gridcell_id, x_coord, y_coord, " + column + " FROM grid WHERE " + column + " != 0";
}

// Columns of every affinity, values of every storage class, zeros in every spelling; rows
// inserted out of rowid order; a column named rowid; and a tree with roots in every cell.
const char* kMixedGrid =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"real\" REAL, \"text\" TEXT, "
    "\"none\", \"int\" INTEGER, \"ä名🌲\" REAL, rowid INTEGER, dense REAL);"
    "INSERT INTO grid (rowid, gridcell_id, x_coord, y_coord, \"real\", \"text\", \"none\", \"int\", \"ä名🌲\", dense) "
    "VALUES"
    " (7, 1, 0, 0, 0, '0', 0, 0, 0.5, 1),"
    " (3, 2, 1, 0, -0.0, '0.0', '0', '0', NULL, 1),"
    " (9, 3, 0, 1, NULL, 0, 'x', 0.0, 2, 1),"
    " (1, 4, 1, 1, 1.5, ' 0', X'00', 3, 0, 1),"
    " (4, 5, 2, 1, '0', 'abc', 1e-300, NULL, -1, 1),"
    " (12, 6, 2, 2, 'x', NULL, -0.0, ' 0 ', '2', 1),"
    " (5, 7, 2, 2, X'00', 7, 2.5, 4, 0.0, 1);"
    // Enough rows for "dense" to pass its cap; the others hold 0 there (NULL in the text
    // column, where a 0 would be stored as text and so kept, as any text is).
    "WITH RECURSIVE n(k) AS (SELECT 100 UNION ALL SELECT k + 1 FROM n WHERE k < 1300) "
    "INSERT INTO grid (rowid, gridcell_id, x_coord, y_coord, \"real\", \"text\", \"none\", \"int\", \"ä名🌲\", dense) "
    "SELECT k, k, k % 40, k / 40, 0, NULL, 0, 0, 0, k FROM n;";

const std::vector<std::string> kMixedColumns = {"`real`", "`text`", "`none`", "`int`", "`ä名🌲`", "`dense`", "`real`",
                                                "`missing`"};

TEST(TreeRowsReadAhead, RestrictedSourcesGiveExactlyTheWholeTablesRows) {
    ScriptedFile file(kMixedGrid);
    ASSERT_TRUE(file.Written());
    OpenDataset open(file.Path());
    std::shared_ptr<TreeRowsReadAhead> rows = TreeRowsReadAhead::Start(open.database(), "grid", kMixedColumns);
    ASSERT_TRUE(rows);
    rows->Wait();
    ASSERT_TRUE(rows->Completed());

    for (const char* column : {"`real`", "`text`", "`none`", "`int`", "`ä名🌲`"}) {
        SCOPED_TRACE(column);
        std::string condition;
        ASSERT_TRUE(rows->RowCondition(column, condition));
        // The table's own column named rowid is not what the condition names.
        EXPECT_EQ(condition.rfind("_rowid_ IN (", 0), 0u) << condition;
        const std::vector<std::string> whole = Rows(open.database(), TreeSource(column));
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(Rows(open.database(), TreeSource(column) + " AND " + condition), whole) << condition;
    }
    std::string condition;
    EXPECT_FALSE(rows->RowCondition("`dense`", condition)) << "a tree in every cell reads the table";
    EXPECT_FALSE(rows->RowCondition("`missing`", condition)) << "a column the table lacks";
    EXPECT_FALSE(rows->RowCondition("`never asked`", condition));
}

TEST(TreeRowsReadAhead, TablesWithoutUsableRowidsAreNotReadAhead) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"view", "CREATE TABLE cells (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
                 "INSERT INTO cells VALUES (1, 0, 0, 1);"
                 "CREATE VIEW grid AS SELECT * FROM cells;"},
        {"without rowid", "CREATE TABLE grid (gridcell_id INTEGER PRIMARY KEY, x_coord REAL, y_coord REAL, a REAL) "
                          "WITHOUT ROWID; INSERT INTO grid VALUES (1, 0, 0, 1);"},
        {"every rowid name taken", "CREATE TABLE grid (rowid, _rowid_, oid, x_coord REAL, y_coord REAL, a REAL);"
                                   "INSERT INTO grid VALUES (1, 2, 3, 0, 0, 1);"},
        {"no rows", "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"},
        {"negative rowids", "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, a REAL);"
                            "INSERT INTO grid (rowid, gridcell_id, x_coord, y_coord, a) VALUES (-5, 1, 0, 0, 1);"},
        {"no such column", "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, b REAL);"
                           "INSERT INTO grid VALUES (1, 0, 0, 1);"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedFile file(test.script);
        ASSERT_TRUE(file.Written());
        OpenDataset open(file.Path());
        EXPECT_FALSE(TreeRowsReadAhead::Start(open.database(), "grid", {"`a`"}));
        EXPECT_EQ(open.database().GetFaults(), 0u) << "a read not made is no fault of the file";
    }
    Database memory(":memory:");
    memory.RunQueries("CREATE TABLE grid (x_coord REAL, y_coord REAL, a REAL); INSERT INTO grid VALUES (0, 0, 1);");
    EXPECT_FALSE(TreeRowsReadAhead::Start(memory, "grid", {"`a`"})) << "no file to open a second time";
}

TEST(TreeRowsReadAhead, AGridBuiltFromTheRowsStoresTheIndexOfItsSource) {
    // Duplicate and negative coordinates, a gap, values of several classes.
    const std::string script =
        "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"T 1\" REAL, \"T2\" REAL);"
        "INSERT INTO grid (rowid, gridcell_id, x_coord, y_coord, \"T 1\", \"T2\") VALUES"
        " (5, 1, -1, -1, 0.25, 0), (2, 2, 0, -1, 0, 1), (8, 3, 1, -1, 3, 0), (3, 4, -1, 0, '2', 0),"
        " (4, 5, 1, 0, 0.125, 0), (6, 6, 1, 0, 1, 0), (7, 7, 1, 1, NULL, 2), (1, 8, 3, 1, 7e10, 0);";
    ScriptedFile whole(script), restricted(script);
    ASSERT_TRUE(whole.Written() && restricted.Written());
    const std::string source = TreeSource("`T 1`");

    std::string table;
    std::vector<std::vector<std::string>> expected;
    {
        OpenDataset open(whole.Path());
        UptakeGridData grid(&open.dataset(), Query("%s", source.c_str()), "grid", "x_coord", "y_coord",
                            ProgressMonitor(0, 0));
        table = grid.GetIndexTable();
        expected = DumpTable(open.database(), table);
        EXPECT_EQ(expected.size(), 6u);
    }
    OpenDataset open(restricted.Path());
    std::shared_ptr<TreeRowsReadAhead> rows = TreeRowsReadAhead::Start(open.database(), "grid", {"`T 1`"});
    ASSERT_TRUE(rows);
    rows->Wait();
    std::string condition;
    ASSERT_TRUE(rows->RowCondition("`T 1`", condition));
    UptakeGridData grid(&open.dataset(), Query("%s", source.c_str()), "grid", "x_coord", "y_coord",
                        ProgressMonitor(0, 0), nullptr, Query("%s AND %s", source.c_str(), condition.c_str()));
    EXPECT_EQ(std::string(grid.GetIndexTable()), table);
    EXPECT_EQ(DumpTable(open.database(), table), expected);
    std::string recorded;
    ASSERT_TRUE(open.dataset().GetIndexSource("grid", grid.GetRegistryName().c_str(), recorded));
    EXPECT_EQ(recorded, source) << "recorded under the source's own text";
}

TEST(TreeRowsReadAhead, ADatasetClosedDuringTheReadStopsIt) {
    ScriptedFile file(kMixedGrid);
    ASSERT_TRUE(file.Written());
    OpenDataset open(file.Path());
    // The read waits for the test; the object goes before it is let through.
    std::promise<void> letThrough;
    std::shared_future<void> gate = letThrough.get_future().share();
    std::shared_ptr<TreeRowsReadAhead> rows =
        TreeRowsReadAhead::Start(open.database(), "grid", kMixedColumns, [gate] { gate.wait(); });
    ASSERT_TRUE(rows);
    std::string condition;
    EXPECT_FALSE(rows->RowCondition("`real`", condition)) << "not read yet: the tree reads the table";
    std::thread release([&letThrough] { letThrough.set_value(); });
    rows.reset();
    release.join();
    EXPECT_EQ(open.database().GetFaults(), 0u);
}

}  // namespace
