// quillfen-gen run as a program: its exit status, its one-line errors, and that a failed
// run writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/ToolTest.h"
#include "tests/model/ModelTestSupport.h"

namespace {

// Runs quillfen-gen with real command lines and judges it from outside, by exit status, printed
// text and the files in the test folder. One test follows successful runs into the databases they
// wrote, the other goes through refused command lines and then checks that an existing file kept
// its content.
class GenToolTest : public ToolTest {
protected:
    GenToolTest() : ToolTest("quillfen-gen") {}
};

}  // namespace

TEST_F(GenToolTest, WritesThePlotItWasAskedFor) {
    ToolResult run = Run({"--side", "3", "--trees", "2", "--seed", "5", "plot.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Without --rows the plot is square, so side 3 gives 3 x 3 = 9 cells.
    EXPECT_EQ(run.out, "wrote plot.db: 3 x 3 cells of 1 m, 2 trees, seed 5\n");
    Database plot(folder.File("plot.db").c_str());
    EXPECT_EQ(CountRows(plot, "SELECT * FROM grid"), 9);
    EXPECT_EQ(CountRows(plot, "SELECT * FROM stem"), 2);
    // The database must be the only file, with no journal or temporary file beside it.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"plot.db"}));

    run = Run({"--side", "4", "--rows", "2", "--trees", "3", "--layout", "long", "long.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Side 4 with 2 rows gives 8 cells. The seed was not given and is reported as 1.
    EXPECT_EQ(run.out, "wrote long.db: 4 x 2 cells of 1 m, 3 trees, seed 1, long layout\n");
    Database longPlot(folder.File("long.db").c_str());
    EXPECT_EQ(CountRows(longPlot, "SELECT * FROM grid"), 8);
    EXPECT_GT(CountRows(longPlot, "SELECT * FROM tree_uptake"), 0);
    longPlot.Close();

    run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE((run.out + run.err).find("quillfen-gen"), std::string::npos) << "the usage is printed";
}

TEST_F(GenToolTest, FailuresAreOneLineWithStatusOneAndWriteNothing) {
    // Stands in the way of the case that names taken.db as its output.
    std::ofstream(folder.File("taken.db")) << "someone else's file";
    // Each case holds a description, the arguments and the option or path at fault. 1998 trees is
    // one more than the wide layout takes: asked for by name it is refused, whereas without a
    // layout the generator would switch to long.
    ExpectRefusedInOneLine({
        // Without an output name the plot would go to small-set.db: it must not appear.
        {"a side that is not a number", {"--side", "abc"}, "--side"},
        {"an unknown option", {"--sides", "3"}, "--sides"},
        {"an output that exists", {"--side", "3", "taken.db"}, "taken.db"},
        {"an output folder that is not there", {"--side", "3", "no-folder/plot.db"}, "no-folder/plot.db"},
        {"a wide layout of more trees than a table takes", {"--layout", "wide", "--trees", "1998", "w.db"},
         "--layout wide"},
        {"an unknown layout", {"--layout", "tall", "t.db"}, "--layout"},
        {"more than a million trees", {"--trees", "1000001", "m.db"}, "--trees"},
    });
    EXPECT_EQ(ReadFile(folder.File("taken.db")), "someone else's file");
}
