// A failed open keeps the dataset that was open, the inspector never shows a stem that is
// not selected, the loading thread's failure to start ends like a failed load, the
// inspector may destroy itself, and a saved image gets its extension.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/InspectWindow.h"
#include "data/Database.h"
#include "render/RenderHelper.h"
#include "tests/app/LoadFixture.h"
#include "tests/common/NamedPlot.h"

namespace {

// Drives a main window through opening, selecting and saving, with the dialogs' answers and
// messages held in the shared `prompts`. Tests load a plot first, note some state such as the
// render helper's address or the inspector's text, act through menu and list events, then compare.
// A test must set the answer in `prompts` before the menu command that uses it. Since loading runs
// on its own thread, results are checked only after the wait for it has ended.
class KeepDatasetTest : public LoadingTest {
protected:
    InspectWindow* Inspector() { return window->GetInspectWindow(); }
    // Checks the window's own current stem as well as the inspector's, because the two are kept
    // separately. The ASSERT returns from this helper only, so the calling test carries on after
    // it.
    void ExpectInspectorEmpty() {
        EXPECT_TRUE(window->GetCurrentStem().empty());
        ASSERT_NE(Inspector(), nullptr);
        EXPECT_TRUE(Inspector()->GetStem().empty());
        EXPECT_EQ(Inspector()->GetStemLabel()->GetLabel(), "No stem selected.");
        EXPECT_TRUE(Inspector()->GetNoInfoLabel()->IsShown());
        EXPECT_TRUE(Inspector()->GetNamesColumn()->GetLabel().empty());
    }
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the path is handed to an open.
    std::string NotADataset() {
        std::string path = folder.File("notes.db");
        std::ofstream(path) << "these are my notes, not a dataset\n";
        return path;
    }
};

TEST_F(KeepDatasetTest, AFailedOpenLeavesTheOpenDatasetAsItWas) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    RenderHelper* before = window->GetRenderHelper();
    ASSERT_NE(before, nullptr);
    Box(1, 1)->SetValue(true);
    Box(1, 2)->SetValue(true);
    SendListEvent(window->GetStemList(), 3, true);
    const wxString stem = window->GetCurrentStem();
    // A copy, not a reference, so it still holds the old selection when compared after the failed
    // opens.
    const std::vector<int> selected = window->GetSelectedStems();
    const size_t shown = Shown().size();
    ASSERT_EQ(shown, 3u);

    // Two different failures: a file that exists but holds plain text, and a path where nothing
    // was created.
    const std::string bad[] = {NotADataset(), folder.File("missing.db")};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // Emptied on each pass, so that the count of one below belongs to this path alone.
        prompts->messages.clear();
        prompts->openAnswer = wxString::FromUTF8(path);
        Menu(ID_OPEN_DATASET);
        ASSERT_TRUE(WaitForLoad());
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_NE(prompts->messages[0].text.find(prompts->openAnswer), wxString::npos);
        EXPECT_EQ(window->GetRenderHelper(), before);
        EXPECT_EQ(window->GetStemList()->GetCount(), 10u);
        EXPECT_EQ(window->GetSelectedStems(), selected);
        EXPECT_EQ(window->GetCurrentStem(), stem);
        EXPECT_EQ(Inspector()->GetStem(), stem);
        EXPECT_EQ(Shown().size(), shown);
        EXPECT_EQ(window->GetZoomLabel()->GetLabel(), "100%");
        EXPECT_TRUE(window->IsEnabled());
    }
    EXPECT_EQ(CountOf(Run(), "File loaded."), 0);
    // The view still works on the kept dataset.
    window->OnMoveView(5, 5);
    EXPECT_EQ(Shown().size(), shown);
}

TEST_F(KeepDatasetTest, TheInspectorClearsWhenItsStemIsNoLongerSelected) {
    ASSERT_TRUE(Load(NewPlot("one.db")));
    SendListEvent(window->GetStemList(), 2, true);
    EXPECT_FALSE(Inspector()->GetStem().empty());
    Menu(ID_SELECT_NONE);
    ExpectInspectorEmpty();

    // Fills the inspector again, so that finding it empty afterwards is due to the second load and
    // not to the earlier deselection.
    SendListEvent(window->GetStemList(), 4, true);
    EXPECT_FALSE(Inspector()->GetStem().empty());
    ASSERT_TRUE(Load(NewPlot("two.db")));
    ExpectInspectorEmpty();
}

TEST_F(KeepDatasetTest, AMissingAttributeIsShownAsMissing) {
    const std::string path = folder.File("named.db");
    WriteNamedPlot(path, {"a", "b"});
    {
        // The edit is closed before the plot is loaded, so the window reads the changed value from
        // the file.
        Database database(path.c_str(), FileOrigin::CreatedHere);  // the user's own edit
        database.RunQueries("UPDATE stem SET dbh = -1 WHERE Tree = 'b'");
        database.Close();
    }
    ASSERT_TRUE(Load(path));
    SendListEvent(window->GetStemList(), 1, true);
    // Stem ID, its position, Crown_d_m, dbh: numbers as stored.
    EXPECT_EQ(Inspector()->GetNamesColumn()->GetLabel(), "Stem ID\nPosition (x, y)\nCrown_d_m\ndbh\n");
    // The two columns pair up line by line: the fourth name, dbh, meets the stored -1, which is
    // shown as "missing".
    EXPECT_EQ(Inspector()->GetValuesColumn()->GetLabel(), "b\n12, 12\n2\nmissing\n");
    // Tree a kept its dbh of 1, so the marker must give way to the number when the shown stem
    // changes.
    SendListEvent(window->GetStemList(), 0, true);
    EXPECT_EQ(Inspector()->GetValuesColumn()->GetLabel(), "a\n2, 2\n2\n1\n");
}

TEST_F(KeepDatasetTest, ALoadingThreadThatCannotStartFailsTheLoad) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    RenderHelper* before = window->GetRenderHelper();
    OpenDataset::Options refusing;
    // Returns false without touching the thread or calling the function, so no loading work ever
    // runs.
    refusing.startThread = [](std::jthread&, std::function<void(std::stop_token)>) { return false; };
    window->SetDatasetOptions(refusing);
    // True here although the open fails: Load reports that loading ended, not that it succeeded.
    // The unchanged render helper below shows the failure.
    ASSERT_TRUE(Load(NewPlot("other.db")));
    EXPECT_FALSE(window->IsLoading());
    EXPECT_FALSE(ProgressWindowOpen());
    EXPECT_TRUE(window->IsEnabled());
    EXPECT_EQ(window->GetRenderHelper(), before);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_NE(prompts->messages[0].text.find("could not be started"), wxString::npos);

    // With threads again, the next open works.
    window->SetDatasetOptions({});
    ASSERT_TRUE(Load(NewPlot("third.db")));
    EXPECT_NE(window->GetRenderHelper(), before);
    // The messages were not cleared, so this one is still the earlier failure's and the successful
    // load added none.
    EXPECT_EQ(prompts->messages.size(), 1u);
}

TEST_F(KeepDatasetTest, AnInspectorThatDestroyedItselfIsNoLongerReached) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    // A weak reference turns null when the window is destroyed, where a plain pointer would
    // dangle.
    wxWeakRef<InspectWindow> inspector = Inspector();
    // A close that cannot be refused (as at shutdown) destroys the inspector.
    inspector->Close(true);
    // wxWidgets deletes top-level windows later, from the event loop, so the test must let events
    // run before it looks.
    ASSERT_TRUE(SpinUntil([&] { return !inspector; }));
    EXPECT_EQ(window->GetInspectWindow(), nullptr);
    // Everything that used to reach it still works.
    Menu(ID_SHOW_INSPECTOR);
    SendListEvent(window->GetStemList(), 1, true);
    EXPECT_FALSE(window->GetCurrentStem().empty());
    Menu(ID_SELECT_NONE);
    ASSERT_TRUE(Load(NewPlot("other.db")));
    EXPECT_NE(window->GetRenderHelper(), nullptr);
}

TEST_F(KeepDatasetTest, AnImageNamedWithoutExtensionIsSavedAsPng) {
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Box(1, 1)->SetValue(true);
    window->RefreshView();
    Viewer* viewer = window->GetViewer();
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    struct Case {
        // "view" gains the extension, while "plot.v2.png" stays as typed: the earlier dot does not
        // confuse the check.
        std::string typed, written;
    } cases[] = {{"view", "view.png"}, {"map.png", "map.png"}, {"plot.v2.png", "plot.v2.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts->saveAnswer = wxString::FromUTF8(folder.File(c.typed));
        Menu(ID_SAVE_IMAGE);
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(folder.File(c.written))));
        // Naming the PNG type makes the decoder reject other formats, so the content is tested and
        // not just the file name.
        wxImage image(wxString::FromUTF8(folder.File(c.written)), wxBITMAP_TYPE_PNG);
        EXPECT_TRUE(image.IsOk());
    }
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(folder.File("view"))));
    EXPECT_TRUE(prompts->messages.empty());
}

}  // namespace
