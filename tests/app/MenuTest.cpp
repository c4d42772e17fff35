/*
 * Sends menu commands to a live main window and checks what each leaves behind in the render
 * helper, the stem list, the cached layer bitmaps, the recorded prompts and the log. The tests
 * share a fixture that supplies the window, a scratch folder and scripted answers for dialogs, so
 * an answer has to be in place before the command that asks for it. Most tests first load a
 * generated plot and tick layer boxes, because the layer checks need something drawn. Index tables
 * are counted by querying the open dataset directly, on both sides of a delete and a reopen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/InspectWindow.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "model/IndexTableWrite.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindow.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/ModalDriver.h"

namespace {

// Compared with the prompt as a whole, so any change to the wording shown to the user has to be
// made here too.
const char kIndexesDeleted[] =
    "All database indexes have been deleted. You will need to re open the database before you "
    "can use it again. To build them again, open it with File > Open Dataset...";

// Names of the index tables stored in the file, and the registry's size.
int CountRows(Dataset* dataset, const char* sql) {
    // Any status other than ResultRows counts as 0, so a statement without a row set reads the
    // same as an empty table.
    Result rows = dataset->RunQuery(sql);
    return rows.GetStatus() == ResultRows ? rows.NumRows() : 0;
}

// An underscore is a one-character wildcard in LIKE, so both are escaped to match the literal
// prefix _idx_. The registry table _db_indexes does not start that way and is not counted.
int IndexTables(Dataset* dataset) {
    return CountRows(dataset, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_idx\\_%' ESCAPE '\\'");
}

class MenuTest : public LoadingTest {};

TEST_F(MenuTest, BeforeADatasetTheCommandsDoNothingHarmful) {
    Menu(ID_SELECT_NONE);
    Menu(ID_DELETE_INDEXES);
    Menu(ID_SELECT_ALL);
    Menu(12345);
    // Nothing painted yet: saving writes nothing.
    ASSERT_FALSE(window->GetViewer()->GetBitmap().IsOk());
    prompts->saveAnswer = wxString::FromUTF8(folder.File("nothing.png"));
    Menu(ID_SAVE_IMAGE);
    EXPECT_FALSE(wxFileExists(prompts->saveAnswer));

    EXPECT_EQ(window->GetRenderHelper(), nullptr);
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(prompts->messages.size(), 1u);  // only the delete command explains itself
    EXPECT_EQ(prompts->messages[0].title, "No Dataset");
    // The ignored commands must not leave log lines claiming a saved image or a change of stem
    // either.
    for (const std::string& line : Run()) {
        EXPECT_NE(line, "Image saved.");
        EXPECT_EQ(line.find("Stem"), std::string::npos) << line;
    }
}

TEST_F(MenuTest, SavingToAPlaceThatCannotBeWrittenTellsTheUser) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    Viewer* viewer = window->GetViewer();
    // Saving needs a painted bitmap; without this wait the failures below could come from an empty
    // view instead of the bad path.
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));

    // Two different failures: a parent folder that does not exist, and a target that is itself a
    // folder.
    const std::string targets[] = {folder.File("no-such-folder/view.png"), folder.Path()};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Messages accumulate, so they are cleared for each target to make the count of one apply
        // to that save alone.
        prompts->messages.clear();
        prompts->saveAnswer = wxString::FromUTF8(target);
        Menu(ID_SAVE_IMAGE);
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_EQ(prompts->messages[0].title, "Image Not Saved");
        EXPECT_NE(prompts->messages[0].text.find(prompts->saveAnswer), wxString::npos);
    }
    EXPECT_FALSE(wxFileExists(folder.File("no-such-folder/view.png")));

    // A cancelled dialog does nothing.
    prompts->messages.clear();
    prompts->saveAnswer.clear();
    Menu(ID_SAVE_IMAGE);
    EXPECT_TRUE(prompts->messages.empty());
    // The log is read from its start, so this zero also covers the two failed saves above.
    EXPECT_EQ(CountOf(Run(), "Image saved."), 0);

    prompts->saveAnswer = wxString::FromUTF8(folder.File("view.png"));
    Menu(ID_SAVE_IMAGE);
    EXPECT_EQ(CountOf(Run(), "Image saved."), 1);
    EXPECT_TRUE(wxFileExists(prompts->saveAnswer));
}

TEST_F(MenuTest, SelectNoneUnmarksEveryStemAndClearsTheInspector) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 2)->SetValue(true);
    StemListView* list = window->GetStemList();
    for (int index : {1, 6, 4}) SendListEvent(list, index, true);
    wxString last = list->GetString(4);
    ASSERT_EQ(window->GetRenderHelper()->getMarkedStems().size(), 3u);
    // Three per-stem layers, one for each selected stem, plus the highlight.
    ASSERT_EQ(Shown().size(), 4u);

    Menu(ID_SELECT_NONE);
    EXPECT_TRUE(window->GetRenderHelper()->getMarkedStems().empty());
    EXPECT_TRUE(window->GetSelectedStems().empty());
    wxArrayInt selections;
    EXPECT_EQ(list->GetSelections(selections), 0);
    // No stem is selected, so the inspector shows none.
    EXPECT_TRUE(window->GetCurrentStem().empty()) << last;
    EXPECT_TRUE(window->GetInspectWindow()->GetStem().empty());
    ASSERT_EQ(Shown().size(), 1u);  // only the (now empty) highlight
    EXPECT_EQ(OpaquePixels(Shown()[0]), 0);
    // The three lines come from the three selections; clearing through the menu adds none.
    EXPECT_EQ(CountOf(Run(), "Stems list control selection modified."), 3);
}

TEST_F(MenuTest, DeletingIndexTablesKeepsTheViewWorkingAndReopeningRebuildsThem) {
    std::string path = NewPlot("plot.db");
    ASSERT_TRUE(Load(path));
    Dataset* dataset = window->GetRenderHelper()->GetDataset();
    // A first open stores its tables in the background: counted once they are written.
    auto writtenTables = [this] {
        // The pointer is null when there is no write to wait for. The helper is looked up on each
        // call because reopening the file puts a new one in place.
        if (std::shared_ptr<IndexTableWrite> write = window->GetRenderHelper()->GetIndexWrite()) write->Wait();
        return IndexTables(window->GetRenderHelper()->GetDataset());
    };
    ASSERT_GE(writtenTables(), 2);
    Box(1, 1)->SetValue(true);
    Box(16, 1)->SetValue(true);
    Box(1, 2)->SetValue(true);  // a selected stem's layer has an index of its own
    SendListEvent(window->GetStemList(), 2, true);
    ASSERT_GT(OpaquePixels(window->GetPlotCache(1)), 0);
    // One more than the two tables of the first open, since the selected stem's layer adds its
    // own.
    ASSERT_GE(IndexTables(dataset), 3);

    Menu(ID_DELETE_INDEXES);
    // The deletion goes on after the command returns, so both the busy state and the progress
    // window must be gone before the message and tables are checked.
    ASSERT_TRUE(RunLoopUntil([this] { return !window->IsBusyWithFiles() && !ProgressWindowOpen(); }, 60000));
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text, kIndexesDeleted);
    EXPECT_EQ(prompts->messages[0].title, "Indexes Deleted");
    EXPECT_TRUE(prompts->messages[0].style & wxICON_INFORMATION);
    EXPECT_EQ(IndexTables(dataset), 0);
    EXPECT_EQ(CountRows(dataset, "SELECT * FROM _db_indexes"), 0);
    // Left as it was until something redraws.
    EXPECT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_TRUE(window->IsPlotCached(1));

    // Redrawing finds no index: the grid layer is empty, the stems still show.
    window->OnMoveView(0, 0);
    ASSERT_TRUE(window->IsPlotCached(1));
    // The layer is cached again but blank, which tells a redraw without an index from a bitmap
    // left over from before.
    EXPECT_EQ(OpaquePixels(window->GetPlotCache(1)), 0);
    EXPECT_GT(OpaquePixels(window->GetPlotCache(16)), 0);
    SendListEvent(window->GetStemList(), 0, true);
    window->OnMoveView(1, 1);
    // The stem selected before the deletion is still selected, and row 0 joins it.
    EXPECT_EQ(window->GetSelectedStems().size(), 2u);

    // Opening the file again builds the indexes anew.
    ASSERT_TRUE(Load(path));
    ASSERT_NE(window->GetRenderHelper(), nullptr);
    EXPECT_GE(writtenTables(), 2);
    window->RefreshView();
    EXPECT_GT(OpaquePixels(window->GetPlotCache(1)), 0);
}

TEST_F(MenuTest, PreferencesAlwaysRedrawWithTheNewColours) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    wxBitmap before = window->GetPlotCache(1);

    {
        // The driver has to exist before the menu command, which does not return until the modal
        // dialog is closed. Its scope ends before the next driver is set up.
        ModalDriver<PrefsWindow> cancel([](PrefsWindow& dialog) { PressButton(dialog.GetCancelButton()); });
        Menu(wxID_PREFERENCES);
        EXPECT_TRUE(cancel.ran);
    }
    EXPECT_FALSE(gPrefs->GetUseCustomColors());
    wxBitmap unchanged = window->GetPlotCache(1);
    // IsSameAs compares the shared bitmap data and not the pixels, so a fresh rendering counts as
    // different even if it looks identical.
    EXPECT_FALSE(unchanged.IsSameAs(before));  // rendered again even so

    {
        ModalDriver<PrefsWindow> ok([](PrefsWindow& dialog) {
            dialog.GetColorPrefs()->GetUseCustomBox()->SetValue(true);
            PressButton(dialog.GetOkButton());
        });
        Menu(wxID_PREFERENCES);
        EXPECT_TRUE(ok.ran);
    }
    // The choice is read and the global preference reset before the assertion, because a failing
    // ASSERT leaves the test at once and would pass custom colours on to later tests.
    bool custom = gPrefs->GetUseCustomColors();
    gPrefs->SetUseCustomColors(false);  // other tests expect the defaults
    ASSERT_TRUE(custom);
    wxImage plain = unchanged.ConvertToImage(), recoloured = window->GetPlotCache(1).ConvertToImage();
    // Every second pixel in each direction is sampled, and one counts once if its red or blue
    // differs.
    long differing = 0;
    for (int y = 0; y < plain.GetHeight(); y += 2)
        for (int x = 0; x < plain.GetWidth(); x += 2)
            differing += plain.GetRed(x, y) != recoloured.GetRed(x, y) ||
                         plain.GetBlue(x, y) != recoloured.GetBlue(x, y);
    EXPECT_GT(differing, 0);
}

}  // namespace
