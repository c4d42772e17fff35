// Prepared statements and transactions.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "tests/data/DatabaseFixture.h"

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

// A writer whose pages no longer fit its cache must lock everybody out to put them into
// the file. A connection that holds a ReadLock keeps reading meanwhile (the writer keeps its
// pages instead); without one, its next read finds the file locked until the writer commits.
TEST_F(DatabaseTest, ReadLockKeepsReadingWhileAnotherConnectionWritesMore) {
    db.RunQuery("CREATE TABLE t (a blob)");
    db.RunQuery("INSERT INTO t VALUES (zeroblob(100))");
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        Database writer(dir.File("test.db").c_str(), FileOrigin::CreatedHere);  // another program's
        sqlite3_busy_timeout(writer.GetHandle(), 0);
        sqlite3_busy_timeout(db.GetHandle(), 0);
        std::unique_ptr<ReadLock> reading(locked ? new ReadLock(db) : nullptr);
        SingleInteger(writer, "PRAGMA cache_size = 10");
        SingleInteger(writer, "PRAGMA cache_spill = 1");
        Transaction writing(writer, Transaction::Immediate);
        ASSERT_TRUE(writing.Began());
        // A few hundred pages: far more than the writer's cache of ten.
        Statement insert(writer, "INSERT INTO t SELECT zeroblob(1000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION "
                                 "ALL SELECT i + 1 FROM n WHERE i < 500) SELECT i FROM n)");
        ASSERT_TRUE(insert.Ok());
        insert.Step();
        EXPECT_TRUE(insert.Done());
        EXPECT_EQ(SingleInteger(db, "SELECT count(*) FROM t"), locked ? 1 : -1);
        reading.reset();
        EXPECT_TRUE(writing.Commit());
        EXPECT_EQ(SingleInteger(db, "SELECT count(*) FROM t"), 1 + 500);
        db.RunQuery("DELETE FROM t WHERE rowid > 1");
    }
}

// A statement's failure, once its user chooses to report it, reads in the error log as
// the Result API's own lines; a statement that did not fail writes nothing.
TEST_F(DatabaseTest, StatementFailuresAreLoggedInTheResultApisWords) {
    db.RunQuery("CREATE TABLE u (v integer UNIQUE)");
    db.RunQuery("INSERT INTO u VALUES (1)");
    const std::string before = ErrorLog();

    Statement fine(db, "SELECT v FROM u");
    fine.LogFailure();
    EXPECT_TRUE(fine.Step());
    fine.LogFailure();
    EXPECT_EQ(ErrorLog(), before);

    Statement missing(db, "SELECT * FROM nothere");
    missing.LogFailure();
    Statement duplicate(db, "INSERT INTO u VALUES (1)");
    EXPECT_FALSE(duplicate.Step());
    duplicate.LogFailure();
    const std::string added = ErrorLog().substr(before.size());
    EXPECT_NE(added.find("(error) Problem compiling SQL statement: SELECT * FROM nothere (1: no such table: nothere)\n"),
              std::string::npos)
        << added;
    EXPECT_NE(added.find("(error) Error running SQL query. (19: UNIQUE constraint failed: u.v)\n"), std::string::npos)
        << added;
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 2) << added;
}
