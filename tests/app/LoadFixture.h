#ifndef QUILLFEN_TESTS_APP_LOADFIXTURE_H
#define QUILLFEN_TESTS_APP_LOADFIXTURE_H

// A started application in a temporary working directory whose dialogs answer from the
// test, plus waiting for background loads with a local event loop.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "prefs/RememberedImage.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "model/IndexTableWrite.h"
#include "model/TreeRowsReadAhead.h"
#include "render/RenderHelper.h"
#include "app/ProgressWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/common/ModalDriver.h"
#include "tests/widgets/GuiDriver.h"

// Paths chosen beforehand for the file dialogs; message boxes are recorded, not shown.
class RecordingPrompts : public UserPrompts {
public:
    struct Message {
        wxString text, title;
        long style;
    };
    wxString ChooseDatasetToOpen(wxWindow*) override {
        ++openAsked;
        return openAnswer;
    }
    wxString ChooseImageToSave(wxWindow*) override {
        ++saveAsked;
        return saveAnswer;
    }
    bool Confirm(wxWindow*, const wxString& text, const wxString&) override {
        questions.push_back(text);
        return confirmAnswer;
    }
    bool IncludeLegendInImage(wxWindow*) override {
        ++legendAsked;
        return legendAnswer;
    }
    // Save Image's options: as offered, unless a test changes them (and answers the legend
    // question there).
    bool ChooseImageOptions(wxWindow*, ImageChoices& choices) override {
        ++optionsAsked;
        offeredChoices = choices;
        if (chooseOptions) chooseOptions(choices);
        return optionsAnswer;
    }
    void ShowMessage(wxWindow*, const wxString& text, const wxString& title, long style) override {
        messages.push_back({text, title, style});
    }

    wxString openAnswer, saveAnswer;
    int openAsked = 0, saveAsked = 0;
    bool confirmAnswer = true;
    // Save Image's legend question: No, as the dialog's default.
    bool legendAnswer = false;
    int optionsAsked = 0;
    bool optionsAnswer = true;
    ImageChoices offeredChoices;
    std::function<void(ImageChoices&)> chooseOptions;
    int legendAsked = 0;
    std::vector<wxString> questions;
    std::vector<Message> messages;
};

// Runs a local event loop until done() holds (checked every 10 ms) or timeoutMs passed.
inline bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    wxGUIEventLoop loop;
    bool finished = false;
    wxTimer poll, guard;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!finished && done()) {
            finished = true;
            loop.Exit();
        }
    });
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    poll.Start(10);
    guard.StartOnce(timeoutMs);
    loop.Run();
    poll.Stop();
    guard.Stop();
    return finished;
}

// Points the configuration folder at a folder of the test's own for its lifetime.
class ScopedConfigHome {
public:
    explicit ScopedConfigHome(const std::string& dir) { setenv("XDG_CONFIG_HOME", dir.c_str(), 1); }
    ~ScopedConfigHome() { unsetenv("XDG_CONFIG_HOME"); }  // the test main runs without one
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
};

// Turns a layer check box over as a click does, event and all.
inline void Toggle(wxCheckBox* box) {
    box->SetValue(!box->GetValue());
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(box->GetValue());
    box->GetEventHandler()->ProcessEvent(click);
}

inline bool ProgressWindowOpen() {
    for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node;
         node = node->GetNext())
        if (dynamic_cast<ProgressWindow*>(node->GetData())) return true;
    return false;
}

inline ProgressWindow* OpenProgressWindow() {
    for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext())
        if (ProgressWindow* progress = dynamic_cast<ProgressWindow*>(node->GetData())) return progress;
    return nullptr;
}

// What a user does to stop the job: Esc in its progress window, or a click of its Cancel.
inline void CancelInProgressWindow(ProgressWindow* progress, bool escape) {
    if (escape) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(progress);
        progress->GetEventHandler()->ProcessEvent(key);
    } else {
        PressButton(progress->GetCancelButton());
    }
}

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RememberNoLayers();
        Start();
    }
    // Starts the application as its entry does, with dialogs that answer from the test.
    void Start() {
        EnsurePngHandler();
        window = StartApplication(false);
        prompts = new RecordingPrompts;
        window->SetPrompts(std::unique_ptr<UserPrompts>(prompts));
        ASSERT_TRUE(WaitShown(window));
    }
    void TearDown() override {
        // A load still running must not find a window that is gone.
        RunLoopUntil([this] { return !window->IsLoading() && !ProgressWindowOpen(); }, 60000);
        wxTheApp->SetTopWindow(nullptr);
        EXPECT_TRUE(DestroyAndWait(window));
    }

    // A new generated plot (20 x 20 cells, 10 trees) in the working directory.
    std::string NewPlot(const std::string& name) {
        GenOptions options;
        options.side = 20;
        options.trees = 10;
        options.seed = 3;
        std::string path = folder.File(name);
        std::string error;
        EXPECT_TRUE(GeneratePlot(options, path, error)) << error;
        return path;
    }
    // Loads through LoadDatabase and waits until the completion ran, the progress window
    // closed and a first opening's index tables are written (until then a chosen tree's own
    // layers wait for them).
    bool Load(const std::string& path) {
        window->LoadDatabase(wxString::FromUTF8(path));
        return WaitForLoad();
    }
    bool WaitForLoad() {
        return RunLoopUntil([this] { return LoadEnded() && !IndexWriteRunning() && !TreeRowsReading(); }, 60000);
    }
    bool LoadEnded() { return !window->IsLoading() && !ProgressWindowOpen(); }
    // The read of where the stems' rows lie: trees chosen before it ends are drawn after.
    bool TreeRowsReading() {
        RenderHelper* helper = window->GetRenderHelper();
        std::shared_ptr<TreeRowsReadAhead> rows = helper ? helper->GetTreeRowsReadAhead() : nullptr;
        return rows && !rows->Ended();
    }
    bool IndexWriteRunning() {
        RenderHelper* helper = window->GetRenderHelper();
        std::shared_ptr<IndexTableWrite> write = helper ? helper->GetIndexWrite() : nullptr;
        return write && !write->Finished();
    }
    void Menu(int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(command);
    }
    wxCheckBox* Box(int bit, int group) {
        for (const Layer& layer : window->GetLayers())
            if (layer.bit == bit && layer.group == group) return layer.checkBox;
        ADD_FAILURE() << "no layer " << bit << " in group " << group;
        return nullptr;
    }
    const std::vector<wxBitmap>& Shown() { return window->GetViewer()->GetBitmaps(); }
    std::vector<std::string> Run() { return LogMessages("run.log"); }

    TempDir folder;
    ScopedWorkingDir cwd{folder.Path()};
    MainWindow* window = nullptr;
    RecordingPrompts* prompts = nullptr;  // owned by the window
};

// Pixels of a layer bitmap that its mask leaves visible.
inline long OpaquePixels(const wxBitmap& bitmap) {
    wxImage image = bitmap.ConvertToImage();
    long count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) count += !image.IsTransparent(x, y);
    return count;
}

#endif
