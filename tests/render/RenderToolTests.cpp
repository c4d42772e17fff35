// quillfen-render run as a program: one-line errors with status 1, and a PNG of the
// composited layers on success.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "RenderTestSupport.h"
#include "tests/common/NamedPlot.h"
#include "tests/common/TempDir.h"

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

ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args) {
    std::string command = "cd " + ShellQuoted(folder) + " && " + ShellQuoted(ToolPath());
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
    EXPECT_TRUE(IsColour(image, 250, 272, 255, 255, 255)) << "highlight of it's on top";
    EXPECT_EQ(CountRows(plot, "stem"), 5);

    const std::string custom = folder.File("custom.png");
    run = RunTool(folder.Path(), {plot, custom, "--size", "500x500", "--window", "20,20,40,40", "--ramp",
                                  "0,0,0:255,255,255:3", "--layers", "uptake-blocks"});
    ASSERT_EQ(run.status, 0) << run.output;
    wxImage zoomed(wxString::FromUTF8(custom.c_str()), wxBITMAP_TYPE_PNG);
    // 500 / 30 pixels per unit; the maximum cell (40, 40) at 333 takes (170, 170, 170).
    EXPECT_TRUE(IsColour(zoomed, 400, 400, 170, 170, 170));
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
