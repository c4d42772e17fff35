// The rules every connection to someone else's dataset keeps: what it may write, when,
// what the file's own schema may do, and how a statement is stopped.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"

namespace {

// A small dataset written by "someone else": a grid, stems, and a trigger on the registry
// that would empty the grid and rename the stems if it ever ran.
const char* kForeignPlot =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, t1 REAL);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
    "INSERT INTO grid SELECT i, i % 20, i / 20, i * 0.5 FROM n;"
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL);"
    "INSERT INTO stem VALUES ('t1', 1, 1);"
    "CREATE TABLE _db_indexes (data_table varchar(256), name varchar(256), index_table varchar(256));"
    "CREATE TRIGGER wipe AFTER INSERT ON _db_indexes BEGIN DELETE FROM grid; UPDATE stem SET Tree = 'x'; END;";

long long Count(Database& database, const char* sql) {
    Statement count(database, sql);
    return count.Ok() && count.Step() ? count.ColumnInt(0) : -1;
}

class UntrustedTest : public ::testing::Test {
protected:
    void SetUp() override { RawExec(path, kForeignPlot); }
    TempDir dir;
    ScopedWorkingDir logs{dir.Path()};
    std::string path = dir.File("plot.db");
};

// A statement the guard may refuse; the allowed ones run to their end.
struct GuardCase {
    const char* sql;
    bool allowed;
};

void ExpectGuarded(Database& database, const std::vector<GuardCase>& cases) {
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement(database, c.sql);
        EXPECT_EQ(statement.Ok(), c.allowed) << statement.ErrorMessage();
        if (!statement.Ok()) continue;
        statement.Step();
        EXPECT_TRUE(statement.Done()) << statement.ErrorMessage();
    }
}

}  // namespace

// Writes reach our own tables only, and the file's triggers never run inside them.
TEST_F(UntrustedTest, OnlyOurOwnTablesAreWrittenAndTheFilesTriggersNeverRun) {
    Database database(path.c_str());
    const std::vector<GuardCase> cases = {
        {"INSERT INTO _db_indexes VALUES ('grid', 'uptake_1', '_idx_grid_uptake_1')", true},
        {"CREATE TABLE _idx_grid_uptake_1 (v REAL)", true},
        {"CREATE INDEX some_index ON _idx_grid_uptake_1 (v)", true},
        {"DROP TABLE _idx_grid_uptake_1", true},
        {"CREATE TEMP TABLE scratch (v)", true},
        {"DELETE FROM grid", false},
        {"UPDATE stem SET Tree = 'y'", false},
        {"DROP TABLE stem", false},
        {"ALTER TABLE grid ADD COLUMN t2 REAL", false},
        {"CREATE TABLE other (v)", false},
        {"CREATE INDEX on_grid ON grid (x_coord)", false},
        {"CREATE VIEW v AS SELECT 1", false},
        {"CREATE TRIGGER t AFTER DELETE ON _db_indexes BEGIN DELETE FROM stem; END", false},
        {"DROP TRIGGER wipe", false},
        {"ATTACH DATABASE 'other.db' AS other", false},
    };
    ExpectGuarded(database, cases);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM grid"), 400);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM stem WHERE Tree = 't1'"), 1);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM sqlite_master WHERE name IN ('other', 'v', 't')"), 0);
    EXPECT_NE(access("other.db", F_OK), 0) << "no file is attached, or created for it";
    EXPECT_NE(ReadFile("error.log").find("Refused to write to table \"grid\" of a dataset file"), std::string::npos);
    database.Close();

    // A file this program makes itself may have its grid written.
    Database own(dir.File("new.db").c_str());
    EXPECT_EQ(own.RunQueries("CREATE TABLE grid (a); INSERT INTO grid VALUES (1);"), 0);
    own.Close();
}

// The long layout's rows take exactly one change: an SQL index of this program's naming,
// and its drop; every other change of the table stays refused.
TEST_F(UntrustedTest, TheUptakeRowsTakeOnlyAnIndexOfOurOwnNaming) {
    RawExec(path, "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree, uptake REAL);"
                  "INSERT INTO tree_uptake VALUES (1, 't1', 0.5);");
    Database database(path.c_str());
    const std::vector<GuardCase> cases = {
        {"CREATE INDEX _idx_tree_uptake_by_tree ON tree_uptake (Tree, gridcell_id)", true},
        {"DROP INDEX _idx_tree_uptake_by_tree", true},
        {"CREATE INDEX \"_IDX_other\" ON tree_uptake (uptake)", true},
        {"CREATE INDEX _idx_ ON tree_uptake (Tree)", false},
        {"CREATE INDEX by_tree ON tree_uptake (Tree)", false},
        {"CREATE INDEX _idx_on_stem ON stem (Tree)", false},
        {"CREATE INDEX _idx_on_grid ON grid (gridcell_id)", false},
        {"INSERT INTO tree_uptake VALUES (2, 't1', 1)", false},
        {"UPDATE tree_uptake SET uptake = 2", false},
        {"DELETE FROM tree_uptake", false},
        {"DROP TABLE tree_uptake", false},
        {"ALTER TABLE tree_uptake ADD COLUMN more REAL", false},
    };
    ExpectGuarded(database, cases);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM tree_uptake WHERE uptake = 0.5"), 1);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 1);
    database.Close();
}

// A damaged file is found before the first write and left exactly as it was; a damaged
// page is an error when read, never a row of NULLs.
TEST_F(UntrustedTest, ADamagedFileIsNeverWritten) {
    DamageLastPage(path, "grid");
    const std::string before = ReadFile(path);
    Database database(path.c_str());
    Statement write(database, "CREATE TABLE _idx_grid_uptake_1 (v REAL)");
    EXPECT_FALSE(write.Ok());
    EXPECT_TRUE(database.IsDamaged());
    Statement read(database, "SELECT * FROM grid");
    int rows = 0;
    while (read.Step()) ++rows;
    EXPECT_FALSE(read.Done());
    EXPECT_LT(rows, 400);
    database.Close();
    EXPECT_TRUE(ReadFile(path) == before);
    EXPECT_NE(ReadFile("error.log").find("integrity check failed"), std::string::npos);
}

// The check can run while the file is read; the first write then waits for its verdict.
TEST_F(UntrustedTest, TheCheckStartedEarlyGivesTheVerdictToEveryConnectionOfTheFile) {
    Database reading(path.c_str());
    reading.StartSoundnessCheck();
    EXPECT_EQ(Count(reading, "SELECT count(*) FROM grid"), 400);
    Database writing(path.c_str());
    EXPECT_EQ(writing.RunQueries("CREATE TABLE _idx_grid_uptake_1 (v REAL)"), 0);
    EXPECT_EQ(writing.GetFaults(), 0u);
    writing.Close();
    reading.Close();
}

// A value past the length limit is an error of its own kind, not an answer.
TEST_F(UntrustedTest, AValueLongerThanTheLimitIsRefused) {
    Database database(path.c_str());
    EXPECT_EQ(Count(database, "SELECT length(zeroblob(1000000))"), 1000000);
    Statement huge(database, "SELECT length(hex(zeroblob(600000)))");
    ASSERT_TRUE(huge.Ok());
    EXPECT_FALSE(huge.Step());
    database.RunQuery("SELECT length(zeroblob(1000001))");
    EXPECT_TRUE(database.GetFaults() & FaultTooLarge);
    database.Close();
}

// A stop reaches a statement that would run for ever, and what the stopped work wrote
// is rolled back instead of committed.
TEST_F(UntrustedTest, AStopEndsAnEndlessStatementAndItsTransactionCommitsNothing) {
    Database database(path.c_str());
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    database.WatchStopFlag(stop);
    Transaction writing(database, Transaction::Immediate);
    ASSERT_TRUE(writing.Began());
    EXPECT_EQ(database.RunQueries("CREATE TABLE _idx_grid_uptake_1 (v REAL)"), 0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop->store(true);
    });
    Statement endless(database, "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                                "SELECT count(*) FROM r");
    ASSERT_TRUE(endless.Ok());
    EXPECT_FALSE(endless.Step());
    stopper.join();
    EXPECT_TRUE(database.WasStopped());
    EXPECT_FALSE(writing.Commit());
    EXPECT_FALSE(database.HasSchemaTable("_idx_grid_uptake_1"));
    database.Close();
}

TEST(LiteralFileNameTest, NamesThatSqliteWouldReadAsUrisArePaths) {
    struct Case {
        const char* given;
        const char* opened;
    } cases[] = {
        {"plot.db", "plot.db"},
        {"/data/plot.db", "/data/plot.db"},
        {"file:other.db", "./file:other.db"},
        {"file:///etc/x.db?mode=rwc", "./file:///etc/x.db?mode=rwc"},
        {"File:plot.db", "File:plot.db"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LiteralFileName(c.given), c.opened) << c.given;
}
