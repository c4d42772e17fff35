/*
 * Drives the main window's view with real pointer input, sent events and direct calls, and holds
 * the bitmaps on the canvas against the caches and the action log. Pointer input arrives through
 * the event loop, so tests wait for a control's state or a log line before they compare. Bitmap
 * identity tells a reused layer from one rendered again, and the number of log lines tells how
 * often an action was handled. Tests that click into the picture first wait until the canvas has
 * composited its layers. Two tests load no plot: one sends requests to an empty window, the other
 * works on the caches alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/InspectWindow.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/widgets/GuiDriver.h"

namespace {

// Short names for the state that the tests compare. The log is fetched anew at each call of Run(),
// which is why a wait may poll it, and Shown() lists the layers in drawing order with the
// highlight last.
class ViewTest : public MainWindowTest {
protected:
    std::vector<std::string> Run() { return LogMessages("run.log"); }
    const std::vector<wxBitmap>& Shown() { return window->GetViewer()->GetBitmaps(); }
    double WindowWidth() { return Helper()->getWindowXmax() - Helper()->getWindowXmin(); }
    double PlotWidth() { return Helper()->getPlotXmax() - Helper()->getPlotXmin(); }
    // The search matches case. The list has an order of its own, so an index found here must not
    // be used on GetStemNames().
    int ListIndex(const wxString& name) { return window->GetStemList()->FindString(name, true); }

    Mouse mouse;
};

TEST_F(ViewTest, FreshLoadShowsTheWholePlotWithTheHighlightOnly) {
    LoadPlot();
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
    // At 100% the window coincides with the plot; one edge in each direction is compared.
    EXPECT_EQ(Helper()->getWindowXmin(), Helper()->getPlotXmin());
    EXPECT_EQ(Helper()->getWindowYMax(), Helper()->getPlotYMax());
    std::vector<std::string> names = GeneratedTreeNames(GeneratedPlot::Get().Options());
    ASSERT_EQ(window->GetStemList()->GetCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(window->GetStemList()->GetString(i), names[i]);
    ASSERT_EQ(Shown().size(), 1u);
    // IsSameAs compares the shared bitmap data, not the pixels: the canvas must hold the very
    // bitmap that is in the cache, not an equal one.
    EXPECT_TRUE(Shown()[0].IsSameAs(window->GetPlotCache(2048)));
    wxSize canvas = window->GetViewer()->GetSize();
    EXPECT_EQ(Shown()[0].GetSize(), canvas);
}

// The plain stem map has no legend: a layer with one widens the frame for it as it is
// checked, and a late size event of that resize would render every layer again.
TEST_F(ViewTest, CheckBoxClicksLogRefreshAndReuseCachedLayers) {
    LoadPlot();
    wxCheckBox* stems = Box(16, 1);
    wxSize size = stems->GetSize();
    mouse.Click(stems, size.x / 2, size.y / 2);
    ASSERT_TRUE(SpinUntil([stems] { return stems->GetValue(); }));
    EXPECT_EQ(CountOf(Run(), "Layer selected: Stem Map (Plain)"), 1);
    ASSERT_TRUE(window->IsPlotCached(16));
    // This copy shares the bitmap's data and keeps it alive, so a layer rendered later cannot
    // occupy the same address and pass for this one.
    wxBitmap first = window->GetPlotCache(16);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(Shown()[0].IsSameAs(first));
    EXPECT_TRUE(Shown()[1].IsSameAs(window->GetPlotCache(2048)));

    mouse.Click(stems, size.x / 2, size.y / 2);
    ASSERT_TRUE(SpinUntil([stems] { return !stems->GetValue(); }));
    EXPECT_EQ(CountOf(Run(), "Layer deselected: Stem Map (Plain)"), 1);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(window->GetPlotCache(16).IsSameAs(first));  // kept while hidden

    mouse.Click(stems, size.x / 2, size.y / 2);
    ASSERT_TRUE(SpinUntil([stems] { return stems->GetValue(); }));
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(Shown()[0].IsSameAs(first));  // not rendered again

    window->OnMoveView(0, 0);  // a pan, even by nothing, renders every shown layer afresh
    EXPECT_EQ(CountOf(Run(), "View moved: (0, 0)"), 1);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_FALSE(Shown()[0].IsSameAs(first));
    EXPECT_TRUE(Shown()[0].IsSameAs(window->GetPlotCache(16)));
}

TEST_F(ViewTest, PerStemLayersAreDrawnPerSelectedStemAtTheirPlaceInTheOrder) {
    LoadPlot();
    // A layer is named by bit and group together, as bit 1 occurs in both. Group 1 is drawn once
    // for the plot, group 2 once for each selected stem.
    for (auto [bit, group] : {std::pair{1, 1}, {512, 1}, {16, 1}, {256, 1}, {1, 2}, {4, 2}})
        Box(bit, group)->SetValue(true);
    StemListView* list = window->GetStemList();
    // Row 4 is selected before row 1, so selection order and list order differ and the checks
    // below can tell which one is used.
    SendListEvent(list, 4, true);
    SendListEvent(list, 1, true);
    wxString a = list->GetString(4), b = list->GetString(1);
    EXPECT_EQ(window->GetSelectedStems(), (std::vector<int>{4, 1}));
    EXPECT_EQ(window->GetCurrentStem(), b);

    // The per-stem layers lie between plot layers 512 and 16, grouped by layer and not by stem:
    // layer 1 for a and b, then layer 4 for a and b. Within a layer the stem selected first is
    // drawn first. The sequence does not follow the bits' numeric order.
    const std::vector<wxBitmap> expected = {
        window->GetPlotCache(1),       window->GetPlotCache(512),     window->GetStemCache(a, 1),
        window->GetStemCache(b, 1),    window->GetStemCache(a, 4),    window->GetStemCache(b, 4),
        window->GetPlotCache(16),      window->GetPlotCache(256),     window->GetPlotCache(2048)};
    ASSERT_EQ(Shown().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Two invalid bitmaps would count as the same, both having no data, so validity is checked
        // separately.
        EXPECT_TRUE(expected[i].IsOk());
        EXPECT_TRUE(Shown()[i].IsSameAs(expected[i]));
    }
    std::vector<std::string> run = Run();
    EXPECT_EQ(CountOf(run, "Stems list control selection modified."), 2);
    EXPECT_EQ(CountOf(run, "Stem selected: " + a.ToStdString()), 1);
    EXPECT_EQ(CountOf(run, "Stem selected: " + b.ToStdString()), 1);
    EXPECT_EQ(Helper()->getMarkedStems(), (std::vector<wxString>{a, b}));
}

TEST_F(ViewTest, ClickingTheSameStemTwiceSelectsItOnceAndOneDeselectionDropsIt) {
    LoadPlot();
    Viewer* viewer = window->GetViewer();
    // GetBitmap() is the composite made when the canvas paints. Until it exists the canvas may
    // ignore pointer input, as a later test shows for a double-click.
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    // A stem's dot, through the layers' own transform.
    const wxString expected = window->GetStemNames()[3];
    // The stem is taken from the dataset's order, where it is the fourth, while the selection is
    // kept as list rows, so its row has to be looked up.
    const int index = ListIndex(expected);
    ASSERT_NE(index, wxNOT_FOUND) << expected;
    wxSize canvas = viewer->GetSize();
    ViewTransform view = Helper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    const int x = static_cast<int>(view.PixelX(Helper()->getStemAttribute(expected, "Xrot0")));
    const int y = static_cast<int>(view.PixelY(Helper()->getStemAttribute(expected, "Yrot0")));
    const std::string clicked = "Viewer clicked. (" + std::to_string(x) + ", " + std::to_string(y) + ")";

    mouse.Click(viewer, x, y);
    ASSERT_TRUE(SpinUntil([this] { return window->GetSelectedStems().size() == 1; }));
    // Selecting the stem refreshed the view and left the canvas without a composite; the second
    // click has to wait for the next paint.
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    mouse.Click(viewer, x, y);
    // The second click changes no state that could be waited for, so its log line is the only sign
    // that it has arrived.
    ASSERT_TRUE(SpinUntil([&] { return CountOf(Run(), clicked) == 2; }));
    // The second click finds it selected alone, and changes nothing.
    EXPECT_EQ(window->GetSelectedStems(), (std::vector<int>{index}));
    EXPECT_TRUE(window->GetStemList()->IsSelected(index));
    EXPECT_EQ(CountOf(Run(), "Stem selected: " + expected.ToStdString()), 1);

    SendListEvent(window->GetStemList(), index, false);
    // One deselection has to be enough: had the second click stored the row again, an entry would
    // be left here.
    EXPECT_TRUE(window->GetSelectedStems().empty());
    EXPECT_EQ(CountOf(Run(), "Stem deselected: " + expected.ToStdString()), 1);
    EXPECT_TRUE(window->GetCurrentStem().empty());
    EXPECT_TRUE(Helper()->getMarkedStems().empty());
}

TEST_F(ViewTest, ListDeselectionReleasesExactlyTheUnselectedStemsInSelectionOrder) {
    LoadPlot();
    StemListView* list = window->GetStemList();
    for (int index : {2, 5, 7, 0}) SendListEvent(list, index, true);
    // Two items go at once (as a toolkit may report): one event for the first.
    list->Deselect(7);
    // Row 7 is already unselected but no event has told of it. The handler must therefore compare
    // its whole record with the list instead of trusting the row in the event: 2, 5, 7, 0 becomes
    // 2, 0, with the remaining order kept.
    SendListEvent(list, 5, false);
    EXPECT_EQ(window->GetSelectedStems(), (std::vector<int>{2, 0}));
    std::vector<std::string> run = Run();
    std::vector<std::string> released;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const std::string& m : run)
        if (m.rfind("Stem deselected: ", 0) == 0) released.push_back(m);
    EXPECT_EQ(released, (std::vector<std::string>{"Stem deselected: " + list->GetString(5).ToStdString(),
                                                  "Stem deselected: " + list->GetString(7).ToStdString()}));
    EXPECT_TRUE(list->IsSelected(2));
    EXPECT_TRUE(list->IsSelected(0));
    EXPECT_EQ(Helper()->getMarkedStems(), (std::vector<wxString>{list->GetString(2), list->GetString(0)}));
}

TEST_F(ViewTest, SelectingANameTheListLacksMarksItAndDrawsNoLayerOfItsOwn) {
    LoadPlot();
    Box(1, 2)->SetValue(true);
    window->SelectStem("none");
    EXPECT_TRUE(window->GetSelectedStems().empty()) << "no list entry stands for it";
    EXPECT_EQ(Helper()->getMarkedStems(), std::vector<wxString>{"none"});
    EXPECT_EQ(window->GetCurrentStem(), "none");
    wxArrayInt selections;
    EXPECT_EQ(window->GetStemList()->GetSelections(selections), 0);
    // It has no column: no per-stem layer is drawn for it (nor for an empty name).
    EXPECT_FALSE(window->IsStemCached("", 1));
    EXPECT_FALSE(window->IsStemCached("none", 1));
    // Only the highlight is left, although a per-stem layer is checked and a stem is marked.
    ASSERT_EQ(Shown().size(), 1u);

    // A listed stem joins it; case counts when the list is searched.
    wxString name = window->GetStemList()->GetString(3);
    window->SelectStem(name);
    EXPECT_EQ(window->GetSelectedStems(), std::vector<int>{3});
    // This name contains a listed one but equals none, so it is marked without adding a row. A
    // search by part would have found row 3 again.
    window->SelectStem("x" + name);
    EXPECT_EQ(window->GetSelectedStems(), std::vector<int>{3});
    EXPECT_EQ(Helper()->getMarkedStems(), (std::vector<wxString>{"none", name, "x" + name}));
}

TEST_F(ViewTest, ThreeZoomInClicksShowAQuarterAndFurtherStepsAreRefused) {
    LoadPlot();
    ZoomCtrl* zoom = window->GetZoomCtrl();
    int width = zoom->GetSize().GetWidth();
    // Near the right end of the control, where a click asks for one step in.
    for (int i = 0; i < 3; ++i) mouse.Click(zoom, width - 5, 12);
    ASSERT_TRUE(SpinUntil([this] { return CountOf(Run(), "View zoomed in.") == 3; }));
    // The steps are not all doublings, since three of those would give 800%. At 400% the window
    // spans 100/400, a quarter, of the plot's width, around an unchanged centre.
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "400%");
    EXPECT_NEAR(WindowWidth(), 0.25 * PlotWidth(), 1e-9);
    double centre = (Helper()->getPlotXmin() + Helper()->getPlotXmax()) / 2;
    EXPECT_NEAR((Helper()->getWindowXmin() + Helper()->getWindowXmax()) / 2, centre, 1e-9);

    // Two deeper levels halve the window twice; a further click queues nothing.
    for (int i = 0; i < 3; ++i) mouse.Click(zoom, width - 5, 12);
    ASSERT_TRUE(SpinUntil([this] { return CountOf(Run(), "View zoomed in.") == 5; }));
    // The wait above ends at the fifth line. Settling lets a sixth step arrive, if one was queued,
    // before the count is taken again.
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(CountOf(Run(), "View zoomed in."), 5);
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "1600%");
    EXPECT_NEAR(WindowWidth(), PlotWidth() / 16, 1e-9);
    EXPECT_NEAR((Helper()->getWindowXmin() + Helper()->getWindowXmax()) / 2, centre, 1e-9);

    // A thumb dragged past the end still queues steps: there is no level past the deepest.
    ZoomEvent in;
    in.SetZoomDirection(1);
    // The event goes past the control straight to the main window, so the limit has to hold there
    // too, not only where clicks are turned into steps.
    window->GetEventHandler()->ProcessEvent(in);
    EXPECT_EQ(CountOf(Run(), "View zoomed in."), 5);
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "1600%");

    // Any direction but 1 zooms out.
    ZoomEvent odd;
    odd.SetZoomDirection(5);
    window->GetEventHandler()->ProcessEvent(odd);
    EXPECT_EQ(CountOf(Run(), "View zoomed out."), 1);
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "800%");
}

TEST_F(ViewTest, DraggingTheCanvasPansTheWindowWithThePointer) {
    LoadPlot();
    Box(16, 1)->SetValue(true);
    window->RefreshView();
    wxBitmap before = window->GetPlotCache(16);
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    double xmin = Helper()->getWindowXmin(), ymin = Helper()->getWindowYmin();
    double width = WindowWidth();
    wxSize canvas = viewer->GetSize();
    ViewTransform view = Helper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());

    // The offset is end minus start: 230 - 200 and 190 - 200 give (30, -10). The window moves
    // against the pointer, so at 6 pixels per metre, 30 pixels to the right take 5 m off its left
    // edge.
    mouse.Drag(viewer, 200, 200, 230, 190);
    ASSERT_TRUE(SpinUntil([this] { return CountOf(Run(), "View moved: (30, -10)") == 1; }));
    // The picture moves as far as the pointer: 30 and -10 pixels of the drawn layers.
    EXPECT_DOUBLE_EQ(Helper()->getWindowXmin(), xmin - static_cast<float>(30 / view.ScaleX()));
    // The shift is narrowed to float before it is subtracted. EXPECT_DOUBLE_EQ allows only a few
    // units in the last place, so the expected value has to lose the same digits.
    EXPECT_DOUBLE_EQ(Helper()->getWindowYmin(), ymin - static_cast<float>(-10 / view.ScaleY()));
    EXPECT_DOUBLE_EQ(WindowWidth(), width);
    EXPECT_FALSE(window->GetPlotCache(16).IsSameAs(before));
    EXPECT_TRUE(window->GetSelectedStems().empty());  // a drag is no click
}

TEST_F(ViewTest, DoubleClickOnTheCentreSelectsAndMovesByNothing) {
    LoadPlot();
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    wxSize canvas = viewer->GetSize();
    // A double-click brings the point under it to the centre; at the centre itself that is a move
    // by (0, 0), which is still logged.
    const int x = canvas.GetWidth() / 2, y = canvas.GetHeight() / 2;
    // Whether a stem's dot covers the centre.
    ViewTransform view = Helper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    bool stemThere = false;
    for (const wxString& name : window->GetStemNames()) {
        // Dots are placed on whole pixels, so the fraction is dropped before the distance is
        // measured: 100.9 counts as 100. Without this, a dot at the edge of the reach could be
        // judged differently from the click.
        const double px = std::trunc(view.PixelX(Helper()->getStemAttribute(name, "Xrot0")));
        const double py = std::trunc(view.PixelY(Helper()->getStemAttribute(name, "Yrot0")));
        stemThere = stemThere || std::hypot(px - x, py - y) <= MainWindow::kClickReachPixels;
    }
    // The first click selects what it reaches and refreshes; the canvas repaints before the
    // second press, as it does between the two clicks of a person's double-click.
    mouse.Click(viewer, x, y);
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    // Only the second half of the double-click is sent, joined to the click above; a full
    // double-click would leave no room for the repaint in between.
    mouse.ClickPairedWithTheLast();
    ASSERT_TRUE(SpinUntil([this] { return CountOf(Run(), "View moved: (0, 0)") == 1; }));
    // Whether a stem is within reach of the centre depends on the generated plot. In either case
    // the second click must not change what the first one selected.
    EXPECT_EQ(window->GetSelectedStems().size(), stemThere ? 1u : 0u);
}

TEST_F(ViewTest, DoubleClickBeforeTheCanvasRepaintedIsIgnored) {
    LoadPlot();
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    window->RefreshView();  // new bitmaps, not yet composited
    wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
    doubleClick.m_x = 10;
    doubleClick.m_y = 10;
    // Called directly after the refresh: no event loop runs in between, so the canvas cannot have
    // painted.
    viewer->OnDoubleClick(doubleClick);
    EXPECT_EQ(CountOf(Run(), "View moved: (0, 0)"), 0);
    // A click at (10, 10) would log a different offset from the centre's (0, 0), so every line
    // that starts with "View moved" is ruled out.
    for (const std::string& m : Run()) EXPECT_NE(m.rfind("View moved", 0), 0u) << m;
}

TEST_F(ViewTest, WithoutADatasetEveryRequestIsHarmless) {
    wxCheckBox* blocks = Box(1, 1);
    wxSize size = blocks->GetSize();
    mouse.Click(blocks, size.x / 2, size.y / 2);
    ASSERT_TRUE(SpinUntil([blocks] { return blocks->GetValue(); }));
    EXPECT_EQ(CountOf(Run(), "Layer selected: Total Nitrogen Uptake (blocks)"), 1);
    // The box changes and is logged without a dataset, but there is nothing to render from, so no
    // layer reaches the canvas.
    EXPECT_TRUE(Shown().empty());

    Viewer* viewer = window->GetViewer();
    mouse.Click(viewer, 50, 50);
    mouse.DoubleClick(viewer, 60, 60);
    mouse.Drag(viewer, 50, 50, 90, 70);
    ZoomCtrl* zoom = window->GetZoomCtrl();
    mouse.Click(zoom, zoom->GetSize().GetWidth() - 5, 12);
    // The queued pointer events must have been handled before the direct calls start, or their
    // effects could come after the checks.
    ASSERT_TRUE(Settle(window));
    window->SelectStem("1");
    window->DeselectStem("1");
    window->OnMoveView(10, 10);
    wxMouseEvent click(wxEVT_LEFT_UP);
    window->OnClick(click);
    window->RefreshView();

    // Without a plot there is no width to relate the window to, so the label shows a question mark
    // in place of a number.
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "?%");
    EXPECT_TRUE(window->GetSelectedStems().empty());
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(window->IsPlotCached(2048));
    // Only the check-box click is a logged action (besides the frame's own size lines).
    std::vector<std::string> actions;
    for (const std::string& m : Run())
        if (m.rfind("Window ", 0) != 0) actions.push_back(m);
    // The whole list is compared, so a log line from any of the requests above would fail the
    // test, not only a known one.
    EXPECT_EQ(actions, (std::vector<std::string>{"Layer selected: Total Nitrogen Uptake (blocks)"}));
}

TEST_F(ViewTest, ACanvasWithoutAreaIsNotRenderedInto) {
    LoadPlot();
    Box(1, 1)->SetValue(true);
    // The caches are emptied first, so that a bitmap found afterwards could only come from the
    // refresh on the empty canvas.
    window->PurgeCache();
    window->GetViewer()->SetSize(0, 0);
    window->RefreshView();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(window->IsPlotCached(1));
    EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
}

TEST_F(ViewTest, InspectorFollowsTheSelectionAndItsCheckBoxReachesTheLayerHandler) {
    LoadPlot();
    InspectWindow* inspector = window->GetInspectWindow();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->GetRenderHelper(), Helper());
    wxString name = window->GetStemList()->GetString(2);
    SendListEvent(window->GetStemList(), 2, true);
    EXPECT_EQ(inspector->GetStem(), name);
    EXPECT_TRUE(inspector->GetNamesColumn()->GetLabel().StartsWith("Stem ID\n"));

    // Its grey-out box is an ordinary check box as far as the main window is concerned.
    inspector->SelectPane(InspectWindow::PaneColors);
    wxCheckBox* greyOut = inspector->GetGreyOutBox();
    // The pane has just been switched; the click has to wait until the box is on screen and its
    // parent has painted, or it could miss.
    ASSERT_TRUE(SpinUntil([greyOut] {
        return greyOut->IsShownOnScreen() && SeenEvents::Get().Painted(greyOut->GetParent());
    }));
    SyncWithServer();
    mouse.Click(greyOut, 8, greyOut->GetSize().y / 2);
    ASSERT_TRUE(SpinUntil([greyOut] { return greyOut->GetValue(); }));
    // The main window's layer handler logs this box by its label, although the box belongs to the
    // inspector.
    EXPECT_EQ(CountOf(Run(), "Layer selected: Grey out other stems"), 1);

    SendListEvent(window->GetStemList(), 2, false);
    EXPECT_TRUE(inspector->GetStem().empty());

    // Show Inspector toggles it, one log line each time.
    wxCommandEvent toggle(wxEVT_MENU, ID_SHOW_INSPECTOR);
    // The handler runs within the call, so the state can be checked at once. The first toggle
    // hides the inspector, which was open until now.
    window->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_FALSE(inspector->IsShown());
    window->GetEventHandler()->ProcessEvent(toggle);
    EXPECT_TRUE(inspector->IsShown());
    EXPECT_EQ(CountOf(Run(), "Inspect window toggled."), 2);
}

TEST_F(ViewTest, CacheOperations) {
    // Equal in size but separate in data, so identity shows which of them a cache returns.
    wxBitmap one(4, 4), two(4, 4), three(4, 4);
    EXPECT_FALSE(window->IsPlotCached(1));
    // A miss yields an invalid bitmap rather than an error, so callers can test the result itself.
    EXPECT_FALSE(window->GetPlotCache(1).IsOk());
    window->SetPlotCache(1, one);
    window->SetPlotCache(1, two);
    window->SetPlotCache(8, three);
    EXPECT_TRUE(window->GetPlotCache(1).IsSameAs(two));
    window->InvalidatePlotCache(1);
    // Dropping an entry that is already gone must do nothing, and must leave the other layers'
    // entries alone.
    window->InvalidatePlotCache(1);
    EXPECT_FALSE(window->IsPlotCached(1));
    EXPECT_TRUE(window->IsPlotCached(8));

    window->SetStemCache("a", 1, one);
    window->SetStemCache("a", 4, two);
    window->SetStemCache("b", 1, three);
    EXPECT_TRUE(window->GetStemCache("a", 4).IsSameAs(two));
    EXPECT_FALSE(window->IsStemCached("A", 4));  // names compare exactly
    EXPECT_FALSE(window->GetStemCache("c", 1).IsOk());
    // Without a layer this drops all that is cached for the stem; with one, as for "b" below, only
    // that layer's entry. Other stems keep theirs.
    window->InvalidateStemCache("a");
    EXPECT_FALSE(window->IsStemCached("a", 1));
    EXPECT_FALSE(window->IsStemCached("a", 4));
    EXPECT_TRUE(window->IsStemCached("b", 1));
    window->InvalidateStemCache("b", 1);
    EXPECT_FALSE(window->IsStemCached("b", 1));

    window->SetStemCache("b", 2, one);
    // Purging has to empty both caches: layer 8 has been in the plot cache since the start, and a
    // stem entry was added just above.
    window->PurgeCache();
    EXPECT_FALSE(window->IsPlotCached(8));
    EXPECT_FALSE(window->IsStemCached("b", 2));
}

}  // namespace
