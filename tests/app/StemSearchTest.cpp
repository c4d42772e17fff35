// The stem list's natural order and its search field, driven by real clicks and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

class StemSearchTest : public LoadingTest {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        // Tall enough for every row of the small lists here.
        window->SetSize(900, 1000);
        ASSERT_TRUE(SpinUntil([&] { return List()->GetClientSize().y > 300; }));
        ASSERT_TRUE(Settle(window));
    }
    StemListView* List() { return window->GetStemList(); }
    std::vector<std::string> Listed() {
        std::vector<std::string> shown;
        for (unsigned int i = 0; i < List()->GetCount(); ++i)
            shown.push_back(std::string(List()->GetString(i).utf8_str()));
        return shown;
    }
    std::vector<std::string> Marked() {
        std::vector<std::string> names;
        for (const wxString& name : window->GetRenderHelper()->getMarkedStems())
            names.push_back(std::string(name.utf8_str()));
        return names;
    }
    // Clicks into the search field and types text there, key by key.
    void TypeSearch(const std::string& text) {
        wxTextCtrl* field = window->GetStemSearch();
        if (!field->HasFocus()) mouse.Click(field, 10, field->GetClientSize().y / 2);
        ASSERT_TRUE(SpinUntil([&] { return field->HasFocus(); }));
        const wxString before = field->GetValue();
        keys.Text(text.c_str());
        ASSERT_TRUE(SpinUntil([&] { return field->GetValue() == before + wxString::FromUTF8(text.c_str()); }))
            << field->GetValue().utf8_str();
    }
    void PressEnter() {
        keys.Char(WXK_RETURN);
        SyncWithServer();
        EXPECT_TRUE(Settle(window->GetStemSearch()));
    }
    void ClearSearch() {
        window->GetStemSearch()->SetValue("");  // sends the text event, as typing does
    }
    // Clicks the list row that shows name, once the list has laid its rows out.
    void ClickRow(const std::string& name) {
        const int row = List()->FindString(wxString::FromUTF8(name.c_str()), true);
        ASSERT_NE(row, wxNOT_FOUND) << name;
        int rowTop = -1;
        ASSERT_TRUE(SpinUntil([&] {
            for (int y = 0; y < List()->GetClientSize().y; ++y)
                if (List()->HitTest(wxPoint(20, y)) == row) {
                    rowTop = y;
                    return true;
                }
            return false;
        })) << name << " is not visible";
        mouse.Click(List(), 20, rowTop + 4);
    }

    Mouse mouse;
    wxUIActionSimulator keys;
    const std::vector<std::string> datasetOrder = {"T10", "T2", "Äpfel 3", "1A", "T1b", "A1", "apfel 20"};
    const std::vector<std::string> naturalOrder = {"1A", "A1", "Äpfel 3", "apfel 20", "T1b", "T2", "T10"};
};

TEST_F(StemSearchTest, TheListIsInNaturalOrderAndARowSelectsItsOwnStem) {
    WriteNamedPlot(folder.File("names.db"), datasetOrder);
    ASSERT_TRUE(Load(folder.File("names.db")));
    EXPECT_EQ(Listed(), naturalOrder);
    // Each tree stands in its own cell, so the map tells which stem a row selected.
    ClickRow("T2");
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 1; }));
    EXPECT_EQ(window->GetCurrentStem(), "T2");
    EXPECT_EQ(Marked(), std::vector<std::string>{"T2"});
    EXPECT_TRUE(List()->IsSelected(5));
    EXPECT_EQ(window->GetRenderHelper()->getStemNameFromCoords(12, 12), "T2") << "second in the file";

    // A second dataset starts with an empty search and its own names sorted.
    TypeSearch("T1");
    WriteNamedPlot(folder.File("more.db"), {"b10", "b9", "a"});
    ASSERT_TRUE(Load(folder.File("more.db")));
    EXPECT_EQ(window->GetStemSearch()->GetValue(), "");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "b9", "b10"}));
}

TEST_F(StemSearchTest, TypingFiltersAndEnterSelectsTheOnlyMatch) {
    WriteNamedPlot(folder.File("names.db"), datasetOrder);
    ASSERT_TRUE(Load(folder.File("names.db")));

    // Typing filters at every key; folded, so "apf" finds both apples.
    TypeSearch("apf");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Äpfel 3", "apfel 20"}));
    PressEnter();
    EXPECT_TRUE(window->GetSelectedStems().empty()) << "Enter with two matches selects nothing";

    TypeSearch("el 3");
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Äpfel 3"}));
    PressEnter();
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 1; }));
    EXPECT_EQ(window->GetCurrentStem(), wxString::FromUTF8("Äpfel 3"));
    EXPECT_TRUE(List()->IsSelected(0));
    EXPECT_EQ(Marked(), std::vector<std::string>{"Äpfel 3"});
    PressEnter();
    EXPECT_EQ(window->GetSelectedStems().size(), 1u) << "a second Enter does not select it twice";

    // A selected stem the search hides stays selected while rows are clicked, and shows
    // selected again when the search is cleared.
    ClearSearch();
    TypeSearch("T");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"T1b", "T2", "T10"}));
    ClickRow("T10");
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 2; }));
    EXPECT_EQ(window->GetCurrentStem(), "T10");
    EXPECT_EQ(Marked(), (std::vector<std::string>{"Äpfel 3", "T10"}));
    ClickRow("T2");  // a plain click replaces the shown selection only
    ASSERT_TRUE(SpinUntil([&] { return window->GetCurrentStem() == "T2"; }));
    EXPECT_EQ(Marked(), (std::vector<std::string>{"Äpfel 3", "T2"}));

    ClearSearch();
    EXPECT_EQ(Listed(), naturalOrder);
    wxArrayInt rows;
    List()->GetSelections(rows);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.end()), (std::vector<int>{2, 5}));
}

TEST_F(StemSearchTest, ANameTheListNeverHeldIsReleasedWhileASearchHidesOthers) {
    WriteNamedPlot(folder.File("names.db"), datasetOrder);
    ASSERT_TRUE(Load(folder.File("names.db")));
    window->SelectStem("none");  // as a click on a stem without a grid column selects it
    ASSERT_TRUE(window->GetSelectedStems().empty()) << "it has no list entry";
    ASSERT_EQ(Marked(), std::vector<std::string>{"none"});
    TypeSearch("T1");
    ASSERT_EQ(Listed(), (std::vector<std::string>{"T1b", "T10"}));
    ClickRow("T1b");
    ASSERT_TRUE(SpinUntil([&] { return window->GetCurrentStem() == "T1b"; }));
    // Its list item (none) is not selected, so the click lets it go, search or not.
    EXPECT_EQ(window->GetSelectedStems(), std::vector<int>{4});
    EXPECT_EQ(Marked(), std::vector<std::string>{"T1b"});
}

}  // namespace
