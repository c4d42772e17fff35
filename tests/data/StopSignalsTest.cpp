// The command-line tools stopped by SIGINT or SIGTERM in the middle of their work: they end
// with 130 or 143, leave no file of their own behind (not even a temporary one) and leave the
// dataset byte for byte as it was. The work never ends by itself here (a grid that is an
// endless view, a grid CSV fed without end through a pipe), so the signal always meets it
// running.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/RawFile.h"
#include "tests/common/EndlessGridFeed.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"
#include "tools/gen/Generator.h"

namespace {


// The names in the folder but the tools' logs.
std::vector<std::string> FilesBesideLogs(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : FolderNames(folder))
        if (name != "error.log" && name != "run.log") names.push_back(name);
    return names;
}

// A small plot whose grid becomes a view that never ends.
std::string EndlessPlot(TempDir& folder) {
    GenOptions options;
    options.side = 10;
    options.trees = 3;
    const std::string path = folder.File("endless.db");
    std::string error;
    EXPECT_TRUE(GeneratePlot(options, path, error)) << error;
    // The bookkeeping tables a first open writes are in place before the run that is stopped.
    const ToolResult first = RunProgram(BuiltToolPath("quillfen-export"), folder.Path(), {path, "first.csv"});
    EXPECT_EQ(first.status, 0) << first.err;
    std::remove(folder.File("first.csv").c_str());
    RawExec(path,
            "ALTER TABLE grid RENAME TO cells;"
            "CREATE VIEW grid AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
            "SELECT n AS gridcell_id, n * 1.0 AS x_coord, 1.0 AS y_coord, 1.0 AS P001 FROM r;");
    return path;
}

struct Stop {
    const char* tool;
    int signal;
};

class StopSignalsTest : public ::testing::TestWithParam<Stop> {};

TEST_P(StopSignalsTest, EndsCleanlyWithTheSignalsStatus) {
    const Stop stop = GetParam();
    const std::string tool = BuiltToolPath(stop.tool);
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << stop.tool << " is not built";
    const std::string name = stop.tool;
    if (name == "quillfen-render" && !std::getenv("DISPLAY")) GTEST_SKIP() << "quillfen-render needs a display";

    TempDir folder;
    std::vector<std::string> args;
    std::string dataset;
    std::unique_ptr<EndlessGridFeed> feed;
    if (name == "quillfen-import") {
        const std::string grid = folder.File("grid.csv");
        ASSERT_EQ(mkfifo(grid.c_str(), 0600), 0);
        RawExec(folder.File("unused.db"), "CREATE TABLE t (a);");  // only so the folder holds a dataset to compare
        dataset = folder.File("unused.db");
        std::string stemCsv = "Tree,Xrot0,Yrot0\nT1,1,1\n";
        FILE* stems = fopen(folder.File("stem.csv").c_str(), "wb");
        ASSERT_NE(stems, nullptr);
        fwrite(stemCsv.data(), 1, stemCsv.size(), stems);
        fclose(stems);
        feed.reset(new EndlessGridFeed(grid));
        args = {"grid.csv", "stem.csv", "out.db"};
    } else if (name == "quillfen-gen") {
        // Large enough to take minutes; the signal comes long before.
        args = {"--side", "20000", "--trees", "40", "out.db"};
    } else {
        dataset = EndlessPlot(folder);
        args = {dataset, name == "quillfen-render" ? "out.png" : "out.csv"};
    }
    const std::string before = dataset.empty() ? std::string() : ReadFile(dataset);
    const std::vector<std::string> names = FilesBesideLogs(folder.Path());

    RunWatch watch;
    watch.signal = stop.signal;
    watch.interruptAfter = std::chrono::milliseconds(300);
    watch.limit = std::chrono::seconds(120);  // catches a hang only
    const ToolResult run = RunProgramWatched(tool, folder.Path(), args, watch);
    feed.reset();

    ASSERT_FALSE(run.hung) << run.err;
    ASSERT_TRUE(run.interrupted);
    EXPECT_EQ(run.status, 128 + stop.signal) << "signal " << run.signal << ": " << run.err;
    EXPECT_EQ(FilesBesideLogs(folder.Path()), names) << "no file of the tool's own is left";
    if (!dataset.empty()) {
        EXPECT_TRUE(ReadFile(dataset) == before) << "the dataset is left as it was";
    }
    if (name != "quillfen-gen") {
        EXPECT_NE(run.err.find(stop.signal == SIGTERM ? "terminated" : "interrupted"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, StopSignalsTest,
                         ::testing::Values(Stop{"quillfen-import", SIGINT}, Stop{"quillfen-import", SIGTERM},
                                           Stop{"quillfen-export", SIGINT}, Stop{"quillfen-export", SIGTERM},
                                           Stop{"quillfen-render", SIGINT}, Stop{"quillfen-render", SIGTERM},
                                           Stop{"quillfen-gen", SIGINT}, Stop{"quillfen-gen", SIGTERM}),
                         [](const ::testing::TestParamInfo<Stop>& info) {
                             std::string name = std::string(info.param.tool).substr(9);
                             return name + (info.param.signal == SIGTERM ? "Term" : "Int");
                         });

}  // namespace
