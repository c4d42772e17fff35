/*
 * Checks a zoom slider through real mouse input, then the event class it sends and the lookup of
 * its image files. Open builds a probe frame of a chosen width, and the probe records the
 * direction of each zoom event it receives. Tests compare that list with the control's level,
 * calling Delivered first because the events are queued. Pixel positions follow from a fixed
 * layout: an end image 29 pixels wide and a margin of 5 at each side of the track. The ZoomEvent
 * and ResourcePath tests need no window.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "app/Resources.h"
#include "app/ZoomCtrl.h"
#include "tests/common/TempDir.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// A top window that records the zoom events queued on it, holding one zoom control.
class ZoomProbe : public wxFrame {
public:
    ZoomProbe(int width, unsigned int minimum, unsigned int maximum, unsigned int step,
              unsigned int value)
        : wxFrame(nullptr, wxID_ANY, "zoom probe", wxPoint(0, 0), wxDefaultSize) {
        control = new ZoomCtrl(this, minimum, maximum, step, value);
        // The control is the frame's only child and so takes the whole client area; its width
        // becomes the width given here.
        SetClientSize(width, 25);
        // Directions are kept in order of arrival: 1 for a step in, 2 for a step out.
        Bind(ZOOM_EVT, [this](ZoomEvent& event) { directions.push_back(event.GetZoomDirection()); });
    }
    ZoomCtrl* control;
    std::vector<int> directions;
};

class ZoomCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers are registered for the whole process, so the lookup keeps later tests from
        // adding a second one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(probe));
    }
    // Waits until every zoom event the last input queued has been delivered.
    void Delivered() { ASSERT_TRUE(Settle(probe)); }
    // Range 1..4 in steps of 1 on a track of 180 pixels: 60 pixels per level, the thumb's
    // tip at 34 + 60 * (value - 1).
    ZoomCtrl* Open(int width = 248, unsigned int minimum = 1, unsigned int maximum = 4,
                   unsigned int step = 1, unsigned int value = 1) {
        // The default width of 248 less 34 pixels at each side leaves the 180 pixel track, and
        // three steps from 1 to 4 give 60 pixels each.
        probe = new ZoomProbe(width, minimum, maximum, step, value);
        wxTheApp->SetTopWindow(probe);
        probe->Show();
        // EXPECT is used because ASSERT macros return without a value and so do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(WaitShown(probe));
        EXPECT_EQ(probe->control->GetSize().GetWidth(), width);
        return probe->control;
    }
    ZoomProbe* probe = nullptr;
    Mouse mouse;
};

TEST_F(ZoomCtrlTest, EndImageClicksStepOneLevelAndQueueOnlyWhenTheLevelMoves) {
    ZoomCtrl* zoom = Open();
    // The right end image covers x 219 to 247 and the left one x 0 to 28, so 240 zooms in and 5,
    // further down, zooms out.
    for (int i = 0; i < 3; ++i) mouse.Click(zoom, 240, 12);
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 4u);
    EXPECT_EQ(probe->directions, (std::vector<int>{1, 1, 1}));

    mouse.Click(zoom, 240, 12);  // already at the maximum
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 4u);
    EXPECT_EQ(probe->directions.size(), 3u);

    mouse.Click(zoom, 5, 12);
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 3u);
    EXPECT_EQ(probe->directions.back(), 2);
}

TEST_F(ZoomCtrlTest, ZoomOutEndAtMinimumAndTrackClicksDoNothing) {
    ZoomCtrl* zoom = Open();
    mouse.Click(zoom, 5, 12);
    // x = 124 is the middle of the track, which runs from 34 to 214. The two heights try a row
    // below the thumb and one level with it; neither makes the thumb jump to the pointer.
    mouse.Click(zoom, 124, 20);  // on the track, away from the thumb
    mouse.Click(zoom, 124, 10);
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 1u);
    EXPECT_TRUE(probe->directions.empty());
}

TEST_F(ZoomCtrlTest, OnlyAPressOnTheThumbStartsADrag) {
    struct Case {
        int y;
        bool drags;
    };
    // The thumb can be gripped in rows 7 to 15 inclusive; 6 and 16 are the first rows outside.
    const Case cases[] = {{6, false}, {7, true}, {15, true}, {16, false}};
    ZoomCtrl* zoom = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // Puts the thumb back at x = 34, where the next drag presses. SetValue queues no event, so
        // the list starts empty for each case.
        zoom->SetValue(1);
        probe->directions.clear();
        mouse.Drag(zoom, 34, c.y, 34 + 65, c.y);  // one step width and a bit, released on the track
        Delivered();
        EXPECT_EQ(zoom->GetValue(), c.drags ? 2u : 1u);
        EXPECT_EQ(probe->directions.size(), c.drags ? 1u : 0u);
    }
}

TEST_F(ZoomCtrlTest, OneMotionOfSeveralStepsQueuesOneEventPerLevel) {
    ZoomCtrl* zoom = Open();
    // 125 pixels hold two full steps and 5 left over. The thumb settles on the level's position,
    // 154, not under the pointer at 159.
    mouse.Drag(zoom, 34, 12, 34 + 2 * 60 + 5, 12);
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 3u);
    EXPECT_EQ(probe->directions, (std::vector<int>{1, 1}));
    EXPECT_EQ(zoom->ThumbTipX(), 34 + 2 * 60);

    // Exactly 60 pixels is enough for one step. The first two entries in the list below come from
    // the drag before.
    mouse.Drag(zoom, 154, 12, 154 - 60, 12);
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 2u);
    EXPECT_EQ(probe->directions, (std::vector<int>{1, 1, 2}));
}

TEST_F(ZoomCtrlTest, DragPastTheEndKeepsTheLevelAndQueuesNothing) {
    ZoomCtrl* zoom = Open(248, 1, 4, 1, 4);
    int tip = zoom->ThumbTipX();
    EXPECT_EQ(tip, 34 + 180);
    // 61 pixels would be one more step, but the level is already at its maximum of 4.
    mouse.Drag(zoom, tip, 12, tip + 61, 12);  // released beyond the zoom-in end
    Delivered();
    EXPECT_EQ(zoom->GetValue(), 4u);
    EXPECT_TRUE(probe->directions.empty());
}

// Ranges of zero levels or tracks shorter than a pixel per level cannot be measured: the
// thumb sits at the left end, drags are ignored, the end images still work.
TEST_F(ZoomCtrlTest, DegenerateGeometryIgnoresDragsWithoutDividingByZero) {
    struct Case {
        const char* name;
        int width;
        unsigned int minimum, maximum, value;
        unsigned int afterZoomIn;
        size_t events;
    };
    // The first case has a range of zero. Width 70 leaves 70 - 68 = 2 track pixels for three
    // steps, and width 60 leaves a negative length.
    const Case cases[] = {
        {"equal minimum and maximum", 248, 3, 3, 3, 3, 0},
        {"narrower than 68 plus the range", 70, 1, 4, 1, 2, 1},
        {"narrower than both end areas", 60, 1, 4, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomCtrl* zoom = Open(c.width, c.minimum, c.maximum, 1, c.value);
        EXPECT_FALSE(zoom->CanDrag());
        EXPECT_EQ(zoom->ThumbTipX(), 34);
        mouse.Drag(zoom, 34, 12, 30, 12);  // from the thumb to the track's first pixel
        Delivered();
        EXPECT_EQ(zoom->GetValue(), c.value);
        EXPECT_TRUE(probe->directions.empty());
        // The zoom-in image is placed from the right edge, so two pixels inside it is a hit even
        // when the control is only 60 wide.
        mouse.Click(zoom, c.width - 2, 12);
        Delivered();
        EXPECT_EQ(zoom->GetValue(), c.afterZoomIn);
        EXPECT_EQ(probe->directions.size(), c.events);
        // Each case opens its own probe and has to destroy it here. Clearing the pointer keeps
        // TearDown from destroying the last one again.
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(probe));
        probe = nullptr;
    }
}

// What the X server shows of the control: track with end ticks, thumb, end images.
TEST_F(ZoomCtrlTest, DrawsTrackThumbAndEndImages) {
    // The shell reports a non-zero status when the command is not found, and the test is then
    // skipped rather than failed.
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "imagemagick's import is not installed";
    ZoomCtrl* zoom = Open(248, 1, 4, 1, 2);
    // The screenshot is taken by another process, so the control must have painted and its drawing
    // must have reached the X server first.
    ASSERT_TRUE(SpinUntil([zoom] { return SeenEvents::Get().Painted(zoom); }));
    SyncWithServer();
    TempDir folder;
    std::string shot = folder.File("zoom.png");
    ASSERT_EQ(std::system(("import -window root " + shot).c_str()), 0);
    wxImage screen;
    ASSERT_TRUE(screen.LoadFile(shot, wxBITMAP_TYPE_PNG));
    // The shot covers the whole screen, so every pixel looked up is shifted by the control's
    // screen position.
    wxPoint origin = zoom->ClientToScreen(wxPoint(0, 0));
    auto black = [&](int x, int y) {
        int sx = origin.x + x, sy = origin.y + y;
        return screen.GetRed(sx, sy) == 0 && screen.GetGreen(sx, sy) == 0 &&
               screen.GetBlue(sx, sy) == 0;
    };
    // The ticks stand at 34 and 214, and level 2 puts the thumb's tip at 94.
    const int x1 = 29 + 5, x2 = 248 - 29 - 5, tip = 34 + 60;
    EXPECT_TRUE(black(x1, 11));   // left tick
    EXPECT_TRUE(black(x2, 11));   // right tick
    EXPECT_TRUE(black(150, 7));   // track
    // Four rows below the track line and between the ticks there is background. The same check 10
    // pixels to each side of the tip bounds the thumb's width.
    EXPECT_FALSE(black(150, 11));
    EXPECT_TRUE(black(tip, 13));  // thumb
    EXPECT_FALSE(black(tip - 10, 13));
    EXPECT_FALSE(black(tip + 10, 13));
    // The magnifier rings of both end images are drawn (dark, not the background).
    auto dark = [&](int x, int y) {
        int sx = origin.x + x, sy = origin.y + y;
        return screen.GetRed(sx, sy) < 100 && screen.GetGreen(sx, sy) < 100;
    };
    // One dark pixel out of three neighbours is enough, so the ring's edge need not fall on an
    // exact pixel. The second check repeats the offsets from 219, the left edge of the zoom-in
    // image.
    EXPECT_TRUE(dark(11, 2) || dark(12, 2) || dark(11, 3));
    EXPECT_TRUE(dark(248 - 29 + 11, 2) || dark(248 - 29 + 12, 2) || dark(248 - 29 + 11, 3));
}

TEST_F(ZoomCtrlTest, LevelsAreClampedToTheRange) {
    ZoomCtrl* zoom = Open();
    struct Case {
        const char* operation;
        unsigned int start;
        int argument;
        unsigned int expected;
    };
    // Steps beyond an end stop at it: 3 + 5 gives 4. For 2 - 7 the unsigned difference would wrap
    // to a huge number, yet the expected level is 1.
    const Case cases[] = {
        {"set", 1, 0, 1},     {"set", 1, 9, 4},     {"set", 1, 3, 3},
        {"in", 1, 2, 3},      {"in", 3, 5, 4},      {"out", 4, 1, 3},
        {"out", 2, 7, 1},     {"out", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.argument));
        zoom->SetValue(c.start);
        if (std::string(c.operation) == "set")
            zoom->SetValue(c.argument);
        else if (std::string(c.operation) == "in")
            zoom->ZoomIn(c.argument);
        else
            zoom->ZoomOut(c.argument);
        EXPECT_EQ(zoom->GetValue(), c.expected);
    }
    Delivered();
    EXPECT_TRUE(probe->directions.empty());  // only the mouse queues zoom events

    // The setters store what they are given: a minimum above the maximum is neither swapped nor
    // refused.
    zoom->SetMinValue(5);
    zoom->SetMaxValue(2);
    zoom->SetStep(7);
    EXPECT_EQ(zoom->GetMinValue(), 5u);
    EXPECT_EQ(zoom->GetMaxValue(), 2u);
    EXPECT_EQ(zoom->GetStep(), 7u);
}

TEST(ZoomEventTest, DirectionTypeAndCopies) {
    ZoomEvent event;
    EXPECT_EQ(event.GetEventType(), ZOOM_EVT);
    EXPECT_EQ(event.GetId(), 0);
    EXPECT_EQ(event.GetZoomDirection(), 0);
    EXPECT_EQ(wxString(event.GetClassInfo()->GetClassName()), "ZoomEvent");

    struct Case {
        int direction;
        bool zoomIn;
    };
    // Only direction 1 counts as zooming in. ZoomOut is its plain opposite, so 0 and 7 report out
    // as well.
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{7, false}}) {
        event.SetZoomDirection(c.direction);
        EXPECT_EQ(event.ZoomIn(), c.zoomIn);
        EXPECT_EQ(event.ZoomOut(), !c.zoomIn);
        // wxWidgets clones an event when it is queued, so Clone has to return a full ZoomEvent or
        // the direction would be lost on the way.
        std::unique_ptr<wxEvent> clone(event.Clone());
        ZoomEvent* copy = dynamic_cast<ZoomEvent*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetZoomDirection(), c.direction);
        EXPECT_EQ(copy->GetEventType(), ZOOM_EVT);
    }
}

TEST(ResourcePathTest, ResourcesFolderBesideTheExecutablesFolder) {
    // The path is put together as text: the folder need not exist and the ".." stays in the
    // result.
    EXPECT_EQ(ResourcePathBeside("/A/B.app/Contents/MacOS/B", "zoom-in.png"),
              "/A/B.app/Contents/MacOS/../Resources/zoom-in.png");
    wxString executable = wxStandardPaths::Get().GetExecutablePath();
    EXPECT_EQ(GetResourcePath("tool-info.png"),
              executable.BeforeLast('/') + "/../Resources/tool-info.png");
    EXPECT_EQ(GetResourcePath(wxString("x.png")), GetResourcePath("x.png"));
}

TEST(ResourcePathTest, AnInstalledProgramFindsItsImagesUnderShare) {
    TempDir prefix;
    // Nothing is placed in bin, but it has to exist on disk, because a path through bin/..
    // resolves only if bin is a real folder.
    ASSERT_TRUE(wxFileName::Mkdir(prefix.Path() + "/bin"));
    ASSERT_TRUE(wxFileName::Mkdir(prefix.Path() + "/share/quillfen", 0777, wxPATH_MKDIR_FULL));
    // The temporary stream closes at the end of the statement, so the file is there for the
    // lookup. Its content is no real image; only the path matters here.
    std::ofstream(prefix.File("share/quillfen/zoom-in.png")) << "png";
    const wxString executable = prefix.File("bin/quillfen");
    EXPECT_EQ(FindResourcePath(executable, "zoom-in.png"), prefix.File("bin/../share/quillfen/zoom-in.png"));
    // The build tree's Resources folder wins; with neither, the Resources path is reported.
    ASSERT_TRUE(wxFileName::Mkdir(prefix.Path() + "/Resources"));
    std::ofstream(prefix.File("Resources/zoom-in.png")) << "png";
    EXPECT_EQ(FindResourcePath(executable, "zoom-in.png"), prefix.File("bin/../Resources/zoom-in.png"));
    EXPECT_EQ(FindResourcePath(executable, "none.png"), prefix.File("bin/../Resources/none.png"));
}

TEST(ResourcePathTest, TheBuildShipsTheFourImages) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The width of 29 is the end area the slider's geometry counts on, and 25 is the height the
    // probe window gives the control.
    for (const char* name : {"zoom-in.png", "zoom-out.png"}) {
        SCOPED_TRACE(name);
        wxBitmap image = LoadResourceBitmap(name);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), 29);
        EXPECT_LE(image.GetHeight(), 25);
    }
    for (const char* name : {"tool-colors.png", "tool-info.png"}) {
        SCOPED_TRACE(name);
        wxBitmap image = LoadResourceBitmap(name);
        ASSERT_TRUE(image.IsOk());
        EXPECT_GE(image.GetWidth(), 16);
        EXPECT_LE(image.GetWidth(), 32);
    }
    // A missing file gives an invalid bitmap, which callers can detect with IsOk.
    EXPECT_FALSE(LoadResourceBitmap("no-such-image.png").IsOk());
}

}  // namespace
