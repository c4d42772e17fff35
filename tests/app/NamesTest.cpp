// Tree names outside ASCII, from the file through the stem list, the inspector, the logs
// and back into SQL for their own layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/InspectWindow.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/common.h"
#include "render/RenderHelper.h"
#include "render/StemSql.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

class NamesTest : public LoadingTest {};

TEST_F(NamesTest, NonAsciiNamesShowLogAndDrawTheirOwnLayers) {
    const std::vector<std::string>& names = NonAsciiTreeNames();
    const std::string path = folder.File("named.db");
    WriteNamedPlot(path, names);
    ASSERT_TRUE(Load(path));
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    ASSERT_TRUE(prompts->messages.empty()) << prompts->messages[0].text;

    StemListView* list = window->GetStemList();
    ASSERT_EQ(list->GetCount(), names.size());
    // Sorted as people read them: symbols first (the two with the tree emoji), then Latin
    // letters by their base letter (Föhre, Große Buche, Kiefer, plain), then 松树.
    const std::vector<size_t> listOrder = {3, 5, 0, 1, 6, 4, 2};
    ASSERT_EQ(listOrder.size(), names.size());
    for (unsigned int row = 0; row < listOrder.size(); ++row)
        EXPECT_EQ(list->GetString(row), wxString::FromUTF8(names[listOrder[row]].c_str())) << row;
    Box(1, 2)->SetValue(true);  // the per-stem blocks
    InspectWindow* inspector = window->GetInspectWindow();
    for (size_t k = 0; k < names.size(); ++k) {
        const wxString name = wxString::FromUTF8(names[k].c_str());
        SCOPED_TRACE(names[k]);
        const int row = list->FindString(name, true);
        ASSERT_NE(row, wxNOT_FOUND);

        SendListEvent(list, row, true);
        EXPECT_EQ(window->GetCurrentStem(), name);
        EXPECT_EQ(inspector->GetStemLabel()->GetLabel(), "Stem: " + name);
        EXPECT_TRUE(inspector->GetValuesColumn()->GetLabel().EndsWith("\n2\n1\n"))
            << "crown and dbh of the stem found by its name";
        // Its own uptake block and its highlight, nothing else.
        ASSERT_EQ(Shown().size(), 2u);
        EXPECT_GT(OpaquePixels(Shown()[0]), 0) << "per-stem blocks";
        EXPECT_GT(OpaquePixels(Shown()[1]), 0) << "highlight";
        const double x = 10.0 * static_cast<double>(k) + 2;
        EXPECT_EQ(window->GetRenderHelper()->getStemNameFromCoords(x, x), name);

        // Its index table is stored with its SQL indexes, whatever its name.
        std::string table = window->GetRenderHelper()->GetDataset()->GetIndexTable(
            "grid", ("uptake_" + std::to_string(shash(StemSourceQuery(name).c_str()))).c_str());
        ASSERT_FALSE(table.empty());
        Statement indexes(*window->GetRenderHelper()->GetDataset()->GetDatabase(),
                          "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = ?");
        indexes.BindText(1, table.c_str());
        ASSERT_TRUE(indexes.Step());
        EXPECT_EQ(indexes.ColumnInt(0), 4) << table;

        SendListEvent(list, row, false);
        EXPECT_TRUE(window->GetSelectedStems().empty());
        EXPECT_EQ(CountOf(Run(), "Stem selected: " + names[k]), 1);
        EXPECT_EQ(CountOf(Run(), "Stem deselected: " + names[k]), 1);
    }
    for (const std::string& line : LogMessages("error.log"))
        EXPECT_EQ(line.find("syntax error"), std::string::npos) << line;
}

}  // namespace
