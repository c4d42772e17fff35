// Figures from quillfen-render with no display: PNG, SVG and PDF of one view agree when the
// vector files are rasterised, the vector files hold shapes and text and no raster image,
// and millimetre sizes give the pixels and recorded dpi asked for. The other tools run
// without a display too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "RenderTestSupport.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

namespace {

// Opens in binary so PNG and PDF bytes arrive unaltered. A file that can't be opened gives an
// empty string, which is how the last test notices an output that was never written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Asks the shell, with its output discarded. The tests skip a check whose program isn't installed,
// so a pass on a bare machine covers less.
bool HaveCommand(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs with DISPLAY (and any Wayland display) unset for the child only.
class NoDisplay {
public:
    NoDisplay() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // The flag tells a variable set to an empty string from one not set, so the destructor
            // restores the first and leaves the second unset. The names are string literals, so
            // keeping their pointers is fine.
            saved.push_back({name, value ? std::string(value) : std::string(), value != nullptr});
            unsetenv(name);
        }
    }
    ~NoDisplay() {
        for (const Saved& s : saved)
            if (s.set) setenv(s.name, s.value.c_str(), 1);
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
};

// The environment of this process itself is changed while none lives, and the child inherits it.
// The guard is destroyed only after the result has been produced, so the variables stay unset for
// the whole run and come back on every return.
ToolResult RunWithoutDisplay(const std::string& tool, const std::string& folder, const std::vector<std::string>& args) {
    NoDisplay none;
    RunWatch watch;
    watch.limit = std::chrono::seconds(300);
    return RunProgramWatched(BuiltToolPath(tool), folder, args, watch);
}

// The share of pixels where any channel differs by more than tolerance.
double DifferingShare(const wxImage& a, const wxImage& b, int tolerance) {
    // Images of different sizes count as wholly different, so a rasterised file that is one pixel
    // off fails any threshold below 1.
    if (a.GetSize() != b.GetSize()) return 1.0;
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    // Widened before multiplying, so the product isn't computed in int.
    const long n = static_cast<long>(a.GetWidth()) * a.GetHeight();
    long differing = 0;
    for (long i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::abs(p[3 * i + k] - q[3 * i + k]) > tolerance) {
                ++differing;
                // Leaves the channel loop, so a pixel counts once even when all three channels
                // differ. With a tolerance of 64, a difference of 64 still passes and 65 counts.
                break;
            }
    return static_cast<double>(differing) / n;
}

wxImage LoadPng(const std::string& path) {
    // The handler is registered on first use only; wxImage takes ownership of it, so it isn't
    // deleted here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return wxImage(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

class FigureToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        plot = folder.File("plot.db");
        WriteSmallPlot(plot);
    }
    TempDir folder;
    std::string plot;
    // The title carries non-ASCII letters and angle brackets, and the tree name an apostrophe, so
    // that encoding and escaping are exercised along with the layers and decorations.
    const std::vector<std::string> view = {"--size", "300x240", "--layers",
                                           "uptake-blocks,uptake-isolines,stems,crowns,labels,scale",
                                           "--tree", "it's", "--legend", "--title", "Plot Łódź <1>",
                                           "--north-arrow", "--scale-bar", "--north-up"};
    // Output path second, after the plot. Its extension picks the format, so the three figures of
    // one view differ in nothing but this argument.
    std::vector<std::string> Args(const std::string& out) const {
        std::vector<std::string> args = {plot, out};
        args.insert(args.end(), view.begin(), view.end());
        return args;
    }
};

}  // namespace

TEST_F(FigureToolTest, VectorFiguresHoldShapesAndTextAndShowThePngsPicture) {
    for (const char* name : {"f.png", "f.svg", "f.pdf"}) {
        const ToolResult run = RunWithoutDisplay("quillfen-render", folder.Path(), Args(folder.File(name)));
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    }
    // The requested 300x240 is the map alone; the decorations add to it. The PNG's real size is
    // therefore read back and used for the SVG comparison below.
    const wxImage png = LoadPng(folder.File("f.png"));
    ASSERT_TRUE(png.IsOk());
    EXPECT_GT(png.GetWidth(), 300) << "the legend beside the map";
    EXPECT_GT(png.GetHeight(), 240) << "the title above it, the scale bar below";

    const std::string svg = ReadAll(folder.File("f.svg"));
    EXPECT_NE(svg.find("<text"), std::string::npos);
    // The letter d is written \x64 because a plain d straight after \xB3 would be read as a
    // further hex digit of that escape.
    EXPECT_NE(svg.find(">Plot \xC5\x81\xC3\xB3\x64\xC5\xBA &lt;1&gt;</text>"), std::string::npos) << "the title as text";
    EXPECT_NE(svg.find(">it's</text>"), std::string::npos) << "a label as text";
    EXPECT_NE(svg.find("fill-rule=\"evenodd\""), std::string::npos) << "blocks as traced shapes";
    EXPECT_NE(svg.find("<circle"), std::string::npos);
    EXPECT_EQ(svg.find("<image"), std::string::npos);
    if (HaveCommand("xmllint")) {
        EXPECT_EQ(std::system(("xmllint --noout " + folder.File("f.svg")).c_str()), 0);
    }

    if (HaveCommand("pdfimages") && HaveCommand("pdffonts") && HaveCommand("pdftotext")) {
        const std::string images = folder.File("images.txt"), fonts = folder.File("fonts.txt"),
                          text = folder.File("text.txt");
        ASSERT_EQ(std::system(("pdfimages -list " + folder.File("f.pdf") + " > " + images).c_str()), 0);
        // The listing starts with two lines, column names and dashes; each image would add
        // another.
        EXPECT_EQ(TextLines(ReadAll(images)).size(), 2u) << "a header and no image:\n" << ReadAll(images);
        ASSERT_EQ(std::system(("pdffonts " + folder.File("f.pdf") + " > " + fonts).c_str()), 0);
        const std::vector<std::string> fontLines = TextLines(ReadAll(fonts));
        // Two heading lines come first, so more than two means at least one font. Without this the
        // loop below could pass by checking nothing.
        ASSERT_GT(fontLines.size(), 2u);
        for (size_t i = 2; i < fontLines.size(); ++i)
            EXPECT_NE(fontLines[i].find(" yes "), std::string::npos) << "embedded: " << fontLines[i];
        ASSERT_EQ(std::system(("pdftotext " + folder.File("f.pdf") + " " + text).c_str()), 0);
        EXPECT_NE(ReadAll(text).find("Plot \xC5\x81\xC3\xB3\x64\xC5\xBA <1>"), std::string::npos) << ReadAll(text);
    }

    // Rasterised at the PNG's size, each vector file shows its picture; edges of text and
    // circles may be shaded differently.
    const std::string size = std::to_string(png.GetWidth()) + " -h " + std::to_string(png.GetHeight());
    if (HaveCommand("rsvg-convert")) {
        // The size string already holds the -h option, so this expands to both width and height.
        ASSERT_EQ(std::system(("rsvg-convert -w " + size + " -o " + folder.File("svg.png") + " " +
                               folder.File("f.svg")).c_str()), 0);
        const wxImage fromSvg = LoadPng(folder.File("svg.png"));
        EXPECT_LT(DifferingShare(png, fromSvg, 64), 0.03);
    }
    if (HaveCommand("pdftoppm")) {
        // 96 dpi is what a size in pixels is recorded at, so the page should come out with the
        // PNG's pixel count. With -singlefile the output is named pdf.png, without a page number.
        ASSERT_EQ(std::system(("pdftoppm -png -r 96 -singlefile " + folder.File("f.pdf") + " " +
                               folder.File("pdf")).c_str()), 0);
        const wxImage fromPdf = LoadPng(folder.File("pdf.png"));
        EXPECT_LT(DifferingShare(png, fromPdf, 64), 0.03);
    }
}

// 80 x 60 mm at 150 dpi is 473 x 355 pixels recorded as 150 dpi; the default for millimetres
// is 300 dpi. The SVG and PDF keep the size on paper.
TEST_F(FigureToolTest, MillimetreSizesGiveThePixelsAndDpiAsked) {
    // Part pixels round up: 80 mm at 150 dpi is 80 / 25.4 * 150 = 472.4, giving 473, and 60 mm is
    // 354.3, giving 355.
    struct Case {
        std::vector<std::string> extra;
        int width, height;
        double dpi;
    } cases[] = {
        {{"--size", "80x60mm", "--dpi", "150"}, 473, 355, 150},
        {{"--size", "80x60mm"}, 945, 709, 300},
        {{"--size", "200x100"}, 200, 100, 96},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {plot, folder.File("m.png"), "--layers", "uptake-blocks,stems"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolResult run = RunWithoutDisplay("quillfen-render", folder.Path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        const wxImage image = LoadPng(folder.File("m.png"));
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        const std::string bytes = ReadAll(folder.File("m.png"));
        const size_t at = bytes.find("pHYs");
        ASSERT_NE(at, std::string::npos);
        uint32_t perMetre = 0;
        // The four bytes after the chunk's name are the horizontal dots per metre, most
        // significant byte first.
        for (int i = 0; i < 4; ++i) perMetre = (perMetre << 8) | static_cast<unsigned char>(bytes[at + 4 + i]);
        // The file stores whole dots per metre, so the dpi doesn't come back exactly: 150 dpi is
        // 5905.5, stored as 5906, which reads as 150.01.
        EXPECT_NEAR(perMetre * 0.0254, c.dpi, 0.05);
    }
    const ToolResult svgRun =
        RunWithoutDisplay("quillfen-render", folder.Path(), {plot, folder.File("m.svg"), "--size", "80x60mm"});
    ASSERT_EQ(svgRun.status, 0) << svgRun.err;
    EXPECT_NE(ReadAll(folder.File("m.svg")).find("width=\"80mm\" height=\"60mm\""), std::string::npos);
    // An extension that isn't supported must end with status 1 and a message naming the accepted
    // ones.
    const ToolResult bad = RunWithoutDisplay("quillfen-render", folder.Path(), {plot, folder.File("m.jpg")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("name the output .png, .svg or .pdf"), std::string::npos) << bad.err;
}

// Every tool runs start to end with no display: a generated plot, imported from CSV,
// exported, and drawn.
TEST(HeadlessTools, AllFourRunWithoutADisplay) {
    TempDir folder;
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // tool reads it. The column T1 matches the tree's name in the stem file.
    std::ofstream(folder.File("grid.csv")) << "gridcell_id,x_coord,y_coord,T1\n1,0,0,0.5\n2,1,0,1.5\n";
    std::ofstream(folder.File("stem.csv")) << "Tree,Xrot0,Yrot0\nT1,0.5,0.5\n";
    // The order matters: export reads the database that import writes, and render reads the one
    // gen writes. A failed step doesn't stop the loop, so one failure may bring a later one with
    // it.
    struct Step {
        const char* tool;
        std::vector<std::string> args;
        const char* writes;
    } steps[] = {
        {"quillfen-gen", {"--side", "20", "--trees", "3", folder.File("gen.db")}, "gen.db"},
        {"quillfen-import", {folder.File("grid.csv"), folder.File("stem.csv"), folder.File("imp.db")}, "imp.db"},
        {"quillfen-export", {folder.File("imp.db"), folder.File("out.csv")}, "out.csv"},
        {"quillfen-render", {folder.File("gen.db"), folder.File("gen.pdf")}, "gen.pdf"},
    };
    for (const Step& step : steps) {
        const ToolResult run = RunWithoutDisplay(step.tool, folder.Path(), step.args);
        EXPECT_EQ(run.status, 0) << step.tool << ": " << run.err;
        EXPECT_FALSE(ReadAll(folder.File(step.writes)).empty()) << step.tool;
    }
}
