/*
 * Checks that the tool is there before each test and runs a list of bad calls against the shared
 * rules for refusals.
 */
#include "tests/common/ToolTest.h"

#include <unistd.h>

void ToolTest::SetUp() {
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is not built";
}

void ToolTest::ExpectRefusedInOneLine(const std::vector<Refusal>& refusals) {
    // Taken once, so every run is held to the folder's first state.
    const std::vector<std::string> before = FolderNames(folder.Path());
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        ToolResult run = Run(refusal.args);
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> lines = TextLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // Searching back from position 0 matches only at the start.
        EXPECT_EQ(lines[0].rfind(name + ": ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(refusal.says), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FolderNames(folder.Path()), before) << "a refused run leaves nothing behind";
    }
}
