// Grid files stored in the long layout: a long CSV (a row per cell and tree) and a wide
// CSV of more tree columns than a table takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/Database.h"
#include "data/DatasetImport.h"
#include "tests/data/ImportFixture.h"

namespace {

// Adds to the import fixture what these tests read back: the rows stored in out, or the proof that
// a failed run left neither the dataset nor a part file.
class LongImportTest : public ImportTest {
protected:
    // False for any failure of stat, not only for a missing file.
    bool Exists(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
    // The rows of a query on out.db, each as "a|b|c".
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows;
        Database database(out.c_str());
        {
            Statement select(database, sql.c_str());
            EXPECT_TRUE(select.Ok()) << sql;
            while (select.Step()) {
                std::string row;
                // SQLite turns the values into text, so the storage type shows: an uptake of 2
                // held as REAL reads "2.0", while an id held as INTEGER reads "1". The expected
                // rows below depend on this.
                for (int i = 0; i < select.ColumnCount(); ++i) row += (i ? "|" : "") + std::string(select.ColumnText(i));
                rows.push_back(row);
            }
        }
        database.Close();
        return rows;
    }
    // Holds only when out was absent before the import, so a test that reuses the path after a
    // successful run must delete it first.
    void ExpectNothingWritten() {
        EXPECT_FALSE(Exists(out));
        for (const std::string& name : Files()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
};

const char* const kHeader = "gridcell_id,x_coord,y_coord,Tree,uptake\n";
// B comes before A, so stem order differs from the alphabet and a result sorted by name would
// fail.
const char* const kStems = "Tree,Xrot0,Yrot0\nB,1,1\nA,2,2\n";

}  // namespace

// Whatever order the rows come in, the grid gets each cell once, in the order cells first
// appear, and tree_uptake a row per uptake other than 0: cells in grid order, within a cell
// the trees in stem order (here B before A), then trees no stem has.
TEST_F(LongImportTest, RowsAreStoredByCellInStemOrder) {
    // Each case gives the two input files and, in order, the rows expected in grid, the rows
    // expected in tree_uptake and the warnings. In the second case cell 7 comes first in the file
    // and keeps its place before cell 3, though its rows are split by one of cell 3; its B row
    // moves ahead of its A row because of the stem order.
    const struct Case {
        const char* name;
        std::string grid, stem;
        std::vector<std::string> cells, uptake, warnings;
    } cases[] = {
        {"rows in file order of cells and trees",
         std::string(kHeader) + "1,0.5,0.5,B,2\n1,0.5,0.5,A,1\n2,1.5,0.5,B,3\n", kStems,
         {"1|0.5|0.5", "2|1.5|0.5"}, {"1|B|2.0", "1|A|1.0", "2|B|3.0"}, {}},
        {"a cell comes back later, trees out of stem order, rows of 0 and empty uptakes dropped",
         std::string(kHeader) + "7,1.5,0.5,A,0.25\n3,0.5,0.5,A,0\n7,1.5,0.5,B,-1.5\n3,0.5,0.5,B,\n3,0.5,0.5,A,4\n",
         kStems, {"7|1.5|0.5", "3|0.5|0.5"}, {"7|B|-1.5", "7|A|0.25", "3|A|4.0"}, {}},
        {"semicolons, decimal commas and header names in other letter case",
         "GRIDCELL_ID;X_Coord;y_coord;tree;Uptake\n1;0,5;0,5;A;1,25\n", kStems, {"1|0.5|0.5"}, {"1|A|1.25"},
         {"tree names do not match: 1 of 2 stems has no uptake row, e.g. \"B\"; imported as given"}},
        {"a pair on two rows is kept twice: the uptakes add up when read",
         std::string(kHeader) + "1,0.5,0.5,A,1\n1,0.5,0.5,B,2\n1,0.5,0.5,A,0.5\n", kStems, {"1|0.5|0.5"},
         {"1|B|2.0", "1|A|1.0", "1|A|0.5"},
         {"1 pair of cell and tree is given on more than one row, e.g. cell 1 and tree \"A\"; their uptakes add up"}},
        {"trees no stem has are kept, after the others; stems without rows are counted",
         std::string(kHeader) + "1,0.5,0.5,Z,1\n1,0.5,0.5,A,2\n1,0.5,0.5,C,3\n2,1.5,0.5,C,0\n",
         "Tree,Xrot0,Yrot0\nB,1,1\nA,2,2\nD,3,3\n", {"1|0.5|0.5", "2|1.5|0.5"}, {"1|A|2.0", "1|C|3.0", "1|Z|1.0"},
         {"tree names do not match: 2 of 3 trees of the grid file have no stem row, e.g. \"C\"; 2 of 3 stems have "
          "no uptake row, e.g. \"B\"; imported as given"}},
        {"cells no tree draws from: a row without tree and uptake, or a row of 0",
         std::string(kHeader) + "1,0.5,0.5,,\n2,1.5,0.5,A,1\n3,2.5,0.5,B,0\n4,3.5,0.5,,0\n", kStems,
         {"1|0.5|0.5", "2|1.5|0.5", "3|2.5|0.5", "4|3.5|0.5"}, {"2|A|1.0"}, {}},
        {"a tree named only on rows of 0 still pairs with its stem",
         std::string(kHeader) + "1,0.5,0.5,A,1\n1,0.5,0.5,B,0\n", kStems, {"1|0.5|0.5"}, {"1|A|1.0"}, {}},
        {"names in UTF-8 and in the Windows code page both arrive as UTF-8",
         std::string(kHeader) + "1,0.5,0.5,B\xC3\xA4ume,1\n1,0.5,0.5,\xE9rable,2\n",
         "Tree,Xrot0,Yrot0\n\xC3\xA9rable,1,1\nB\xC3\xA4ume,2,2\n", {"1|0.5|0.5"},
         {"1|\xC3\xA9rable|2.0", "1|B\xC3\xA4ume|1.0"}, {}},
        {"cells coming back, with a pair on two rows and a tree no stem has",
         std::string(kHeader) + "1,0.5,0.5,A,1\n2,1.5,0.5,Z,1\n1,0.5,0.5,A,0.5\n2,1.5,0.5,B,2\n1,0.5,0.5,Z,3\n",
         kStems, {"1|0.5|0.5", "2|1.5|0.5"}, {"1|A|1.0", "1|A|0.5", "1|Z|3.0", "2|B|2.0", "2|Z|1.0"},
         {"tree names do not match: 1 of 3 trees of the grid file has no stem row, e.g. \"Z\"; imported as given",
          "1 pair of cell and tree is given on more than one row, e.g. cell 1 and tree \"A\"; their uptakes add up"}},
        {"no rows at all", kHeader, kStems, {}, {},
         {"tree names do not match: 2 of 2 stems have no uptake row, e.g. \"B\"; imported as given"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one output path, so the dataset of the case before is removed and the
        // rows read below come from this import.
        std::remove(out.c_str());
        // The import object is used directly here, because the test needs its list of warnings and
        // not just the error text.
        DatasetImport import(Write("g.csv", c.grid), Write("s.csv", c.stem), out);
        ASSERT_TRUE(import.Run()) << import.Error();
        EXPECT_EQ(import.Warnings(), c.warnings);
        // gridcell_id is no primary key, so the rowid is a number of its own that follows the
        // order of insertion. Sorting by it checks the order in which the rows were stored, which
        // sorting by id would hide.
        EXPECT_EQ(Rows("SELECT gridcell_id, x_coord, y_coord FROM grid ORDER BY rowid"), c.cells);
        EXPECT_EQ(Rows("SELECT gridcell_id, Tree, uptake FROM tree_uptake ORDER BY rowid"), c.uptake);
        // SQLite keeps the text of each CREATE TABLE statement, so this pins the column names,
        // their order and their types. Sorting by name puts grid before tree_uptake.
        EXPECT_EQ(Rows("SELECT sql FROM sqlite_master WHERE name IN ('grid', 'tree_uptake') ORDER BY name"),
                  (std::vector<std::string>{"CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL)",
                                            "CREATE TABLE tree_uptake (gridcell_id INTEGER, Tree TEXT, uptake REAL)"}));
        EXPECT_EQ(Rows("SELECT count(*) FROM sqlite_temp_master"), std::vector<std::string>{"0"});
    }
}

TEST_F(LongImportTest, BadRowsAreRefusedWithTheirLine) {
    // The stem file is good and the same for all cases, so each refusal comes from the grid file.
    const std::string stem = Write("s.csv", kStems);
    const struct Case {
        std::string grid, expected;
    } cases[] = {
        {std::string(kHeader) + "1,0.5,0.5,A,1\n2,1.5,0.5,A,1\n1,0.5,0.7,B,2\n",
         "g.csv line 4: cell 1 lies at x_coord 0.5, y_coord 0.7 here but at 0.5, 0.5 on line 2; the rows of a cell "
         "must agree on its coordinates"},
        {std::string(kHeader) + "1,0.5,0.5,A,1\n1,0.25,0.5,B,2\n", "g.csv line 3: cell 1 lies at x_coord 0.25"},
        {std::string(kHeader) + "1,0.5,0.5,A,1\n1,0.5,0.5,B,lots\n", "g.csv line 3: \"lots\" in column uptake is not a number"},
        {std::string(kHeader) + "1,0.5,0.5,A,nan\n", "g.csv line 2: \"nan\" in column uptake is not a number"},
        {std::string(kHeader) + "1.5,0.5,0.5,A,1\n", "g.csv line 2: gridcell_id \"1.5\" is not a whole number"},
        {std::string(kHeader) + "1,east,0.5,A,1\n", "g.csv line 2: \"east\" in column x_coord is not a number"},
        {std::string(kHeader) + "1,0.5,0.5,,,\n1,0.5,0.5,,1\n", "g.csv line 3: empty Tree name"},
        {std::string(kHeader) + "1,,0.5,A,1\n", "g.csv line 2: empty x_coord value"},
        {std::string(kHeader) + "1,0.5,0.5,A\n", "g.csv line 2: 4 cells where the header has 5"},
        {"gridcell_id,x_coord,y_coord,Tree,uptake,species\n1,0.5,0.5,A,1,oak\n",
         "g.csv line 1: a grid file with Tree and uptake columns has one row per cell and tree and no other columns "
         "than gridcell_id, x_coord, y_coord, Tree, uptake; found \"species\""},
        {"gridcell_id,x_coord,Tree,uptake\n1,0.5,A,1\n", "g.csv: no y_coord column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string message = Import(Write("g.csv", c.grid), stem);
        // The expected text begins with the file name, and dir.File puts the folder in front of
        // it. Position 0 means the message opens with the full path and the line; it may go on
        // after the expected part, as in the second case, which stops at the x coordinate.
        EXPECT_EQ(message.find(dir.File(c.expected)), 0u) << message;
        ExpectNothingWritten();
    }
}

// A wide grid of more trees than a table takes is stored long: its own columns' values go
// to tree_uptake in stem order, and the file's other checks still hold.
TEST_F(LongImportTest, WideGridOfMoreColumnsThanATableTakesIsStoredLong) {
    // SQLite takes 2000 columns a table by default, and this grid has 2500 trees plus three
    // columns of its own.
    const int kTrees = 2500;
    std::string header = "x_coord,y_coord,gridcell_id";
    for (int tree = 1; tree <= kTrees; ++tree) header += ",T" + std::to_string(tree);
    // A row's values: the given trees draw the given amounts, the others nothing (0 or empty).
    auto row = [&](const std::string& cell, const std::vector<std::pair<int, std::string>>& values) {
        // The row starts with 0 for all trees, then trees 2, 9, 16 and so on become empty, so both
        // ways of saying "nothing" occur in each row. The given amounts go in last and would
        // replace either. Tree n sits at index n - 1.
        std::vector<std::string> cells(kTrees, "0");
        for (int tree = 2; tree <= kTrees; tree += 7) cells[static_cast<size_t>(tree - 1)] = "";
        for (const auto& value : values) cells[static_cast<size_t>(value.first - 1)] = value.second;
        std::string line = cell;
        for (const std::string& text : cells) line += "," + text;
        return line + "\n";
    };
    // The stems in reverse column order.
    std::string stems = "Tree,Xrot0,Yrot0\n";
    // With T2500 first in the stem file, the stored order must run against the column order of the
    // grid file.
    for (int tree = kTrees; tree >= 1; --tree) stems += "T" + std::to_string(tree) + ",1,1\n";
    const std::string stem = Write("s.csv", stems);

    // The text given to row holds x, y and id in the order of this header, which puts the id
    // third. Cell 9 gets no amounts at all.
    const std::string grid = header + "\n" + row("0.5,0.5,4", {{1, "1.5"}, {2500, "2"}, {1998, "0.125"}}) +
                             row("1.5,0.5,9", {}) + row("2.5,0.5,2", {{3, "-4"}});
    ASSERT_EQ(Import(Write("g.csv", grid), stem), "");
    EXPECT_EQ(Rows("SELECT gridcell_id, x_coord, y_coord FROM grid ORDER BY rowid"),
              (std::vector<std::string>{"4|0.5|0.5", "9|1.5|0.5", "2|2.5|0.5"}));
    // Cell 4 lists T2500, T1998, T1, the reverse of its columns. Cell 9 has no row here although
    // the grid table above has it, since only uptakes other than 0 are stored.
    EXPECT_EQ(Rows("SELECT gridcell_id, Tree, uptake FROM tree_uptake ORDER BY rowid"),
              (std::vector<std::string>{"4|T2500|2.0", "4|T1998|0.125", "4|T1|1.5", "2|T3|-4.0"}));

    const struct Case {
        std::string grid, expected;
    } refusals[] = {
        {header + "\n" + row("0.5,0.5,4", {}) + row("1.5,0.5,4", {}),
         "g.csv line 3: gridcell_id 4 is also on line 2; a grid of 2500 trees is stored as uptake rows, which need "
         "one id per cell"},
        {header + "\n" + row("0.5,0.5,4", {{2222, "x"}}), "g.csv line 2: \"x\" in column T2222 is not a number"},
        {header + ",T1\n", "g.csv line 1: duplicate column name \"T1\" (columns 4 and 2504"},
    };
    for (const Case& c : refusals) {
        // The successful import above left a dataset at this path, which would make the check for
        // nothing written fail in the first round.
        std::remove(out.c_str());
        const std::string message = Import(Write("g.csv", c.grid), stem);
        EXPECT_EQ(message.find(dir.File(c.expected)), 0u) << message;
        ExpectNothingWritten();
    }
}

// Rows of cells that come back after others wait on disk and are ordered at the end;
// cancelling while they are ordered leaves nothing behind, and the progress names the step.
TEST_F(LongImportTest, CancelWhileOrderingWritesNothing) {
    // All 3000 cells are listed for tree A and then again for tree B, so each row of the second
    // half belongs to a cell that other cells have followed. Both passes give a cell the same
    // coordinates, as its rows must agree on them.
    std::string grid = kHeader;
    for (const char* tree : {"A", "B"})
        for (int cell = 0; cell < 3000; ++cell) grid += std::to_string(cell) + ",0.5," + std::to_string(cell) + ".5," + tree + ",1\n";
    DatasetImport import(Write("g.csv", grid), Write("s.csv", kStems), out);
    std::vector<std::string> steps;
    // Links the two callbacks: the progress callback sets it when the step "uptake" is first
    // named, and the cancel check returns it. It stays set, so the import is asked to stop only
    // once ordering has begun, never while the files are read.
    bool ordering = false;
    import.SetProgress([&](const char* step, double) {
        // A step may report many times, so only a change of name is recorded.
        if (steps.empty() || steps.back() != step) steps.push_back(step);
        ordering = ordering || std::string(step) == "uptake";
    });
    import.SetCancelCheck([&] { return ordering; });
    EXPECT_FALSE(import.Run());
    EXPECT_EQ(import.Error(), "the import was cancelled");
    // All three names show that the cancel came in the last step and not earlier, where the error
    // text would be the same.
    EXPECT_EQ(steps, (std::vector<std::string>{"stem", "grid", "uptake"}));
    ExpectNothingWritten();
}
