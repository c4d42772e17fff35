// quillfen-render run as a program: one-line errors with status 1, and a PNG of the
// composited layers on success.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <wx/filefn.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "RenderTestSupport.h"
#include "prefs/Preferences.h"
#include "render/LegendPicture.h"
#include "render/RenderHelper.h"
#include "tests/common/TempDir.h"
#include "tests/common/NamedPlot.h"
#include "tests/common/RawFile.h"
#include "tools/gen/Generator.h"

namespace {

std::string ToolPath() {
    if (const char* binary = std::getenv("QF_BINARY_DIR")) return std::string(binary) + "/bin/quillfen-render";
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.SetFullName("quillfen-render");
    return beside.GetFullPath().ToStdString();
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct ToolRun {
    int status;
    std::string output;
};

// prefix: shell words put before the program (a limit, another user).
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command = "cd " + ShellQuoted(folder) + " && " + prefix + ShellQuoted(ToolPath());
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    command += " 2>&1";
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wxFileExists(ToolPath())) GTEST_SKIP() << "quillfen-render is not built";
        plot = folder.File("plot.db");
        WriteSmallPlot(plot);
        Database stemOnly(folder.File("stems.db").c_str());
        stemOnly.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double)");
        stemOnly.Close();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    }
    TempDir folder;
    std::string plot;
};

}  // namespace

TEST_F(RenderToolTest, RejectsBadInputWithOneLineAndStatusOne) {
    const std::string out = folder.File("out.png");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{folder.File("none.db"), out}, "no such file"},
        {{folder.File("stems.db"), out}, "no root data"},
        {{plot, out, "--layers", "uptake-blocks,trees"}, "unknown plot layer 'trees'"},
        {{plot, out, "--tree-layers", "dots"}, "unknown per-tree layer 'dots'"},
        {{plot, out, "--tree", "99"}, "unknown tree '99'"},
        {{plot, out, "--window", "5,5,1,1"}, "bad window"},
        {{plot, out, "--window", "0,0,nan,4"}, "bad window"},
        {{plot, out, "--size", "0x10"}, "bad size"},
        {{plot, out, "--ramp", "0,0,0:255,255"}, "bad ramp"},
        {{plot, out, "--ramp", "magma"}, "bad ramp 'magma': expected blue-red, viridis, cividis or grey"},
        {{plot, out, "--background", "grey"}, "bad background 'grey': expected black or white"},
        {{plot, out, "--tree-scale", "shared"}, "bad tree scale 'shared': expected own or common"},
        {{plot, out, "--classes", "jenks"}, "bad classes 'jenks': expected equal, quantile or log"},
        {{plot, out, "--ramp", "0,0,255:255,0,0:5", "--smooth", "--classes", "log"},
         "the smooth gradient of --smooth has none"},
        {{plot}, "expected a dataset file and an output file"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunTool(folder.Path(), c.args);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(wxFileExists(out));
    }
    EXPECT_FALSE(wxFileExists(folder.File("none.db")));
}

TEST_F(RenderToolTest, WritesTheCompositeWithNamedTreesHighlightedOnTop) {
    const std::string out = folder.File("figure.png");
    ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "500x500", "--layers", "uptake-blocks,labels",
                                      "--tree", "it's", "--tree", "x'); DROP TABLE stem; --"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 500);
    EXPECT_TRUE(IsColour(image, 450, 450, 255, 0, 0)) << "uptake blocks at the bottom";
    EXPECT_TRUE(IsColour(image, 200, 218, 255, 255, 255)) << "highlight of it's on top";
    EXPECT_EQ(CountRows(plot, "stem"), 5);

    const std::string custom = folder.File("custom.png");
    run = RunTool(folder.Path(), {plot, custom, "--size", "500x500", "--window", "20,20,40,40", "--ramp",
                                  "0,0,0:255,255,255:3", "--layers", "uptake-blocks"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage zoomed(wxString::FromUTF8(custom.c_str()), wxBITMAP_TYPE_PNG);
    // 500 / 30 pixels per unit; the maximum cell (40, 40) at 333 takes (170, 170, 170).
    EXPECT_TRUE(IsColour(zoomed, 400, 400, 170, 170, 170));
}

// The maximum cell (40, 40) of the 0..40 plot (10 m cells, 50 m shown) moves to the top
// with --north-up; --true-proportions draws it square, centred with margins in the grey
// of what lies outside the grid.
TEST_F(RenderToolTest, DrawsNorthUpAndInTrueProportions) {
    struct Case {
        std::vector<std::string> flags;
        const char* size;
        int redX, redY;        // inside the maximum cell's block
        int lowX, lowY;        // inside a lower cell's block: not red
        int marginX, marginY;  // outside the grid, or -1 when there is no margin
    } cases[] = {
        {{}, "500x500", 450, 450, 450, 50, -1, -1},
        {{"--north-up"}, "500x500", 450, 50, 450, 450, -1, -1},
        // 6 pixels a metre on both axes: 300 x 300 from x = 150.
        {{"--true-proportions"}, "600x300", 420, 270, 420, 30, 75, 150},
        {{"--true-proportions", "--north-up"}, "600x300", 420, 30, 420, 270, 525, 150},
        // Taller than wide: 6 pixels a metre, 300 x 300 from y = 100.
        {{"--north-up", "--true-proportions"}, "300x500", 270, 130, 270, 370, 150, 50},
    };
    for (const Case& c : cases) {
        std::string flags;
        for (const std::string& flag : c.flags) flags += flag + " ";
        SCOPED_TRACE(flags + c.size);
        const std::string out = folder.File("oriented.png");
        std::vector<std::string> args = {plot, out, "--size", c.size, "--layers", "uptake-blocks"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ToolRun run = RunTool(folder.Path(), args);
        ASSERT_EQ(run.status, 0) << run.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        EXPECT_TRUE(IsColour(image, c.redX, c.redY, 255, 0, 0));
        EXPECT_FALSE(IsColour(image, c.lowX, c.lowY, 255, 0, 0));
        EXPECT_FALSE(IsColour(image, c.lowX, c.lowY, 0, 0, 0)) << "a block is drawn there";
        if (c.marginX >= 0) {
            EXPECT_TRUE(IsColour(image, c.marginX, c.marginY, 64, 64, 64)) << "the margin is outside the grid";
        }
    }
}

// --background white draws for print: cells without uptake (here those of a tree's own layer)
// white, what lies outside the grid light grey, the legend on white; the default stays
// black with a dark grey outside the grid.
TEST_F(RenderToolTest, BackgroundColoursTheZeroCellsTheOutsideAndTheLegend) {
    struct Case {
        std::vector<std::string> flags;
        unsigned char inside, outside;
    } cases[] = {{{}, 0, 64}, {{"--background", "black"}, 0, 64}, {{"--background", "white"}, 255, 214}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.empty() ? "default" : c.flags[1]);
        const std::string out = folder.File("background.png");
        // 10 pixels a unit over -20..50: the grid from x = 200; tree 2 only at (40, 40).
        std::vector<std::string> args = {plot, out, "--size", "700x500", "--window", "-20,0,40,40",
                                          "--layers", "", "--tree", "2", "--legend"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ToolRun run = RunTool(folder.Path(), args);
        ASSERT_EQ(run.status, 0) << run.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        ASSERT_GT(image.GetWidth(), 700) << "the legend beside the map";
        EXPECT_TRUE(IsColour(image, 450, 150, c.inside, c.inside, c.inside)) << "a cell the tree leaves empty";
        EXPECT_TRUE(IsColour(image, 100, 250, c.outside, c.outside, c.outside)) << "outside the grid";
        EXPECT_TRUE(IsColour(image, 650, 450, 255, 0, 0)) << "the tree's own cell";
        EXPECT_TRUE(IsColour(image, 702, 2, c.inside, c.inside, c.inside)) << "the legend's background";
    }
}

// --tree-scale common colours every tree on one scale, up to the largest value of any tree
// (6, tree 2's): tree it's (4 at (20, 20)) then takes the fourth colour, not the top one.
TEST_F(RenderToolTest, TreeScaleCommonLetsTreesCompare) {
    struct Case {
        const char* scale;
        unsigned char colour[3];
    } cases[] = {{"own", {255, 0, 0}}, {"common", {255, 255, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string out = folder.File("scale.png");
        ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "500x500", "--layers", "", "--tree", "it's",
                                              "--tree-scale", c.scale});
        ASSERT_EQ(run.status, 0) << run.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        EXPECT_TRUE(IsColour(image, 280, 280, c.colour[0], c.colour[1], c.colour[2]));
    }
}

// A --window inside the plot with --true-proportions: the world beside the window fills
// the rest of the picture, so no column is left black (every cell of the plot holds uptake).
TEST_F(RenderToolTest, TrueProportionsFillThePictureAroundAWindow) {
    const std::string out = folder.File("filled.png");
    // 10..20 plus a cell is 20 m on 300 pixels: the picture shows x 0..40 and y 10..30.
    ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "600x300", "--layers", "uptake-blocks", "--window",
                                          "10,10,20,20", "--true-proportions"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetSize(), wxSize(600, 300));
    long black = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x) black += IsColour(image, x, y, 0, 0, 0);
    EXPECT_EQ(black, 0);
    // x 0..10 (tree 1: 1, the lowest step) on the left, x 30..40 (4, a higher one) on the right.
    EXPECT_TRUE(IsColour(image, 10, 150, 0, 0, 150));
    EXPECT_FALSE(IsColour(image, 590, 150, 0, 0, 150));
}

TEST_F(RenderToolTest, NamedRampsColourTheEndsOfTheRange) {
    struct Case {
        const char* ramp;
        unsigned char low[3], high[3];
    } cases[] = {
        {"viridis", {68, 1, 84}, {253, 231, 37}},
        {"grey", {240, 240, 240}, {30, 30, 30}},
    };
    for (const Case& c : cases) {
        const std::string out = folder.File(std::string(c.ramp) + ".png");
        ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "500x500", "--ramp", c.ramp, "--layers",
                                              "uptake-blocks"});
        ASSERT_EQ(run.status, 0) << run.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        EXPECT_TRUE(IsColour(image, 50, 150, c.low[0], c.low[1], c.low[2])) << c.ramp;
        EXPECT_TRUE(IsColour(image, 450, 450, c.high[0], c.high[1], c.high[2])) << c.ramp;
    }
}

// --classes and --reverse-ramp on the small plot's totals (1 to 11; 25 cells: 1 x4, 2 x4,
// 3 x4, 4 x6, 5 x4, 7 x2, 11): the cell (40, 10) of 5 and the cell (30, 0) of 4.
TEST_F(RenderToolTest, ClassesAndAReversedRampPickTheBlocksColours) {
    struct Case {
        std::vector<std::string> options;
        unsigned char five[3], four[3];
    } cases[] = {
        {{}, {100, 200, 0}, {0, 150, 100}},                                       // equal: steps 2 and 1
        {{"--classes", "equal"}, {100, 200, 0}, {0, 150, 100}},
        {{"--classes", "quantile"}, {255, 255, 0}, {100, 200, 0}},                // 18 and 12 of 25 below
        {{"--classes", "log"}, {255, 255, 0}, {100, 200, 0}},                     // bounds 11^(k/5)
        {{"--classes", "quantile", "--reverse-ramp"}, {0, 150, 100}, {100, 200, 0}},
        {{"--reverse-ramp"}, {100, 200, 0}, {255, 255, 0}},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string out = folder.File("classes" + std::to_string(run++) + ".png");
        std::vector<std::string> args = {plot, out, "--size", "500x500", "--layers", "uptake-blocks"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun ran = RunTool(folder.Path(), args);
        ASSERT_EQ(ran.status, 0) << ran.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        EXPECT_TRUE(IsColour(image, 450, 150, c.five[0], c.five[1], c.five[2])) << out;
        EXPECT_TRUE(IsColour(image, 350, 50, c.four[0], c.four[1], c.four[2])) << out;
    }
}

// --legend puts the legend of the grid layers beside the map (the map's pixels unchanged),
// in the colours of the ramp; with --smooth its bar runs from the low to the high colour.
TEST_F(RenderToolTest, LegendGoesBesideTheMapInTheColoursDrawn) {
    const std::string bare = folder.File("bare.png"), legend = folder.File("legend.png");
    const std::vector<std::string> common = {"--size", "300x200", "--layers", "uptake-blocks,count-blocks,stems"};
    auto args = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> all = {plot, out};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    ToolRun run = RunTool(folder.Path(), args(bare, {}));
    ASSERT_EQ(run.status, 0) << run.output;
    run = RunTool(folder.Path(), args(legend, {"--legend"}));
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage map(wxString::FromUTF8(bare.c_str()), wxBITMAP_TYPE_PNG), both(wxString::FromUTF8(legend.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(map.IsOk() && both.IsOk());
    ASSERT_EQ(map.GetSize(), wxSize(300, 200));

    // The legend as the program works it out, with the default colours.
    if (!gPrefs) gPrefs = new Preferences;
    gPrefs->SetUseCustomColors(false);
    gPrefs->SetSmoothGradient(false);
    Legend expected;
    {
        ScopedWorkingDir logs(folder.Path());
        wxString file = wxString::FromUTF8(plot.c_str());
        RenderHelper helper(file, ProgressMonitor(0, 0));
        ASSERT_TRUE(helper.IsLoaded());
        expected = helper.getLegend(1 | 2 | 16, 0, {});
    }
    ASSERT_EQ(expected.sections.size(), 2u) << "uptake and tree-count blocks; stems have none";
    // Two sections are taller than the map: they stand in two columns of its height.
    const LegendLayout layout = LayoutLegend(expected, 200);
    ASSERT_GT(LayoutLegend(expected).size.GetHeight(), 200);
    ASSERT_EQ(both.GetWidth(), 300 + layout.size.GetWidth());
    ASSERT_EQ(both.GetHeight(), 200);
    EXPECT_TRUE(SamePixels(both.GetSubImage(wxRect(0, 0, 300, 200)), map)) << "beside the map, not over it";
    const unsigned char ramp[5][3] = {{0, 0, 150}, {0, 150, 100}, {100, 200, 0}, {255, 255, 0}, {255, 0, 0}};
    for (size_t s = 0; s < 2; ++s) {
        ASSERT_EQ(layout.swatches[s].size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            const wxPoint middle = layout.swatches[s][k].GetPosition() + wxSize(7, 7);
            EXPECT_TRUE(IsColour(both, 300 + middle.x, middle.y, ramp[k][0], ramp[k][1], ramp[k][2]))
                << "section " << s << ", step " << k;
        }
    }

    const std::string smooth = folder.File("smooth.png");
    run = RunTool(folder.Path(), {plot, smooth, "--size", "300x200", "--layers", "uptake-blocks", "--ramp",
                                  "0,0,255:255,255,0:5", "--smooth", "--legend"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage smoothed(wxString::FromUTF8(smooth.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(smoothed.IsOk());
    Legend bar;
    bar.sections.push_back(SmoothSection(expected.sections[0].title, kUptakeUnit, wxColour(0, 0, 255),
                                         wxColour(255, 255, 0), 0, 1, false));
    bar.sections[0].hasZeroEntry = true;  // above the bar, as in every blocks section
    bar.sections[0].zeroEntry = ZeroEntry(wxColour(0, 0, 0), false);
    const wxRect barRect = LayoutLegend(bar, 200).bars[0];
    EXPECT_TRUE(IsColour(smoothed, 300 + barRect.GetLeft() + 5, barRect.GetTop(), 0, 0, 255)) << "low end";
    EXPECT_TRUE(IsColour(smoothed, 300 + barRect.GetLeft() + 5, barRect.GetBottom(), 255, 255, 0)) << "high end";
    EXPECT_TRUE(IsColour(smoothed, 270, 180, 255, 255, 0)) << "the maximum cell in the high colour";

    run = RunTool(folder.Path(), {plot, folder.File("refused.png"), "--smooth"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("--smooth needs"), std::string::npos) << run.output;
}

// The legend of many trees' own layers (a section per tree and layer) is far taller than
// the map: it goes beside it in columns, and the picture keeps the map's height.
TEST_F(RenderToolTest, ALegendOfManyTreesKeepsThePictureTheMapsHeight) {
    const std::string out = folder.File("trees.png");
    std::vector<std::string> args = {plot, out, "--size", "300x200", "--layers", "uptake-blocks", "--tree-layers",
                                     "blocks,clouds", "--legend"};
    for (const char* tree : {"1", "2", "it's", "b`q", "7"}) args.insert(args.end(), {"--tree", tree});
    ToolRun run = RunTool(folder.Path(), args);
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetHeight(), 200);
    EXPECT_GT(image.GetWidth(), 300 + 3 * 150) << "at least four columns beside the map";
}

TEST_F(RenderToolTest, TreesNamedInAnyScriptAreFoundAndDrawTheirOwnLayers) {
    const std::string named = folder.File("named.db");
    WriteNamedPlot(named, NonAsciiTreeNames());
    // The first run builds the indexes; no toolkit complaint may reach the terminal.
    ToolRun first = RunTool(folder.Path(), {named, folder.File("all.png"), "--layers", "uptake-blocks,stems,labels"});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("internal check failed"), std::string::npos) << first.output;
    for (const std::string& name : NonAsciiTreeNames()) {
        SCOPED_TRACE(name);
        const std::string out = folder.File("tree.png");
        ToolRun run = RunTool(folder.Path(), {named, out, "--size", "100x100", "--layers", "", "--tree", name});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("internal check failed"), std::string::npos) << run.output;
        wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        EXPECT_GT(CountNonBlack(image), 0) << "its own uptake and highlight";
        wxRemoveFile(wxString::FromUTF8(out.c_str()));
    }
}

namespace {

// Lines of output that are not progress lines.
std::vector<std::string> MessageLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() != '%') lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The first column of the first row of a query on a file, or -1.
int Count(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    int value = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// A plot whose grid spans many pages (30 x 30 cells, three trees), so that one damaged
// page leaves the rest of the grid readable.
void WritePagedPlot(const std::string& path) {
    std::string script =
        "CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double, b double, c double);"
        "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double);"
        "INSERT INTO stem VALUES ('a', 5, 5, 2, 1), ('b', 100, 100, 2, 1), ('c', 200, 250, 2, 1);"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) "
        "INSERT INTO grid SELECT i, (i % 30) * 10, (i / 30) * 10, i % 7, (i % 5) * 0.5, 1 FROM n;";
    RawExec(path, script);
}

// Breaks the page of the grid table that holds its last rows: its page type becomes one
// no b-tree page has, which SQLite reports as a malformed database when it reads the page.
void DamageLastGridPage(const std::string& path) {
    int rootPage = 0, pageSize = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'grid'", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        rootPage = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        pageSize = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<unsigned char> root(static_cast<size_t>(pageSize));
    file.seekg(static_cast<std::streamoff>(rootPage - 1) * pageSize);
    file.read(reinterpret_cast<char*>(root.data()), pageSize);
    ASSERT_EQ(root[0], 5) << "the grid's root should be an interior page";
    const int lastChild = (root[8] << 24) | (root[9] << 16) | (root[10] << 8) | root[11];
    file.seekp(static_cast<std::streamoff>(lastChild - 1) * pageSize);
    file.put(static_cast<char>(0x07));
}

// The names in a folder, hidden ones included.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    wxDir dir(wxString::FromUTF8(folder.c_str()));
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(std::string(name.utf8_str()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The picture never goes over the dataset it is drawn from, however the output is named,
// nor over any other database; the refused file keeps every byte.
TEST_F(RenderToolTest, RefusesToWriteOverTheDatasetOrAnyDatabase) {
    const std::string other = folder.File("other.db");
    WriteSmallPlot(other);
    ASSERT_EQ(symlink(plot.c_str(), folder.File("link.png").c_str()), 0);
    ASSERT_EQ(link(plot.c_str(), folder.File("hard.png").c_str()), 0);
    ASSERT_EQ(mkdir(folder.File("pictures").c_str(), 0755), 0);
    // The dataset as the output, named as given, through a relative name, a symlink and a
    // hard link; another dataset; a folder.
    struct Case {
        std::string output;
        const char* says;
    } cases[] = {
        {plot, "is the dataset being read"},
        {"./plot.db", "is the dataset being read"},
        {folder.File("link.png"), "is the dataset being read"},
        {folder.File("hard.png"), "is the dataset being read"},
        {other, "is an SQLite database"},
        {folder.File("pictures"), "is a folder"},
    };
    const std::string plotBytes = ReadFile(plot), otherBytes = ReadFile(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ToolRun run = RunTool(folder.Path(), {plot, c.output, "--size", "50x50"});
        EXPECT_EQ(run.status, 1) << run.output;
        std::vector<std::string> lines = MessageLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_TRUE(ReadFile(plot) == plotBytes) << "the dataset was changed";
        EXPECT_TRUE(ReadFile(other) == otherBytes) << "the other dataset was changed";
    }
    struct stat info;
    ASSERT_EQ(lstat(folder.File("link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// The picture goes to a fresh file that is renamed into place: a picture already there
// stays whole until the new one is complete, and nothing is left beside it.
TEST_F(RenderToolTest, ReplacesAnExistingPictureOnlyWithAWholeOne) {
    const std::string out = folder.File("out.png");
    ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "40x30"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string first = ReadFile(out);

    // A render that fails after drawing (its dataset is damaged) leaves the old picture.
    const std::string damaged = folder.File("damaged.db");
    WritePagedPlot(damaged);
    DamageLastGridPage(damaged);
    run = RunTool(folder.Path(), {damaged, out, "--size", "80x60"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(ReadFile(out) == first) << "the old picture was changed";

    // Through a symlink the new picture replaces the file the link points to.
    ASSERT_EQ(symlink("out.png", folder.File("latest.png").c_str()), 0);
    run = RunTool(folder.Path(), {plot, folder.File("latest.png"), "--size", "80x60"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage image(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 80);
    struct stat info;
    ASSERT_EQ(lstat(folder.File("latest.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // The fresh files are hidden names beside the target; none may stay.
    for (const std::string& name : Entries(folder.Path())) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Every file that is no usable dataset: status 1, one line naming the file and the cause,
// no picture, and the file left byte for byte as it was.
TEST_F(RenderToolTest, NamesTheCauseOfEveryUnusableDataset) {
    const std::string out = folder.File("out.png");
    const std::string empty = folder.File("empty.db");
    WriteFile(empty, "");
    const std::string text = folder.File("notes.db");
    WriteFile(text, "a few words, not a database at all, but long enough for a header\n");
    const std::string noGrid = folder.File("nogrid.db");
    WriteSmallPlot(noGrid);
    RawExec(noGrid, "DROP TABLE grid");
    const std::string noStem = folder.File("nostem.db");
    WriteSmallPlot(noStem);
    RawExec(noStem, "DROP TABLE stem");
    const std::string damaged = folder.File("damaged.db");
    WritePagedPlot(damaged);
    DamageLastGridPage(damaged);
    const std::string truncated = folder.File("truncated.db");
    WritePagedPlot(truncated);
    ASSERT_EQ(truncate(truncated.c_str(), static_cast<off_t>(ReadFile(truncated).size() / 2)), 0);
    const std::string badHeader = folder.File("badheader.db");
    WritePagedPlot(badHeader);
    {
        std::fstream file(badHeader, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(16);  // the page size and the formats after the magic text
        file.write("\x01\x03\x7f\x7f", 4);
    }
    ASSERT_EQ(mkdir(folder.File("folder.db").c_str(), 0755), 0);

    struct Case {
        std::string dataset;
        const char* says;
    } cases[] = {
        {empty, "empty"},
        {text, "not an SQLite database"},
        {noGrid, "no root data"},
        {noStem, "no stem data"},
        {damaged, "damaged"},
        {truncated, "damaged"},
        {badHeader, "damaged"},
        {"/dev/null", "not a regular file"},
        {folder.File("folder.db"), "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        const std::string before = ReadFile(c.dataset);
        ToolRun run = RunTool(folder.Path(), {c.dataset, out, "--size", "60x60"});
        EXPECT_EQ(run.status, 1) << run.output;
        std::vector<std::string> lines = MessageLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NE(lines[0].find(c.dataset + ": "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_FALSE(wxFileExists(out));
        // A file without the tables of a dataset, or a damaged one, is not written to at all.
        if (c.dataset != "/dev/null" && c.dataset != folder.File("folder.db")) {
            EXPECT_TRUE(ReadFile(c.dataset) == before) << "a refused file is left as it was";
        }
    }
}

// A file that cannot take the index tables: another program's write lock, a read-only file,
// a read-only folder. The grid layers cannot be drawn, so the run fails and says why.
TEST_F(RenderToolTest, SaysWhyTheIndexesCannotBeStored) {
    const std::string out = folder.File("out.png");
    {
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(plot.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "60x60"});
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        EXPECT_EQ(run.status, 1) << run.output;
        std::vector<std::string> lines = MessageLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NE(lines[0].find(plot + ": "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("locked"), std::string::npos) << lines[0];
        EXPECT_FALSE(wxFileExists(out));
    }

    // Read-only cases run as an ordinary user: root writes any file.
    std::string asUser;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        chmod(folder.Path().c_str(), 0777);
        // The display's key is root's alone: the other user gets a readable copy.
        if (const char* key = std::getenv("XAUTHORITY")) {
            const std::string copy = folder.File("Xauthority");
            WriteFile(copy, ReadFile(key));
            chmod(copy.c_str(), 0644);
            asUser = "XAUTHORITY=" + ShellQuoted(copy) + " " + asUser;
        }
    }
    const std::string readOnlyFile = folder.File("readonly.db");
    WriteSmallPlot(readOnlyFile);
    chmod(readOnlyFile.c_str(), 0444);
    const std::string shut = folder.File("shut");
    ASSERT_EQ(mkdir(shut.c_str(), 0777), 0);
    const std::string inShutFolder = shut + "/plot.db";
    WriteSmallPlot(inShutFolder);
    chmod(inShutFolder.c_str(), 0666);
    chmod(shut.c_str(), 0555);
    // A read-only file is known before anything is drawn; a file whose folder is read-only
    // only when the index tables, written after the picture, cannot be committed: its
    // picture is drawn from memory and stays.
    struct Case {
        std::string dataset;
        const char* says;
        bool pictured;
    } cases[] = {
        {readOnlyFile, "the file is read-only", false},
        {inShutFolder, "its folder is read-only", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataset);
        const std::string before = ReadFile(c.dataset);
        const std::string picture = folder.File("out-ro.png");
        wxRemoveFile(picture);
        ToolRun run = RunTool(folder.Path(), {c.dataset, picture, "--size", "60x60"}, asUser);
        EXPECT_EQ(run.status, 1) << run.output;
        std::vector<std::string> lines = MessageLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NE(lines[0].find(c.dataset + ": "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_TRUE(ReadFile(c.dataset) == before) << "a refused file is left as it was";
        EXPECT_EQ(wxFileExists(picture), c.pictured);
        if (c.pictured) {
            EXPECT_NE(lines[0].find("was written all the same"), std::string::npos) << lines[0];
            EXPECT_TRUE(wxImage(wxString::FromUTF8(picture.c_str()), wxBITMAP_TYPE_PNG).IsOk());
        }
    }
    chmod(shut.c_str(), 0755);
}

// Two renders of the same new file at once: one builds each index and the other waits for
// it, so both pictures are whole and both index tables are stored.
TEST_F(RenderToolTest, TwoRendersOfANewFileAtOnceBothSucceed) {
    const std::string fresh = folder.File("fresh.db");
    WritePagedPlot(fresh);
    const std::string layers = "uptake-blocks,count-blocks";
    std::string both = "(" + ShellQuoted(ToolPath()) + " " + ShellQuoted(fresh) + " a.png --size 300x300 --layers " +
                       layers + " > a.txt 2>&1; echo $? > a.status) & (" + ShellQuoted(ToolPath()) + " " +
                       ShellQuoted(fresh) + " b.png --size 300x300 --layers " + layers +
                       " > b.txt 2>&1; echo $? > b.status) & wait";
    ToolRun run = RunTool(folder.Path(), {}, "true; " + both + "; true ");
    (void)run;
    EXPECT_EQ(ReadFile(folder.File("a.status")), "0\n") << ReadFile(folder.File("a.txt"));
    EXPECT_EQ(ReadFile(folder.File("b.status")), "0\n") << ReadFile(folder.File("b.txt"));
    EXPECT_EQ(Count(fresh, "SELECT count(*) FROM _db_indexes"), 2);
    EXPECT_EQ(Count(fresh, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB '_idx_grid_*'"), 2);

    // Both equal a render made afterwards, alone, from the stored indexes.
    ToolRun alone = RunTool(folder.Path(), {fresh, "c.png", "--size", "300x300", "--layers", layers});
    ASSERT_EQ(alone.status, 0) << alone.output;
    wxImage reference(folder.File("c.png"), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(reference.IsOk());
    for (const char* name : {"a.png", "b.png"}) {
        wxImage image(folder.File(name), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_TRUE(SamePixels(image, reference)) << name;
    }
}

// The plot of the report (cells of 0.1 m, made by the generator) draws the isolines the
// same plot draws with every coordinate ten times as large, pixel for pixel, where they used
// to fall apart into a lattice of hatching.
TEST_F(RenderToolTest, IsolinesAtCellsOfATenthAreThoseOfTheSamePlotAtCellsOfOne) {
    GenOptions options;
    options.side = 100;
    options.trees = 15;
    options.cell = 0.1;
    options.seed = 5;
    options.names = GenOptions::Names::Codes;
    const std::string tenth = folder.File("g.db"), unit = folder.File("g10.db");
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, tenth, error)) << error;
    std::ifstream from(tenth, std::ios::binary);
    std::ofstream(unit, std::ios::binary) << from.rdbuf();
    RawExec(unit, "UPDATE grid SET x_coord = round(x_coord * 10, 4), y_coord = round(y_coord * 10, 4);"
                  "UPDATE stem SET Xrot0 = Xrot0 * 10, Yrot0 = Yrot0 * 10, Crown_d_m = Crown_d_m * 10, dbh = dbh * 10;");
    wxImage pictures[2];
    for (int k = 0; k < 2; ++k) {
        const std::string out = folder.File(k == 0 ? "o.png" : "o10.png");
        const ToolRun run = RunTool(folder.Path(), {k == 0 ? tenth : unit, out, "--size", "500x500", "--layers",
                                                    "uptake-isolines"});
        ASSERT_EQ(run.status, 0) << run.output;
        pictures[k].LoadFile(wxString::FromUTF8(out.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(pictures[k].IsOk());
    }
    const int drawn = CountNonBlack(pictures[0]);
    EXPECT_GT(drawn, 1000);
    EXPECT_LT(drawn, 500 * 500 / 20) << "isolines, not hatching";
    EXPECT_TRUE(SamePixels(pictures[0], pictures[1]));
}

// A size whose bitmaps would not fit in the memory the process may take is refused before
// anything is read or written. The limit is set with ulimit -v, which a sanitizer build
// cannot run under.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(RenderToolTest, RefusesASizeWhoseBitmapsDoNotFitInMemory) {
    const std::string out = folder.File("out.png");
    const std::string before = ReadFile(plot);
    // 3 GiB of address space: room for the program and small pictures, not for 16384 x 16384.
    ToolRun run = RunTool(folder.Path(), {plot, out, "--size", "16384x16384"}, "ulimit -v 3145728; ");
    EXPECT_EQ(run.status, 1) << run.output;
    std::vector<std::string> lines = MessageLines(run.output);
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_NE(lines[0].find("16384x16384 picture needs about"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("smaller --size"), std::string::npos) << lines[0];
    EXPECT_FALSE(wxFileExists(out));
    EXPECT_EQ(ReadFile(plot), before);

    run = RunTool(folder.Path(), {plot, out, "--size", "300x200"}, "ulimit -v 3145728; ");
    EXPECT_EQ(run.status, 0) << run.output;
}
#endif
