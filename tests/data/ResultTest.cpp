// Results and rows: advance row counts, rewinds, column kinds and names, row copies.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/data/DatabaseFixture.h"

// The row count is known before the first row is taken, and rows then come out in one forward pass
// until Begin rewinds.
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
    // Columns describe the result and carry no cell value; values are reached through rows.
    EXPECT_EQ(columns[2].value, nullptr);

    std::vector<Row> rows;
    while (result.HasMore()) rows.push_back(result.Next());
    ASSERT_EQ(rows.size(), 3u);
    // Reading past the end gives a row without columns instead of failing, so HasMore is what
    // tells the end from data.
    EXPECT_EQ(result.Next().NumColumns(), 0);
    EXPECT_STREQ(rows[2].GetText("c"), "three");
    EXPECT_FLOAT_EQ(rows[1].GetFloat(1), 2.5f);

    result.Begin();  // rewinds to the first row
    ASSERT_TRUE(result.HasMore());
    EXPECT_EQ(result.Next().GetInt("a"), 1);

    // The rows are copies: they outlive the result and its statement.
    result.Delete();
    EXPECT_FALSE(result.HasMore());
    // Assigning an empty result replaces the old one, so the rows kept above can no longer lean on
    // it for their values.
    result = Result();
    EXPECT_EQ(result.GetStatus(), ResultEmpty);
    EXPECT_EQ(rows[0].GetInt("a"), 1);
    EXPECT_STREQ(rows[0].GetText(2), "one");
}

// One row and two rows are tried alike, since looking ahead for the first row and the end must not
// change what a caller sees. Each result is read to its end twice, then rewound, deleted and
// rewound again.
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
            // The counter is also the expected value: the rows hold 1, 2 in order, so a skipped or
            // repeated row fails at once.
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
        // A rewind does not bring a deleted result back to life.
        result.Begin();
        EXPECT_FALSE(result.HasMore());
    }
    Result fresh = db.RunQuery("SELECT a FROM t ORDER BY a");
    // Rows that were fetched ahead but not yet handed out must vanish with the result too.
    fresh.Delete();  // before the first row was taken
    EXPECT_FALSE(fresh.HasMore());
    EXPECT_EQ(fresh.Next().NumColumns(), 0);
}

// Begin runs the select again instead of replaying a stored first row, so the value is 5, not the
// 1 that was there when the query was made.
TEST_F(DatabaseTest, RewindSeesChangesMadeSinceTheFirstRow) {
    db.RunQueries("CREATE TABLE t (a integer); INSERT INTO t VALUES (1);");
    Result result = db.RunQuery("SELECT a FROM t");
    db.RunQuery("UPDATE t SET a = 5");
    result.Begin();
    EXPECT_EQ(result.Next().GetInt("a"), 5);
}

TEST_F(DatabaseTest, KindOfTheFirstRowHoldsForEveryRow) {
    // Column v has no declared type, so SQLite keeps each value in the type it was inserted with
    // and one column can mix integers, reals and NULL. The kind found in the first row then
    // decides how later rows are read.
    db.RunQueries("CREATE TABLE t (id integer, v);"
                  "INSERT INTO t VALUES (1, 3);"
                  "INSERT INTO t VALUES (2, 2.7);"
                  "INSERT INTO t VALUES (3, 1234567.891);"
                  "INSERT INTO t VALUES (4, NULL);");
    // The second row read as a whole number, a float and text.
    auto expectSecondRow = [](Result& rows, int asInt, float asFloat, const char* asText) {
        // The first row is only stepped over: it has set the kind, and the second is the one that
        // may not fit it.
        rows.Next();
        const Row second = rows.Next();
        EXPECT_EQ(second.GetInt("v"), asInt);
        EXPECT_EQ(second.GetFloat("v"), asFloat);
        EXPECT_STREQ(second.GetText("v"), asText);
    };
    Result ints = db.RunQuery("SELECT v FROM t ORDER BY id");
    // The first value is the integer 3, so 2.7 is read as an integer and cut to 2. The fraction is
    // lost for the float and the text as well, not just for GetInt.
    expectSecondRow(ints, 2, 2.0f, "2");

    Result reals = db.RunQuery("SELECT v FROM t WHERE id >= 2 ORDER BY id");
    EXPECT_EQ(reals.GetColumns()[0].kind, ColumnFloat);
    // Here 2.7 comes first and makes the column a float. Floats of this size are 0.125 apart, so
    // 1234567.891 is held as 1234567.875, and the text is made from that rounded value with six
    // decimals.
    expectSecondRow(reals, 1234567, 1234567.875f, "1234567.875000");

    // A NULL first value makes the column text; every later value is read as text.
    Result texts = db.RunQuery("SELECT v FROM t ORDER BY id DESC");
    EXPECT_EQ(texts.GetColumns()[0].kind, ColumnText);
    // Descending order puts the NULL of row 4 first. It reads as an empty text, and the number
    // after it is converted back from its text.
    EXPECT_STREQ(texts.Next().GetText("v"), "");
    EXPECT_FLOAT_EQ(texts.Next().GetFloat("v"), 1234567.891f);
}

TEST_F(DatabaseTest, NumberTextsAndDefaults) {
    db.RunQueries("CREATE TABLE t (a integer, b integer, c integer); INSERT INTO t VALUES (-2147483648, 42, 7);");
    Row row = db.RunQuery("SELECT * FROM t").Next();
    EXPECT_STREQ(row.GetText("a"), "-214748364");  // cut to ten characters
    EXPECT_STREQ(row.GetText(1), "42");
    const char* first = row.GetText(1);
    // The text of a number has to be made on request. Comparing the addresses shows that a second
    // call hands out the same buffer.
    EXPECT_EQ(row.GetText(1), first);  // stays valid and the same while the row lives

    // An unknown name or a position out of range gives an empty text or zero instead of an error.
    // Positions start at 0, so with three columns 3 is already one too far. A misspelt name
    // therefore looks just like a zero in the data.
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

// A column selected under an alias is still looked up by its name in the table, so "x" finds
// nothing and gives 0. Queries that rename a column must go on reading it by the old name.
TEST_F(DatabaseTest, ColumnsGoByTheirOriginNameAndLaterDuplicatesWin) {
    db.RunQueries("CREATE TABLE grid (x_coord real, Y real); INSERT INTO grid VALUES (1.5, 2.5);"
                  "CREATE TABLE other (x_coord real); INSERT INTO other VALUES (9.5);");
    Row aliased = db.RunQuery("SELECT x_coord AS x FROM grid").Next();
    EXPECT_FLOAT_EQ(aliased.GetFloat("x_coord"), 1.5f);
    EXPECT_EQ(aliased.GetFloat("x"), 0.0f);
    EXPECT_EQ(aliased.GetFloat("X_COORD"), 0.0f);  // names are case-sensitive

    // One row joined with one row gives the cells 1.5, 9.5 and 2.5, the first two both named
    // x_coord. The later one wins by name, and by position 0 as well, so 1.5 cannot be reached. Y
    // is unique and unaffected.
    Row doubled = db.RunQuery("SELECT grid.x_coord, other.x_coord, grid.Y FROM grid, other").Next();
    EXPECT_EQ(doubled.NumColumns(), 3);
    EXPECT_FLOAT_EQ(doubled.GetFloat("x_coord"), 9.5f);
    EXPECT_FLOAT_EQ(doubled.GetFloat(0), 9.5f);  // position 0 is looked up by its name
    EXPECT_FLOAT_EQ(doubled.GetFloat(2), 2.5f);

    // A computed value comes from no table column, so here the alias is the name that counts.
    Row expression = db.RunQuery("SELECT 1 + 1 AS two").Next();
    EXPECT_EQ(expression.GetInt("two"), 2);
}
