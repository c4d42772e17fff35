// quillfen-gen run as a program: its exit status, its one-line errors, and that a failed
// run writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/ToolTest.h"
#include "tests/model/ModelTestSupport.h"

namespace {

class GenToolTest : public ToolTest {
protected:
    GenToolTest() : ToolTest("quillfen-gen") {}
};

}  // namespace

TEST_F(GenToolTest, WritesThePlotItWasAskedFor) {
    ToolResult run = Run({"--side", "3", "--trees", "2", "--seed", "5", "plot.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote plot.db: 3 x 3 cells of 1 m, 2 trees, seed 5\n");
    Database plot(folder.File("plot.db").c_str());
    EXPECT_EQ(CountRows(plot, "SELECT * FROM grid"), 9);
    EXPECT_EQ(CountRows(plot, "SELECT * FROM stem"), 2);
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"plot.db"}));

    run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE((run.out + run.err).find("quillfen-gen"), std::string::npos) << "the usage is printed";
}

TEST_F(GenToolTest, FailuresAreOneLineWithStatusOneAndWriteNothing) {
    std::ofstream(folder.File("taken.db")) << "someone else's file";
    ExpectRefusedInOneLine({
        // Without an output name the plot would go to small-set.db: it must not appear.
        {"a side that is not a number", {"--side", "abc"}, "--side"},
        {"an unknown option", {"--sides", "3"}, "--sides"},
        {"an output that exists", {"--side", "3", "taken.db"}, "taken.db"},
        {"an output folder that is not there", {"--side", "3", "no-folder/plot.db"}, "no-folder/plot.db"},
    });
    EXPECT_EQ(ReadFile(folder.File("taken.db")), "someone else's file");
}
