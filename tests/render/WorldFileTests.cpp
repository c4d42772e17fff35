// The world file beside a picture places its pixels where the view drew the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/ViewTransform.h"
#include "render/WorldFile.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"
#include "tools/gen/Generator.h"

// A window of 10 by 5 m at cells of 1 m shows 11 by 6 m (a cell beyond each far edge): on
// 220 by 120 pixels, 20 pixels a metre, so a pixel is 0.05 m and its centre 0.025 m in.
TEST(WorldFileTest, SixLinesPlaceTheTopLeftPixelsCentre) {
    struct Case {
        bool northUp;
        double east, north;
        const char* expected;
    } cases[] = {
        {true, 0, 0, "0.05\n0\n0\n-0.05\n0.025\n5.975\n"},
        {true, 100, 200, "0.05\n0\n0\n-0.05\n100.025\n205.975\n"},
        // World y growing downwards: the top row is the plot's south edge.
        {false, 0, 0, "0.05\n0\n0\n0.05\n0.025\n0.025\n"},
    };
    for (const Case& c : cases) {
        ViewOptions options;
        options.northUp = c.northUp;
        const ViewTransform view(0, 0, 10, 5, 220, 120, 1.0, options);
        EXPECT_EQ(WorldFileText(view, c.east, c.north), c.expected);
    }
}

TEST(WorldFileTest, LiesBesideThePictureUnderItsGisName) {
    const char* cases[][2] = {{"map.png", "map.pgw"},     {"a/b.c/map.PNG", "a/b.c/map.PGw"},
                              {"map.jpg", "map.jgw"},     {"map.tif", "map.tfw"},
                              {"a.b/map", "a.b/map.wld"}, {"map.", "map..wld"}};
    for (const auto& c : cases) EXPECT_EQ(WorldFilePath(c[0]), c[1]) << c[0];
}

TEST(WorldFileTest, RenderToolWritesItWithTheOrigin) {
    TempDir folder;
    GenOptions plot;
    plot.side = 10;
    plot.trees = 3;
    std::string error;
    ASSERT_TRUE(GeneratePlot(plot, folder.File("plot.db"), error)) << error;
    ToolResult run = RunProgram(BuiltToolPath("quillfen-render"), folder.Path(),
                                {"plot.db", "map.png", "--size", "220x120", "--window", "0,0,10,5", "--north-up",
                                 "--world-file", "--origin", "100,200"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(folder.File("map.pgw")), "0.05\n0\n0\n-0.05\n100.025\n205.975\n");
    run = RunProgram(BuiltToolPath("quillfen-render"), folder.Path(), {"plot.db", "plain.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Only when asked for.
    const std::vector<std::string> names = FolderNames(folder.Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "plain.pgw"), 0);
}
