// quillfen-gen run as a program: its exit status, its one-line errors, and that a failed
// run writes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/model/ModelTestSupport.h"

namespace {

class GenToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool = BuiltToolPath("quillfen-gen");
        ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is not built";
    }
    ToolResult Run(const std::vector<std::string>& args) { return RunProgram(tool, folder.Path(), args); }

    TempDir folder;
    std::string tool;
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
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;  // a part of the error line
    } cases[] = {
        // Without an output name the plot would go to small-set.db: it must not appear.
        {"a side that is not a number", {"--side", "abc"}, "--side"},
        {"an unknown option", {"--sides", "3"}, "--sides"},
        {"an output that exists", {"--side", "3", "taken.db"}, "taken.db"},
        {"an output folder that is not there", {"--side", "3", "no-folder/plot.db"}, "no-folder/plot.db"},
    };
    const std::vector<std::string> before = FolderNames(folder.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolResult run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> lines = TextLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ(lines[0].rfind("quillfen-gen: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FolderNames(folder.Path()), before) << "a failed run writes nothing";
    }
    EXPECT_EQ(ReadFile(folder.File("taken.db")), "someone else's file");
}
