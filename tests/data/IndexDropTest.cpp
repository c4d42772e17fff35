// Delete Index Tables' drop: one transaction on a connection of its own, which a stop
// rolls back wherever it comes, leaving the file byte for byte as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "data/Database.h"
#include "data/IndexDrop.h"
#include "data/Statement.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"

namespace {

// A small dataset with two registered index tables and a table of its own.
std::string IndexedFile(const TempDir& folder) {
    const std::string path = folder.File("plot.db");
    RawExec(path,
            "CREATE TABLE grid (gridcell_id INTEGER, x REAL, y REAL, T1 REAL);"
            "INSERT INTO grid VALUES (1, 0, 0, 1), (2, 1, 0, 2);"
            "CREATE TABLE _db_info (db_version double); INSERT INTO _db_info VALUES (0.1);"
            "CREATE TABLE _db_aggregations (data_table varchar(256), agr_table varchar(256));"
            "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256));"
            "CREATE TABLE _idx_grid_a (x REAL, y REAL, v REAL); INSERT INTO _idx_grid_a VALUES (0, 0, 1);"
            "CREATE TABLE _idx_grid_b (x REAL, y REAL, v REAL); INSERT INTO _idx_grid_b VALUES (1, 0, 2);"
            "INSERT INTO _db_indexes VALUES ('grid', 'a', '_idx_grid_a'), ('grid', 'b', '_idx_grid_b');");
    return path;
}

int IndexTables(const std::string& path) {
    Database database(path.c_str());
    const int count = static_cast<int>(SingleInteger(
        database, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_idx\\_%' ESCAPE '\\'"));
    database.Close();
    return count;
}

}  // namespace

TEST(IndexDrop, DropsEveryTableOrNothing) {
    struct Case {
        const char* what;
        bool stopBefore;      // the stop is set before the drop starts
        bool stopInside;      // the stop comes once the tables are dropped, before the commit
        bool dropped;
    } const cases[] = {
        {"not stopped", false, false, true},
        {"stopped before it starts", true, false, false},
        {"stopped before the commit", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = IndexedFile(folder);
        const std::string before = ReadFile(path);
        auto stop = std::make_shared<std::atomic<bool>>(c.stopBefore);
        const std::string reason = DropIndexTablesInFile(path, stop, [&] {
            if (c.stopInside) stop->store(true);
        });
        if (c.dropped) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(IndexTables(path), 0);
            Database database(path.c_str());
            EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM _db_indexes"), 0);
            EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM grid"), 2) << "the file's own table stays";
            database.Close();
        } else {
            EXPECT_EQ(reason, "it was stopped");
            EXPECT_EQ(IndexTables(path), 2);
            EXPECT_TRUE(ReadFile(path) == before) << "the file is byte for byte as it was";
        }
    }
}

TEST(IndexDrop, AFileWithoutBookkeepingIsLeftAlone) {
    TempDir folder;
    const std::string path = folder.File("bare.db");
    RawExec(path, "CREATE TABLE grid (gridcell_id INTEGER, x REAL, y REAL);");
    const std::string before = ReadFile(path);
    EXPECT_EQ(DropIndexTablesInFile(path), "");
    EXPECT_TRUE(ReadFile(path) == before) << "no bookkeeping tables written";
}
