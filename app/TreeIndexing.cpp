// A tree's first index: built by the dataset's owner on a thread and connection of its own
// behind a progress window with Cancel, while the window waits in an event loop of its own
// (the refresh that asked for it goes on once it has ended).
#include "app/MainWindow.h"

#include <chrono>
#include <memory>
#include <thread>

#include <wx/evtloop.h>
#include <wx/weakref.h>

#include "render/OpenDataset.h"
#include "render/RenderHelper.h"
#include "support/Log.h"
#include "support/ProgressMonitor.h"
#include "app/ProgressWindow.h"
#include "support/Utf8.h"

namespace {

// How long a tree's index may take before its progress window shows.
const int kQuietTreeIndexMs = 250;

}  // namespace

bool MainWindow::MakeTreeIndex(const wxString& name) {
    if (!shownDataset || makingTreeIndex) return true;
    ProgressMonitor monitor(0, 0);
    struct State {
        bool ended = false, made = false;
        wxGUIEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    wxGUIEventLoop loop;
    state->loop = &loop;
    const bool started = shownDataset->MakeTreeIndex(name, monitor, [state](bool made) {
        state->ended = true;
        state->made = made;
        if (state->loop && state->loop->IsRunning()) state->loop->Exit();
    });
    // Nothing to build, or no thread for it: the layer builds on this thread as it always could.
    if (!started) return true;
    // Most trees are indexed in milliseconds: a window would only flash up and go. The window
    // comes for a build that lasts; nothing can cancel one that ended before it showed.
    const auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietTreeIndexMs);
    while (monitor.GetStatus() != ProgressDone && std::chrono::steady_clock::now() < quietUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (monitor.GetStatus() == ProgressDone) {
        state->loop = nullptr;  // its end, still to be delivered, finds no loop to leave
        return true;
    }
    // Cancel (or Esc) stops the build; the tree is then left out, as before it was chosen.
    // Its own polling closes it once the monitor is done, perhaps before the loop ends.
    wxWeakRef<ProgressWindow> progress = new ProgressWindow(this, false, true);
    progress->Pulse(true);
    progress->SetProgressMonitor(monitor);
    // A refresh asked for meanwhile follows the build: the one running waits for it.
    makingTreeIndex = true;
    if (!state->ended) loop.Run();
    state->loop = nullptr;
    makingTreeIndex = false;
    if (ProgressWindow* open = progress.get()) open->Destroy();
    if (refreshAfterTreeIndex) {
        refreshAfterTreeIndex = false;
        CallAfter([this] { RefreshView(); });
    }
    if (finishAfterTreeIndex) {
        CallAfter(std::move(finishAfterTreeIndex));
        finishAfterTreeIndex = nullptr;
    }
    if (state->made || !monitor.CancelRequested()) return true;
    Logf(LOG_RUN, "Indexing tree %s cancelled.", Utf8(name).c_str());
    SetStatusText("Indexing the tree cancelled; it was left out.", 2);
    return false;
}
