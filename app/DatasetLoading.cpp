// The main window's dataset loading: a worker thread builds the render helper behind an
// application-modal progress window, and the main thread shows the result.
#include "app/MainWindow.h"
#include "support/Waits.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include <wx/filename.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "render/RenderHelper.h"
#include "support/Log.h"
#include "support/NaturalOrder.h"
#include "support/ProgressMonitor.h"
#include "app/ProgressWindow.h"
#include "support/ShortText.h"
#include "support/Synchro.h"
#include "model/IndexTableWrite.h"
#include "support/Utf8.h"

// The record handed to the loading thread. Created by LoadDatabase and destroyed by the
// completion, both on the main thread; in between only the worker touches it, and only its
// monitor, path, factory, helper and failure.
struct DataArg {
    // Shares its body with the progress window; handed to the render helper.
    ProgressMonitor monitor{0, 0};
    wxString path;
    // Becomes null if the window is destroyed while the load runs.
    wxWeakRef<MainWindow> window;

    // Main thread only.
    wxWeakRef<ProgressWindow> progress;
    unsigned long generation = 0;

    // Set before the thread starts; the worker's own copy.
    MainWindow::HelperFactory factory;
    // Started from the Open Dataset command, which logs the file once it has loaded.
    bool fromOpenCommand = false;

    // The worker's result: the helper, and why it cannot be used (empty when it can).
    std::unique_ptr<RenderHelper> helper;
    wxString failure;
};

namespace {

const char kLoadFailedTitle[] = "Cannot Open Dataset";
const char kLoadNoticeTitle[] = "Nothing to Draw";

// Why the helper cannot be shown, or "" when it can. Runs on the loading thread, which
// still owns the helper's database connection. The helper has checked the file, its
// tables, its indexes and the faults its connection met (the renderer tool tells the same).
wxString LoadFailure(RenderHelper* helper) {
    if (!helper) return "The file could not be opened as a dataset.";
    if (!helper->GetLoadError().empty()) return helper->GetLoadError();
    if (!helper->IsLoaded()) return "The file holds no root and stem data.";
    return wxString();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Starting a load.

void MainWindow::AskForDataset() {
    wxString path = prompts->ChooseDatasetToOpen(this);
    if (!path.empty()) LoadDatabase(path);
}

void MainWindow::SetThreadStarter(ThreadStarter starter) {
    threadStarter = starter ? std::move(starter) : ThreadStarter(CallInNewThread);
}

void MainWindow::LoadDatabase(const wxString& path) { StartLoad(path, false); }

void MainWindow::StartLoad(const wxString& path, bool fromOpenCommand) {
    // The file being written may be the one opened now: its load must see the tables.
    WaitForIndexWrite("Saving the index tables before opening another dataset...");
    // The dataset shown stays until the new one has loaded: a file that cannot be loaded
    // leaves it open and shown as before. The progress window keeps the user away from it
    // meanwhile.
    std::unique_ptr<DataArg> record(new DataArg);
    ProgressMonitor monitor(0, 0);
    // Cancel (or Esc) stops the load at its next statement; the dataset shown stays.
    ProgressWindow* progress = new ProgressWindow(this, false, true);
    progress->Pulse(true);
    progress->SetProgressMonitor(monitor);

    record->monitor = monitor;
    // A copy of the characters of its own for the other thread.
    record->path = wxString(path.wc_str());
    record->window = this;
    record->progress = progress;
    record->factory = helperFactory;
    record->generation = ++loadGeneration;
    record->fromOpenCommand = fromOpenCommand;
    ++loadsInFlight;
    DataArg* handed = record.release();
    if (!threadStarter(_LoadDatabase, handed)) {
        // Ends like any failed load: the completion closes the progress window and says why.
        Logf(LOG_ERROR, "Loading %s: the loading thread could not be started.",
             Utf8(handed->path).c_str());
        handed->failure =
            "The loading thread could not be started: the system is short of resources. Close "
            "other programs and open the file again.";
        handed->monitor.SetStatus(ProgressDone);
        PostToMainThread(__LoadDatabase, handed);
    }
}

void* MainWindow::_LoadDatabase(void* data) {
    DataArg* record = static_cast<DataArg*>(data);
    // Whatever happens here, the monitor must end up done and the completion must run:
    // otherwise the progress window stays up and the application stays blocked.
    try {
        if (record->factory)
            record->helper = record->factory(record->path, record->monitor);
        else
            record->helper = std::make_unique<RenderHelper>(record->path, record->monitor,
                                                            RenderHelper::IndexWriting::InBackground);
        record->failure = LoadFailure(record->helper.get());
    } catch (const std::exception& error) {
        Logf(LOG_ERROR, "Loading %s stopped: %s", Utf8(record->path).c_str(), error.what());
        record->failure = wxString::Format("Loading stopped on an unexpected error: %s",
                                           wxString::FromUTF8(error.what()));
    } catch (...) {
        Logf(LOG_ERROR, "Loading %s stopped on an unknown error.", Utf8(record->path).c_str());
        record->failure = "Loading stopped on an unexpected error.";
    }
    record->monitor.SetStatus(ProgressDone);
    PostToMainThread(__LoadDatabase, record);
    return nullptr;
}

void* MainWindow::__LoadDatabase(void* data) {
    std::unique_ptr<DataArg> record(static_cast<DataArg*>(data));
    if (MainWindow* window = record->window.get()) window->FinishLoad(*record);
    return nullptr;
}

void MainWindow::FinishLoad(DataArg& record) {
    --loadsInFlight;
    // A later load replaced this one while it ran; its helper is dropped with the record.
    if (record.generation != loadGeneration) return;

    // The progress window closes with the load, also when its own polling could not start.
    // On a failure it must be gone before the modal message box, so the box is not shown
    // over a dialog that keeps the rest of the application disabled.
    if (ProgressWindow* progress = record.progress.get()) progress->Destroy();

    if (record.failure.empty() && record.helper) {
        if (record.fromOpenCommand) Logf(LOG_RUN, "File loaded.");
        SetRenderHelper(std::move(record.helper));
        indexWrite = renderHelper ? renderHelper->GetIndexWrite() : nullptr;
        if (indexWrite) {
            SetStatusText("Writing the index tables in the background...", 2);
            indexWritePoll.Start(CurrentWaits().indexWritePollMs);
        }
        ShowNewDataset();
        Logf(LOG_RUN, "Database loaded.");
        RememberDataset(record.path);
        // A dataset with nothing to draw in its grid layers says so once, when it opens,
        // instead of showing an unexplained empty map.
        const wxString notice = renderHelper ? renderHelper->GetLoadNotice() : wxString();
        if (!notice.empty()) {
            if (ProgressWindow* progress = record.progress.get()) progress->Destroy();
            prompts->ShowMessage(this, notice, kLoadNoticeTitle, wxOK | wxICON_INFORMATION);
        }
        return;
    }

    // The dataset that was open (if any) stays open and shown as it was.
    record.helper.reset();
    if (record.monitor.CancelRequested()) {
        Logf(LOG_RUN, "Loading %s cancelled.", Utf8(record.path).c_str());
        SetStatusText("Loading cancelled.", 2);
        return;
    }
    prompts->ShowMessage(this,
                         wxString::Format("The dataset file\n%s\ncould not be loaded.\n\n%s",
                                          record.path, ShortText(record.failure, kMessageChars)),
                         kLoadFailedTitle, wxOK | wxICON_ERROR);
}

// ---------------------------------------------------------------------------------------
// Showing a dataset.

void MainWindow::SetRenderHelper(std::unique_ptr<RenderHelper> helper) {
    // The inspector must never hold on to a destroyed helper; it gets the new one when
    // the dataset is shown.
    if (inspectWindow) inspectWindow->SetRenderHelper(nullptr);
    renderHelper.reset();
    renderHelper = std::move(helper);
    TellTreeStats(true);
    // Trees chosen for the old dataset waited for its work, not for this one's.
    stemWaitPoll.Stop();
    stemsAwait = false;
    if (treeRowsNoted) SetStatusText(wxString(), 2);
    treeRowsNoted = false;
    if (!renderHelper) return;
    renderHelper->setViewOptions(viewOptions);
    // A tree chosen before the stems' rows are known is drawn once they are: built from the
    // whole grid instead, it would hold the window for as long as that read takes.
    renderHelper->SetStemsWaitForTreeRows(true);
}

void MainWindow::ResetZoomControl() {
    // The control's lowest level is the whole plot (100 %), which every new dataset shows.
    zoomCtrl->SetValue(zoomCtrl->GetMinValue());
    zoomLevel = static_cast<int>(kWholePlotZoomLevel);
}

void MainWindow::ShowNewDataset() {
    if (!renderHelper) return;
    renderHelper->setWindowXmin(renderHelper->getPlotXmin());
    renderHelper->setWindowXmax(renderHelper->getPlotXmax());
    renderHelper->setWindowYmin(renderHelper->getPlotYmin());
    renderHelper->setWindowYMax(renderHelper->getPlotYMax());
    ResetZoomControl();
    ClearPlotCache();
    ClearStemCache();
    viewer->SetBitmaps({});
    // Nothing of the previous dataset stays in the inspector.
    currentStem.clear();
    ClearInspector();
    LoadStems();
    RefreshView();
    HandInspectorTheHelper();
    // The window says which file it shows; the status bar sums it up until the pointer
    // reads from it (the readout's cells are read here, once, not on a mouse move).
    SetTitle(wxString::FromUTF8("Quillfen \xE2\x80\x94 ") +
             wxFileName(renderHelper->GetDatasetPath()).GetFullName());
    ShowDatasetSummary();
}

void MainWindow::LoadStems() {
    stemList->SetRows(0, nullptr);
    selectedStems.clear();
    stemNames.clear();
    shownStems.clear();
    rowOfStem.clear();
    stemSelected.clear();
    stemIndexByName.clear();
    stemNameSearch = NameSearch();
    // A search typed for the previous dataset would hide stems of this one.
    stemSearch->ChangeValue(wxEmptyString);
    if (!renderHelper) return;
    // People look for "T2" between "T1" and "T3", not after "T19". Names are ordered by the
    // collation key of their first kSearchedNameLength characters, made once per name (a
    // megabyte-long name is not collated on each of the sort's comparisons with it), and
    // only names alike that far by all of their characters.
    struct Sorted {
        std::string key;
        wxString name;
    };
    std::vector<Sorted> sorted;
    for (wxString& name : renderHelper->getTreeNames()) {
        std::string key = NaturalSortKey(name.length() > kSearchedNameLength ? name.Left(kSearchedNameLength) : name);
        sorted.push_back({std::move(key), std::move(name)});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name.compare(b.name) < 0;
    });
    stemNames.reserve(sorted.size());
    for (Sorted& stem : sorted) stemNames.push_back(std::move(stem.name));
    stemSelected.assign(stemNames.size(), 0);
    for (size_t i = 0; i < stemNames.size(); ++i) stemIndexByName.emplace(stemNames[i], static_cast<int>(i));
    // The search reads each name once, here, not on every keystroke.
    stemNameSearch = NameSearch(stemNames, kSearchedNameLength);
    ShowMatchingStems();
    FitLeftPane();  // the names may widen the list
}

void MainWindow::ShowMatchingStems() {
    shownStems = stemNameSearch.Matching(stemSearch->GetValue());
    rowOfStem.assign(stemNames.size(), wxNOT_FOUND);
    for (size_t row = 0; row < shownStems.size(); ++row) rowOfStem[static_cast<size_t>(shownStems[row])] = static_cast<int>(row);
    // The list asks for the labels of the rows it shows, and only then.
    stemList->SetRows(static_cast<long>(shownStems.size()), [this](long row) {
        const int index = StemAtRow(static_cast<int>(row));
        return index == wxNOT_FOUND ? wxString() : ShortStemLabel(stemNames[static_cast<size_t>(index)]);
    });
    // Stems filtered out stay selected; they are selected again in the list once shown.
    std::vector<long> rows;
    for (int index : selectedStems) {
        int row = RowOfStem(index);
        if (row != wxNOT_FOUND) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    stemList->SelectOnly(rows);
}

void MainWindow::OnSearchEnter(wxCommandEvent&) {
    if (shownStems.size() != 1) return;
    const int index = shownStems.front();
    if (!stemSelected[static_cast<size_t>(index)]) SelectStem(StemNameAt(index));
}

wxString MainWindow::ShortStemLabel(const wxString& name) { return ShortText(name, kShownNameLength); }

// ---------------------------------------------------------------------------------------
// The background write of a first opening's index tables.

void MainWindow::OnIndexWritePoll(wxTimerEvent&) {
    if (!indexWrite) {
        indexWritePoll.Stop();
        return;
    }
    if (indexWrite->Finished()) {
        EndIndexWrite();
        return;
    }
    const ProgressMonitor progress = indexWrite->Progress();
    wxString status = wxString::Format("Writing the index tables in the background: %d%%", progress.GetPercentage());
    if (stemsAwait) status += "; the chosen trees' own layers follow";
    SetStatusText(status, 2);
}

void MainWindow::EndIndexWrite() {
    indexWritePoll.Stop();
    if (!indexWrite) return;
    indexWrite->Wait();
    const bool stored = indexWrite->Succeeded();
    indexWrite.reset();
    SetStatusText(stored ? wxString() : wxString("The index tables could not be saved; they will be built again next time."),
                  2);
    // A failed write is the load's problem now: the view says so as after any drawing. Trees
    // chosen meanwhile get their own layers from the stem poll.
    if (!stored) RefreshView();
}

void MainWindow::OnStemWaitPoll(wxTimerEvent&) {
    if (!renderHelper || !stemsAwait) {
        stemWaitPoll.Stop();
        return;
    }
    if (renderHelper->StemBuildsWait()) {
        // The write's own poll says what the trees wait for while it runs; a note already
        // there (a failed write) stays.
        if (renderHelper->StemsWaitForTreeRowsAlone() && !treeRowsNoted && GetStatusBar() &&
            GetStatusBar()->GetStatusText(2).empty()) {
            SetStatusText("Reading the trees' rows in the background; the chosen trees' own layers follow", 2);
            treeRowsNoted = true;
        }
        return;
    }
    stemWaitPoll.Stop();
    stemsAwait = false;
    if (treeRowsNoted) SetStatusText(wxString(), 2);
    treeRowsNoted = false;
    // A write that has just ended says so now, not at its poll's next turn.
    if (indexWrite && indexWrite->Finished()) EndIndexWrite();
    RefreshView();
}

void MainWindow::WaitForIndexWrite(const wxString& note) {
    if (!indexWrite) return;
    if (!indexWrite->Finished()) {
        SetStatusText(note, 2);
        wxBusyCursor busy;
        // Paint the note before the wait blocks the main thread.
        Update();
        indexWrite->Wait();
    }
    EndIndexWrite();
}

void MainWindow::OnCloseWindow(wxCloseEvent& event) {
    WaitForIndexWrite("Saving the index tables before closing...");
    event.Skip();
}
