// A plot whose grid and stem table do not quite agree, as real files often do: clicks on
// the map follow the stem list's conventions, case twins stay apart, a stem without a grid
// column can be picked and cleared, a tree without a stem row still draws its own layers,
// and the inspector shows what the stem table stores.
#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/InspectWindow.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/RawFile.h"

namespace {

// 5 x 5 cells of 10 m. Grid columns "7A", "T1" and "orphan" (which has no stem row); stems
// "7A" and its case twin "7a", "T1" with attributes of every storage class, and "lone"
// (which has no grid column). Each tree takes up 5 in one cell.
const char* kOddPlot =
    "CREATE TABLE grid (gridcell_id INTEGER, x_coord REAL, y_coord REAL, \"7A\" REAL, T1 REAL, orphan REAL);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
    "INSERT INTO grid SELECT i + 1, (i % 5) * 10, (i / 5) * 10, i = 0, (i = 16) * 5, (i = 12) * 5 FROM n;"
    "CREATE TABLE stem (Tree TEXT, Xrot0 REAL, Yrot0 REAL, Species TEXT, dbh REAL, rings INTEGER, "
    "height REAL, Notes TEXT, photo BLOB);"
    "INSERT INTO stem VALUES ('7A', 2, 2, 'Fagus', 0.5, 80, 20, 'old', NULL);"
    "INSERT INTO stem VALUES ('7a', 42, 42, 'Fagus', 0.25, 40, 10, NULL, NULL);"
    "INSERT INTO stem VALUES ('T1', 12.5, 32, 'Quercus robur', 59.7, 112, -1, NULL, X'00FF10');"
    "INSERT INTO stem VALUES ('lone', 42, 2, 'Acer', 0.1, 9, 4, NULL, NULL);";

struct World {
    double x, y;
};

class OddPlotTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        if (HasFatalFailure()) return;
        const std::string path = folder.File("odd.db");
        RawExec(path, kOddPlot);
        ASSERT_TRUE(Load(path));
        ASSERT_NE(window->GetRenderHelper(), nullptr);
        window->SetSize(900, 700);
        ASSERT_TRUE(Settle(window));
        window->RefreshView();
        ASSERT_TRUE(SpinUntil([this] { return window->GetViewer()->GetBitmap().IsOk(); }));
    }
    StemListView* List() { return window->GetStemList(); }
    ViewTransform View() {
        const wxSize canvas = window->GetViewer()->GetSize();
        return window->GetRenderHelper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    }
    wxPoint PixelOf(World at) {
        const ViewTransform view = View();
        return wxPoint(static_cast<int>(view.PixelX(at.x)), static_cast<int>(view.PixelY(at.y)));
    }
    // A click dx pixels right of a world point.
    void ClickAt(World at, bool control = false, int dx = 0) {
        // A click before the canvas painted the last refresh is no click.
        ASSERT_TRUE(SpinUntil([this] { return window->GetViewer()->GetBitmap().IsOk(); }));
        const wxPoint pixel = PixelOf(at) + wxPoint(dx, 0);
        if (control) {
            keys.KeyDown(WXK_CONTROL);
            EXPECT_TRUE(SpinUntil([] { return wxGetKeyState(WXK_CONTROL); }));
        }
        const size_t clicks = CountOf(Run(), "Viewer clicked. (" + std::to_string(pixel.x) + ", " +
                                                 std::to_string(pixel.y) + ")");
        mouse.Click(window->GetViewer(), pixel.x, pixel.y);
        EXPECT_TRUE(SpinUntil([&] {
            return CountOf(Run(), "Viewer clicked. (" + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) + ")") >
                   static_cast<int>(clicks);
        }));
        if (control) {
            keys.KeyUp(WXK_CONTROL);
            EXPECT_TRUE(SpinUntil([] { return !wxGetKeyState(WXK_CONTROL); }));
        }
    }
    std::set<wxString> Marked() {
        const std::vector<wxString>& marked = window->GetRenderHelper()->getMarkedStems();
        return std::set<wxString>(marked.begin(), marked.end());
    }
    std::set<wxString> Listed() {
        wxArrayInt rows;
        List()->GetSelections(rows);
        std::set<wxString> names;
        for (int row : rows) names.insert(List()->GetString(static_cast<unsigned>(row)));
        return names;
    }
    // The selection as every part of the window shows it.
    void ExpectSelected(const std::set<wxString>& marked, const std::set<wxString>& listed, const wxString& inspected) {
        EXPECT_EQ(Marked(), marked);
        EXPECT_EQ(Listed(), listed);
        EXPECT_EQ(window->GetSelectedStems().size(), listed.size());
        EXPECT_EQ(window->GetInspectWindow()->GetStem(), inspected);
    }

    const World k7A{2, 2}, k7a{42, 42}, kT1{12.5, 32}, kLone{42, 2};
    Mouse mouse;
    wxUIActionSimulator keys;
};

}  // namespace

// A click selects the stem whose dot it lands on and only it; Ctrl+click adds and removes;
// a click far from every stem selects nothing and still gives the map the keyboard.
TEST_F(OddPlotTest, AClickSelectsTheStemWithinReachAndOnlyIt) {
    SendListEvent(List(), List()->FindString("T1", true), true);
    ExpectSelected({"T1"}, {"T1"}, "T1");

    ClickAt(k7A, false, 6);  // beside the centre, on its dot
    ASSERT_TRUE(SpinUntil([&] { return Marked() == std::set<wxString>{"7A"}; }));
    ExpectSelected({"7A"}, {"7A"}, "7A");

    ClickAt(kT1, true);
    ASSERT_TRUE(SpinUntil([&] { return Marked().size() == 2; }));
    ExpectSelected({"7A", "T1"}, {"7A", "T1"}, "T1");
    ClickAt(kT1, true);
    ASSERT_TRUE(SpinUntil([&] { return Marked().size() == 1; }));
    ExpectSelected({"7A"}, {"7A"}, "");

    // Far from every stem: the middle of the plot, some 20 m from the nearest.
    const wxPoint middle = PixelOf({25, 20});
    for (const World stem : {k7A, k7a, kT1, kLone}) {
        const wxPoint at = PixelOf(stem);
        ASSERT_GT(std::hypot(at.x - middle.x, at.y - middle.y), 3 * MainWindow::kClickReachPixels);
    }
    List()->SetFocus();
    ASSERT_TRUE(SpinUntil([&] { return List()->HasFocus(); }));
    ClickAt({25, 20});
    ASSERT_TRUE(SpinUntil([&] { return Marked().empty(); }));
    ExpectSelected({}, {}, "");
    EXPECT_TRUE(window->GetViewer()->HasFocus());
    // A Ctrl+click there changes nothing either.
    ClickAt(kT1);
    ASSERT_TRUE(SpinUntil([&] { return Marked().size() == 1; }));
    ClickAt({25, 20}, true);
    ExpectSelected({"T1"}, {"T1"}, "T1");
}

// "7A" and "7a" are two trees: each click, list entry, legend and own layer is its own.
TEST_F(OddPlotTest, CaseTwinsStayApart) {
    Box(1, 2)->SetValue(true);  // the trees' own blocks
    ClickAt(k7a);
    ASSERT_TRUE(SpinUntil([&] { return !Marked().empty(); }));
    // The lower-case twin has no grid column: no list entry, no own layer, no legend.
    ExpectSelected({"7a"}, {}, "7a");
    EXPECT_EQ(window->GetCurrentStem(), "7a");
    const Legend twin = window->GetRenderHelper()->getLegend(0, StemLayerBlocks, {"7a"});
    EXPECT_TRUE(twin.Empty()) << twin.sections[0].title;
    EXPECT_EQ(Shown().size(), 1u) << "the highlight alone";
    EXPECT_NE(window->GetInspectWindow()->GetValuesColumn()->GetLabel().Find("0.25"), wxNOT_FOUND);

    ClickAt(k7A);
    ASSERT_TRUE(SpinUntil([&] { return Marked() == std::set<wxString>{"7A"}; }));
    ExpectSelected({"7A"}, {"7A"}, "7A");
    const Legend own = window->GetRenderHelper()->getLegend(0, StemLayerBlocks, {"7A"});
    ASSERT_EQ(own.sections.size(), 1u);
    EXPECT_EQ(own.sections[0].title, "Nitrogen Uptake (Blocks): 7A");
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_GT(OpaquePixels(Shown()[0]), 0);
    EXPECT_NE(window->GetInspectWindow()->GetValuesColumn()->GetLabel().Find("0.5\n"), wxNOT_FOUND);
}

// A stem picked on the map that the grid has no column for is selected like any other, and
// Select None clears it with the rest.
TEST_F(OddPlotTest, SelectNoneClearsAStemWithoutAGridColumn) {
    ClickAt(kLone);
    ASSERT_TRUE(SpinUntil([&] { return !Marked().empty(); }));
    ExpectSelected({"lone"}, {}, "lone");
    ClickAt(kT1, true);
    ASSERT_TRUE(SpinUntil([&] { return Marked().size() == 2; }));
    ExpectSelected({"lone", "T1"}, {"T1"}, "T1");

    Menu(ID_SELECT_NONE);
    ExpectSelected({}, {}, "");
    EXPECT_EQ(OpaquePixels(window->GetPlotCache(LayerMarkedStems)), 0) << "no highlight is left";

    // A plain click in the list drops it too, as it drops every other stem.
    ClickAt(kLone);
    ASSERT_TRUE(SpinUntil([&] { return !Marked().empty(); }));
    SendListEvent(List(), List()->FindString("T1", true), true);
    ExpectSelected({"T1"}, {"T1"}, "T1");
}

// A tree of the grid that the stem table does not list draws its own layers, and the status
// bar and the inspector say that it has no stem row.
TEST_F(OddPlotTest, ATreeWithoutAStemRowDrawsItsOwnLayersAndSaysSo) {
    Box(1, 2)->SetValue(true);
    SendListEvent(List(), List()->FindString("orphan", true), true);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_GT(OpaquePixels(Shown()[0]), 0) << "its own blocks";
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(MainWindow::StatusLayerNotes), "orphan has no stem row");
    EXPECT_EQ(window->GetInspectWindow()->GetValuesColumn()->GetLabel(), "orphan\nno stem row\n");

    SendListEvent(List(), List()->FindString("orphan", true), false);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(MainWindow::StatusLayerNotes), "");
}

// Every attribute as the stem table stores it: text as text, numbers in their shortest exact
// form, -1 as missing, NULL as nothing; and the stem's position.
TEST_F(OddPlotTest, TheInspectorShowsTheStemRowAsStored) {
    SendListEvent(List(), List()->FindString("T1", true), true);
    InspectWindow* inspector = window->GetInspectWindow();
    EXPECT_EQ(inspector->GetNamesColumn()->GetLabel(),
              "Stem ID\nPosition (x, y)\nSpecies\ndbh\nrings\nheight\nNotes\nphoto\n");
    EXPECT_EQ(inspector->GetValuesColumn()->GetLabel(),
              "T1\n12.5, 32\nQuercus robur\n59.7\n112\nmissing\n\n(3 bytes of binary data)\n");
}
