// The connection: statuses and log lines, scripts, change notification, faults.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/Database.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"
#include "tests/data/DatabaseFixture.h"

namespace {

// Exercises a SQLite connection wrapper through its public calls and through the log files it
// leaves in the working directory. A test takes the fixture's fresh database or builds its own
// files in a temporary folder, runs statements, then compares statuses, row counts and log text.
// Change is the record that RecordChange appends to a vector passed along as an opaque pointer, so
// that kinds and tables can be compared after the statements ran. The fault tests prepare files
// with raw SQLite helpers first, so the wrapper meets the damage or the lock through its own
// connection.
struct Change {
    int kind;
    std::string table;
};

// The data pointer must be the address of a std::vector<Change> that stays alive while statements
// can still change rows. The table name is copied into a std::string, so a record does not depend
// on the pointer once the callback has returned.
void RecordChange(void* data, int kind, const char* table) {
    static_cast<std::vector<Change>*>(data)->push_back(Change{kind, table});
}

}  // namespace

TEST_F(DatabaseTest, StatementStatusesAndLogLines) {
    EXPECT_EQ(db.GetStatus(), DatabaseOpen);

    Result missing = db.RunQuery("SELECT * FROM nothere");
    EXPECT_EQ(missing.GetStatus(), ResultError);
    EXPECT_EQ(missing.NumRows(), 0);
    // The parentheses hold SQLite's result code and message; 1 is SQLITE_ERROR.
    EXPECT_NE(ErrorLog().find("(error) Problem compiling SQL statement: SELECT * FROM nothere (1: no such table: nothere)\n"),
              std::string::npos)
        << ErrorLog();

    EXPECT_EQ(db.RunQuery("").GetStatus(), ResultError);
    // Code 0 is SQLITE_OK: SQLite accepts text that holds no statement but hands back nothing to
    // run, and the wrapper still reports that as ResultError.
    EXPECT_NE(ErrorLog().find("Problem compiling SQL statement:  (0: "), std::string::npos);

    Result created = db.RunQuery("CREATE TABLE t (a integer, b real, c text)");
    EXPECT_EQ(created.GetStatus(), ResultNoRows);
    EXPECT_EQ(created.NumRows(), 0);
    EXPECT_EQ(created.NumColumns(), 0);
    EXPECT_EQ(db.RunQuery("CREATE TABLE t (a integer)").GetStatus(), ResultError);

    // An empty table answers with the same status as a statement that returns nothing, so
    // ResultNoRows does not tell the two apart.
    EXPECT_EQ(db.RunQuery("SELECT * FROM t").GetStatus(), ResultNoRows);
    EXPECT_EQ(db.RunQuery(Query("INSERT INTO t VALUES (%d, %f, '%s')", 1, 2.5, "x")).GetStatus(), ResultNoRows);

    // A statement with a trailing semicolon cannot be counted: no rows, and no log line.
    std::string before = ErrorLog();
    Result terminated = db.RunQuery("SELECT * FROM t;");
    EXPECT_EQ(terminated.GetStatus(), ResultNoRows);
    EXPECT_FALSE(terminated.HasMore());
    EXPECT_EQ(ErrorLog(), before);

    db.RunQuery("CREATE TABLE u (v integer UNIQUE)");
    db.RunQuery("INSERT INTO u VALUES (1)");
    // This statement compiles and fails while it runs, which has its own log line; 19 is
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(db.RunQuery("INSERT INTO u VALUES (1)").GetStatus(), ResultError);
    EXPECT_NE(ErrorLog().find("Error running SQL query. (19: UNIQUE constraint failed: u.v)"), std::string::npos);
}

TEST_F(DatabaseTest, ScriptsCountFailedStatements) {
    EXPECT_EQ(db.RunQueries("CREATE TABLE a (x integer);CREATE TABLE b (y integer);"), 0);
    EXPECT_EQ(db.RunQuery("SELECT * FROM b").GetStatus(), ResultNoRows);
    EXPECT_EQ(ConsoleLog(), "");

    EXPECT_EQ(db.RunQueries(""), 1);
    EXPECT_NE(ConsoleLog().find("(console) RunQueries: 1 of 1 queries failed\n"), std::string::npos);

    // The blank after the last semicolon counts as a third statement, one that fails, so two good
    // statements give 1 of 3. In the first script above nothing follows the last semicolon and the
    // count stays 0.
    EXPECT_EQ(db.RunQueries("CREATE TABLE c (x integer); CREATE TABLE d (x integer); "), 1);
    EXPECT_NE(ConsoleLog().find("RunQueries: 1 of 3 queries failed"), std::string::npos);

    // A failing statement does not stop the ones after it.
    EXPECT_EQ(db.RunQueries("INSERT INTO nothere VALUES (1);INSERT INTO a VALUES (1);"), 1);
    EXPECT_EQ(db.RunQuery("SELECT * FROM a").NumRows(), 1);
    EXPECT_GE(db.RunQueries("garbage ( ;"), 1);  // ends, with the failures counted
}

TEST_F(DatabaseTest, ChangesReachTheRegisteredCallback) {
    std::vector<Change> changes;
    db.RunQuery("CREATE TABLE t (a integer)");
    db.RunQuery("INSERT INTO t VALUES (0)");  // no callback yet: nothing recorded
    db.RegisterCallback(RecordChange, &changes);
    db.RunQuery("INSERT INTO t VALUES (1)");
    db.RunQuery("UPDATE t SET a = 2 WHERE a = 1");
    // SQLite's own update hook skips rows removed by its truncate optimization, which a DELETE
    // without WHERE can take; the condition keeps the row deleted one by one.
    db.RunQuery("DELETE FROM t WHERE a = 2");
    // One row matches each of the three statements, so there are three records. ASSERT stops here
    // on a mismatch, because the lines below index into the vector.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, DataInserted);
    EXPECT_EQ(changes[0].table, "t");
    EXPECT_EQ(changes[1].kind, DataUpdated);
    EXPECT_EQ(changes[2].kind, DataDeleted);
}

TEST(DatabaseOpen, FailureIsLoggedAndLaterCallsDoNotCrash) {
    TempDir dir;
    // Has to come before the Database, whose constructor already writes error.log when opening
    // fails.
    ScopedWorkingDir cwd(dir.Path());
    // SQLite creates a missing file but not missing folders, so this open fails.
    Database db(dir.File("missing/folder/x.db").c_str());
    EXPECT_EQ(db.GetStatus(), DatabaseFailed);
    EXPECT_NE(ReadFile("error.log").find("(error) Error opening database.\n\n"), std::string::npos);
    EXPECT_EQ(db.RunQuery("SELECT 1").GetStatus(), ResultError);
    EXPECT_EQ(db.RunQueries("SELECT 1;"), 1);
}

TEST_F(DatabaseTest, CloseReportsTheEngineCode) {
    EXPECT_EQ(db.Close(), SQLITE_OK);
}

namespace {

// A table t of 2000 rows spread over many pages, with the type byte of its last leaf page
// broken: reading the whole table meets SQLITE_CORRUPT, reading its first rows does not.
std::string DamagedFile(const TempDir& dir) {
    const std::string path = dir.File("damaged.db");
    // The recursion starts at 0 and adds a row while i < 1999, so i ends at 1999 and the table has
    // 2000 rows.
    RawExec(path,
            "CREATE TABLE t (a int, b text);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
            "INSERT INTO t SELECT i, printf('row %d of the table', i) FROM n;");
    DamageLastPage(path, "t");
    return path;
}

}  // namespace

// Corruption, a lock that outlasts the busy timeout and a read-only file are remembered by
// the connection, whichever statement met them, so callers can tell the user afterwards.
TEST(DatabaseFaultsTest, TheConnectionRemembersWhatWentWrong) {
    TempDir dir;
    const std::string damaged = DamagedFile(dir);
    const std::string notDatabase = dir.File("header-only.db");
    {
        // The 16-byte signature of a SQLite file: 15 characters and a NUL, added by hand because
        // std::string stops at the literal's terminator. With 4080 filler bytes the file is 4096
        // bytes long and nothing after the signature makes sense.
        std::string bytes = std::string("SQLite format 3") + '\0';
        bytes += std::string(4080, '\x5a');
        FILE* file = std::fopen(notDatabase.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const std::string good = dir.File("good.db");
    RawExec(good, "CREATE TABLE t (a int); INSERT INTO t VALUES (1), (2);");

    // One way of using a file, with the exact set of fault bits the connection should hold
    // afterwards.
    struct Case {
        const char* what;
        std::string path;
        std::function<void(Database&)> use;
        unsigned faults;
    };
    const std::vector<Case> cases = {
        {"whole read of a damaged table", damaged,
         [](Database& db) {
             Result all = db.RunQuery("SELECT * FROM t");
             while (all.HasMore()) all.Next();
         },
         FaultDamaged},
        {"bulk read of a damaged table", damaged,
         [](Database& db) {
             Statement all(db, "SELECT * FROM t");
             // Step stops returning true at the broken page, so the loop ends as it would after
             // the last row; the connection's faults show that the read was cut short.
             while (all.Step()) {}
         },
         FaultDamaged},
        {"a script over a damaged table", damaged, [](Database& db) { db.RunQueries("DELETE FROM t;"); },
         FaultDamaged},
        {"first rows of a damaged table", damaged, [](Database& db) { db.RunQuery("SELECT * FROM t LIMIT 3"); },
         0u},
        {"a file with the header only", notDatabase, [](Database& db) { db.RunQuery("SELECT * FROM t"); },
         FaultDamaged},
        {"a missing table is no fault", good, [](Database& db) { db.RunQuery("SELECT * FROM nothing"); }, 0u},
        {"a sound file", good,
         [](Database& db) {
             Result all = db.RunQuery("SELECT * FROM t");
             while (all.HasMore()) all.Next();
         },
         0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults stay with a connection, so a new one per case keeps one case's fault out of the
        // next.
        Database database(c.path.c_str());
        // Opening alone records nothing, even for a damaged file; the fault appears when a
        // statement reads the bad part.
        ASSERT_EQ(database.GetFaults(), 0u);
        c.use(database);
        EXPECT_EQ(database.GetFaults(), c.faults);
        EXPECT_EQ(database.IsDamaged(), (c.faults & FaultDamaged) != 0);
        database.Close();
    }
}

TEST(DatabaseFaultsTest, ALockThatOutlastsTheWaitAndACompanionsDamageAreRecorded) {
    TempDir dir;
    const std::string path = dir.File("plot.db");
    RawExec(path, "CREATE TABLE t (a int); INSERT INTO t VALUES (1);");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // Holds the file against other connections until the ROLLBACK below, longer than the wrapper
    // is willing to wait.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Database database(path.c_str());
        // An immediate transaction asks for the write lock at once, so the refusal shows in
        // Began() and not at a later write.
        Transaction writing(database, Transaction::Immediate);
        EXPECT_FALSE(writing.Began());
        EXPECT_EQ(database.GetFaults(), static_cast<unsigned>(FaultLocked));
        database.Close();
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    const std::string damaged = DamagedFile(dir);
    Database database(damaged.c_str());
    {
        // The companion reads through its own handle, yet what it meets must show up in the faults
        // of the database it was made from. The scope ends the statement first, then the
        // companion, before the main connection is checked and closed.
        ReadOnlyConnection companion(database);
        ASSERT_TRUE(companion.Ok());
        Statement all(companion.GetHandle(), "SELECT * FROM t");
        while (all.Step()) {}
    }
    EXPECT_TRUE(database.IsDamaged());
    database.Close();
}
