// The spreadsheet importer: typed tables, refusals with one clear message, nothing half-written.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

class DatasetImportTest : public ImportTest {
protected:
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    std::string Run(const std::string& grid, const std::string& stem) { return Import(grid, stem); }
};

const char* const kGrid =
    "gridcell_id,x_coord,y_coord,T1,T2\n"
    "1,0.5,0.5,0,0.25\n"
    "2,1.5,0.5,0.5,\n";
const char* const kStem =
    "Tree,Xrot0,Yrot0,dbh\n"
    "T1,1,2,30\n"
    "T2,3,4,\n";

}  // namespace

TEST_F(DatasetImportTest, WritesTypedTablesTheViewerReads) {
    ASSERT_EQ(Run(Write("g.csv", kGrid), Write("s.csv", kStem)), "");
    Dataset dataset(out.c_str());
    EXPECT_EQ(ReadFile("error.log"), "");  // the bookkeeping tables are already there
    EXPECT_FLOAT_EQ(static_cast<float>(dataset.GetVersion()), 0.1f);

    Result grid = dataset.RunQuery("SELECT * FROM grid ORDER BY gridcell_id");
    ASSERT_EQ(grid.NumRows(), 2);
    std::vector<Column> columns = grid.GetColumns();
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].kind, ColumnInt);
    EXPECT_EQ(columns[3].kind, ColumnFloat);  // a first value of 0 still makes a REAL column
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

    Result tables = dataset.RunQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> names;
    while (tables.HasMore()) names.push_back(tables.Next().GetText(0));
    EXPECT_EQ(names, (std::vector<std::string>{"_db_aggregations", "_db_indexes", "_db_info", "grid", "stem"}));
}

TEST_F(DatasetImportTest, GridColumnsAreReorderedAndOddNamesQuoted) {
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
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM grid").Next().GetInt("gridcell_id"), 7);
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
        EXPECT_FALSE(Exists(out));
        for (const std::string& name : Files()) EXPECT_EQ(name.find("out.db"), std::string::npos) << name;
    }
}

TEST_F(DatasetImportTest, NeverOverwritesAnExistingFile) {
    Write("out.db", "precious");
    std::string message = Run(Write("g.csv", kGrid), Write("s.csv", kStem));
    EXPECT_NE(message.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFile(out), "precious");
}

TEST_F(DatasetImportTest, ReportsProgressPerTable) {
    std::string grid = "gridcell_id,x_coord,y_coord,T1\n";
    for (int i = 0; i < 5000; ++i) grid += std::to_string(i) + "," + std::to_string(i % 70) + ".5,1.5,0.125\n";
    DatasetImport import(Write("g.csv", grid), Write("s.csv", kStem), out);
    std::vector<std::pair<std::string, double>> reports;
    import.SetProgress([&](const char* step, double fraction) { reports.emplace_back(step, fraction); });
    ASSERT_TRUE(import.Run()) << import.Error();
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().first, "grid");
    EXPECT_LT(reports.front().second, 1.0);
    EXPECT_EQ(reports.back(), (std::pair<std::string, double>("stem", 1.0)));
    Dataset dataset(out.c_str());
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM grid").NumRows(), 5000);
}

// Grid tree columns and stem names that do not pair up are imported as given, with one
// warning that counts both sides and names the first of each; names that pair up, case
// and all, give none.
TEST_F(DatasetImportTest, UnmatchedTreeNamesAreImportedAsGivenWithAWarning) {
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
        for (const char* tree = c.trees; *tree; ++tree)
            if (*tree == ',' || tree == c.trees) grid += ",1";
        std::string stem = "Tree,Xrot0,Yrot0\n";
        for (const char* line = c.stems; *line;) {
            const char* end = std::strchr(line, '\n');
            stem += std::string(line, end) + ",1,1\n";
            line = end + 1;
        }
        std::remove(out.c_str());
        DatasetImport import(Write("g.csv", grid + "\n"), Write("s.csv", stem), out);
        ASSERT_TRUE(import.Run()) << import.Error();
        EXPECT_TRUE(Exists(out));
        if (*c.warning)
            EXPECT_EQ(import.Warnings(), std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(import.Warnings().empty()) << import.Warnings()[0];
    }
}
