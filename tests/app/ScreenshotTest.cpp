#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include "app/main.h"
#include "app/ui.h"
#include "tests/app/AppFixture.h"
#include "tests/widgets/GuiDriver.h"

namespace {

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
        SyncWithServer();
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

    wxTheApp->SetTopWindow(nullptr);
    EXPECT_TRUE(DestroyAndWait(window));
}

}  // namespace
