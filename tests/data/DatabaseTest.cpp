// SQL access: statuses, advance row counts, row copies, scripts, change notification.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "data/Database.h"
#include "tests/common/TempDir.h"

namespace {

// A fresh database in its own folder, which is also the working directory for the logs.
class DatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir cwd{dir.Path()};
    Database db{dir.File("test.db").c_str()};

    std::string ErrorLog() { return ReadFile("error.log"); }
    std::string ConsoleLog() { return ReadFile("console.log"); }
};

struct Change {
    int kind;
    std::string table;
};

void RecordChange(void* data, int kind, const char* table) {
    static_cast<std::vector<Change>*>(data)->push_back(Change{kind, table});
}

}  // namespace

TEST(Query, FormatsAppendsAndSharesItsText) {
    Query empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.GetQuery(), "");

    Query query("SELECT * FROM %s WHERE x > %f", "grid", 1.5);
    EXPECT_STREQ(query.GetQuery(), "SELECT * FROM grid WHERE x > 1.500000");
    Query copy(query);
    copy.AppendQuery(" AND y < %d", 3);
    EXPECT_STREQ(query.GetQuery(), "SELECT * FROM grid WHERE x > 1.500000 AND y < 3");

    std::string longText(300, 'a');
    copy.SetQuery("%s", longText.c_str());  // beyond the first 128 bytes
    EXPECT_EQ(std::string(query.GetQuery()), longText);
    for (int i = 0; i < 100; ++i) query.AppendQuery("%d", i % 10);
    EXPECT_EQ(std::string(copy.GetQuery()).size(), 400u);
    EXPECT_FALSE(copy.IsEmpty());
}

TEST_F(DatabaseTest, StatementStatusesAndLogLines) {
    EXPECT_EQ(db.GetStatus(), DatabaseOpen);

    Result missing = db.RunQuery("SELECT * FROM nothere");
    EXPECT_EQ(missing.GetStatus(), ResultError);
    EXPECT_EQ(missing.NumRows(), 0);
    EXPECT_NE(ErrorLog().find("(error) Problem compiling SQL statement: SELECT * FROM nothere (1: no such table: nothere)\n"),
              std::string::npos)
        << ErrorLog();

    EXPECT_EQ(db.RunQuery("").GetStatus(), ResultError);
    EXPECT_NE(ErrorLog().find("Problem compiling SQL statement:  (0: "), std::string::npos);

    Result created = db.RunQuery("CREATE TABLE t (a integer, b real, c text)");
    EXPECT_EQ(created.GetStatus(), ResultNoRows);
    EXPECT_EQ(created.NumRows(), 0);
    EXPECT_EQ(created.NumColumns(), 0);
    EXPECT_EQ(db.RunQuery("CREATE TABLE t (a integer)").GetStatus(), ResultError);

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
    EXPECT_EQ(db.RunQuery("INSERT INTO u VALUES (1)").GetStatus(), ResultError);
    EXPECT_NE(ErrorLog().find("Error running SQL query. (19: UNIQUE constraint failed: u.v)"), std::string::npos);
}

TEST_F(DatabaseTest, RowsAreCountedInAdvanceAndReadOnce) {
    db.RunQueries("CREATE TABLE t (a integer, b real, c text);"
                  "INSERT INTO t VALUES (1, 1.5, 'one');"
                  "INSERT INTO t VALUES (2, 2.5, 'two');"
                  "INSERT INTO t VALUES (3, 3.5, 'three');");
    Result result = db.RunQuery("SELECT * FROM t ORDER BY a");
    ASSERT_EQ(result.GetStatus(), ResultRows);
    EXPECT_EQ(result.NumRows(), 3);
    EXPECT_EQ(result.NumColumns(), 3);
    std::vector<Column> columns = result.GetColumns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_STREQ(columns[0].name, "a");
    EXPECT_EQ(columns[0].kind, ColumnInt);
    EXPECT_EQ(columns[1].kind, ColumnFloat);
    EXPECT_EQ(columns[2].kind, ColumnText);
    EXPECT_EQ(columns[2].value, nullptr);

    std::vector<Row> rows;
    while (result.HasMore()) rows.push_back(result.Next());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(result.Next().NumColumns(), 0);
    EXPECT_STREQ(rows[2].GetText("c"), "three");
    EXPECT_FLOAT_EQ(rows[1].GetFloat(1), 2.5f);

    result.Begin();  // rewinds to the first row
    ASSERT_TRUE(result.HasMore());
    EXPECT_EQ(result.Next().GetInt("a"), 1);

    // The rows are copies: they outlive the result and its statement.
    result.Delete();
    EXPECT_FALSE(result.HasMore());
    result = Result();
    EXPECT_EQ(result.GetStatus(), ResultEmpty);
    EXPECT_EQ(rows[0].GetInt("a"), 1);
    EXPECT_STREQ(rows[0].GetText(2), "one");
}

TEST_F(DatabaseTest, ShortResultsReadLikeLongOnes) {
    db.RunQueries("CREATE TABLE t (a integer); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    struct Case {
        const char* sql;
        int rows;
    } cases[] = {{"SELECT a FROM t ORDER BY a LIMIT 1", 1}, {"SELECT a FROM t ORDER BY a", 2}};
    for (const Case& c : cases) {
        Result result = db.RunQuery(c.sql);
        ASSERT_EQ(result.GetStatus(), ResultRows) << c.sql;
        EXPECT_EQ(result.NumRows(), c.rows);
        for (int pass = 0; pass < 2; ++pass) {  // a second pass after a rewind
            int read = 0;
            while (result.HasMore()) EXPECT_EQ(result.Next().GetInt("a"), ++read);
            EXPECT_EQ(read, c.rows) << c.sql;
            EXPECT_EQ(result.Next().NumColumns(), 0);
            result.Begin();
        }
        result.Begin();  // rewinding twice in a row changes nothing
        EXPECT_EQ(result.Next().GetInt(0), 1);
        result.Delete();
        EXPECT_FALSE(result.HasMore());
        result.Begin();
        EXPECT_FALSE(result.HasMore());
    }
    Result fresh = db.RunQuery("SELECT a FROM t ORDER BY a");
    fresh.Delete();  // before the first row was taken
    EXPECT_FALSE(fresh.HasMore());
    EXPECT_EQ(fresh.Next().NumColumns(), 0);
}

TEST_F(DatabaseTest, RewindSeesChangesMadeSinceTheFirstRow) {
    db.RunQueries("CREATE TABLE t (a integer); INSERT INTO t VALUES (1);");
    Result result = db.RunQuery("SELECT a FROM t");
    db.RunQuery("UPDATE t SET a = 5");
    result.Begin();
    EXPECT_EQ(result.Next().GetInt("a"), 5);
}

TEST_F(DatabaseTest, KindOfTheFirstRowHoldsForEveryRow) {
    db.RunQueries("CREATE TABLE t (id integer, v);"
                  "INSERT INTO t VALUES (1, 3);"
                  "INSERT INTO t VALUES (2, 2.7);"
                  "INSERT INTO t VALUES (3, 1234567.891);"
                  "INSERT INTO t VALUES (4, NULL);");
    Result ints = db.RunQuery("SELECT v FROM t ORDER BY id");
    ints.Next();
    Row second = ints.Next();
    EXPECT_EQ(second.GetInt("v"), 2);
    EXPECT_FLOAT_EQ(second.GetFloat("v"), 2.0f);
    EXPECT_STREQ(second.GetText("v"), "2");

    Result reals = db.RunQuery("SELECT v FROM t WHERE id >= 2 ORDER BY id");
    EXPECT_EQ(reals.GetColumns()[0].kind, ColumnFloat);
    reals.Next();
    Row big = reals.Next();
    EXPECT_EQ(big.GetFloat("v"), 1234567.875f);
    EXPECT_EQ(big.GetInt("v"), 1234567);
    EXPECT_STREQ(big.GetText("v"), "1234567.875000");

    // A NULL first value makes the column text; every later value is read as text.
    Result texts = db.RunQuery("SELECT v FROM t ORDER BY id DESC");
    EXPECT_EQ(texts.GetColumns()[0].kind, ColumnText);
    EXPECT_STREQ(texts.Next().GetText("v"), "");
    EXPECT_FLOAT_EQ(texts.Next().GetFloat("v"), 1234567.891f);
}

TEST_F(DatabaseTest, NumberTextsAndDefaults) {
    db.RunQueries("CREATE TABLE t (a integer, b integer, c integer); INSERT INTO t VALUES (-2147483648, 42, 7);");
    Row row = db.RunQuery("SELECT * FROM t").Next();
    EXPECT_STREQ(row.GetText("a"), "-214748364");  // cut to ten characters
    EXPECT_STREQ(row.GetText(1), "42");
    const char* first = row.GetText(1);
    EXPECT_EQ(row.GetText(1), first);  // stays valid and the same while the row lives

    EXPECT_STREQ(row.GetText("missing"), "");
    EXPECT_EQ(row.GetInt(-1), 0);
    EXPECT_EQ(row.GetFloat(99), 0.0f);
    EXPECT_EQ(row.GetInt(3), 0);
    EXPECT_EQ(row.NumColumns(), 3);
    EXPECT_EQ(row.GetInt("c"), 7);

    Row empty;
    EXPECT_EQ(empty.NumColumns(), 0);
    EXPECT_STREQ(empty.GetText(0), "");
    EXPECT_EQ(empty.GetInt("a"), 0);
}

TEST_F(DatabaseTest, ColumnsGoByTheirOriginNameAndLaterDuplicatesWin) {
    db.RunQueries("CREATE TABLE grid (x_coord real, Y real); INSERT INTO grid VALUES (1.5, 2.5);"
                  "CREATE TABLE other (x_coord real); INSERT INTO other VALUES (9.5);");
    Row aliased = db.RunQuery("SELECT x_coord AS x FROM grid").Next();
    EXPECT_FLOAT_EQ(aliased.GetFloat("x_coord"), 1.5f);
    EXPECT_EQ(aliased.GetFloat("x"), 0.0f);
    EXPECT_EQ(aliased.GetFloat("X_COORD"), 0.0f);  // names are case-sensitive

    Row doubled = db.RunQuery("SELECT grid.x_coord, other.x_coord, grid.Y FROM grid, other").Next();
    EXPECT_EQ(doubled.NumColumns(), 3);
    EXPECT_FLOAT_EQ(doubled.GetFloat("x_coord"), 9.5f);
    EXPECT_FLOAT_EQ(doubled.GetFloat(0), 9.5f);  // position 0 is looked up by its name
    EXPECT_FLOAT_EQ(doubled.GetFloat(2), 2.5f);

    Row expression = db.RunQuery("SELECT 1 + 1 AS two").Next();
    EXPECT_EQ(expression.GetInt("two"), 2);
}

TEST_F(DatabaseTest, ScriptsCountFailedStatements) {
    EXPECT_EQ(db.RunQueries("CREATE TABLE a (x integer);CREATE TABLE b (y integer);"), 0);
    EXPECT_EQ(db.RunQuery("SELECT * FROM b").GetStatus(), ResultNoRows);
    EXPECT_EQ(ConsoleLog(), "");

    EXPECT_EQ(db.RunQueries(""), 1);
    EXPECT_NE(ConsoleLog().find("(console) RunQueries: 1 of 1 queries failed\n"), std::string::npos);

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
    db.RunQuery("DELETE FROM t WHERE a = 2");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, DataInserted);
    EXPECT_EQ(changes[0].table, "t");
    EXPECT_EQ(changes[1].kind, DataUpdated);
    EXPECT_EQ(changes[2].kind, DataDeleted);
}

TEST(DatabaseOpen, FailureIsLoggedAndLaterCallsDoNotCrash) {
    TempDir dir;
    ScopedWorkingDir cwd(dir.Path());
    Database db(dir.File("missing/folder/x.db").c_str());
    EXPECT_EQ(db.GetStatus(), DatabaseFailed);
    EXPECT_NE(ReadFile("error.log").find("(error) Error opening database.\n\n"), std::string::npos);
    EXPECT_EQ(db.RunQuery("SELECT 1").GetStatus(), ResultError);
    EXPECT_EQ(db.RunQueries("SELECT 1;"), 1);
}

TEST_F(DatabaseTest, CloseReportsTheEngineCode) {
    EXPECT_EQ(db.Close(), SQLITE_OK);
}

TEST_F(DatabaseTest, StatementsBindStepAndNeverLog) {
    db.RunQuery("CREATE TABLE t (a integer, b real, c text)");
    {
        Transaction transaction(db);
        Statement insert(db, "INSERT INTO t VALUES (?, ?, ?)");
        ASSERT_TRUE(insert.Ok());
        for (int i = 0; i < 3; ++i) {
            insert.BindInt(1, i);
            insert.BindDouble(2, i + 0.5);
            insert.BindText(3, "it's \"quoted\"");
            EXPECT_FALSE(insert.Step());
            EXPECT_TRUE(insert.Done());
            insert.Reset();
        }
        EXPECT_TRUE(transaction.Commit());
    }
    Statement select(db, "SELECT a, b, c FROM t ORDER BY a");
    int rows = 0;
    while (select.Step()) {
        EXPECT_EQ(select.ColumnInt(0), rows);
        EXPECT_EQ(select.ColumnType(1), SQLITE_FLOAT);
        EXPECT_STREQ(select.ColumnText(2), "it's \"quoted\"");
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_STREQ(select.ColumnName(0), "a");

    Statement broken(db, "SELECT * FROM nothere");
    EXPECT_FALSE(broken.Ok());
    EXPECT_NE(std::string(broken.ErrorMessage()).find("no such table"), std::string::npos);
    EXPECT_FALSE(broken.Step());
    Statement moved(std::move(broken));
    EXPECT_FALSE(moved.Ok());
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(DatabaseTest, TransactionsRollBackUnlessCommittedAndNest) {
    db.RunQuery("CREATE TABLE t (a integer)");
    {
        Transaction outer(db);
        db.RunQuery("INSERT INTO t VALUES (1)");
        {
            Transaction inner(db);  // part of the outer one
            db.RunQuery("INSERT INTO t VALUES (2)");
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_FALSE(sqlite3_get_autocommit(db.GetHandle()));
    }  // not committed: both rows go
    EXPECT_EQ(db.RunQuery("SELECT * FROM t").GetStatus(), ResultNoRows);
    {
        Transaction transaction(db);
        db.RunQuery("INSERT INTO t VALUES (3)");
        EXPECT_TRUE(transaction.Commit());
        EXPECT_FALSE(transaction.Commit());  // only once
    }
    EXPECT_EQ(db.RunQuery("SELECT * FROM t").NumRows(), 1);
}

namespace {

void RawExec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A table t of 2000 rows spread over many pages, with the type byte of its last leaf page
// broken: reading the whole table meets SQLITE_CORRUPT, reading its first rows does not.
std::string DamagedFile(const TempDir& dir) {
    const std::string path = dir.File("damaged.db");
    RawExec(path,
            "CREATE TABLE t (a int, b text);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
            "INSERT INTO t SELECT i, printf('row %d of the table', i) FROM n;");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 't'", -1, &statement, nullptr);
    sqlite3_step(statement);
    const long root = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    FILE* file = std::fopen(path.c_str(), "r+b");
    unsigned char header[12];
    std::fseek(file, (root - 1) * 4096, SEEK_SET);
    std::fread(header, 1, sizeof header, file);
    const long last = (header[8] << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
    std::fseek(file, (last - 1) * 4096, SEEK_SET);
    std::fputc(0x07, file);
    std::fclose(file);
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
        std::string bytes = std::string("SQLite format 3") + '\0';
        bytes += std::string(4080, '\x5a');
        FILE* file = std::fopen(notDatabase.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    const std::string good = dir.File("good.db");
    RawExec(good, "CREATE TABLE t (a int); INSERT INTO t VALUES (1), (2);");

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
        Database database(c.path.c_str());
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
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Database database(path.c_str());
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
        ReadOnlyConnection companion(database);
        ASSERT_TRUE(companion.Ok());
        Statement all(companion.GetHandle(), "SELECT * FROM t");
        while (all.Step()) {}
    }
    EXPECT_TRUE(database.IsDamaged());
    database.Close();
}
