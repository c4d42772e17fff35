// Reading delimited files and importing them into dataset tables.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/CSVReader.h"
#include "data/Dataset.h"
#include "tests/common/TempDir.h"

namespace {

// Each test works inside its own folder, so the log files read by bare name are its own. dir must
// stay declared before cwd: it is created first and removed last, after the working directory has
// been changed back.
class CSVTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir cwd{dir.Path()};

    std::string Write(const std::string& name, const std::string& contents) {
        std::string path = dir.File(name);
        // The unnamed stream closes at the end of this statement, so the contents are on disk
        // before a reader opens the file.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Converts to UTF-8 whatever the locale, so expected values can be written as bytes.
    static std::string Text(const wxString& text) { return std::string(text.utf8_str().data()); }
    static std::vector<std::string> Cells(const CSVRow& row) {
        std::vector<std::string> cells;
        for (int i = 0; i < row.NumColumns(); ++i) cells.push_back(Text(row.GetString(i)));
        return cells;
    }
};

typedef std::vector<std::string> Strings;

}  // namespace

TEST_F(CSVTest, CommaFileHeadersAndCells) {
    CSVReader reader(Write("a.csv", "a,b,c\n1,,3\n1,2,\n1,2,3,4\n7\n").c_str(), "", true);
    ASSERT_TRUE(reader.IsOk());
    EXPECT_EQ(Text(reader.GetSeparator()), ",");
    EXPECT_EQ(reader.NumColumns(), 3);
    EXPECT_EQ(Cells(reader.GetHeaders()), (Strings{"a", "b", "c"}));

    EXPECT_EQ(Cells(reader.NextRow()), (Strings{"a", "b", "c"}));  // the header line comes first
    EXPECT_EQ(Cells(reader.NextRow()), (Strings{"1", "", "3"}));
    // The cut drops the empty piece after the last comma, leaving two cells; the row is filled up
    // to the three headers. The line "7" gets its two empty cells the same way.
    CSVRow trailing = reader.NextRow();
    EXPECT_EQ(Cells(trailing), (Strings{"1", "2", ""}));
    EXPECT_EQ(Text(trailing.GetString("b")), "2");
    EXPECT_EQ(Cells(reader.NextRow()), (Strings{"1", "2", "3"}));  // extra cells dropped
    CSVRow shortRow = reader.NextRow();
    EXPECT_EQ(Cells(shortRow), (Strings{"7", "", ""}));
    EXPECT_FALSE(reader.HasMoreRows());
    // Reading past the end is allowed and gives an empty row.
    EXPECT_TRUE(reader.NextRow().IsEmpty());

    reader.Begin();
    EXPECT_EQ(Cells(reader.NextRow()), (Strings{"a", "b", "c"}));
}

TEST_F(CSVTest, CuttingRulesOfBothSeparators) {
    struct Case {
        const char* line;
        const char* separator;
        Strings cells;
    } cases[] = {
        {"1\t\t2", "\t", {"1", "2"}},
        {"\ta\t\tb\t", "\t", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,b,", ",", {"a", "b"}},
        {",", ",", {""}},
        {"", ",", {}},
        {"\"x,y\",z", ",", {"\"x", "y\"", "z"}},  // no quoting: a quoted separator still cuts
        {"a;b", ",", {"a;b"}},
    };
    // Tabs and commas follow different rules. A run of tabs counts as one, and tabs at either end
    // add no cell. Each comma ends a cell, even an empty one, but nothing follows the last: "a,b,"
    // gives two cells and "," a single empty one. Split and SplitCells must agree on every case.
    for (const Case& c : cases) {
        CSVRow row = CSVRow::Split(wxString::FromUTF8(c.line), wxString::FromUTF8(c.separator), nullptr);
        EXPECT_EQ(Cells(row), c.cells) << c.line;
        Strings raw;
        CSVRow::SplitCells(c.line, c.separator, raw);
        EXPECT_EQ(raw, c.cells) << c.line;
    }
}

TEST_F(CSVTest, SeparatorDetectionAndUnusableFiles) {
    CSVReader tabs(Write("t.tsv", "x\ty\n1\t2\n").c_str(), "", true);
    EXPECT_TRUE(tabs.IsOk());
    EXPECT_EQ(Text(tabs.GetSeparator()), "\t");
    EXPECT_EQ(tabs.NumColumns(), 2);

    // Two empty lines at the start make the file unusable, even though good headers follow.
    CSVReader twoEmpty(Write("e.csv", "\n\na,b\n").c_str(), "", true);
    EXPECT_FALSE(twoEmpty.IsOk());
    EXPECT_NE(ReadFile("console.log").find("(console) WHY?\n"), std::string::npos);

    CSVReader noSeparator(Write("n.csv", "just one column\n1\n").c_str(), "", true);
    EXPECT_FALSE(noSeparator.IsOk());
    CSVReader missing(dir.File("nothere.csv").c_str(), "", true);
    EXPECT_FALSE(missing.IsOk());
    // A reader that failed to open can still be asked for rows.
    EXPECT_TRUE(missing.NextRow().IsEmpty());
    CSVReader folder(dir.Path().c_str(), "", true);
    EXPECT_FALSE(folder.IsOk());

    CSVReader given(Write("s.csv", "a;b\n1;2\n").c_str(), ";", true);
    EXPECT_TRUE(given.IsOk());
    EXPECT_EQ(given.NumColumns(), 2);
}

TEST_F(CSVTest, NumbersAndOutOfRangeCells) {
    CSVReader reader(Write("n.csv", "i,d,bad,dup,dup\n42,2.5,12abc,first,second\n").c_str(), "", true);
    reader.NextRow();
    CSVRow row = reader.NextRow();
    EXPECT_EQ(row.GetInt("i"), 42);
    EXPECT_EQ(row.GetInt(0), 42);
    EXPECT_EQ(row.GetDouble("d"), 2.5);
    // A cell must be a number as a whole: "12abc" gives 0, not 12.
    EXPECT_EQ(row.GetInt("bad"), 0);
    EXPECT_EQ(row.GetDouble("bad"), 0.0);
    // Unknown headers and positions outside the row give 0 or empty text instead of failing.
    EXPECT_EQ(row.GetInt(wxString("none")), 0);
    EXPECT_EQ(Text(row.GetString(-1)), "");
    EXPECT_EQ(Text(row.GetString(row.NumColumns())), "");
    EXPECT_EQ(Text(row.GetString("dup")), "second");  // a repeated header names its last column

    CSVRow empty;
    CSVRow copy(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.NumColumns(), 0);
    EXPECT_EQ(copy.GetDouble(0), 0.0);
}

TEST_F(CSVTest, LineEndsMarksAndEncodings) {
    // The three leading bytes are the UTF-8 byte order mark. It must not become part of the first
    // header, nor the carriage returns part of the last cells.
    CSVReader crlf(Write("c.csv", "\xEF\xBB\xBFh1,h2\r\n1,2\r\n\r\n3,4").c_str(), "", true);
    EXPECT_EQ(Cells(crlf.GetHeaders()), (Strings{"h1", "h2"}));
    crlf.NextRow();
    EXPECT_EQ(Cells(crlf.NextRow()), (Strings{"1", "2"}));
    // The blank line comes back as an empty row with more to follow, so only HasMoreRows tells the
    // end of the file.
    EXPECT_TRUE(crlf.NextRow().IsEmpty());
    EXPECT_EQ(Cells(crlf.NextRow()), (Strings{"3", "4"}));  // no final newline
    EXPECT_FALSE(crlf.HasMoreRows());

    // F6 and DF are ö and ß in Latin-1 but not valid UTF-8 here; the cell is expected back as
    // UTF-8, two bytes for each letter.
    CSVReader latin(Write("l.csv", "name,v\nGr\xF6\xDF" "e,1\n").c_str(), "", true);
    latin.NextRow();
    EXPECT_EQ(Text(latin.NextRow().GetString("name")), "Gr\xC3\xB6\xC3\x9F" "e");
}

TEST_F(CSVTest, TableFromCSVStoresTextRowsSafely) {
    std::string file = Write("odd.csv",
                             "\"quoted\",semi;colon,select,it's\r\n"
                             "1,\"two\",3;DROP TABLE x,a'b\r\n"
                             "\r\n"
                             "4,5\r\n"
                             "7,8,9,10");
    Dataset dataset(dir.File("set.db").c_str());
    ASSERT_TRUE(dataset.TableFromCSV(file.c_str(), "root", "varchar(256)"));
    Result rows = dataset.RunQuery("SELECT * FROM root");
    // Five lines follow the first CRLF pair at most as text, but the header and the blank line
    // store nothing, which leaves three rows.
    EXPECT_EQ(rows.NumRows(), 3);
    std::vector<Column> columns = rows.GetColumns();
    ASSERT_EQ(columns.size(), 4u);
    // The quote marks belong to the name, since the reader does no unquoting.
    EXPECT_STREQ(columns[0].name, "\"quoted\"");
    EXPECT_STREQ(columns[1].name, "semi;colon");
    EXPECT_STREQ(columns[2].name, "select");
    EXPECT_STREQ(columns[3].name, "it's");
    Row first = rows.Next();
    EXPECT_STREQ(first.GetText("semi;colon"), "\"two\"");
    // SQL inside a cell must arrive as plain text, and a reserved word such as select must work as
    // a column name.
    EXPECT_STREQ(first.GetText("select"), "3;DROP TABLE x");
    EXPECT_STREQ(first.GetText("it's"), "a'b");
    Row second = rows.Next();
    // The line "4,5" has no third cell, which reads as empty text.
    EXPECT_STREQ(second.GetText("select"), "");
    EXPECT_STREQ(rows.Next().GetText(3), "10");
    EXPECT_STREQ(dataset.RunQuery("SELECT typeof(\"quoted\") AS t FROM root").Next().GetText(0), "text");
    EXPECT_EQ(ReadFile("error.log").find("root"), std::string::npos);

    // The same file again: the table exists, so nothing is inserted.
    EXPECT_FALSE(dataset.TableFromCSV(file.c_str(), "root", "varchar(256)"));
    // Still 3 rows, not 6.
    EXPECT_EQ(dataset.RunQuery("SELECT * FROM root").NumRows(), 3);
    EXPECT_FALSE(dataset.TableFromCSV(dir.File("nothere.csv").c_str(), "other", "varchar(256)"));
    // A file that cannot be read must not leave an empty table behind.
    EXPECT_FALSE(dataset.HasTable("other"));
}

TEST_F(CSVTest, DatasetFromTwoFiles) {
    std::string grid = Write("grid.csv", "gridcell_id,x_coord,y_coord,T1\n1,0.5,0.5,0.25\n2,1.5,0.5,0\n");
    // Tabs here and commas in the grid file: the separator is found for each file on its own.
    std::string stem = Write("stem.csv", "Tree\tXrot0\tYrot0\nT1\t1\t2\n");
    {
        // The first file fills the table root, the second the table stem.
        Dataset dataset(dir.File("set.db").c_str(), grid.c_str(), stem.c_str());
        EXPECT_EQ(dataset.RunQuery("SELECT * FROM root").NumRows(), 2);
        EXPECT_STREQ(dataset.RunQuery("SELECT * FROM stem").Next().GetText("Tree"), "T1");
        EXPECT_FLOAT_EQ(static_cast<float>(dataset.GetVersion()), 0.1f);
    }
    // The same import through wxString paths, into a new database file so that neither table
    // exists yet.
    wxString path(dir.File("set2.db")), gridPath(grid), stemPath(stem);
    Dataset fromToolkit(path, gridPath, stemPath);
    EXPECT_EQ(fromToolkit.RunQuery("SELECT * FROM root").NumRows(), 2);
}
