// quillfen-import run as a program: its exit status, its one-line errors, and that a
// failed run leaves the folder as it found it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/Database.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolTest.h"

namespace {

// Each test starts with a pair of inputs that agree: trees T1 and T2 stand in both files. A test
// changes one thing by writing that file again or by adding another beside it, so a failure points
// at that one change.
class ImportToolTest : public ToolTest {
protected:
    ImportToolTest() : ToolTest("quillfen-import") {}
    void SetUp() override {
        ToolTest::SetUp();
        // Row 2 leaves T2 empty, and the import still has to take all three rows.
        Write("grid.csv",
              "gridcell_id,x_coord,y_coord,T1,T2\n"
              "1,0,0,0,0.25\n"
              "2,1,0,0.5,\n"
              "3,0,1,1.5,2\n");
        Write("stem.csv",
              "Tree,Xrot0,Yrot0,dbh\n"
              "T1,0.2,0.4,30\n"
              "T2,1,1,\n");
    }
    // Binary mode keeps the line ends as given on every platform. The stream is a temporary, so
    // the file is flushed and closed when the statement ends, before the program reads it.
    void Write(const std::string& name, const std::string& contents) {
        std::ofstream(folder.File(name), std::ios::binary) << contents;
    }
};

// Gives -1 when the statement cannot be prepared or yields no row, so a missing table is not
// mistaken for a count of 0. The inner block ends the statement's life before the connection
// closes.
int Count(const std::string& path, const char* sql) {
    Database database(path.c_str());
    int count = -1;
    {
        Statement statement(database, sql);
        if (statement.Ok() && statement.Step()) count = static_cast<int>(statement.ColumnInt(0));
    }
    database.Close();
    return count;
}

}  // namespace

TEST_F(ImportToolTest, WritesADatasetAndSaysNothing) {
    ToolResult run = Run({"grid.csv", "stem.csv", "plot.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    const std::string plot = folder.File("plot.db");
    EXPECT_EQ(Count(plot, "SELECT count(*) FROM grid"), 3);
    EXPECT_EQ(Count(plot, "SELECT count(*) FROM stem"), 2);
    // The row count alone would not show cells landing in the wrong column, so one row is looked
    // up by its id and both uptakes.
    EXPECT_EQ(Count(plot, "SELECT count(*) FROM grid WHERE gridcell_id = 3 AND T1 = 1.5 AND T2 = 2"), 1);
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"grid.csv", "plot.db", "stem.csv"}))
        << "nothing but the dataset is left beside the inputs";
}

// Tree names of the grid and the stem file that do not match still give the dataset, and one
// warning line on standard error says how many and what was done.
TEST_F(ImportToolTest, UnmatchedNamesGiveTheDatasetAndAWarning) {
    // T1 pairs up, T2 stands only in the grid and T3 only in the stem file, which makes both
    // counts 1 of 2.
    Write("stem.csv", "Tree,Xrot0,Yrot0\nT1,0.2,0.4\nT3,1,1\n");
    ToolResult run = Run({"grid.csv", "stem.csv", "plot.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "quillfen-import: warning: tree names do not match: 1 of 2 grid tree columns has no stem row, "
              "e.g. \"T2\"; 1 of 2 stems has no grid column, e.g. \"T3\"; imported as given\n");
    EXPECT_EQ(Count(folder.File("plot.db"), "SELECT count(*) FROM stem WHERE Tree = 'T3'"), 1);
}

TEST_F(ImportToolTest, RefusalsAreOneLineWithStatusOneAndWriteNothing) {
    Write("ragged.csv",
          "gridcell_id,x_coord,y_coord,T1\n"
          "1,0,0,1,2\n");
    // The text is no database, so the comparison at the end shows any byte the program wrote or
    // cut off.
    Write("kept.db", "not a dataset, and not to be touched");
    ExpectRefusedInOneLine({
        {"no arguments", {}, "GRID.csv"},
        {"an output file missing", {"grid.csv", "stem.csv"}, "OUT.db"},
        {"an unknown option", {"grid.csv", "stem.csv", "new.db", "--no-such-option"}, "--no-such-option"},
        {"a grid file that is not there", {"missing.csv", "stem.csv", "new.db"}, "missing.csv"},
        {"a stem file that is not there", {"grid.csv", "missing.csv", "new.db"}, "missing.csv"},
        {"a row with more cells than its header", {"ragged.csv", "stem.csv", "new.db"}, "ragged.csv line 2"},
        {"an output that exists", {"grid.csv", "stem.csv", "kept.db"}, "kept.db"},
    });
    EXPECT_EQ(ReadFile(folder.File("kept.db")), "not a dataset, and not to be touched");
}
