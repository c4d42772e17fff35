// Delete Index Tables gives the tables' room back: the file is rewritten without its free
// pages, keeping every row (and rowid) of everyone else's tables, and only when it is sound
// and nobody else holds it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/Waits.h"
#include "data/Compaction.h"
#include "data/Database.h"
#include "tests/common/CountedSleeps.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"

namespace {

// Someone else's dataset: a grid whose rows have gaps in their rowids (a plain VACUUM would
// renumber them), stems, a trigger that would wreck both if it ever ran, and a large index
// table of ours, dropped as Delete Index Tables drops it.
const char* kForeignPlot =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, t1 REAL);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
    "INSERT INTO grid SELECT i, i % 50, i / 50, i * 0.5 FROM n;"
    "DELETE FROM grid WHERE gridcell_id % 3 = 0;"
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, Species TEXT);"
    "INSERT INTO stem VALUES ('t1', 1, 1, 'Oak'), ('t2', 2, 2, NULL);"
    "DELETE FROM stem WHERE Tree = 't1';"
    "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256));"
    "CREATE TABLE _idx_grid_uptake_1 (x REAL, y REAL, v BLOB);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
    "INSERT INTO _idx_grid_uptake_1 SELECT i, i, randomblob(500) FROM n;"
    "CREATE TRIGGER wipe AFTER INSERT ON _db_indexes BEGIN DELETE FROM grid; UPDATE stem SET Tree = 'x'; END;"
    "CREATE VIEW grid_view AS SELECT * FROM grid;"
    "DROP TABLE _idx_grid_uptake_1;";

long long FileBytes(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Every row of the file's own tables with its rowid, and the schema, as one text.
std::string Contents(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string text;
    for (const char* sql : {"SELECT rowid, * FROM grid", "SELECT rowid, * FROM stem",
                            "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* value = sqlite3_column_text(statement, i);
                text += value ? reinterpret_cast<const char*>(value) : "NULL";
                text += '|';
            }
            text += '\n';
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

std::string FileText(const std::string& path) { return ReadFile(path); }

// Whether the folder holds a copy left behind.
bool HoldsACopy(const std::string& folder) {
    bool found = false;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) found = found || std::string(entry->d_name).find(".compact") != std::string::npos;
        closedir(listing);
    }
    return found;
}

class CompactionTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir logs{dir.Path()};
};

}  // namespace

TEST_F(CompactionTest, TheFileShrinksAndKeepsEveryRowOfEveryoneElse) {
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const std::string path = dir.File(std::string("plot-") + journal + ".db");
        RawExec(path, std::string("PRAGMA journal_mode=") + journal + ";" + kForeignPlot);
        RawExec(path, "PRAGMA wal_checkpoint(TRUNCATE)");
        const std::string before = Contents(path);
        const long long bytesBefore = FileBytes(path);

        EXPECT_EQ(CompactDatasetFile(path), "");
        EXPECT_LT(FileBytes(path), bytesBefore / 2) << "the dropped table's pages are gone";
        EXPECT_EQ(Contents(path), before) << "rows, rowids, the trigger and the view stay";
        Database database(path.c_str());
        EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM grid"), 2000);
        Statement check(database, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_STREQ(check.ColumnText(0), "ok");
        database.Close();
        EXPECT_FALSE(HoldsACopy(dir.Path())) << "the copy it was made from is gone";
    }
}

// A file that is damaged, or that another program holds, is left byte for byte as it was,
// with the reason; the lock is waited for once, as every other write waits.
TEST_F(CompactionTest, AFileThatCannotBeRewrittenSafelyIsLeftAsItWas) {
    struct Case {
        const char* what;
        const char* lock;  // held by another connection while compacting, or null
        bool damage;
        bool readOnly;
        const char* reason;
    } cases[] = {
        {"damaged", nullptr, true, false, "damaged"},
        {"locked for writing", "BEGIN IMMEDIATE", false, false, "locked by another program"},
        {"being written", "BEGIN EXCLUSIVE", false, false, "locked by another program"},
        {"read-only", nullptr, false, true, "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && geteuid() == 0) continue;  // root writes it anyway
        const std::string path = dir.File(std::string(c.what) + ".db");
        RawExec(path, kForeignPlot);
        if (c.damage) DamageLastPage(path, "grid");
        if (c.readOnly) chmod(path.c_str(), 0444);
        sqlite3* holder = nullptr;
        if (c.lock) {
            ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, c.lock, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const std::string bytes = FileText(path);
        std::string reason;
        long long waited = 0;
        {
            CountedSleeps sleeps;
            reason = CompactDatasetFile(path);
            waited = sleeps.RequestedMilliseconds();
        }
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(FileText(path), bytes);
        EXPECT_LE(waited, 2 * CurrentWaits().busyTimeoutMs) << "the soundness check and the copy wait once each at most";
        EXPECT_FALSE(HoldsACopy(dir.Path()));
    }
}

// A write by another program between the copy and its replacing the file is never lost:
// the file is then left as that program made it.
TEST_F(CompactionTest, AWriteWhileTheCopyIsMadeIsKept) {
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const std::string path = dir.File(std::string("busy-") + journal + ".db");
        RawExec(path, std::string("PRAGMA journal_mode=") + journal + ";" + kForeignPlot);
        const std::string reason =
            CompactDatasetFile(path, nullptr, [&] { RawExec(path, "UPDATE stem SET Species = 'Ash'"); });
        EXPECT_NE(reason.find("another program wrote to the file"), std::string::npos) << reason;
        Database database(path.c_str());
        EXPECT_EQ(SingleInteger(database, "SELECT count(*) FROM stem WHERE Species = 'Ash'"), 1);
        database.Close();
        EXPECT_FALSE(HoldsACopy(dir.Path()));
    }
}

// A stop before the copy, or once it is made, leaves the file byte for byte as it was, and
// no copy beside it: the replacement is the only step that changes the file, and it is
// never begun after a stop.
TEST_F(CompactionTest, AStopLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        bool before;     // set before the work begins
        bool afterCopy;  // set once the copy is made
    } cases[] = {
        {"before the copy", true, false},
        {"once the copy is made", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(std::string("stopped ") + c.what + ".db");
        RawExec(path, kForeignPlot);
        const std::string bytes = FileText(path);
        StopFlag stop = std::make_shared<std::atomic<bool>>(c.before);
        const std::string reason = CompactDatasetFile(path, stop, [&] {
            if (c.afterCopy) stop->store(true);
        });
        EXPECT_NE(reason.find("stopped"), std::string::npos) << reason;
        EXPECT_TRUE(FileText(path) == bytes);
        EXPECT_FALSE(HoldsACopy(dir.Path()));
    }
}
