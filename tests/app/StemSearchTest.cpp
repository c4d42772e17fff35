// The stem list's "Natural Order" box and search field, driven by real clicks and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

class StemSearchTest : public LoadingTest {
protected:
    std::vector<std::string> Listed() {
        std::vector<std::string> shown;
        for (unsigned int i = 0; i < window->GetStemList()->GetCount(); ++i)
            shown.push_back(std::string(window->GetStemList()->GetString(i).utf8_str()));
        return shown;
    }
    // Clicks into the search field and types text there, key by key.
    void TypeSearch(const std::string& text) {
        wxTextCtrl* field = window->GetStemSearch();
        // A click into the field would select its text, so click only to give it the focus.
        if (!field->HasFocus()) mouse.Click(field, 10, field->GetClientSize().y / 2);
        ASSERT_TRUE(SpinUntil([&] { return field->HasFocus(); }));
        const wxString before = field->GetValue();
        keys.Text(text.c_str());
        ASSERT_TRUE(SpinUntil([&] { return field->GetValue() == before + wxString::FromUTF8(text.c_str()); }))
            << field->GetValue().utf8_str();
    }
    void ClearSearch() {
        window->GetStemSearch()->SetValue("");  // sends the text event, as typing does
    }
    Mouse mouse;
    wxUIActionSimulator keys;
};

TEST_F(StemSearchTest, NaturalOrderSortsAsPeopleReadAndTheSearchFiltersAndSelects) {
    const std::string path = folder.File("names.db");
    WriteNamedPlot(path, {"T10", "T2", "Äpfel 3", "1A", "T1b", "A1", "apfel 20"});
    ASSERT_TRUE(Load(path));
    const std::vector<std::string> datasetOrder = {"T10", "T2", "Äpfel 3", "1A", "T1b", "A1", "apfel 20"};
    EXPECT_EQ(Listed(), datasetOrder) << "unchecked, the dataset's order stays";

    wxCheckBox* natural = window->GetNaturalOrderBox();
    EXPECT_FALSE(natural->GetValue());
    mouse.Click(natural, 8, natural->GetClientSize().y / 2);
    ASSERT_TRUE(SpinUntil([&] { return natural->GetValue(); }));
    const std::vector<std::string> naturalOrder = {"1A", "A1", "Äpfel 3", "apfel 20", "T1b", "T2", "T10"};
    EXPECT_EQ(Listed(), naturalOrder);
    EXPECT_EQ(window->GetStemNames()[6], wxString("T10"));

    // Typing filters at every key; folded, so "apf" finds both apples.
    TypeSearch("apf");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Äpfel 3", "apfel 20"}));
    keys.Char(WXK_RETURN);
    SyncWithServer();
    EXPECT_TRUE(Settle(window->GetStemSearch()));
    EXPECT_TRUE(window->GetSelectedStems().empty()) << "Enter with two matches selects nothing";

    TypeSearch("el 3");
    ASSERT_EQ(Listed(), (std::vector<std::string>{"Äpfel 3"}));
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(SpinUntil([&] { return window->GetSelectedStems().size() == 1; }));
    EXPECT_EQ(window->GetCurrentStem(), wxString::FromUTF8("Äpfel 3"));
    EXPECT_TRUE(window->GetStemList()->IsSelected(0));
    const std::vector<wxString>& marked = window->GetRenderHelper()->getMarkedStems();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0], wxString::FromUTF8("Äpfel 3"));

    // A selected stem the search hides stays selected, and shows selected again.
    ClearSearch();
    TypeSearch("T");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"T1b", "T2", "T10"}));
    EXPECT_EQ(window->GetSelectedStems().size(), 1u);
    ClearSearch();
    EXPECT_EQ(Listed(), naturalOrder);
    EXPECT_TRUE(window->GetStemList()->IsSelected(2));
    EXPECT_FALSE(window->GetStemList()->IsSelected(3));

    // Back to the dataset's order: the selection follows its stem.
    mouse.Click(natural, 8, natural->GetClientSize().y / 2);
    ASSERT_TRUE(SpinUntil([&] { return !natural->GetValue(); }));
    EXPECT_EQ(Listed(), datasetOrder);
    EXPECT_TRUE(window->GetStemList()->IsSelected(2));
    EXPECT_EQ(window->GetSelectedStems(), std::vector<int>{2});
}

}  // namespace
