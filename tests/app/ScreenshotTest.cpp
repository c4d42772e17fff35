#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include "app/Startup.h"
#include "app/MainWindow.h"
#include "data/Database.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Colours.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// Reads the canvas back from the X server and compares it with the composite.
bool CanvasOnScreen(Viewer* viewer) {
    const wxBitmap& composite = viewer->GetBitmap();
    if (!composite.IsOk()) return false;
    const wxImage shown = ReadScreen(viewer->GetScreenRect()), composed = composite.ConvertToImage();
    return shown.IsOk() && shown.GetSize() == composed.GetSize() &&
           std::memcmp(shown.GetData(), composed.GetData(), static_cast<size_t>(shown.GetWidth()) * shown.GetHeight() * 3) == 0;
}

wxColour ScreenColour(const wxImage& screen, const wxRect& canvas, int x, int y) {
    return wxColour(screen.GetRed(canvas.x + x, canvas.y + y), screen.GetGreen(canvas.x + x, canvas.y + y),
                    screen.GetBlue(canvas.x + x, canvas.y + y));
}

void ExpectCanvasIsTheComposite(const wxImage& screen, Viewer* viewer) {
    const wxRect canvas = viewer->GetScreenRect();
    const wxImage composite = viewer->GetBitmap().ConvertToImage();
    ASSERT_EQ(composite.GetSize(), canvas.GetSize());
    long differing = 0;
    for (int y = 0; y < composite.GetHeight(); ++y)
        for (int x = 0; x < composite.GetWidth(); ++x)
            differing += ScreenColour(screen, canvas, x, y) !=
                         wxColour(composite.GetRed(x, y), composite.GetGreen(x, y), composite.GetBlue(x, y));
    EXPECT_EQ(differing, 0) << "pixels of the canvas on screen that differ from the composite";
}

// No layer of the list draws at the pixel.
bool Uncovered(const std::vector<wxImage>& layers, int x, int y) {
    for (const wxImage& layer : layers)
        if (!layer.IsTransparent(x, y)) return false;
    return true;
}

// The started window with a generated plot and a few layers, photographed from the screen
// (what the X server shows, not what the program thinks it drew).
TEST(ScreenshotTest, StartedWindowWithADatasetIsNotBlank) {
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "imagemagick's import is not installed";
    EnsurePngHandler();
    std::string shot = wxGetCwd().ToStdString() + "/started-window.png";
    std::remove(shot.c_str());

    TempDir folder;
    MainWindow* window = nullptr;
    {
        ScopedWorkingDir cwd(folder.Path());
        RememberNoLayers();
        window = StartApplication(false);
        ASSERT_TRUE(WaitShown(window));
        window->SetRenderHelper(GeneratedPlot::Get().NewHelper());
        window->ShowNewDataset();
        for (const Layer& layer : window->GetLayers())
            if (layer.group == 1 && (layer.bit == 1 || layer.bit == 64 || layer.bit == 128 ||
                                     layer.bit == 256))
                layer.checkBox->SetValue(true);
        window->SelectStem(window->GetStemList()->GetString(2));
        Viewer* viewer = window->GetViewer();
        ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
        // Painting is done in the program when the composite exists; the photograph waits
        // until the X server has the canvas showing it.
        ASSERT_TRUE(SpinUntil([viewer] { return CanvasOnScreen(viewer); }))
            << "the X server never showed the composite";
    }
    ASSERT_EQ(std::system(("import -window root " + shot).c_str()), 0);
    wxImage screen;
    ASSERT_TRUE(screen.LoadFile(shot, wxBITMAP_TYPE_PNG));

    // The canvas area on screen holds a picture: many colours, much of it not black.
    wxRect canvas = window->GetViewer()->GetScreenRect();
    std::set<unsigned long> colours;
    long lit = 0, total = 0;
    for (int y = canvas.GetTop(); y <= canvas.GetBottom(); y += 2)
        for (int x = canvas.GetLeft(); x <= canvas.GetRight(); x += 2) {
            unsigned char r = screen.GetRed(x, y), g = screen.GetGreen(x, y), b = screen.GetBlue(x, y);
            colours.insert((r << 16) | (g << 8) | b);
            lit += (r | g | b) != 0;
            ++total;
        }
    EXPECT_GE(colours.size(), 6u);
    EXPECT_GT(lit, total / 10);

    // The rest of the window (boxes, list, labels) is drawn too.
    wxRect frame = window->GetScreenRect();
    std::set<unsigned long> frameColours;
    for (int y = frame.GetTop(); y <= frame.GetBottom(); y += 3)
        for (int x = frame.GetLeft(); x < canvas.GetLeft(); x += 3)
            frameColours.insert((screen.GetRed(x, y) << 16) | (screen.GetGreen(x, y) << 8) |
                                screen.GetBlue(x, y));
    EXPECT_GE(frameColours.size(), 3u);

    // Exactly the colours the viewer composed, pixel for pixel, and the colours they mean
    // at known places: the highlight's disc in white, the crowns in green wherever no
    // label, tick or highlight lies over them (here they cover the whole plot).
    ExpectCanvasIsTheComposite(screen, window->GetViewer());
    auto onScreen = [&](int x, int y) { return ScreenColour(screen, canvas, x, y); };
    const wxImage highlight = window->GetPlotCache(2048).ConvertToImage();
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < highlight.GetHeight(); ++y)
        for (int x = 0; x < highlight.GetWidth(); ++x)
            if (!highlight.IsTransparent(x, y)) sumX += x, sumY += y, ++count;
    ASSERT_GT(count, 0) << "the selected stem is highlighted";
    EXPECT_EQ(onScreen(sumX / count, sumY / count), wxColour(255, 255, 255)) << "middle of the highlight";
    const std::vector<wxImage> overCrowns = {window->GetPlotCache(128).ConvertToImage(),
                                             window->GetPlotCache(256).ConvertToImage(), highlight};
    int crownPixels = 0;
    for (int y = 7; y < canvas.GetHeight(); y += 37)
        for (int x = 7; x < canvas.GetWidth(); x += 41)
            if (Uncovered(overCrowns, x, y)) {
                EXPECT_EQ(onScreen(x, y), wxColour(0, 150, 0)) << "crown at " << x << ", " << y;
                ++crownPixels;
            }
    EXPECT_GT(crownPixels, 10);

    // Without crowns and labels the uptake blocks show, each in the ramp colour of its
    // level: the cell's total uptake from the grid table, its level an equal share of the
    // integer range between the smallest and largest total.
    for (const Layer& layer : window->GetLayers())
        if (layer.group == 1 && (layer.bit == 64 || layer.bit == 128)) layer.checkBox->SetValue(false);
    window->RefreshView();
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return CanvasOnScreen(viewer); })) << "the X server never showed the blocks";
    ASSERT_EQ(std::system(("import -window root " + shot).c_str()), 0);
    ASSERT_TRUE(screen.LoadFile(shot, wxBITMAP_TYPE_PNG));
    ExpectCanvasIsTheComposite(screen, viewer);

    RenderHelper* helper = window->GetRenderHelper();
    std::string uptake;
    for (const wxString& tree : helper->getTreeNames())
        uptake += (uptake.empty() ? "\"" : " + \"") + tree.ToStdString() + "\"";
    struct Cell {
        double x, y, total;
    };
    std::vector<Cell> cells;
    {
        Database plot(GeneratedPlot::Get().Path().c_str());
        Statement rows(plot, ("SELECT x_coord, y_coord, " + uptake + " FROM grid").c_str());
        ASSERT_TRUE(rows.Ok());
        while (rows.Step()) cells.push_back({rows.ColumnDouble(0), rows.ColumnDouble(1), rows.ColumnDouble(2)});
    }
    ASSERT_FALSE(cells.empty());
    double lowest = cells[0].total, highest = cells[0].total;
    for (const Cell& c : cells) lowest = std::min(lowest, c.total), highest = std::max(highest, c.total);
    const int base = static_cast<int>(lowest), range = static_cast<int>(highest - base);
    ASSERT_GT(range, 0);
    const double cell = GeneratedPlot::Get().Options().cell;
    const double xmin = helper->getWindowXmin(), ymin = helper->getWindowYmin();
    const double sx = canvas.GetWidth() / (helper->getWindowXmax() - xmin + cell);
    const double sy = canvas.GetHeight() / (helper->getWindowYMax() - ymin + cell);
    const std::vector<wxImage> overBlocks = {window->GetPlotCache(256).ConvertToImage(),
                                             window->GetPlotCache(2048).ConvertToImage()};
    int checkedByLevel[5] = {};
    for (const Cell& c : cells) {
        const double share = (c.total - base) * 5 / range;
        if (c.total == 0 || share - std::floor(share) < 1e-3 || std::ceil(share) - share < 1e-3) continue;
        const int level = std::min(4, static_cast<int>(share));
        // The middle of the pixels no neighbouring block overlaps (up to where the next
        // cell starts).
        const int left = static_cast<int>(sx * (c.x - xmin)), right = static_cast<int>(sx * (c.x + cell - xmin));
        const int top = static_cast<int>(sy * (c.y - ymin)), bottom = static_cast<int>(sy * (c.y + cell - ymin));
        const int x = (left + right) / 2, y = (top + bottom) / 2;
        if (x >= canvas.GetWidth() || y >= canvas.GetHeight() || !Uncovered(overBlocks, x, y)) continue;
        EXPECT_EQ(onScreen(x, y), kFixedRamp[level])
            << "cell " << c.x << ", " << c.y << " of total " << c.total << " at pixel " << x << ", " << y;
        ++checkedByLevel[level];
    }
    for (int level = 0; level < 5; ++level) EXPECT_GT(checkedByLevel[level], 0) << "level " << level;

    wxTheApp->SetTopWindow(nullptr);
    EXPECT_TRUE(DestroyAndWait(window));
}

}  // namespace
