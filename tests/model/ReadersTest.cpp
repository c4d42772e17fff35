// Root and stem readers, and the stem point set.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/Pointdata.h"
#include "model/RootDataReader.h"
#include "model/StemDataReader.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Gives a test one database in a temporary folder that is also the working directory, so that log
// files land beside it. The members are destroyed in reverse order: the connection closes first,
// then the working directory is given up, and the folder goes last.
class Readers : public ::testing::Test {
protected:
    void Open(const std::string& script) {
        // The new object is built before the assignment destroys the old one. A test that opens a
        // second database and then reads the logs therefore resets this member first.
        logs = std::make_unique<ScopedWorkingDir>(dir.Path());
        ASSERT_TRUE(WriteDatabase(dir.File("plot.db"), script));
        open = std::make_unique<OpenDataset>(dir.File("plot.db"));
    }
    std::string ConsoleLog() { return ReadFile(dir.File("console.log")); }
    // The stems a query gives, read as the viewer reads the stem table.
    std::unique_ptr<PointData> StemPoints(const char* sql, const ProgressMonitor& monitor) {
        Query query(sql);
        return std::make_unique<PointData>(&open->dataset(), query, "Tree", "Xrot0", "Yrot0", monitor);
    }

    TempDir dir;
    std::unique_ptr<ScopedWorkingDir> logs;
    std::unique_ptr<OpenDataset> open;
};

// A reader's extents in the order xmin, xmax, ymin, ymax.
std::vector<double> Extents(const TableExtent& reader) {
    return {reader.getxMin(), reader.getxMax(), reader.getyMin(), reader.getyMax()};
}

// A root reader's trees: their names, and as many trees as names.
void ExpectTrees(const RootDataReader& reader, const std::vector<wxString>& names) {
    // The count is compared separately from the names, so a reader whose number and list disagree
    // fails even if one of them is right.
    EXPECT_EQ(reader.getNumberOfTrees(), static_cast<int>(names.size()));
    EXPECT_EQ(reader.getTreeNames(), names);
}

// The columns after the first three are the trees, whatever their values: "23" is listed although
// only one cell has a value for it. The grid size expected is 10, which is the x span from 0 to 10
// and not the step of 5 between cells.
TEST_F(Readers, RootReaderListsTreesAndExtents) {
    Open("CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"17\" REAL, \"23\" REAL);"
         "INSERT INTO grid VALUES (1, 0, 0, 1, 0), (2, 5, 0, 0, 0), (3, 10, 5, 0, 2), (4, 5, 5, 0, 0);");
    ProgressMonitor monitor(0, 0);
    RootDataReader reader(&open->dataset(), "grid", monitor);
    ExpectTrees(reader, {"17", "23"});
    EXPECT_EQ(Extents(reader), (std::vector<double>{0, 10, 0, 5}));
    EXPECT_EQ(reader.getGridSize(), 10.0);
    // The monitor was made with 0 and 0, so both fives come from the reader.
    EXPECT_EQ(monitor.GetProgress(), 5.0);
    EXPECT_EQ(monitor.GetTarget(), 5.0);
    EXPECT_STREQ(monitor.GetDescription().c_str(), "Loading Root Data...");
}

// Tree names as the whole table's query result names its columns (a view's rows go by the
// columns under them; an empty one by its own names), and a missing table logged as that
// query logs it.
TEST_F(Readers, RootReaderNamesTreesAsTheTablesQueryDoes) {
    // The scripts cover a view with a row and a non-ASCII name containing a space, a view without
    // rows, and a table that has no tree columns at all.
    const char* scripts[] = {
        "CREATE TABLE raw (id, x, y, t1, \"B\u00e4r \u6a39\"); INSERT INTO raw VALUES (1, 0, 0, 1, 2);"
        "CREATE VIEW grid AS SELECT id AS gridcell_id, x AS x_coord, y AS y_coord, t1 AS Oak, \"B\u00e4r \u6a39\" FROM raw;",
        "CREATE TABLE raw (id, x, y, t1); CREATE VIEW grid AS SELECT id AS gridcell_id, x AS x_coord, y AS y_coord, t1 AS Oak FROM raw;",
        "CREATE TABLE grid (gridcell_id, x_coord, y_coord);",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // The connection is closed before its file is removed, and the file is removed before the
        // next script runs, because CREATE TABLE would fail on a table left from the round before.
        open.reset();
        logs.reset();  // one working directory at a time, so that the logs stay in dir
        std::remove(dir.File("plot.db").c_str());
        Open(script);
        std::vector<wxString> expected;
        {
            // The result has column names to offer only when it has columns; otherwise the
            // prepared statement supplies them. The first script therefore expects "t1" where the
            // view says "Oak", while the second, with no rows, expects "Oak". The third leaves the
            // list empty, since the loop starts at the fourth column.
            Result all = open->dataset().RunQuery("SELECT * FROM grid");
            Statement schema(*open->dataset().GetDatabase(), "SELECT * FROM grid");
            const int columns = schema.ColumnCount();
            for (int i = 3; i < columns; ++i)
                expected.push_back(wxString::FromUTF8(all.NumColumns() > 0 ? all.GetColumns()[i].name : schema.ColumnName(i)));
        }
        ProgressMonitor monitor(0, 0);
        RootDataReader reader(&open->dataset(), "grid", monitor);
        ExpectTrees(reader, expected);
    }
    // This has to be checked before the next part, which puts the table's name into the same log
    // on purpose.
    EXPECT_EQ(ReadFile(dir.File("error.log")).find("grid"), std::string::npos);

    open.reset();
    logs.reset();
    std::remove(dir.File("plot.db").c_str());
    // The new database has a table, just not the one the reader asks for, so the error is about
    // the name and not about the file.
    Open("CREATE TABLE stem (a);");
    ProgressMonitor monitor(0, 0);
    RootDataReader reader(&open->dataset(), "grid", monitor);
    ExpectTrees(reader, {});
    // The whole statement is compared, so a reader that probes the table with other SQL would fail
    // here even though the table is just as missing.
    EXPECT_NE(ReadFile(dir.File("error.log"))
                  .find("Problem compiling SQL statement: SELECT * FROM grid (1: no such table: grid)"),
              std::string::npos)
        << ReadFile(dir.File("error.log"));
}

// The extents follow the ordered single-row queries: a NULL coordinate sorts first and reads
// as 0, text sorts after every number.
TEST_F(Readers, RootExtentsFollowTheOrderedQueries) {
    // The coordinates are declared without a type, so SQLite keeps '7.5' as text and does not turn
    // it into a number. It then sorts after 1e10 and becomes the x maximum. For y, the NULL sorts
    // before -1.5, which makes the minimum 0.
    Open("CREATE TABLE grid (gridcell_id INTEGER, x_coord, y_coord, a REAL);"
         "INSERT INTO grid VALUES (1, -3.25, NULL, 1), (2, '7.5', 4, 1), (3, 2, -1.5, 1), (4, 1e10, 2, 0);");
    ProgressMonitor monitor(0, 0);
    RootDataReader reader(&open->dataset(), "grid", monitor);
    std::vector<double> expected(4);
    const char* queries[4] = {"SELECT x_coord FROM grid ORDER BY x_coord ASC LIMIT 1",
                              "SELECT x_coord FROM grid ORDER BY x_coord DESC LIMIT 1",
                              "SELECT y_coord FROM grid ORDER BY y_coord ASC LIMIT 1",
                              "SELECT y_coord FROM grid ORDER BY y_coord DESC LIMIT 1"};
    for (int i = 0; i < 4; ++i) {
        Result result = open->dataset().RunQuery(queries[i]);
        expected[i] = result.Next().GetFloat(i < 2 ? "x_coord" : "y_coord");
    }
    EXPECT_EQ(Extents(reader), expected);
    // These two values are fixed by hand, so the test does not rest on the queries alone: a
    // numeric comparison would have given 1e10 and -1.5.
    EXPECT_EQ(reader.getxMax(), 7.5);
    EXPECT_EQ(reader.getyMin(), 0.0);
}

// Numbers only, where the extents come from one pass that compares them itself: integers and
// reals compare exactly across the whole range, and of equal values the first one counts (an
// integer past 32 bits reads otherwise than the real of the same value).
TEST_F(Readers, NumericExtentsMatchTheOrderedQueriesAtTheEdges) {
    struct Case {
        const char* name;
        const char* rows;
        std::vector<double> expected;  // empty: as the ordered queries give them
    };
    // Kept in 32 bits, 3000000000 wraps to 3000000000 - 4294967296 = -1294967296. The real
    // 3000000000.0 does not pass through an int and stays 3e9, so the result shows which of the
    // two rows was chosen.
    const float wrapped = static_cast<float>(static_cast<int>(3000000000LL));
    // The values are picked so that a rounded comparison goes wrong. As floats, 3000000000 and
    // 2999999999.5 are the same number. As doubles, 9223372036854775807 rounds up to 2^63, the
    // very real it is compared with. 1e999 is too large for a double and becomes infinity. The
    // last two cases state their result outright, because ORDER BY does not promise which of two
    // equal rows comes first.
    const Case cases[] = {
        {"beyond 32 bits", "(1, 3000000000, 1, 1), (2, 2999999999.5, -3000000000, 1), (3, -7, 2.5, 0)", {}},
        {"around 2^63", "(1, 9223372036854775807, -9223372036854775807, 1), (2, 9.2233720368547758e18, -1e19, 1)", {}},
        {"infinities", "(1, 1e999, 0, 1), (2, -1e999, 5, 1), (3, 2, -1e999, 1)", {}},
        {"no y at all", "(1, 4, NULL, 1), (2, -4, NULL, 1)", {}},
        {"integer before equal real", "(1, 3000000000, 0, 1), (2, 3000000000.0, 0, 1)", {wrapped, wrapped, 0, 0}},
        {"real before equal integer", "(1, 3000000000.0, 0, 1), (2, 3000000000, 0, 1)", {3e9, 3e9, 0, 0}},
    };
    const char* queries[4] = {"SELECT x_coord FROM grid ORDER BY x_coord ASC LIMIT 1",
                              "SELECT x_coord FROM grid ORDER BY x_coord DESC LIMIT 1",
                              "SELECT y_coord FROM grid ORDER BY y_coord ASC LIMIT 1",
                              "SELECT y_coord FROM grid ORDER BY y_coord DESC LIMIT 1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open.reset();
        std::remove(dir.File("plot.db").c_str());
        // The coordinate columns have no declared type here either; with REAL, SQLite would store
        // the integers as reals and the integer cases would test nothing.
        Open((std::string("CREATE TABLE grid (gridcell_id INTEGER, x_coord, y_coord, a REAL); INSERT INTO grid VALUES ") +
              c.rows + ";")
                 .c_str());
        ProgressMonitor monitor(0, 0);
        RootDataReader reader(&open->dataset(), "grid", monitor);
        std::vector<double> expected = c.expected;
        // An empty list means the answer is taken from the same table through the ordered queries,
        // in the order x minimum, x maximum, y minimum, y maximum.
        if (expected.empty()) {
            for (int q = 0; q < 4; ++q) {
                Result result = open->dataset().RunQuery(queries[q]);
                expected.push_back(result.Next().GetFloat(q < 2 ? "x_coord" : "y_coord"));
            }
        }
        EXPECT_EQ(Extents(reader), expected);
    }
}

// With no rows there is nothing to replace the start values, so all four extents stay at 100000.
// Minimum and maximum are then equal, which fits the grid size of 0.
TEST_F(Readers, EmptyTablesKeepTheStartExtents) {
    Open("CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"17\" REAL);"
         "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL);");
    ProgressMonitor monitor(0, 0);
    RootDataReader roots(&open->dataset(), "grid", monitor);
    // The schema still names the tree of an empty grid table.
    ExpectTrees(roots, {"17"});
    EXPECT_EQ(Extents(roots), std::vector<double>(4, 100000.0));
    EXPECT_EQ(roots.getGridSize(), 0.0);
    StemDataReader stems(&open->dataset(), "stem", monitor);
    EXPECT_EQ(stems.getNumberOfTrees(), 0);
    EXPECT_EQ(Extents(stems), std::vector<double>(4, 100000.0));
    // Two readers have used this monitor by now and it stands at 5, not 10, so progress does not
    // add up from one load to the next.
    EXPECT_EQ(monitor.GetProgress(), 5.0);

    // A missing table ends like an empty one, except that there is no schema to name any trees.
    RootDataReader missing(&open->dataset(), "no_such_table", monitor);
    ExpectTrees(missing, {});
    EXPECT_EQ(Extents(missing), std::vector<double>(4, 100000.0));
}

// The rows hold the awkward cases: a name used twice, a name with a quote, a backtick and a
// semicolon, negative positions, a NULL, and -1 both as an attribute and as a y coordinate. Age
// runs through -1, 0 and 40, so a marked-missing value and a real zero can be told apart.
const char* kStems =
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL, Crown_d_m REAL, Age);"
    "INSERT INTO stem VALUES ('17', 1.5, 2, 0.3, 4.5, -1), ('a\"b`c; d', -2, 8, 0.1, -1, 0),"
    "('17', 3, -1, NULL, 0, 40);";

// The number of trees is the number of rows, so the two stems named "17" count separately. The y
// minimum of -1 shows that the missing-value mark applies to attributes and not to positions.
TEST_F(Readers, StemReaderCountsRows) {
    Open(kStems);
    ProgressMonitor monitor(0, 0);
    StemDataReader reader(&open->dataset(), "stem", monitor);
    EXPECT_EQ(reader.getNumberOfTrees(), 3);
    EXPECT_EQ(Extents(reader), (std::vector<double>{-2, 3, -1, 8}));
    EXPECT_EQ(monitor.GetProgress(), 5.0);
    EXPECT_STREQ(monitor.GetDescription().c_str(), "Loading Stem Data...");
}

TEST_F(Readers, PointDataWalksTheStemsEveryTime) {
    Open(kStems);
    ProgressMonitor monitor(0, 0);
    std::unique_ptr<PointData> points = StemPoints("SELECT * FROM stem", monitor);
    EXPECT_EQ(points->getHeaders(),
              (std::vector<wxString>{"Tree", "Xrot0", "Yrot0", "dbh", "Crown_d_m", "Age"}));
    EXPECT_EQ(monitor.GetProgress(), monitor.GetTarget());

    for (int walk = 0; walk < 2; ++walk) {
        std::vector<wxString> names;
        for (points->firstPoint(); points->hasMorePoints(); points->nextPoint()) names.push_back(points->getPointName());
        EXPECT_EQ(names, (std::vector<wxString>{"17", "a\"b`c; d", "17"}));
        points->nextPoint();
        EXPECT_FALSE(points->hasMorePoints());
        points->end();
    }

    points->firstPoint();
    EXPECT_EQ(points->getPointX(), 1.5);
    EXPECT_EQ(points->getPointAttribute("Crown_d_m"), 4.5);
    EXPECT_EQ(points->getPointAttribute("Age"), 0.0);  // -1 marks a missing value
    EXPECT_EQ(points->getPointAttribute("no_such_column"), 0.0);
    points->nextPoint();
    EXPECT_EQ(points->getPointAttribute("Age"), 0.0);  // a real 0: no log line
    points->nextPoint();
    EXPECT_EQ(points->getPointAttribute("dbh"), 0.0);  // NULL
    points->end();
    const std::string console = ConsoleLog();
    EXPECT_NE(console.find("(console) Age not found! returning 0"), std::string::npos) << console;
    EXPECT_EQ(console.find("not found!"), console.rfind("not found!")) << "logged more than once";
}

// Stems without a position: NULL sorts first and reads as 0, so it used to pull the extents
// to the origin and draw the stem there.
TEST_F(Readers, StemsWithoutAPositionAreLeftOutOfExtentsAndWalks) {
    Open("CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, dbh REAL);"
         "INSERT INTO stem VALUES ('a', 10, 20, 0.1), ('no x', NULL, 5, 0.2), ('b', 30, 40, 0.3),"
         "('no y', 7, NULL, 0.4);");
    ProgressMonitor monitor(0, 0);
    StemDataReader reader(&open->dataset(), "stem", monitor);
    EXPECT_EQ(reader.getNumberOfTrees(), 4);
    const double expected[4] = {10, 30, 20, 40};
    const std::vector<double> stemExtents = Extents(reader);
    std::unique_ptr<PointData> points = StemPoints("SELECT * FROM stem", monitor);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stemExtents[i], expected[i]) << i;
    const std::string console = ConsoleLog();
    EXPECT_NE(console.find("(console) 2 of 4 stems have no position"), std::string::npos) << console;
    EXPECT_EQ(console.find("no position"), console.rfind("no position")) << "logged more than once";

    // Drawing and clicking walk the placed stems; a lookup by name still finds every stem.
    std::vector<wxString> placed, all;
    for (points->firstPoint(); points->hasMorePoints(); points->nextPoint()) placed.push_back(points->getPointName());
    points->end();
    for (points->firstPoint(PointData::Walk::All); points->hasMorePoints(); points->nextPoint())
        all.push_back(points->getPointName());
    points->end();
    EXPECT_EQ(placed, (std::vector<wxString>{"a", "b"}));
    EXPECT_EQ(all, (std::vector<wxString>{"a", "no x", "b", "no y"}));
}

TEST_F(Readers, PointDataOverAFailingQueryIsEmpty) {
    Open(kStems);
    ProgressMonitor monitor(0, 0);
    std::unique_ptr<PointData> points = StemPoints("SELECT * FROM no_stems", monitor);
    EXPECT_TRUE(points->getHeaders().empty());
    points->firstPoint();
    EXPECT_FALSE(points->hasMorePoints());
}

}  // namespace
