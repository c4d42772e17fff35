#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

namespace {

// The viewer run as a script or a package check would, with no display to connect to:
// the options are answered before the toolkit starts, so no window and no display is
// needed, and nothing is written into the working directory.
TEST(ViewerCommandLine, AnswersWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;  // what standard output begins with
        const char* err;       // the whole of standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Desktop viewer for forest root data", ""},
        {{"-h"}, 0, "Desktop viewer for forest root data", ""},
        {{"--version"}, 0, "quillfen 0.27\n", ""},
        {{"--no-such-option"}, 1, "",
         "quillfen: The following argument was not expected: --no-such-option (see --help)\n"},
        {{"one.db", "two.db"}, 1, "",
         "quillfen: The following argument was not expected: two.db (see --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir folder;
        std::vector<std::string> args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                         BuiltToolPath("quillfen")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunWatch watch;
        watch.limit = std::chrono::seconds(120);  // a window waiting for a display would hang
        ToolResult run = RunProgramWatched("/usr/bin/env", folder.Path(), args, watch);
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(FolderNames(folder.Path()).empty());
    }
}

TEST(ViewerCommandLine, HelpNamesTheDatasetArgumentAndTheOptions) {
    TempDir folder;
    ToolResult run = RunProgram("/usr/bin/env", folder.Path(),
                                {"-u", "DISPLAY", BuiltToolPath("quillfen"), "--help"});
    ASSERT_EQ(run.status, 0);
    for (const char* expected : {"Usage: quillfen [OPTIONS] [DATASET.db]", "--help", "--version"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
}

}  // namespace
