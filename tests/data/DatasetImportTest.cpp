// The spreadsheet importer: typed tables, refusals with one clear message, nothing half-written.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/Dataset.h"
#include "data/DatasetImport.h"
#include "tests/common/TempDir.h"
#include "tests/data/ImportFixture.h"

namespace {

// Each test writes small text files with Write, runs the importer on a grid file and a stem file,
// and judges the message that comes back, where an empty one means success. After a success the
// test opens the database at out as a Dataset and reads the tables back; after a refusal it checks
// that out does not exist.
class DatasetImportTest : public ImportTest {
protected:
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    std::string Run(const std::string& grid, const std::string& stem) { return Import(grid, stem); }
};

// Holds two edge cases: T1 starts with 0, which could pass for an integer column, and the last T2
// cell is empty and must come back as 0.
const char* const kGrid =
    "gridcell_id,x_coord,y_coord,T1,T2\n"
    "1,0.5,0.5,0,0.25\n"
    "2,1.5,0.5,0.5,\n";
// The empty dbh of T2 must come back as -1, unlike an empty grid cell. The whole numbers under
// Xrot0 show that the column is stored as REAL whatever its values look like.
const char* const kStem =
    "Tree,Xrot0,Yrot0,dbh\n"
    "T1,1,2,30\n"
    "T2,3,4,\n";

// The widest table the engine creates, as the importer's connection sees it.
int EngineColumnLimit() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // A negative new value makes sqlite3_limit return the current limit and leave it unchanged.
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    sqlite3_close(db);
    return limit;
}

// A header line: the given names, then `count` more named prefix1, prefix2, ...
std::string HeaderLine(const std::string& names, int count, const std::string& prefix) {
    std::string line = names;
    // Each added name brings its own comma, so names must not end in one: "a", 2 and "c" give
    // "a,c1,c2". The header has as many columns as names lists, plus count.
    for (int i = 1; i <= count; ++i) line += "," + prefix + std::to_string(i);
    return line + "\n";
}

}  // namespace

TEST_F(DatasetImportTest, WritesTypedTablesTheViewerReads) {
    ASSERT_EQ(Run(Write("g.csv", kGrid), Write("s.csv", kStem)), "");
    Dataset dataset(out.c_str());
    // A Dataset opened on a file without those tables logs a failed SELECT for each one, so an
    // empty log shows the importer created them.
    EXPECT_EQ(ReadFile("error.log"), "");  // the bookkeeping tables are already there
    EXPECT_FLOAT_EQ(static_cast<float>(dataset.GetVersion()), 0.1f);

    Result grid = dataset.RunQuery("SELECT * FROM grid ORDER BY gridcell_id");
    ASSERT_EQ(grid.NumRows(), 2);
    std::vector<Column> columns = grid.GetColumns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].kind, ColumnInt);
    EXPECT_EQ(columns[3].kind, ColumnFloat);  // a first value of 0 still makes a REAL column
    // Skips gridcell 1; the row with the empty T2 cell is the second.
    grid.Next();
    Row second = grid.Next();
    EXPECT_FLOAT_EQ(second.GetFloat("T1"), 0.5f);
    EXPECT_FLOAT_EQ(second.GetFloat("T2"), 0.0f);  // no uptake given means none

    Result stem = dataset.RunQuery("SELECT * FROM stem ORDER BY Tree");
    Row first = stem.Next();
    EXPECT_STREQ(first.GetText("Tree"), "T1");
    EXPECT_FLOAT_EQ(first.GetFloat("dbh"), 30.0f);
    EXPECT_FLOAT_EQ(stem.Next().GetFloat("dbh"), -1.0f);  // the dataset's mark for a missing value
    EXPECT_STREQ(dataset.RunQuery("SELECT typeof(Xrot0) AS t FROM stem").Next().GetText(0), "real");

    // The whole list is compared, so a helper table left by the import would fail the test. Names
    // sort by byte, which puts the underscore before the lower-case letters.
    Result tables = dataset.RunQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    while (tables.HasMore()) names.push_back(tables.Next().GetText(0));
    EXPECT_EQ(names, (std::vector<std::string>{"_db_aggregations", "_db_indexes", "_db_info", "grid", "stem"}));
}

// One file combines tabs, CRLF line ends, required columns out of order, an id written as a
// decimal, and two names that break an unquoted CREATE TABLE: select is an SQL keyword, and the
// other holds a quote and a semicolon.
TEST_F(DatasetImportTest, GridColumnsAreReorderedAndOddNamesQuoted) {
    // Inside a quoted cell a doubled quote stands for one, so the fourth name is read as A"; DROP
    // TABLE stem; -- and must be stored exactly so.
    std::string grid = Write("g.csv",
                             "x_coord\ty_coord\tgridcell_id\t\"A\"\"; DROP TABLE stem; --\"\tselect\r\n"
                             "0.5\t0.5\t7.0\t1\t2\r\n");
    ASSERT_EQ(Run(grid, Write("s.csv", kStem)), "");
    Dataset dataset(out.c_str());
    std::vector<Column> columns = dataset.RunQuery("SELECT * FROM grid").GetColumns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_STREQ(columns[0].name, "gridcell_id");
    EXPECT_STREQ(columns[1].name, "x_coord");
    EXPECT_STREQ(columns[2].name, "y_coord");
    EXPECT_STREQ(columns[3].name, "A\"; DROP TABLE stem; --");
    // The cell "7.0" is a whole number written as a decimal and is accepted as the integer 7.
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM grid").Next().GetInt("gridcell_id"), 7);
    // Had the odd column name run as SQL, the stem table would be gone.
    EXPECT_TRUE(dataset.HasTable("stem"));
}

TEST_F(DatasetImportTest, BadInputIsRefusedAndLeavesNothingBehind) {
    std::string grid = Write("g.csv", kGrid);
    std::string stem = Write("s.csv", kStem);
    struct Case {
        std::string grid, stem, expected;
    } cases[] = {
        {dir.File("none.csv"), stem, "cannot open " + dir.File("none.csv")},
        {Write("nosep.csv", "one column\n1\n"), stem, "no comma, semicolon or tab separator"},
        {Write("nox.csv", "gridcell_id,y_coord,T1\n1,2,3\n"), stem, "no x_coord column"},
        {Write("noy.csv", "gridcell_id,x_coord,T1\n1,2,3\n"), stem, "no y_coord column"},
        {grid, Write("notree.csv", "Name,Xrot0,Yrot0\nT1,1,2\n"), "no Tree column"},
        {Write("dup.csv", "gridcell_id,x_coord,y_coord,T1,t1\n1,2,3,4,5\n"), stem, "duplicate column name"},
        {Write("text.csv", "gridcell_id,x_coord,y_coord,T1\n1,2,3,lots\n"), stem,
         "line 2: \"lots\" in column T1 is not a number"},
        {Write("wide.csv", "gridcell_id,x_coord,y_coord,T1\n1,2,3,4,5\n"), stem, "line 2: 5 cells where the header has 4"},
        {Write("tabgap.tsv", "gridcell_id\tx_coord\ty_coord\tT1\n1\t\t3\t4\n"), stem, "line 2: empty x_coord value"},
        {Write("noid.csv", "gridcell_id,x_coord,y_coord,T1\n,2,3,4\n"), stem, "line 2: empty gridcell_id value"},
        {grid, dir.Path(), "is a folder"},
    };
    for (const Case& c : cases) {
        std::string message = Run(c.grid, c.stem);
        EXPECT_NE(message.find(c.expected), std::string::npos) << "got: " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        // The cases share one output path, and a file already there is refused with a different
        // message, so a leftover would upset the next case too.
        EXPECT_FALSE(Exists(out));
        // Searching for the name as a part also catches files named after the output, such as
        // out.db-journal.
        for (const std::string& name : Files()) EXPECT_EQ(name.find("out.db"), std::string::npos) << name;
    }
}

TEST_F(DatasetImportTest, NeverOverwritesAnExistingFile) {
    // The existing file is not even a database, and its bytes must still be the same after the
    // refusal.
    Write("out.db", "precious");
    std::string message = Run(Write("g.csv", kGrid), Write("s.csv", kStem));
    EXPECT_NE(message.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFile(out), "precious");
}

TEST_F(DatasetImportTest, ReportsProgressPerTable) {
    std::string grid = "gridcell_id,x_coord,y_coord,T1\n";
    // Row 71, for example, is "71,1.5,1.5,0.125": the x values repeat after 70 rows while the ids
    // stay unique.
    for (int i = 0; i < 5000; ++i) grid += std::to_string(i) + "," + std::to_string(i % 70) + ".5,1.5,0.125\n";
    // The importer is used directly here because the callback has to be set before Run starts.
    DatasetImport import(Write("g.csv", grid), Write("s.csv", kStem), out);
    std::vector<std::pair<std::string, double>> reports;
    import.SetProgress([&](const char* step, double fraction) { reports.emplace_back(step, fraction); });
    ASSERT_TRUE(import.Run()) << import.Error();
    ASSERT_GE(reports.size(), 3u);
    // The first report must come from the grid before it is finished and the last from the stem at
    // exactly 1.0, which fixes the order of the two tables.
    EXPECT_EQ(reports.front().first, "grid");
    EXPECT_LT(reports.front().second, 1.0);
    EXPECT_EQ(reports.back(), (std::pair<std::string, double>("stem", 1.0)));
    Dataset dataset(out.c_str());
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM grid").NumRows(), 5000);
}

// A hostile header of a million names must be refused at once, not after comparing every
// pair of them (the test program's timeout is the guard).
TEST_F(DatasetImportTest, HeadersWiderThanTheEngineTakesAreRefusedEarly) {
    const int limit = EngineColumnLimit();
    // Three columns are the required ones, so limit - 3 more fill a table exactly. With a limit of
    // 2000, T1 to T1997 give 2000 columns and one more gives 2001.
    ASSERT_GT(limit, 3);
    const std::string grid = Write("g.csv", kGrid);
    const std::string stem = Write("s.csv", kStem);
    // The grid bound is the three required columns plus a million. A header of 1000001 names is
    // below it and is told which column is missing; one of 2000001 is above it and gets this
    // message although its required columns are missing too.
    const std::string tooWide = "cannot create table grid: too many columns on grid";
    struct Case {
        const char* name;
        std::string grid, stem, expected;  // expected "" for an import that succeeds
    } cases[] = {
        {"grid at the limit", Write("at.csv", HeaderLine("gridcell_id,x_coord,y_coord", limit - 3, "T")), stem, ""},
        // Wider grids are written in the long layout, up to a million trees.
        {"grid one over", Write("over.csv", HeaderLine("gridcell_id,x_coord,y_coord", limit - 2, "T")), stem, ""},
        {"grid of a million", Write("million.csv", HeaderLine("gridcell_id,x_coord,y_coord", 1000000, "c")), stem,
         ""},
        {"grid of a million and one", Write("more.csv", HeaderLine("gridcell_id,x_coord,y_coord", 1000001, "c")),
         stem, "more.csv: " + tooWide},
        {"a million names and no required one", Write("none.csv", HeaderLine("a", 1000000, "c")), stem,
         "none.csv: no gridcell_id column"},
        {"two million names and no required one", Write("none2.csv", HeaderLine("a", 2000000, "c")), stem,
         "none2.csv: " + tooWide},
        {"stem of a million", grid, Write("wide.csv", HeaderLine("Tree,Xrot0,Yrot0", 1000000, "c") + "T1,1,2\n"),
         "wide.csv: cannot create table stem: too many columns on stem"},
        {"a million empty columns at the right hold nothing",
         Write("blank.csv", "gridcell_id,x_coord,y_coord,T1" + std::string(1000000, ',') + "\n1,0.5,0.5,2\n"),
         stem, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful case leaves a database behind, and the importer refuses an existing output
        // file. On the first pass there is nothing to remove and the result is ignored.
        unlink(out.c_str());
        std::string message = Run(c.grid, c.stem);
        if (c.expected.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(Exists(out));
        } else {
            // The expected texts start with the file's name, so dir.File completes them to the
            // full path and the whole message is compared.
            EXPECT_EQ(message, dir.File(c.expected));
            EXPECT_FALSE(Exists(out));
        }
    }
}

TEST_F(DatasetImportTest, DuplicateNamesNameTheFirstColumnThatClashes) {
    // Among 1999 names, "Tk" comes back twice and "dbh" once, all in other letter cases.
    std::string names = "gridcell_id,x_coord,y_coord";
    // i is the column number counted from 1, as the message gives it; the three required names
    // take columns 1 to 3.
    for (int i = 4; i <= 1999; ++i) {
        std::string name = "T" + std::to_string(i);
        if (i == 500) name = "Tk";
        if (i == 700) name = "dbh";
        if (i == 1500) name = "tK";
        if (i == 1600) name = "DBH";
        if (i == 1998) name = "TK";
        names += "," + name;
    }
    std::string message = Run(Write("g.csv", names + "\n"), Write("s.csv", kStem));
    // Reading from the left, column 1500 is the first to repeat an earlier name, that of column
    // 500. The clashes at 1600 and 1998 come later and are not mentioned.
    EXPECT_EQ(message, dir.File("g.csv") + " line 1: duplicate column name \"tK\" (columns 500 and 1500; "
                       "names that differ only in case are the same column)");
    // A required name spelled twice clashes with its first spelling.
    message = Run(Write("g.csv", "sep=;\ngridcell_id;X_Coord;y_coord;x_coord\n"), Write("s.csv", kStem));
    EXPECT_EQ(message, dir.File("g.csv") + " line 2: duplicate column name \"x_coord\" (columns 2 and 4; "
                       "names that differ only in case are the same column)");
}
// Grid tree columns and stem names that do not pair up are imported as given, with one
// warning that counts both sides and names the first of each; names that pair up, case
// and all, give none.
TEST_F(DatasetImportTest, UnmatchedTreeNamesAreImportedAsGivenWithAWarning) {
    // Names are compared as text: "1" does not pair with "0001", nor "T1" with "t1". In the second
    // case just "0003" pairs, which leaves 2 of 3 on each side.
    const struct Case {
        const char* trees;  // the grid's tree columns
        const char* stems;  // the stem file's Tree cells, one a line
        const char* warning;
    } cases[] = {
        {"T1,T2", "T2\nT1\n", ""},
        // A spreadsheet dropped the leading zeros of the grid's header.
        {"1,2,0003", "0001\n0002\n0003\n",
         "tree names do not match: 2 of 3 grid tree columns have no stem row, e.g. \"1\"; "
         "2 of 3 stems have no grid column, e.g. \"0001\"; imported as given"},
        {"T1,T2", "T1\n", "tree names do not match: 1 of 2 grid tree columns has no stem row, e.g. \"T2\"; "
                          "imported as given"},
        {"T1", "T1\nt1\nT3\n", "tree names do not match: 2 of 3 stems have no grid column, e.g. \"t1\"; "
                               "imported as given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trees);
        std::string grid = std::string("gridcell_id,x_coord,y_coord,") + c.trees + "\n1,0.5,0.5";
        // Adds one value for each tree name, at the start of the list and at each comma, so
        // "T1,T2" makes the row "1,0.5,0.5,1,1" as wide as its header.
        for (const char* tree = c.trees; *tree; ++tree)
            if (*tree == ',' || tree == c.trees) grid += ",1";
        std::string stem = "Tree,Xrot0,Yrot0\n";
        // Turns each name into a stem row, "T2\nT1\n" into "T2,1,1" and "T1,1,1". The loop finds
        // the end of a name by its newline, so each list must end in one.
        for (const char* line = c.stems; *line;) {
            const char* end = std::strchr(line, '\n');
            stem += std::string(line, end) + ",1,1\n";
            line = end + 1;
        }
        std::remove(out.c_str());
        DatasetImport import(Write("g.csv", grid + "\n"), Write("s.csv", stem), out);
        ASSERT_TRUE(import.Run()) << import.Error();
        EXPECT_TRUE(Exists(out));
        // The full list of warnings is compared, so a second warning would fail the case as well.
        if (*c.warning)
            EXPECT_EQ(import.Warnings(), std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(import.Warnings().empty()) << import.Warnings()[0];
    }
}
