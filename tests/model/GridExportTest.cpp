// Results out: the grid export reads the stored index tables (building them when missing),
// writes CSV a spreadsheet and the importer read, and gives back the dataset it came from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/DatasetImport.h"
#include "model/GridExport.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// The order of the members matters: cwd and dataset are initialised from dir, so dir comes first.
// Destruction runs in reverse, so dir also outlives cwd.
class GridExportTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir cwd{dir.Path()};
    std::string dataset = dir.File("plot.db");

    // Binary mode keeps line ends as given. The temporary stream closes at the end of its
    // statement, so the file is complete when the path is returned. An existing file of that name
    // is replaced.
    std::string Write(const std::string& name, const std::string& contents) {
        std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // Builds the dataset through the real importer from two CSV files with fixed names. A failed
    // ASSERT_TRUE returns from this helper only, and the test that called it goes on with the
    // failure recorded.
    void Import(const std::string& grid, const std::string& stem, const std::string& out) {
        DatasetImport import(Write("grid-in.csv", grid), Write("stem-in.csv", stem), out);
        ASSERT_TRUE(import.Run()) << import.Error();
    }
    // True for a folder as well as a file.
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
};

// Two by two cells; "Oak, old" needs quoting on the way out. Values are exact in binary.
const char* const kGrid =
    "gridcell_id,x_coord,y_coord,T1,\"Oak, old\",T3\n"
    "1,0.5,0.5,0.25,0,0.5\n"
    "2,1.5,0.5,0,0,0\n"
    "3,0.5,1.5,1.5,0.125,0\n"
    "4,1.5,1.5,0,2,0\n";
// Semicolons and decimal commas here, against commas and points in the grid text, so importing the
// pair covers both styles: 0,5 means 0.5. Doubled quotes inside a quoted field stand for one
// quote, and some dbh and species fields are left empty.
const char* const kStem =
    "Tree;Xrot0;Yrot0;dbh;species\n"
    "T1;0,5;0,5;30,25;Fagus\n"
    "\"Oak, old\";1,5;1,5;;\"Quercus \"\"robur\"\"\"\n"
    "T3;1;1;12;\n";

}  // namespace

// The totals cover every tree of the grid, not just those asked for: cell 1 gives 0.25 + 0 + 0.5 =
// 0.75 from two trees, although T3 has no column in the output. The tree columns follow the order
// of the AddTree calls, not that of the table.
TEST_F(GridExportTest, WritesTotalsCountsAndAskedTreesPerCell) {
    Import(kGrid, kStem, dataset);
    GridExport exporter(dataset, dir.File("out.csv"));
    exporter.AddTree("Oak, old");
    exporter.AddTree("T1");
    ASSERT_TRUE(exporter.Run()) << exporter.Error();
    EXPECT_EQ(ReadFile(dir.File("out.csv")),
              "gridcell_id,x_coord,y_coord,total_uptake,trees_drawing,\"Oak, old\",T1\n"
              "1,0.5,0.5,0.75,2,0,0.25\n"
              "2,1.5,0.5,0,0,0,0\n"
              "3,0.5,1.5,1.625,2,0.125,1.5\n"
              "4,1.5,1.5,2,1,2,0\n");
    // The index tables it read are the stored ones the viewer reuses.
    OpenDataset open(dataset);
    EXPECT_EQ(Registry(open.database()).size(), 2u);
}

TEST_F(GridExportTest, ExportOfStemsAndAllTreesImportsBackToTheSameValues) {
    Import(kGrid, kStem, dataset);
    GridExport exporter(dataset, dir.File("grid.csv"));
    exporter.SetAllTrees(true);
    // Without the two result columns the file has the layout of the original grid input: id,
    // coordinates, then trees. That is what lets the importer rebuild an equal table from it.
    exporter.SetTotals(false);
    exporter.SetStemOutput(dir.File("stem.csv"));
    ASSERT_TRUE(exporter.Run()) << exporter.Error();

    const std::string again = dir.File("again.db");
    DatasetImport import(dir.File("grid.csv"), dir.File("stem.csv"), again);
    ASSERT_TRUE(import.Run()) << import.Error();
    OpenDataset first(dataset), second(again);
    for (const char* table : {"grid", "stem"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(DumpTable(first.database(), table), DumpTable(second.database(), table));
    }
}

TEST_F(GridExportTest, RefusesWithoutWritingAnything) {
    Import(kGrid, kStem, dataset);
    Write("taken.csv", "precious");
    ASSERT_TRUE(WriteDatabase(dir.File("stems-only.db"), "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double)"));
    // Each case spoils one argument of an otherwise usable export. An empty tree is not added at
    // all, and an empty stems path asks for no stem file.
    struct Case {
        std::string dataset, out, stems, tree, expected;
    } cases[] = {
        {dataset, dir.File("taken.csv"), "", "", "taken.csv already exists"},
        {dataset, dir.File("new.csv"), dir.File("taken.csv"), "", "taken.csv already exists"},
        {dataset, dir.File("new.csv"), "", "Birch", "unknown tree 'Birch'"},
        {dir.File("missing.db"), dir.File("new.csv"), "", "", "missing.db: no such file"},
        {dir.File("taken.csv"), dir.File("new.csv"), "", "", "taken.csv: The file is not a dataset: it is not an SQLite"},
        {dir.File("stems-only.db"), dir.File("new.csv"), "", "", "stems-only.db holds no grid table"},
        {dataset, dir.File("no-folder/new.csv"), "", "", "cannot write in"},
    };
    for (const Case& c : cases) {
        GridExport exporter(c.dataset, c.out);
        exporter.SetStemOutput(c.stems);
        if (!c.tree.empty()) exporter.AddTree(c.tree);
        EXPECT_FALSE(exporter.Run());
        EXPECT_NE(exporter.Error().find(c.expected), std::string::npos) << exporter.Error();
        // These hold for every case, so a bad stem path or tree name must be found before the grid
        // output is created, and a missing dataset must not be created by opening it. The cases
        // share one folder, so a file left by one would also fail the later ones.
        EXPECT_FALSE(Exists(dir.File("new.csv")));
        EXPECT_FALSE(Exists(dir.File("missing.db")));
        EXPECT_EQ(ReadFile(dir.File("taken.csv")), "precious");
    }
}

// A comma, a quote, a line break or a leading space calls for quotes, and quotes inside are
// doubled. A space between words does not, nor do UTF-8 bytes above the ASCII range, and an empty
// text stays empty.
TEST_F(GridExportTest, CellsAreQuotedOnlyWhenTheyNeedIt) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"T1", "T1"},           {"Oak, old", "\"Oak, old\""},    {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {" padded", "\" padded\""}, {"", ""},
        {"Buche \xC3\x84", "Buche \xC3\x84"},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvCell(c.text), c.expected) << c.text;
}

// The index keeps coordinates in single precision; the export still finds every cell's row.
TEST_F(GridExportTest, FindsTheTotalsOfCellsWhoseCoordinatesSinglePrecisionRounds) {
    // Single-precision values between 1024 and 2048 are 1/8192 apart, so 1234.65 becomes about
    // 1234.650024. Comparing that for equality with the grid's double would find no row and lose
    // the totals.
    Import("gridcell_id,x_coord,y_coord,T1,T2\n"
           "1,1234.65,5678.15,0.5,0.25\n"
           "2,1234.95,5678.15,0,1\n"
           "3,1234.65,5678.45,0,0\n",
           "Tree,Xrot0,Yrot0\nT1,1234.7,5678.2\nT2,1235,5678.2\n", dataset);
    GridExport exporter(dataset, dir.File("out.csv"));
    ASSERT_TRUE(exporter.Run()) << exporter.Error();
    // The coordinates come out as the grid has them, not as the index rounds them, and the cell
    // without uptake keeps its line with zeros.
    EXPECT_EQ(ReadFile(dir.File("out.csv")),
              "gridcell_id,x_coord,y_coord,total_uptake,trees_drawing\n"
              "1,1234.65,5678.15,0.75,2\n"
              "2,1234.95,5678.15,1,1\n"
              "3,1234.65,5678.45,0,0\n");
}

// Every grid the viewer reads, the export reads too: a table without rowid, a view, and
// the widest table SQLite allows, whose export with totals has more columns than a
// statement may give.
TEST_F(GridExportTest, ReadsGridsWithoutRowidViewsAndTheWidestTable) {
    const std::string kStems = "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double);"
                               "INSERT INTO stem VALUES ('T1', 0.5, 0.5), ('T2', 1.5, 1.5);";
    // Starts at VALUES so that the same rows can follow INSERT INTO grid or INSERT INTO cells.
    const std::string kCells = " VALUES (1, 0.5, 0.5, 0.25, 0.5), (2, 1.5, 0.5, 0, 0), (3, 0.5, 1.5, 1.5, 0),"
                               " (4, 1.5, 1.5, 0, 2);";
    const std::string kExpected = "gridcell_id,x_coord,y_coord,total_uptake,trees_drawing,T2,T1\n"
                                  "1,0.5,0.5,0.75,2,0.5,0.25\n"
                                  "2,1.5,0.5,0,0,0,0\n"
                                  "3,0.5,1.5,1.5,1,0,1.5\n"
                                  "4,1.5,1.5,2,1,2,0\n";
    // Neither source has a rowid of its own to match or order cells by, so both must give the same
    // text without one.
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"without rowid",
         "CREATE TABLE grid (gridcell_id integer PRIMARY KEY, x_coord double, y_coord double, T1 double, "
         "T2 double) WITHOUT ROWID; INSERT INTO grid" + kCells},
        {"view",
         "CREATE TABLE cells (gridcell_id integer, x_coord double, y_coord double, T1 double, T2 double);"
         "INSERT INTO cells" + kCells + "CREATE VIEW grid AS SELECT * FROM cells;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(std::string(c.what) + ".db"), out = dir.File(std::string(c.what) + ".csv");
        ASSERT_TRUE(WriteDatabase(path, c.script + kStems));
        GridExport exporter(path, out);
        exporter.AddTree("T2");
        exporter.AddTree("T1");
        ASSERT_TRUE(exporter.Run()) << exporter.Error();
        EXPECT_EQ(ReadFile(out), kExpected);
    }

    // 1,997 trees fill a table to SQLite's 2,000 columns; with the two result columns the
    // export writes 2,002 a row. Every tree takes up 0.25 in cell 1; only the last one draws
    // on cell 2.
    const int kTrees = 1997;
    std::string columns, firstRow, secondRow, header = "gridcell_id,x_coord,y_coord,total_uptake,trees_drawing";
    // 1,997 trees at 0.25 each add up to 499.25 in cell 1; cell 2 has a total of 1 from one tree.
    std::string firstLine = "1,0.5,0.5,499.25,1997", secondLine = "2,1.5,0.5,1,1";
    for (int tree = 1; tree <= kTrees; ++tree) {
        const std::string name = "t" + std::to_string(tree);
        columns += ", " + name + " double";
        header += "," + name;
        firstRow += ", 0.25";
        firstLine += ",0.25";
        // The single value sits in the very last column, so a column lost or shifted anywhere
        // along the row shows up in the second line.
        secondRow += tree == kTrees ? ", 1" : ", 0";
        secondLine += tree == kTrees ? ",1" : ",0";
    }
    const std::string wide = dir.File("wide.db");
    ASSERT_TRUE(WriteDatabase(wide, "CREATE TABLE grid (gridcell_id integer, x_coord double, y_coord double" +
                                        columns + "); INSERT INTO grid VALUES (1, 0.5, 0.5" + firstRow +
                                        "), (2, 1.5, 0.5" + secondRow + ");" + kStems));
    GridExport exporter(wide, dir.File("wide.csv"));
    exporter.SetAllTrees(true);
    ASSERT_TRUE(exporter.Run()) << exporter.Error();
    EXPECT_EQ(ReadFile(dir.File("wide.csv")), header + "\n" + firstLine + "\n" + secondLine + "\n");
}

// Every number goes out as the shortest text that reads back as the same double, totals
// included (the index tables keep them rounded to six decimals), and an export of all
// trees imports back to the same grid.
TEST_F(GridExportTest, NumbersReadBackExactlyAndTheGridImportsBackTheSame) {
    // Includes the smallest subnormal double, the largest subnormal, a negative zero and a
    // fraction that never ends in binary. 2.5e-7 would turn into 0.000000 at six decimals.
    const double values[] = {1e-300, 1e300, 4.9406564584124654e-324, 2.2250738585072009e-308, -0.0, 1.0 / 3.0,
                             123456789.12345679, 2.5e-7};
    std::string grid = "gridcell_id,x_coord,y_coord,T1,T2\n";
    int id = 0;
    for (double value : values) {
        char text[64];
        // Seventeen significant digits identify any double, so the dataset starts from exactly
        // these values. T2 stays 0, which makes each cell's total equal to T1's value.
        std::snprintf(text, sizeof text, "%.17g", value);
        ++id;
        grid += std::to_string(id) + "," + std::to_string(id) + ".5,0.5," + text + ",0\n";
    }
    Import(grid, "Tree,Xrot0,Yrot0\nT1,1,1\nT2,2,1\n", dataset);

    GridExport totals(dataset, dir.File("totals.csv"));
    totals.AddTree("T1");
    ASSERT_TRUE(totals.Run()) << totals.Error();
    std::istringstream lines(ReadFile(dir.File("totals.csv")));
    std::string line;
    // Drops the header, so that the lines read below pair up with the values in order.
    std::getline(lines, line);
    for (double value : values) {
        ASSERT_TRUE(std::getline(lines, line));
        // gridcell_id,x,y,total,drawing,T1: the total and the tree's own value.
        std::vector<std::string> cells;
        std::istringstream fields(line);
        // Splitting at plain commas is enough because these data lines hold only numbers and no
        // quoted cell.
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 6u) << line;
        for (size_t column : {3u, 5u}) {
            const double read = std::strtod(cells[column].c_str(), nullptr);
            EXPECT_EQ(read, value + 0.0) << line;
            // Seventeen digits, a point and an exponent such as e-308 take 17 + 1 + 5 = 23
            // characters, the most a positive value here can need.
            EXPECT_LE(cells[column].size(), 23u) << line;  // the shortest text, not 17 digits always
        }
        // Even the smallest subnormal counts as a tree drawing, while negative zero does not.
        EXPECT_EQ(cells[4], value > 0 ? "1" : "0") << line;
    }
    // The comma after the number ties both searches to the total column, since T1 ends its line.
    // Six decimals would have given 123456789.123457 and 0.000000 instead.
    EXPECT_NE(ReadFile(dir.File("totals.csv")).find(",123456789.12345679,"), std::string::npos);
    EXPECT_NE(ReadFile(dir.File("totals.csv")).find(",2.5e-07,"), std::string::npos);

    // The second export needs file names of its own, because an output that already exists is
    // refused.
    GridExport all(dataset, dir.File("grid.csv"));
    all.SetAllTrees(true);
    all.SetTotals(false);
    all.SetStemOutput(dir.File("stem.csv"));
    ASSERT_TRUE(all.Run()) << all.Error();
    const std::string again = dir.File("again.db");
    DatasetImport import(dir.File("grid.csv"), dir.File("stem.csv"), again);
    ASSERT_TRUE(import.Run()) << import.Error();
    OpenDataset first(dataset), second(again);
    EXPECT_EQ(DumpTable(first.database(), "grid"), DumpTable(second.database(), "grid"));
}
