/*
 * Rewrites a database's wide `grid` table, with one column per tree, as one `tree_uptake` row per
 * cell and tree, leaving `grid` with the cell ids and coordinates. The tree names are read from
 * the table first, because they shape the SELECT that walks the old rows. The old table is dropped
 * only after that walk, in the same transaction as the copy.
 */
#include "tests/common/LongLayout.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

namespace {

// Makes a column name usable as an SQL identifier by doubling inner quotes: a"b becomes "a""b".
std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

void ConvertToLong(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::vector<std::string> trees;
    {
        sqlite3_stmt* info = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('grid')", -1, &info, nullptr), SQLITE_OK);
        while (sqlite3_step(info) == SQLITE_ROW) trees.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
        sqlite3_finalize(info);
    }
    // The first three columns are skipped by position as id, x and y; the rest count as trees.
    ASSERT_GE(trees.size(), 3u);
    trees.erase(trees.begin(), trees.begin() + 3);
    ASSERT_EQ(sqlite3_exec(db,
                           "BEGIN; CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL);"
                           "CREATE TABLE qf_cells (gridcell_id INTEGER, x_coord REAL, y_coord REAL);"
                           "INSERT INTO qf_cells SELECT gridcell_id, x_coord, y_coord FROM grid ORDER BY rowid;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    std::string select = "SELECT gridcell_id";
    for (const std::string& tree : trees) select += ", " + Quoted(tree);
    select += " FROM grid ORDER BY rowid";
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &rows, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO tree_uptake VALUES (?1, ?2, ?3)", -1, &insert, nullptr), SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (size_t k = 0; k < trees.size(); ++k) {
            sqlite3_value* value = sqlite3_column_value(rows, static_cast<int>(k) + 1);
            const int type = sqlite3_value_type(value);
            // NULL and numeric zero get no row: cell 7 with T1 = 0.5, T2 = 0 and T3 = NULL yields
            // only (7, T1, 0.5). Text passes this test, even "0".
            if (type == SQLITE_NULL || ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sqlite3_value_double(value) == 0))
                continue;
            sqlite3_bind_value(insert, 1, sqlite3_column_value(rows, 0));
            sqlite3_bind_text(insert, 2, trees[k].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_value(insert, 3, value);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(insert);
        }
    // SQLite will not close a connection that still has unfinalized statements.
    sqlite3_finalize(insert);
    sqlite3_finalize(rows);
    // VACUUM cannot run inside a transaction, so it follows the COMMIT.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE grid; ALTER TABLE qf_cells RENAME TO grid; COMMIT; VACUUM;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}
