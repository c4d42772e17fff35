// The stem list and the drawn selection agree under real clicks (plain, Ctrl and Shift),
// and a long stem name cannot push the canvas out of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "app/InspectWindow.h"
#include "render/RenderHelper.h"
#include "support/ShortText.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

class SelectionTest : public LoadingTest {
protected:
    StemListView* List() { return window->GetStemList(); }

    // A point inside item index of the list, in its client coordinates.
    wxPoint ItemPoint(int index) {
        StemListView* list = List();
        for (int y = 0; y < list->GetClientSize().y; ++y)
            if (list->HitTest(wxPoint(20, y)) == index) return wxPoint(20, y + 4);
        ADD_FAILURE() << "item " << index << " is not visible";
        return wxPoint(20, 4);
    }
    void ClickItem(int index, int modifierKey = 0) {
        wxPoint at = ItemPoint(index);
        if (modifierKey) {
            keys.KeyDown(modifierKey);
            EXPECT_TRUE(SpinUntil([&] { return wxGetKeyState(static_cast<wxKeyCode>(modifierKey)); }));
        }
        mouse.Click(List(), at.x, at.y);
        if (modifierKey) {
            keys.KeyUp(modifierKey);
            EXPECT_TRUE(SpinUntil([&] { return !wxGetKeyState(static_cast<wxKeyCode>(modifierKey)); }));
        }
    }
    std::vector<int> ListSelection() {
        wxArrayInt selections;
        List()->GetSelections(selections);
        std::vector<int> shown(selections.begin(), selections.end());
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    std::vector<int> DrawnSelection() {
        std::vector<int> drawn = window->GetSelectedStems();
        std::sort(drawn.begin(), drawn.end());
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        return drawn;
    }
    // Waits until the drawn selection is the expected one, then checks that the list,
    // the marked stems, the per-stem layers and the inspector all say the same.
    void ExpectSelection(const std::vector<int>& expected) {
        SpinUntil([&] { return DrawnSelection() == expected; });
        EXPECT_EQ(DrawnSelection(), expected);
        ExpectAgreement();
    }
    void ExpectAgreement() {
        std::vector<int> listed = ListSelection();
        EXPECT_EQ(DrawnSelection(), listed);
        std::set<wxString> names;
        for (int index : listed) names.insert(window->GetStemNames()[static_cast<size_t>(index)]);
        const std::vector<wxString>& marked = window->GetRenderHelper()->getMarkedStems();
        EXPECT_EQ(std::set<wxString>(marked.begin(), marked.end()), names);
        // One per-stem block bitmap for every selected stem, and the highlight.
        EXPECT_EQ(Shown().size(), window->GetSelectedStems().size() + 1);
        InspectWindow* inspector = window->GetInspectWindow();
        if (listed.empty()) {
            EXPECT_TRUE(inspector->GetStem().empty());
        } else {
            EXPECT_EQ(names.count(window->GetCurrentStem()), 1u) << window->GetCurrentStem();
            EXPECT_EQ(inspector->GetStem(), window->GetCurrentStem());
        }
    }

    Mouse mouse;
    wxUIActionSimulator keys;
};

TEST_F(SelectionTest, ListClicksAndTheDrawnSelectionAgree) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    // Tall enough for the first seven items.
    window->SetSize(900, 1000);
    ASSERT_TRUE(SpinUntil([&] { return List()->GetClientSize().y > 300; }));
    ASSERT_TRUE(Settle(window));
    Box(1, 2)->SetValue(true);
    window->RefreshView();

    ClickItem(0);
    ExpectSelection({0});
    // A plain click selects that stem alone: the one before is dropped, also from the map.
    ClickItem(2);
    ExpectSelection({2});
    EXPECT_EQ(window->GetCurrentStem(), window->GetStemNames()[2]);
    // Ctrl+click adds one, and removes it again.
    ClickItem(4, WXK_CONTROL);
    ExpectSelection({2, 4});
    EXPECT_EQ(window->GetCurrentStem(), window->GetStemNames()[4]);
    ClickItem(2, WXK_CONTROL);
    ExpectSelection({4});
    // Shift+click selects a range up to the clicked item (from where the toolkit anchors
    // it: here the last clicked item, 2).
    ClickItem(6, WXK_SHIFT);
    SpinUntil([&] { return DrawnSelection().size() >= 3; });
    std::vector<int> range = DrawnSelection();
    ASSERT_GE(range.size(), 3u);
    EXPECT_EQ(range.back(), 6);
    for (size_t i = 1; i < range.size(); ++i) EXPECT_EQ(range[i], range[i - 1] + 1) << "a range";
    ExpectAgreement();
    ClickItem(1);
    ExpectSelection({1});
}

TEST_F(SelectionTest, ALongNameKeepsTheCanvasInTheWindow) {
    std::string longName = "Quercus robur ";
    while (longName.size() < 150) longName += "\xC3\xA4";  // ä, two bytes each
    const std::string path = folder.File("long.db");
    WriteNamedPlot(path, {"short", longName});
    ASSERT_TRUE(Load(path));
    const wxString full = wxString::FromUTF8(longName.c_str());

    // The list shows the name shortened with an ellipsis and keeps its width. Sorted by
    // name, "Quercus ..." comes before "short".
    wxString shown = List()->GetString(0);
    EXPECT_EQ(shown.length(), MainWindow::kShownNameLength);
    EXPECT_EQ(shown.Last(), wxUniChar(0x2026));
    EXPECT_TRUE(full.StartsWith(shown.Left(shown.length() - 1)));
    EXPECT_EQ(List()->GetString(1), "short");

    // The canvas keeps most of the window, and lies inside it.
    window->SendSizeEvent();
    ASSERT_TRUE(Settle(window));
    wxRect canvas = window->GetViewer()->GetScreenRect();
    wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    EXPECT_GE(canvas.GetWidth(), client.GetWidth() / 3) << "canvas " << canvas.GetWidth();
    EXPECT_TRUE(client.Contains(canvas)) << "canvas right edge " << canvas.GetRight();
    EXPECT_LE(List()->GetSize().x, client.GetWidth() / 2);

    // Selected, it is known by its full name and draws its own layer.
    Box(1, 2)->SetValue(true);
    SendListEvent(List(), 0, true);
    EXPECT_EQ(window->GetCurrentStem(), full);
    EXPECT_EQ(window->GetInspectWindow()->GetStemLabel()->GetLabel(), "Stem: " + full);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_GT(OpaquePixels(Shown()[0]), 0);
}

TEST_F(SelectionTest, AHugeNameIsShownShortAndKnownWhole) {
    // 400 KB: 200,000 "ä" between a start and an end no shortened text reaches.
    std::string huge = "Quercus ";
    for (int i = 0; i < 200000; ++i) huge += "\xC3\xA4";
    huge += " END";
    const std::string path = folder.File("huge.db");
    WriteNamedPlot(path, {"short", huge});
    ASSERT_TRUE(Load(path));
    const wxString full = wxString::FromUTF8(huge.c_str());
    ASSERT_EQ(window->GetStemNames(), (std::vector<wxString>{full, "short"}));
    EXPECT_EQ(List()->GetString(0), ShortText(full, MainWindow::kShownNameLength));

    // Its row selects the tree by its whole name, which draws its own layer from its column.
    Box(1, 2)->SetValue(true);
    SendListEvent(List(), 0, true);
    EXPECT_EQ(window->GetCurrentStem(), full);
    EXPECT_EQ(window->GetRenderHelper()->getMarkedStems(), std::vector<wxString>{full});
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_GT(OpaquePixels(Shown()[0]), 0);

    // Shown shortened: the inspector, the legend of its layer and the readout near it.
    EXPECT_EQ(window->GetInspectWindow()->GetStem(), full);
    EXPECT_EQ(window->GetInspectWindow()->GetStemLabel()->GetLabel(), "Stem: " + ShortText(full, kDetailedNameChars));
    EXPECT_LT(window->GetInspectWindow()->GetValuesColumn()->GetLabel().length(), 2000u);
    const Legend legend = window->GetRenderHelper()->getLegend(0, StemLayerBlocks, {full});
    ASSERT_EQ(legend.sections.size(), 1u);
    EXPECT_EQ(legend.sections[0].title, "Nitrogen Uptake (Blocks): " + ShortText(full));
    const wxSize canvas = window->GetViewer()->GetSize();
    const ViewTransform view = window->GetRenderHelper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    window->OnPointerOver(static_cast<int>(view.PixelX(12)), static_cast<int>(view.PixelY(12)));
    const wxString readout = window->GetStatusBar()->GetStatusText(MainWindow::StatusReadout);
    EXPECT_NE(readout.Find("nearest " + ShortText(full) + " ("), wxNOT_FOUND) << readout.Left(200);
    EXPECT_LT(readout.length(), 200u);

    // The run log quotes it shortened too.
    const std::string log = ReadFile("run.log");
    EXPECT_NE(log.find("Stem selected: " + ShortUtf8(huge) + "\n"), std::string::npos);
    EXPECT_LT(log.size(), 100000u);
}

}  // namespace
