// The View menu's North Up and True Proportions, and navigating the map with the wheel and
// the keyboard: real windows, real clicks, wheel notches and key presses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "prefs/Preferences.h"
#include "prefs/RememberedPrefs.h"
#include "render/RenderHelper.h"
#include "tests/app/AppFixture.h"
#include "tests/widgets/GuiDriver.h"

namespace {

struct WorldPoint {
    double x, y;
};

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePngHandler();
        if (!gPrefs) gPrefs = new Preferences;
        ResetViewPrefs();
        window = new MainWindow(false);
        wxTheApp->SetTopWindow(window);
        RegisterLayerCatalogue(window);
        ASSERT_TRUE(WaitShown(window));
        window->SetRenderHelper(GeneratedPlot::Get().NewHelper());
        ASSERT_TRUE(Helper()->IsLoaded());
        window->ShowNewDataset();
        viewer = window->GetViewer();
        ASSERT_TRUE(SpinUntil([this] { return viewer->GetBitmap().IsOk(); }));
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(window));
        // Later tests start with the layout the viewer has by default.
        ResetViewPrefs();
    }
    static void ResetViewPrefs() {
        gPrefs->SetNorthUp(false);
        gPrefs->SetTrueProportions(false);
    }
    RenderHelper* Helper() { return window->GetRenderHelper(); }
    // Chooses a View menu item as the menu does: the check item toggles, then the command.
    void ChooseViewItem(int id) {
        wxMenuBar* bar = window->GetMenuBar();
        wxMenuItem* item = bar->FindItem(id);
        ASSERT_NE(item, nullptr);
        if (item->IsCheckable()) item->Check(!item->IsChecked());
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(window);
        command.SetInt(item->IsCheckable() && item->IsChecked());
        window->GetEventHandler()->ProcessEvent(command);
    }
    WorldPoint Under(double x, double y) {
        WorldPoint point{NAN, NAN};
        EXPECT_TRUE(window->CanvasToWorld(x, y, point.x, point.y));
        return point;
    }
    ViewTransform CanvasView() {
        wxSize canvas = viewer->GetSize();
        return Helper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    }
    std::string Label() { return window->GetZoomLabel()->GetLabel().ToStdString(); }
    double WindowShare() {
        return (Helper()->getWindowXmax() - Helper()->getWindowXmin()) / (Helper()->getPlotXmax() - Helper()->getPlotXmin());
    }
    std::vector<std::string> Run() { return LogMessages("run.log"); }
    // Clicks an empty corner of the map so that the canvas has the keyboard focus.
    void FocusCanvas() {
        mouse.Click(viewer, 2, 2);
        ASSERT_TRUE(SpinUntil([this] { return viewer->HasFocus(); }));
        window->DeselectStem(window->GetCurrentStem());
    }

    TempDir folder;
    ScopedWorkingDir cwd{folder.Path()};
    MainWindow* window = nullptr;
    Viewer* viewer = nullptr;
    Mouse mouse;
    Keyboard keyboard;
};

// Both items are check items of the View menu, off by default; choosing one redraws every
// layer with it, stores it in the settings file, and the next start reads it back.
TEST_F(NavigationTest, ViewOptionsRedrawEveryLayerAndAreRemembered) {
    wxMenuBar* bar = window->GetMenuBar();
    const int view = bar->FindMenu("View");
    ASSERT_NE(view, wxNOT_FOUND);
    EXPECT_EQ(bar->GetMenuLabel(view), "&View");
    struct Item {
        int id;
        const char* label;
        bool checkable;
    } items[] = {{ID_NORTH_UP, "&North Up", true}, {ID_TRUE_PROPORTIONS, "&True Proportions", true},
                 {ID_WHOLE_PLOT, "&Whole Plot", false}, {ID_TREE_STATS, "Tree &Statistics...", false}};
    for (const Item& item : items) {
        wxMenuItem* entry = bar->FindItem(item.id);
        ASSERT_NE(entry, nullptr) << item.label;
        EXPECT_EQ(entry->GetItemLabel(), item.label);
        EXPECT_EQ(entry->IsCheckable(), item.checkable) << item.label;
        if (item.checkable) {
            EXPECT_FALSE(entry->IsChecked()) << item.label;
        }
    }

    for (const Layer& layer : window->GetLayers())
        if (layer.group == 1 && (layer.bit == 1 || layer.bit == 16)) layer.checkBox->SetValue(true);
    window->RefreshView();
    const wxBitmap before = window->GetPlotCache(1);

    ChooseViewItem(ID_NORTH_UP);
    EXPECT_TRUE(Helper()->getViewOptions().northUp);
    EXPECT_FALSE(Helper()->getViewOptions().trueProportions);
    EXPECT_FALSE(window->GetPlotCache(1).IsSameAs(before)) << "drawn again with north up";
    ChooseViewItem(ID_TRUE_PROPORTIONS);
    EXPECT_TRUE(Helper()->getViewOptions().trueProportions);

    Preferences remembered;
    LoadRememberedPrefs(remembered, RememberedPrefsFile());
    EXPECT_TRUE(remembered.GetNorthUp());
    EXPECT_TRUE(remembered.GetTrueProportions());

    // A new main window (the next start) begins with both, checked in its menu.
    wxTheApp->SetTopWindow(nullptr);
    ASSERT_TRUE(DestroyAndWait(window));
    LoadRememberedPrefs(*gPrefs, RememberedPrefsFile());
    window = new MainWindow(false);
    wxTheApp->SetTopWindow(window);
    ASSERT_TRUE(WaitShown(window));
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(ID_NORTH_UP));
    EXPECT_TRUE(window->GetMenuBar()->IsChecked(ID_TRUE_PROPORTIONS));
    window->SetRenderHelper(GeneratedPlot::Get().NewHelper());
    EXPECT_TRUE(window->GetViewOptions().northUp);
    EXPECT_TRUE(Helper()->getViewOptions().northUp && Helper()->getViewOptions().trueProportions);

    // Off again, and remembered off.
    ChooseViewItem(ID_NORTH_UP);
    ChooseViewItem(ID_TRUE_PROPORTIONS);
    LoadRememberedPrefs(remembered, RememberedPrefsFile());
    EXPECT_FALSE(remembered.GetNorthUp());
    EXPECT_FALSE(remembered.GetTrueProportions());
    EXPECT_EQ(Helper()->getViewOptions(), ViewOptions());
}

// A real click on a stem's pixel selects that stem with every combination of the options;
// with North Up the stem with the larger y is the higher one on the screen.
TEST_F(NavigationTest, AClickOnAStemSelectsItWithEveryLayout) {
    std::vector<wxString> names = window->GetStemNames();
    ASSERT_GE(names.size(), 2u);
    std::vector<WorldPoint> stems;
    for (const wxString& name : names)
        stems.push_back({Helper()->getStemAttribute(name, "Xrot0"), Helper()->getStemAttribute(name, "Yrot0")});
    const ViewOptions layouts[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const ViewOptions& layout : layouts) {
        SCOPED_TRACE(std::string("north up ") + (layout.northUp ? "on" : "off") + ", true proportions " +
                     (layout.trueProportions ? "on" : "off"));
        window->SetViewOptions(layout);
        const ViewTransform view = CanvasView();
        ASSERT_TRUE(view.Ok());
        int clicked = 0;
        for (size_t i = 0; i < stems.size(); ++i) {
            const double x = view.PixelX(stems[i].x), y = view.PixelY(stems[i].y);
            // A stem another one crowds within a few pixels could lose the click to it.
            bool crowded = false;
            for (size_t j = 0; j < stems.size(); ++j)
                crowded = crowded || (j != i && std::hypot(view.PixelX(stems[j].x) - x, view.PixelY(stems[j].y) - y) < 4);
            if (crowded) continue;
            mouse.Click(viewer, static_cast<int>(x), static_cast<int>(y));
            ASSERT_TRUE(SpinUntil([&] { return window->GetCurrentStem() == names[i]; }))
                << "clicked " << names[i] << ", selected " << window->GetCurrentStem();
            window->DeselectStem(names[i]);
            ++clicked;
        }
        EXPECT_GE(clicked, 3);
        // North Up puts larger y higher on the screen.
        const WorldPoint top = Under(1, 1);
        const WorldPoint bottom = Under(1, viewer->GetSize().GetHeight() - 1);
        EXPECT_EQ(top.y > bottom.y, layout.northUp);
    }
}

// The status bar's readout maps the pointer through the same layout: over a stem's pixel it
// names that stem, a fraction of a metre away, with North Up and True Proportions on.
TEST_F(NavigationTest, TheReadoutUnderThePointerFollowsTheLayout) {
    ASSERT_NE(window->GetStatusBar(), nullptr);
    window->SetViewOptions({true, true});
    const ViewTransform view = CanvasView();
    const std::vector<wxString> names = window->GetStemNames();
    ASSERT_GE(names.size(), 3u);
    for (size_t i : {size_t(0), names.size() / 2, names.size() - 1}) {
        const double x = Helper()->getStemAttribute(names[i], "Xrot0"), y = Helper()->getStemAttribute(names[i], "Yrot0");
        const int px = static_cast<int>(view.PixelX(x)), py = static_cast<int>(view.PixelY(y));
        mouse.MoveTo(viewer, px, py);
        const WorldPoint under = Under(px, py);
        const wxString expected = wxString::Format("x %.2f  y %.2f", under.x, under.y);
        ASSERT_TRUE(SpinUntil([&] { return window->GetStatusBar()->GetStatusText(0).StartsWith(expected); }))
            << window->GetStatusBar()->GetStatusText(0) << " instead of " << expected;
        EXPECT_NE(window->GetStatusBar()->GetStatusText(0).Find("nearest " + names[i] + " (0."), wxNOT_FOUND)
            << window->GetStatusBar()->GetStatusText(0);
    }
}

// With North Up a drag still moves the world with the pointer: what was under the press is
// under the release.
TEST_F(NavigationTest, ADragMovesTheWorldWithThePointerWithNorthUp) {
    window->SetViewOptions({true, false});
    const struct Drag {
        int x0, y0, x1, y1;
    } drags[] = {{200, 150, 200, 190}, {200, 190, 160, 150}, {100, 100, 130, 80}};
    for (const Drag& drag : drags) {
        SCOPED_TRACE(std::to_string(drag.x1 - drag.x0) + ", " + std::to_string(drag.y1 - drag.y0));
        const WorldPoint grabbed = Under(drag.x0, drag.y0);
        mouse.Drag(viewer, drag.x0, drag.y0, drag.x1, drag.y1);
        ASSERT_TRUE(SpinUntil([this] { return viewer->GetBitmap().IsOk() && viewer->GetOffsetY() == 0; }));
        const WorldPoint dropped = Under(drag.x1, drag.y1);
        const ViewTransform view = CanvasView();
        EXPECT_NEAR(dropped.x, grabbed.x, 1.0 / view.ScaleX());
        EXPECT_NEAR(dropped.y, grabbed.y, 1.0 / view.ScaleY());
    }
    EXPECT_TRUE(window->GetSelectedStems().empty()) << "a drag is no click";
}

// Each wheel notch is one zoom step about the pointer: the world point under it stays there
// (within a pixel), and the zoom control and label follow. Past either end nothing happens.
TEST_F(NavigationTest, TheWheelZoomsAboutThePointerOneStepPerNotch) {
    ZoomCtrl* zoom = window->GetZoomCtrl();
    const ViewOptions layouts[] = {{false, false}, {true, true}};
    for (const ViewOptions& layout : layouts) {
        SCOPED_TRACE(layout.northUp ? "north up, true proportions" : "as drawn by default");
        window->SetViewOptions(layout);
        window->OnShowWholePlot();
        const std::vector<std::string> labels = {"133%", "200%", "400%", "800%", "1600%"};
        const int x = 150, y = 110;
        for (size_t step = 0; step < labels.size(); ++step) {
            const WorldPoint before = Under(x, y);
            mouse.Wheel(viewer, x, y, 1);
            ASSERT_TRUE(SpinUntil([&] { return Label() == labels[step]; })) << Label();
            EXPECT_EQ(zoom->GetValue(), step + 2);
            const WorldPoint after = Under(x, y);
            const ViewTransform view = CanvasView();
            EXPECT_NEAR(after.x, before.x, 1.0 / view.ScaleX()) << labels[step];
            EXPECT_NEAR(after.y, before.y, 1.0 / view.ScaleY()) << labels[step];
        }
        EXPECT_NEAR(WindowShare(), 1.0 / 16, 1e-9);
        // At the deepest level another notch changes nothing.
        const double xmin = Helper()->getWindowXmin();
        mouse.Wheel(viewer, x, y, 1);
        ASSERT_TRUE(Settle(window));
        EXPECT_EQ(Label(), "1600%");
        EXPECT_EQ(Helper()->getWindowXmin(), xmin);
        EXPECT_EQ(zoom->GetValue(), kDeepestZoomLevel);

        // Rolling back: two notches at once are two steps out.
        mouse.Wheel(viewer, x, y, -2);
        ASSERT_TRUE(SpinUntil([&] { return Label() == "400%"; })) << Label();
        EXPECT_EQ(zoom->GetValue(), 4u);
        mouse.Wheel(viewer, x, y, -3);
        ASSERT_TRUE(SpinUntil([&] { return Label() == "100%"; })) << Label();
        EXPECT_NEAR(WindowShare(), 1.0, 1e-9);
        // At the whole plot rolling back does nothing.
        const double ymin = Helper()->getWindowYmin();
        mouse.Wheel(viewer, x, y, -1);
        ASSERT_TRUE(Settle(window));
        EXPECT_EQ(Label(), "100%");
        EXPECT_EQ(Helper()->getWindowYmin(), ymin);
        EXPECT_EQ(zoom->GetValue(), kWholePlotZoomLevel);
    }
}

// The keys act on the focused map: + and - (also Ctrl+= and Ctrl+-) zoom about the centre,
// arrows move the view by a tenth, Home and View > Whole Plot show the whole plot again.
TEST_F(NavigationTest, KeysZoomAboutTheCentrePanByATenthAndGoHome) {
    FocusCanvas();
    ZoomCtrl* zoom = window->GetZoomCtrl();
    auto centre = [this] {
        return WorldPoint{(Helper()->getWindowXmin() + Helper()->getWindowXmax()) / 2,
                          (Helper()->getWindowYmin() + Helper()->getWindowYMax()) / 2};
    };
    const WorldPoint middle = centre();
    struct Zoom {
        int key, modifiers;
        const char* label;
        unsigned level;
    } zooms[] = {{'+', wxMOD_NONE, "133%", 2},       {'=', wxMOD_CONTROL, "200%", 3},
                 {WXK_NUMPAD_ADD, wxMOD_NONE, "400%", 4}, {'-', wxMOD_NONE, "200%", 3},
                 {'-', wxMOD_CONTROL, "133%", 2},    {'=', wxMOD_CONTROL, "200%", 3}};
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.label);
        keyboard.Press(z.key, z.modifiers);
        ASSERT_TRUE(SpinUntil([&] { return Label() == z.label; })) << Label();
        EXPECT_EQ(zoom->GetValue(), z.level);
        EXPECT_NEAR(centre().x, middle.x, 1e-9);
        EXPECT_NEAR(centre().y, middle.y, 1e-9);
    }

    const double width = Helper()->getWindowXmax() - Helper()->getWindowXmin();
    const double height = Helper()->getWindowYMax() - Helper()->getWindowYmin();
    struct Pan {
        int key;
        bool northUp;
        double dx, dy;  // in tenths of the window
    } pans[] = {{WXK_RIGHT, false, 1, 0}, {WXK_LEFT, false, -1, 0}, {WXK_DOWN, false, 0, 1},
                {WXK_UP, false, 0, -1},   {WXK_DOWN, true, 0, -1},  {WXK_UP, true, 0, 1}};
    for (const Pan& pan : pans) {
        SCOPED_TRACE(std::to_string(pan.key) + (pan.northUp ? " north up" : ""));
        window->SetViewOptions({pan.northUp, false});
        const WorldPoint before = centre();
        keyboard.Press(pan.key);
        ASSERT_TRUE(SpinUntil([&] { return centre().x != before.x || centre().y != before.y; }));
        EXPECT_NEAR(centre().x - before.x, 0.1 * pan.dx * width, 1e-9);
        EXPECT_NEAR(centre().y - before.y, 0.1 * pan.dy * height, 1e-9);
        EXPECT_NEAR(Helper()->getWindowXmax() - Helper()->getWindowXmin(), width, 1e-9) << "a pan keeps the zoom";
    }

    keyboard.Press(WXK_HOME);
    ASSERT_TRUE(SpinUntil([&] { return Label() == "100%"; })) << Label();
    EXPECT_EQ(Helper()->getWindowXmin(), Helper()->getPlotXmin());
    EXPECT_EQ(Helper()->getWindowYMax(), Helper()->getPlotYMax());
    EXPECT_EQ(zoom->GetValue(), kWholePlotZoomLevel);

    // The menu item does the same from anywhere.
    keyboard.Press('+');
    keyboard.Press(WXK_LEFT);
    ASSERT_TRUE(SpinUntil([&] { return Label() == "133%"; })) << Label();
    ChooseViewItem(ID_WHOLE_PLOT);
    EXPECT_EQ(Label(), "100%");
    EXPECT_EQ(Helper()->getWindowXmin(), Helper()->getPlotXmin());
    EXPECT_EQ(Helper()->getWindowYmin(), Helper()->getPlotYmin());
    EXPECT_EQ(zoom->GetValue(), kWholePlotZoomLevel);
}

// The zoom control's deeper levels show an eighth and a sixteenth of the plot; the
// control's own clicks reach them and come back exactly.
TEST_F(NavigationTest, TheZoomControlReachesEightAndSixteenTimes) {
    ZoomCtrl* zoom = window->GetZoomCtrl();
    EXPECT_EQ(zoom->GetMaxValue(), kDeepestZoomLevel);
    const int width = zoom->GetSize().GetWidth();
    const struct Level {
        const char* label;
        double share;
    } levels[] = {{"133%", 0.75}, {"200%", 0.5}, {"400%", 0.25}, {"800%", 0.125}, {"1600%", 0.0625}};
    for (const Level& level : levels) {
        mouse.Click(zoom, width - 5, 12);
        ASSERT_TRUE(SpinUntil([&] { return Label() == level.label; })) << Label();
        EXPECT_NEAR(WindowShare(), level.share, 1e-12);
    }
    for (int i = 4; i >= 0; --i) {
        mouse.Click(zoom, 5, 12);
        const char* label = i == 0 ? "100%" : levels[i - 1].label;
        ASSERT_TRUE(SpinUntil([&] { return Label() == label; })) << Label();
    }
    EXPECT_EQ(Helper()->getWindowXmin(), Helper()->getPlotXmin());
    EXPECT_EQ(Helper()->getWindowXmax(), Helper()->getPlotXmax());
}

// The window's width after zooms about the pointer and drags is a sum of shifted edges,
// which falls a hair short of the level's share of the plot: the label still reads each
// level exactly, on the way in and out.
TEST_F(NavigationTest, TheZoomLabelReadsEveryLevelExactlyAfterPans) {
    const std::vector<std::string> labels = {"100%", "133%", "200%", "400%", "800%", "1600%"};
    ASSERT_EQ(Label(), labels[0]);
    for (size_t level = 1; level < labels.size(); ++level) {
        window->OnZoomAt(1, 37 + 11 * static_cast<int>(level), 23);
        window->OnMoveView(13, -7);
        EXPECT_EQ(Label(), labels[level]);
    }
    for (size_t level = labels.size() - 1; level-- > 0;) {
        window->OnMoveView(-5, 9);
        window->OnZoomAt(-1, 101, 67);
        EXPECT_EQ(Label(), labels[level]);
    }
}

}  // namespace
