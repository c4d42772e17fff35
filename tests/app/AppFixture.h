#ifndef QUILLFEN_TESTS_APP_APPFIXTURE_H
#define QUILLFEN_TESTS_APP_APPFIXTURE_H

// Shared pieces of the main-window tests: a generated plot, a render helper on it, log
// lines without their stamps, and list-box selection events as the toolkit sends them.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/listbox.h>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "prefs/RememberedPrefs.h"
#include "model/TreeRowsReadAhead.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tests/common/TempDir.h"
#include "tests/widgets/GuiDriver.h"
#include "tools/gen/Generator.h"

// The messages of a log file in the working directory, without stamp and tag.
inline std::vector<std::string> LogMessages(const std::string& file) {
    std::vector<std::string> messages;
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        size_t tagEnd = line.find(") ");
        messages.push_back(tagEnd == std::string::npos ? line : line.substr(tagEnd + 2));
    }
    return messages;
}

inline int CountOf(const std::vector<std::string>& messages, const std::string& message) {
    int count = 0;
    for (const std::string& m : messages) count += m == message;
    return count;
}

// Selects or deselects one item and sends the selection event a user's click would.
inline void SendListEvent(StemListView* list, int index, bool selected) {
    if (selected)
        list->SetSelection(index);
    else
        list->Deselect(index);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    event.SetExtraLong(selected ? 1 : 0);
    list->GetEventHandler()->ProcessEvent(event);
}

// Records in the settings file that no layer was ticked, so that a started window shows
// every layer unticked, as a start without remembered layers used to. (With no record at
// all, a start ticks the first-run layers.)
inline void RememberNoLayers() {
    RememberedLayers none;
    none.recorded = true;
    SaveRememberedLayers(none, RememberedPrefsFile());
}

inline void EnsurePngHandler() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

// One generated plot per test program: 20 x 20 cells of 1 m, 10 trees named 1 to 10.
class GeneratedPlot {
public:
    static GeneratedPlot& Get() {
        static GeneratedPlot plot;
        return plot;
    }
    const std::string& Path() const { return path; }
    GenOptions Options() const { return options; }

    std::unique_ptr<RenderHelper> NewHelper() const {
        wxString file = wxString::FromUTF8(path);
        ProgressMonitor monitor(0, 0);
        return std::make_unique<RenderHelper>(file, monitor);
    }

private:
    GeneratedPlot() {
        options.side = 20;
        options.trees = 10;
        options.seed = 3;
        path = folder.File("plot.db");
        std::string error;
        if (!GeneratePlot(options, path, error)) ADD_FAILURE() << "cannot generate: " << error;
    }
    TempDir folder;
    GenOptions options;
    std::string path;
};

// A started main window (catalogue registered, no start-up dialog) in a fresh working
// directory, so that the logs hold only this test's lines; closed after the test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePngHandler();
        window = new MainWindow(false);
        wxTheApp->SetTopWindow(window);
        RegisterLayerCatalogue(window);
        ASSERT_TRUE(WaitShown(window));
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(window));
    }
    // Shows the generated plot, as a finished load does.
    void LoadPlot() {
        window->SetRenderHelper(GeneratedPlot::Get().NewHelper());
        ASSERT_TRUE(window->GetRenderHelper()->IsLoaded());
        // Trees chosen before the stems' rows are read are drawn later: the tests choose
        // theirs once the read has ended.
        if (std::shared_ptr<TreeRowsReadAhead> rows = window->GetRenderHelper()->GetTreeRowsReadAhead()) rows->Wait();
        window->ShowNewDataset();
    }
    RenderHelper* Helper() { return window->GetRenderHelper(); }
    // The check box of a layer, by its bit and group.
    wxCheckBox* Box(int bit, int group) {
        for (const Layer& layer : window->GetLayers())
            if (layer.bit == bit && layer.group == group) return layer.checkBox;
        ADD_FAILURE() << "no layer " << bit << " in group " << group;
        return nullptr;
    }

    TempDir folder;
    ScopedWorkingDir cwd{folder.Path()};
    MainWindow* window = nullptr;
};

// The same window with the generated plot shown before the test begins.
class LoadedWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (!HasFatalFailure()) LoadPlot();
    }
};

#endif
