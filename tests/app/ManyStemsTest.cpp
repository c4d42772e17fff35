// The window with thousands of stems: the list filters, selects ranges and everything at
// once, and the map leaves out labels that would overlap, saying how many.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <sqlite3.h>

#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"

namespace {

class ManyStemsTest : public LoadingTest {
protected:
    StemListView* List() { return window->GetStemList(); }
    std::string Plot(int trees, int side) {
        GenOptions options;
        options.side = side;
        options.trees = trees;
        options.seed = 5;
        const std::string path = folder.File("many" + std::to_string(trees) + ".db");
        std::string error;
        EXPECT_TRUE(GeneratePlot(options, path, error)) << error;
        return path;
    }
    std::vector<int> Sorted(std::vector<int> values) {
        std::sort(values.begin(), values.end());
        return values;
    }
    // Clicks the middle of a row, with a modifier key held when one is given.
    void ClickRow(int row, int modifierKey = 0) {
        wxRect rect;
        ASSERT_TRUE(List()->GetItemRect(row, rect)) << row;
        if (modifierKey) {
            keys.KeyDown(modifierKey);
            EXPECT_TRUE(SpinUntil([&] { return wxGetKeyState(static_cast<wxKeyCode>(modifierKey)); }));
        }
        mouse.Click(List(), rect.GetX() + 20, rect.GetY() + rect.GetHeight() / 2);
        if (modifierKey) {
            keys.KeyUp(modifierKey);
            EXPECT_TRUE(SpinUntil([&] { return !wxGetKeyState(static_cast<wxKeyCode>(modifierKey)); }));
        }
    }
    // The window's selection agrees with the list's and the map's marks.
    void ExpectAgreement() {
        std::set<wxString> names;
        for (int index : window->GetSelectedStems()) names.insert(window->GetStemNames()[static_cast<size_t>(index)]);
        const std::vector<wxString>& marked = window->GetRenderHelper()->getMarkedStems();
        EXPECT_EQ(std::set<wxString>(marked.begin(), marked.end()), names);
        EXPECT_EQ(marked.size(), window->GetSelectedStems().size());
    }

    Mouse mouse;
    wxUIActionSimulator keys;
};

}  // namespace

TEST_F(ManyStemsTest, TheListFiltersAndSelectsThousandsOfStems) {
    const int trees = 1990;
    ASSERT_TRUE(Load(Plot(trees, 4)));
    window->SetSize(900, 1000);
    ASSERT_TRUE(SpinUntil([&] { return List()->GetClientSize().y > 300; }));
    ASSERT_TRUE(Settle(window));
    ASSERT_EQ(List()->GetCount(), static_cast<unsigned>(trees));
    EXPECT_EQ(List()->GetString(0), "1");
    EXPECT_EQ(List()->GetString(trees - 1), wxString::Format("%d", trees));

    // A range by Shift+click, then Ctrl+A selects every row the search shows.
    ClickRow(2);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems() == std::vector<int>{2}; }));
    ClickRow(12, WXK_SHIFT);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 11; }));
    std::vector<int> range;
    for (int i = 2; i <= 12; ++i) range.push_back(i);
    EXPECT_EQ(Sorted(window->GetSelectedStems()), range);
    EXPECT_EQ(window->GetCurrentStem(), window->GetStemNames()[12]);
    ExpectAgreement();

    // "19" finds the names holding it: 19, 119, 190..199, 219, ...
    int holding = 0;
    for (int i = 1; i <= trees; ++i) holding += wxString::Format("%d", i).Contains("19");
    window->GetStemSearch()->SetValue("19");
    ASSERT_EQ(List()->GetCount(), static_cast<unsigned>(holding));
    for (unsigned row = 0; row < List()->GetCount(); ++row) ASSERT_TRUE(List()->GetString(row).Contains("19")) << row;
    ClickRow(0);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 12; }));  // the range stays, hidden
    keys.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 11u + holding; }))
        << window->GetSelectedStems().size();
    wxArrayInt rows;
    EXPECT_EQ(List()->GetSelections(rows), holding);
    ExpectAgreement();

    // Without the search, the list shows every stem again, the selected ones selected.
    window->GetStemSearch()->SetValue("");
    ASSERT_EQ(List()->GetCount(), static_cast<unsigned>(trees));
    EXPECT_EQ(List()->GetSelections(rows), 11 + holding);
    for (int index : window->GetSelectedStems()) EXPECT_TRUE(List()->IsSelected(index)) << index;

    // A plain click drops the thousands but the clicked one; then everything at once.
    ClickRow(5);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems() == std::vector<int>{5}; }));
    ExpectAgreement();
    keys.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == static_cast<size_t>(trees); }));
    EXPECT_EQ(List()->GetSelections(rows), trees);
    ExpectAgreement();
    // The map marks them all: the highlight, on top, is drawn from one query for thousands
    // of names.
    EXPECT_GT(OpaquePixels(Shown().back()), 0);
    Menu(ID_SELECT_NONE);
    EXPECT_TRUE(window->GetSelectedStems().empty());
    EXPECT_EQ(List()->GetSelections(rows), 0);
    EXPECT_TRUE(window->GetRenderHelper()->getMarkedStems().empty());
}

TEST_F(ManyStemsTest, CrowdedLabelsAreLeftOutAndCounted) {
    const std::string path = Plot(10, 20);
    {
        // 3,000 stems more on the 20 m plot, 30 cm apart.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = "BEGIN;";
        for (int i = 0; i < 3000; ++i)
            sql += "INSERT INTO stem (Tree, Xrot0, Yrot0, dbh) VALUES ('extra " + std::to_string(i) + "', " +
                   std::to_string(0.5 + (i % 60) * 0.3) + ", " + std::to_string(0.5 + (i / 60) * 0.3) + ", 0.2);";
        sql += "COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ASSERT_TRUE(Load(path));
    ASSERT_TRUE(Settle(window));
    Box(LayerStemLabels, 1)->SetValue(true);
    Box(LayerStemsPlain, 1)->SetValue(true);
    window->RefreshView();
    ASSERT_EQ(window->GetRenderHelper()->GetReadoutIndex().StemCount(), 3010u);
    const int leftOut = window->GetRenderHelper()->getSkippedStems(LayerStemLabels);
    EXPECT_GT(leftOut, 2000);
    const wxString note = window->GetStatusBar()->GetStatusText(MainWindow::StatusLayerNotes);
    EXPECT_TRUE(note.Contains(" labels left out where they would overlap; zoom in to see them")) << note;
    EXPECT_TRUE(note.StartsWith(wxString::Format("%d,%03d ", leftOut / 1000, leftOut % 1000))) << note;
    // Without the labels, no note.
    Box(LayerStemLabels, 1)->SetValue(false);
    window->RefreshView();
    EXPECT_FALSE(window->GetStatusBar()->GetStatusText(MainWindow::StatusLayerNotes).Contains("labels"));
}
