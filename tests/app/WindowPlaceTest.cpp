// The main window's place: a first run covers most of the screen with the map, later runs
// put the window back where it closed as long as that is still on a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/display.h>

#include "app/LegendPanel.h"
#include "prefs/RememberedPrefs.h"
#include "tests/app/LoadFixture.h"

namespace {

class WindowPlaceTest : public LoadingTest {
protected:
    // Each test writes what the last run left, if anything, before it starts.
    void SetUp() override {}
    void CloseWindow() {
        wxWeakRef<wxWindow> alive(window);
        window->Close();
        ASSERT_TRUE(SpinUntil([&] { return !alive; }));
        window = nullptr;
    }
    void TearDown() override {
        if (window) LoadingTest::TearDown();
    }
    static wxRect Screen() { return wxDisplay(0u).GetClientArea(); }

    TempDir configHome;
    ScopedConfigHome scopedConfig{configHome.Path()};
};

TEST_F(WindowPlaceTest, AFirstRunCoversMostOfTheScreenAndTheMapTakesWhatTheLegendLeaves) {
    Start();
    ASSERT_TRUE(Settle(window));
    const wxRect screen = Screen(), frame = window->GetRect();
    EXPECT_EQ(frame.GetSize(), MainWindow::FirstPlace(screen).GetSize());
    EXPECT_NEAR(frame.GetWidth(), 0.8 * screen.GetWidth(), 1);
    EXPECT_NEAR(frame.GetHeight(), 0.8 * screen.GetHeight(), 1);
    EXPECT_NEAR(frame.GetLeft() - screen.GetLeft(), screen.GetRight() - frame.GetRight(), 1) << "centred";
    EXPECT_NEAR(frame.GetTop() - screen.GetTop(), screen.GetBottom() - frame.GetBottom(), 1) << "centred";

    // The first run's layers include the uptake blocks: a legend beside the map.
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    ASSERT_TRUE(window->GetLegendPanel()->IsShown());
    ASSERT_TRUE(Settle(window));
    EXPECT_TRUE(screen.Contains(window->GetRect())) << "the legend's room stays on the screen";
    const wxSize canvas = window->GetViewer()->GetSize();
    EXPECT_GT(canvas.GetWidth(), screen.GetWidth() / 2);
    EXPECT_GT(canvas.GetHeight(), screen.GetHeight() / 2);
    EXPECT_LT(window->GetLegendPanel()->GetSize().GetWidth(), canvas.GetWidth() / 3);
}

// What the last run left, and where this run puts the window (empty: the first place).
TEST_F(WindowPlaceTest, ARememberedPlaceIsRestoredOnlyWhereItFitsTheDisplay) {
    const wxRect screen = Screen();
    const wxRect inside(screen.GetLeft() + 40, screen.GetTop() + 30, 700, 500);
    const wxSize small(640, 480);
    const wxRect centred(screen.GetPosition() + (screen.GetSize() - small) / 2, small);
    struct Case {
        const char* what;
        wxRect remembered;
        wxRect expected;
    };
    const Case cases[] = {
        {"on the screen", inside, inside},
        {"right of the screen", wxRect(screen.GetRight() + 200, 30, 640, 480), centred},
        {"above and left of it", wxRect(-5000, -3000, 640, 480), centred},
        {"half over the bottom edge", wxRect(100, screen.GetBottom() - 100, 640, 480), centred},
        {"larger than the screen", wxRect(0, 0, screen.GetWidth() + 400, screen.GetHeight()),
         MainWindow::FirstPlace(screen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxRect& r = c.remembered;
        SaveRememberedPlace(ScreenRect{r.x, r.y, r.width, r.height}, RememberedPrefsFile());
        Start();
        ASSERT_TRUE(Settle(window));
        EXPECT_EQ(window->GetRect(), c.expected);
        CloseWindow();
    }
}

TEST_F(WindowPlaceTest, ClosingRemembersThePlaceWithoutTheLegendsRoom) {
    Start();
    ASSERT_TRUE(Settle(window));
    const wxRect moved(Screen().GetLeft() + 20, Screen().GetTop() + 20, 800, 600);
    window->SetSize(moved);
    ASSERT_TRUE(Settle(window));
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    ASSERT_TRUE(window->GetLegendPanel()->IsShown());
    ASSERT_GT(window->GetSize().GetWidth(), moved.GetWidth()) << "the frame widened for the legend";
    CloseWindow();

    const RememberedPlace place = LoadRememberedPlace(RememberedPrefsFile());
    ASSERT_TRUE(place.recorded);
    EXPECT_EQ(wxRect(place.rect.x, place.rect.y, place.rect.width, place.rect.height), moved)
        << "a legend each run would widen the window each run";

    Start();
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(window->GetRect(), moved);
}

}  // namespace
