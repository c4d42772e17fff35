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
#include "render/OpenDataset.h"
#include "render/RenderHelper.h"
#include "support/Log.h"
#include "support/NaturalOrder.h"
#include "support/ProgressMonitor.h"
#include "app/ProgressWindow.h"
#include "support/ShortText.h"
#include "model/IndexTableWrite.h"
#include "support/Utf8.h"

namespace {

const char kLoadFailedTitle[] = "Cannot Open Dataset";
const char kLoadNoticeTitle[] = "Nothing to Draw";

}  // namespace

// ---------------------------------------------------------------------------------------
// Starting a load.

void MainWindow::AskForDataset() {
    wxString path = prompts->ChooseDatasetToOpen(this);
    if (!path.empty()) LoadDatabase(path);
}

void MainWindow::LoadDatabase(const wxString& path) { StartLoad(path, false); }

void MainWindow::StartLoad(const wxString& path, bool fromOpenCommand) {
    // The shown dataset's background write is given up (it rolls back): the file being
    // written may be the one opened now, whose load must not wait out the write's lock.
    // The dataset itself stays shown until the new one has loaded: a file that cannot be
    // loaded, or a cancelled load, leaves it open and shown as before (drawn from memory).
    if (indexWrite && !indexWrite->Finished()) {
        indexWrite->Stop();
        indexWrite->Wait();
        EndIndexWrite();
    }
    // A load still running is replaced: stopped and joined, its progress window closed.
    if (loadingDataset) {
        finishAfterTreeIndex = nullptr;
        loadingDataset.reset();
        if (wxWindow* progress = loadProgress.get()) progress->Destroy();
    }
    ProgressMonitor monitor(0, 0);
    // Cancel (or Esc) stops the load at its next statement; the dataset shown stays.
    ProgressWindow* progress = new ProgressWindow(this, false, true);
    progress->Pulse(true);
    progress->SetProgressMonitor(monitor);
    loadProgress = progress;

    loadingDataset = std::make_unique<OpenDataset>(WindowDatasetOptions());
    OpenDataset* loading = loadingDataset.get();
    loading->Load(path, monitor, [this, loading, fromOpenCommand] { FinishLoad(loading, fromOpenCommand); });
}

void MainWindow::FinishLoad(OpenDataset* loading, bool fromOpenCommand) {
    // A later load replaced this one (its owner is gone, so this never runs then).
    if (loading != loadingDataset.get()) return;
    // The dataset shown is being indexed for a tree: replaced once that has ended.
    if (makingTreeIndex) {
        finishAfterTreeIndex = [this, loading, fromOpenCommand] { FinishLoad(loading, fromOpenCommand); };
        return;
    }
    std::unique_ptr<OpenDataset> record = std::move(loadingDataset);

    // The progress window closes with the load, also when its own polling could not start.
    // On a failure it must be gone before the modal message box, so the box is not shown
    // over a dialog that keeps the rest of the application disabled.
    if (wxWindow* progress = loadProgress.get()) progress->Destroy();
    loadProgress = nullptr;

    if (record->Loaded()) {
        if (fromOpenCommand) Logf(LOG_RUN, "File loaded.");
        const wxString path = record->Path();
        ReplaceShownDataset(std::move(record));
        indexWrite = renderHelper ? renderHelper->GetIndexWrite() : nullptr;
        if (indexWrite) {
            SetStatusText("Writing the index tables in the background...", 2);
            // Ended before the window took it: its last delivery has run already.
            if (indexWrite->Finished()) EndIndexWrite();
        }
        ShowNewDataset();
        Logf(LOG_RUN, "Database loaded.");
        RememberDataset(path);
        // A dataset with nothing to draw in its grid layers says so once, when it opens,
        // instead of showing an unexplained empty map.
        const wxString notice = renderHelper ? renderHelper->GetLoadNotice() : wxString();
        if (!notice.empty()) prompts->ShowMessage(this, notice, kLoadNoticeTitle, wxOK | wxICON_INFORMATION);
        return;
    }

    // The dataset that was open (if any) stays open and shown as it was.
    if (record->Cancelled()) {
        Logf(LOG_RUN, "Loading %s cancelled.", Utf8(record->Path()).c_str());
        SetStatusText("Loading cancelled.", 2);
        return;
    }
    prompts->ShowMessage(this,
                         wxString::Format("The dataset file\n%s\ncould not be loaded.\n\n%s", record->Path(),
                                          ShortText(record->Failure(), kMessageChars)),
                         kLoadFailedTitle, wxOK | wxICON_ERROR);
}

// ---------------------------------------------------------------------------------------
// Showing a dataset.

OpenDataset::Options MainWindow::WindowDatasetOptions() {
    OpenDataset::Options options = datasetOptions;
    // Every result of a task reaches the window on its own thread.
    options.deliver = [this](std::function<void()> call) { CallAfter(std::move(call)); };
    options.indexWriteMoved = [this] { OnIndexWriteMoved(); };
    options.treeRowsEnded = [this] { DrawWaitingStems(); };
    return options;
}

void MainWindow::SetRenderHelper(std::unique_ptr<RenderHelper> helper) {
    ReplaceShownDataset(helper ? std::make_unique<OpenDataset>(std::move(helper), WindowDatasetOptions()) : nullptr);
}

void MainWindow::ReplaceShownDataset(std::unique_ptr<OpenDataset> next) {
    // The inspector must never hold on to a destroyed helper; it gets the new one when
    // the dataset is shown.
    if (inspectWindow) inspectWindow->SetRenderHelper(nullptr);
    // The window's look at the old write goes before the write does.
    indexWrite.reset();
    renderHelper = nullptr;
    shownDataset = std::move(next);
    renderHelper = shownDataset ? shownDataset->Helper() : nullptr;
    TellTreeStats(true);
    // Trees chosen for the old dataset waited for its work, not for this one's.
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

void MainWindow::OnIndexWriteMoved() {
    if (!indexWrite) return;
    if (indexWrite->Finished()) {
        EndIndexWrite();
        DrawWaitingStems();
        return;
    }
    const ProgressMonitor progress = indexWrite->Progress();
    wxString status = wxString::Format("Writing the index tables in the background: %d%%", progress.GetPercentage());
    if (stemsAwait) status += "; the chosen trees' own layers follow";
    SetStatusText(status, 2);
}

void MainWindow::EndIndexWrite() {
    if (!indexWrite) return;
    indexWrite->Wait();
    const bool stored = indexWrite->Succeeded();
    indexWrite.reset();
    SetStatusText(stored ? wxString() : wxString("The index tables could not be saved; they will be built again next time."),
                  2);
    // A failed write is the load's problem now: the view says so as after any drawing. Trees
    // chosen meanwhile get their own layers from DrawWaitingStems.
    if (!stored) RefreshView();
}

void MainWindow::DrawWaitingStems() {
    if (!renderHelper || !stemsAwait) return;
    if (renderHelper->StemBuildsWait()) {
        // The write's own notes say what the trees wait for while it runs; a note already
        // there (a failed write) stays.
        if (indexWrite && !indexWrite->Finished()) {
            OnIndexWriteMoved();
        } else if (renderHelper->StemsWaitForTreeRowsAlone() && !treeRowsNoted && GetStatusBar() &&
                   GetStatusBar()->GetStatusText(2).empty()) {
            SetStatusText("Reading the trees' rows in the background; the chosen trees' own layers follow", 2);
            treeRowsNoted = true;
        }
        return;
    }
    stemsAwait = false;
    if (treeRowsNoted) SetStatusText(wxString(), 2);
    treeRowsNoted = false;
    // A write that has just ended says so now, not at its own delivery.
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
