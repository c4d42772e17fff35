// View > Tree Statistics: the table computed in the background, sorted by header clicks,
// narrowed to the selection, driving the selection and exported; Shift+click lists a cell's
// trees and selects their stems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/TreeStats.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/EventPump.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

namespace {

// Drives the statistics window through the menu and the table's own events, and reads the outcome
// back from both ends: the rows the table shows and the stems the render helper has marked.
class TreeStatsTest : public LoadingTest {
protected:
    // Opens the window and pumps events until the computation has ended, so callers find the rows
    // complete. A method that returns a value cannot use ASSERT, so a missing window is only
    // recorded here; callers assert on the pointer before they use it.
    TreeStatsWindow* OpenStats() {
        Menu(ID_TREE_STATS);
        TreeStatsWindow* stats = window->GetTreeStatsWindow();
        EXPECT_NE(stats, nullptr);
        if (stats) {
            EXPECT_TRUE(PumpUntil([stats] { return !stats->IsComputing(); }, kPumpTimeoutMs));
        }
        return stats;
    }
    // ProcessEvent runs the handlers before it returns, so the new order can be checked on the
    // next line without pumping.
    void ClickHeader(TreeStatsWindow* stats, int column) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, stats->GetList()->GetId());
        click.SetEventObject(stats->GetList());
        click.m_col = column;
        stats->GetList()->GetEventHandler()->ProcessEvent(click);
    }
    // Shown() yields indices into Rows(), so the names come out in the order and scope of the
    // table, not in those of the computed rows.
    std::vector<std::string> ShownTrees(TreeStatsWindow* stats) {
        std::vector<std::string> names;
        for (int index : stats->Shown()) names.push_back(stats->Rows()[index].tree);
        return names;
    }
    // A set, so that comparisons depend on which stems are marked and not on the order in which
    // they were selected.
    std::set<wxString> Marked() {
        const std::vector<wxString>& marked = window->GetRenderHelper()->getMarkedStems();
        return std::set<wxString>(marked.begin(), marked.end());
    }
};

}  // namespace

TEST_F(TreeStatsTest, TableMatchesTheModelAndSortsByHeaderClicks) {
    const std::string plot = NewPlot("plot.db");
    ASSERT_TRUE(Load(plot));
    TreeStatsWindow* stats = OpenStats();
    ASSERT_NE(stats, nullptr);

    std::vector<TreeStatsRow> expected;
    {
        // The model runs on the same file through a connection of the test's own, with no window
        // involved; its rows are the reference for the table.
        Database database(plot.c_str());
        std::string error;
        ASSERT_TRUE(ComputeTreeStats(database, nullptr, ProgressMonitor(0, 0), expected, error)) << error;
        database.Close();
    }
    ASSERT_EQ(stats->Rows().size(), 10u);
    ASSERT_EQ(stats->GetList()->GetItemCount(), 10);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stats->Rows()[i].tree, expected[i].tree);
        EXPECT_EQ(stats->Rows()[i].totalUptake, expected[i].totalUptake);
    }

    // Every numeric column, both ways: a second click on a header turns the order round.
    for (int column = 1; column <= 5; ++column) {
        // Upwards has to come first: a click on a new header starts ascending, and only the second
        // click on the same header reverses it.
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (ascending ? " up" : " down"));
            ClickHeader(stats, column);
            EXPECT_EQ(stats->SortColumn(), column);
            EXPECT_EQ(stats->SortAscending(), ascending);
            std::vector<double> values;
            for (long item = 0; item < stats->GetList()->GetItemCount(); ++item) {
                double value = 0;
                // ToCDouble accepts a decimal point whatever the locale, so the cell texts must be
                // written that way to be read back here.
                ASSERT_TRUE(stats->GetList()->GetItemText(item, column).ToCDouble(&value));
                values.push_back(value);
            }
            // Read from the end, a descending column must be ascending: 5, 3, 3 becomes 3, 3, 5.
            // Equal neighbours pass both ways.
            if (ascending)
                EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            else
                EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
        }
    }
    // Names in natural order: "2" before "10".
    ClickHeader(stats, 0);
    // Plain text order would put "10" right behind "1", so the second and the last entry tell the
    // two orders apart; the first is the same in both.
    EXPECT_EQ(ShownTrees(stats).front(), "1");
    EXPECT_EQ(ShownTrees(stats)[1], "2");
    EXPECT_EQ(ShownTrees(stats).back(), "10");
}

TEST_F(TreeStatsTest, RowsSelectStemsAndTheSelectionNarrowsTheTable) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    TreeStatsWindow* stats = OpenStats();
    ASSERT_NE(stats, nullptr);
    // Descending by the first numeric column, so rows 0 and 1 below are the trees named here. The
    // sort must stay as it is while rows are addressed by number.
    stats->SortBy(1, false);
    const std::string largest = ShownTrees(stats)[0], next = ShownTrees(stats)[1];

    wxListCtrl* list = stats->GetList();
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(PumpUntil([&] { return Marked() == std::set<wxString>{wxString(largest)}; }, kPumpTimeoutMs));
    // Setting one row's state leaves the others alone, so this adds to the selection as a
    // Ctrl+click would, and both stems must end up marked.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(
        PumpUntil([&] { return Marked() == std::set<wxString>{wxString(largest), wxString(next)}; }, kPumpTimeoutMs));

    // A selection made on the map shows in the rows.
    window->DeselectStem(wxString(largest));
    // Nothing is pumped before this check: the row has to follow within the call that changed the
    // selection.
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
    EXPECT_NE(list->GetItemState(1, wxLIST_STATE_SELECTED), 0);
    window->SelectStem(wxString(largest));
    EXPECT_NE(list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
    // Gives events raised by the row updates time to arrive. If they came back as selections of
    // their own, the marks would no longer be these two.
    PumpFor(50);
    EXPECT_EQ(Marked(), (std::set<wxString>{wxString(largest), wxString(next)}));

    // Only the selected trees, and the table follows a change of the selection on the map.
    stats->SetScope(TreeStatsWindow::SelectedTrees);
    std::vector<std::string> shown = ShownTrees(stats);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), (std::set<std::string>{largest, next}));
    window->DeselectStem(wxString(next));
    EXPECT_EQ(ShownTrees(stats), std::vector<std::string>{largest});

    // Export writes the rows shown, and never over a file.
    const wxString target = wxString::FromUTF8(folder.File("stats.csv"));
    // Stands in for the file dialog, which would otherwise wait for a person.
    stats->SetFileChooser([target](wxWindow*) { return target; });
    wxCommandEvent press(wxEVT_BUTTON, stats->GetExportButton()->GetId());
    press.SetEventObject(stats->GetExportButton());
    stats->GetExportButton()->GetEventHandler()->ProcessEvent(press);
    const std::vector<std::string> lines = TextLines(ReadFile(folder.File("stats.csv")));
    // The header and one row: the scope is still the selection, which the deselection above cut
    // down to one tree.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Tree,total_uptake,cells,area_m2,shared_share,mean_distance_m");
    // The comma belongs to the comparison: without it, tree "1" would also match a line that
    // starts with "10,".
    EXPECT_EQ(lines[1].substr(0, largest.size() + 1), largest + ",");
    // The press above has created the file, so the same path must now be refused, with the reason
    // in the status label.
    EXPECT_FALSE(stats->ExportTo(target));
    EXPECT_NE(stats->GetStatusLabel()->GetLabel().find("never overwritten"), wxString::npos);
}

TEST_F(TreeStatsTest, ClosingTheWindowOrTheDatasetStopsTheWork) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    // Menu() is called directly because OpenStats() would wait for the computation to end, and the
    // window is to be closed without that wait.
    Menu(ID_TREE_STATS);
    ASSERT_NE(window->GetTreeStatsWindow(), nullptr);
    window->GetTreeStatsWindow()->Close(true);
    // A closed top-level window is destroyed later, from the event loop, so the main window's
    // pointer becomes null only after pumping.
    EXPECT_TRUE(PumpUntil([this] { return window->GetTreeStatsWindow() == nullptr; }, kPumpTimeoutMs));

    TreeStatsWindow* stats = OpenStats();
    ASSERT_NE(stats, nullptr);
    window->SetRenderHelper(nullptr);
    EXPECT_FALSE(stats->IsComputing());
    EXPECT_TRUE(stats->Rows().empty());
    EXPECT_EQ(stats->GetList()->GetItemCount(), 0);
}

TEST_F(TreeStatsTest, ShiftClickListsTheCellsTreesLargestFirstAndSelectsThem) {
    const std::string plot = NewPlot("plot.db");
    ASSERT_TRUE(Load(plot));
    // The first cell with three or more trees, and its values, straight from the file.
    double cellX = 0, cellY = 0;
    // The value comes first in the pair so that sorting orders by uptake and turns to the name
    // only for equal values.
    std::vector<std::pair<double, std::string>> drawing;
    {
        Database database(plot.c_str());
        Statement rows(database, "SELECT * FROM grid");
        // The size is tested before the next step, so cellX, cellY and drawing all belong to the
        // same row when the loop stops. If no row has three trees, the assertion below ends the
        // test.
        while (drawing.size() < 3 && rows.Step()) {
            drawing.clear();
            cellX = rows.ColumnDouble(1);
            cellY = rows.ColumnDouble(2);
            // Trees start at column 3, behind the cell's id and its two coordinates, and the
            // column's name is the tree's name.
            for (int i = 3; i < rows.ColumnCount(); ++i)
                if (rows.ColumnDouble(i) != 0) drawing.emplace_back(rows.ColumnDouble(i), rows.ColumnName(i));
        }
        database.Close();
    }
    ASSERT_GE(drawing.size(), 3u);
    std::sort(drawing.rbegin(), drawing.rend());
    double total = 0;
    for (const auto& tree : drawing) total += tree.first;

    window->RefreshView();
    const wxSize canvas = window->GetViewer()->GetSize();
    const ViewTransform view = window->GetRenderHelper()->getViewTransform(canvas.GetWidth(), canvas.GetHeight());
    ASSERT_TRUE(view.Ok());
    wxMouseEvent click(wxEVT_LEFT_UP);
    // The stored coordinates are the cell's lower edges. Half a cell more aims at its middle, so
    // that rounding to whole pixels cannot reach a neighbour: a 10 m cell at 20 is clicked at 25.
    click.m_x = static_cast<int>(view.PixelX(cellX + view.CellSize() / 2));
    click.m_y = static_cast<int>(view.PixelY(cellY + view.CellSize() / 2));
    click.SetShiftDown(true);
    window->OnClick(click);

    CellWindow* cell = window->GetCellWindow();
    ASSERT_NE(cell, nullptr);
    wxListCtrl* list = cell->GetList();
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(drawing.size()));
    std::set<wxString> names;
    for (size_t i = 0; i < drawing.size(); ++i) {
        SCOPED_TRACE(drawing[i].second);
        EXPECT_EQ(list->GetItemText(static_cast<long>(i), 0), wxString(drawing[i].second));
        EXPECT_EQ(list->GetItemText(static_cast<long>(i), 1), wxString(TreeStatsNumber(drawing[i].first)));
        // Each share is taken of this cell's total, not of the plot's: uptakes of 6, 3 and 1 read
        // 60.0 %, 30.0 % and 10.0 %.
        EXPECT_EQ(list->GetItemText(static_cast<long>(i), 2),
                  wxString::Format("%.1f %%", drawing[i].first / total * 100));
        names.insert(wxString(drawing[i].second));
    }
    EXPECT_EQ(Marked(), names);

    // Outside the grid: no cell, and the selection stays.
    click.m_x = click.m_y = -50;
    // The list pointer from the first click is used again below, so the cell window has to stay
    // open and only empty itself.
    window->OnClick(click);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(Marked(), names);
}
