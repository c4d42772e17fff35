/*
 * Computes one row per tree on a worker thread and shows the rows in a virtual list that can be
 * sorted, narrowed to the map's selection and exported. SetDataset stops the running job and
 * starts another; the worker queues Finished, which takes over the job's rows on the main thread.
 * The rows stay in computed order, while shown holds indexes into them after scope and sorting,
 * and the list, the selection and the export read through it. Selection runs both ways:
 * SyncSelection tells the host about selected rows, and SelectionChanged brings the map's marks
 * back.
 */
#include "app/TreeStatsWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stop_token>
#include <thread>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "data/Database.h"
#include "support/Log.h"
#include "support/NaturalOrder.h"
#include "support/ShortText.h"

// One computation: the worker fills the result, then queues Finished for the main thread,
// which joins the thread before it reads the result. The thread's stop token sets the stop
// flag the computation and its connection watch.
struct TreeStatsJob {
    StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    ProgressMonitor monitor{0, 0};
    unsigned long generation = 0;
    bool ok = false;
    std::vector<TreeStatsRow> rows;
    std::string error;
    // A look at the progress waits on the main thread; when the last one was queued.
    std::atomic<bool> progressQueued{false};
    std::atomic<long long> progressQueuedAt{0};
    // Declared last, so it is destroyed first: the jthread's destructor asks for a stop and joins
    // while the members the worker uses still exist.
    std::jthread thread;
};

class TreeStatsWindow::List : public wxListCtrl {
public:
    List(wxWindow* parent, TreeStatsWindow* owner)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(760, 320), wxLC_REPORT | wxLC_VIRTUAL),
          owner(owner) {}
    // The control keeps no texts and asks for them as it draws. The range check covers the time in
    // Refill when shown is already rebuilt but the control still has the old item count.
    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || static_cast<size_t>(item) >= owner->shown.size()) return wxString();
        return CellText(owner->rows[owner->shown[item]], static_cast<int>(column));
    }

private:
    TreeStatsWindow* owner;
};

namespace {

// Pass -1 to start at the first row; -1 also comes back when no selected row is left.
long NextSelected(const wxListCtrl* list, long after) { return list->GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// The gauge follows the work at most this often.
const long long kProgressIntervalMs = 100;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RunJob(TreeStatsJob* job, const std::string& path, const std::stop_token& token) {
    // If the stop was requested before this line, the callback runs at once, so an early stop is
    // not lost. It holds its own reference to the flag.
    const std::stop_callback onStop(token, [stop = job->stop] { stop->store(true); });
    Database database(path.c_str(), Database::Users::OneThreadAtATime);
    database.WatchStopFlag(job->stop);
    // When the dataset does not open, ok keeps its false and Finished shows the error.
    if (database.GetStatus() != DatabaseOpen)
        job->error = "cannot open the dataset";
    else
        job->ok = ComputeTreeStats(database, job->stop.get(), job->monitor, job->rows, job->error);
    database.Close();
}

// Column 0, the tree's name, has no number and would fall into the default, so CellText and Refill
// deal with it before they call this.
double NumberOf(const TreeStatsRow& row, int column) {
    switch (column) {
    case 1: return row.totalUptake;
    case 2: return static_cast<double>(row.cells);
    case 3: return row.areaM2;
    case 4: return row.sharedShare;
    default: return row.meanDistanceM;
    }
}

}  // namespace

TreeStatsWindow::TreeStatsWindow(wxWindow* parent, TreeStatsHost* host)
    : wxFrame(parent, wxID_ANY, "Tree Statistics", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      host(host) {
    wxPanel* panel = new wxPanel(this);
    scopeChoice = new wxChoice(panel, wxID_ANY);
    scopeChoice->Append("All trees");
    scopeChoice->Append("Selected trees");
    scopeChoice->SetSelection(0);
    exportButton = new wxButton(panel, wxID_ANY, "Export...");
    gauge = new wxGauge(panel, wxID_ANY, 100);
    statusLabel = new wxStaticText(panel, wxID_ANY, wxString());
    list = new List(panel, this);
    // Wide enough for the seventeen digits an exact share or distance may take.
    const int widths[6] = {100, 130, 70, 100, 170, 170};
    for (int i = 0; i < 6; ++i)
        list->AppendColumn(kTreeStatsColumns[i], i ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, widths[i]);

    wxBoxSizer* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(panel, wxID_ANY, "Show:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    top->Add(scopeChoice, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    top->AddStretchSpacer();
    top->Add(exportButton, 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(gauge, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    bottom->Add(statusLabel, 1, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, 6);
    column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    column->Add(bottom, 0, wxEXPAND | wxALL, 6);
    panel->SetSizer(column);
    wxBoxSizer* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frame);

    list->Bind(wxEVT_LIST_COL_CLICK, &TreeStatsWindow::OnColumnClick, this);
    list->Bind(wxEVT_LIST_ITEM_SELECTED, &TreeStatsWindow::OnItemSelection, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &TreeStatsWindow::OnItemSelection, this);
    scopeChoice->Bind(wxEVT_CHOICE, &TreeStatsWindow::OnScope, this);
    exportButton->Bind(wxEVT_BUTTON, &TreeStatsWindow::OnExport, this);
    Bind(wxEVT_CLOSE_WINDOW, &TreeStatsWindow::OnClose, this);
    // The default chooser, which SetFileChooser can replace. An empty path means cancelled, and
    // OnExport then writes nothing.
    chooseFile = [](wxWindow* parent) {
        wxFileDialog dialog(parent, "Export Tree Statistics", "", "tree-stats.csv", "CSV Files (*.csv)|*.csv",
                            wxFD_SAVE);
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    };
    exportButton->Enable(false);
}

// The window can also go without a close event, for instance along with its parent. The worker
// uses this window, so it must be joined first; after OnClose there is no job left and Stop
// returns at once.
TreeStatsWindow::~TreeStatsWindow() { Stop(); }

void TreeStatsWindow::OnClose(wxCloseEvent&) {
    Stop();
    Destroy();
}

void TreeStatsWindow::SetDataset(const wxString& path) {
    Stop();
    datasetPath = path;
    SetTitle(path.empty() ? wxString("Tree Statistics")
                          : wxString::FromUTF8("Tree Statistics \xE2\x80\x94 ") + wxFileName(path).GetFullName());
    // Refill must follow at once: shown holds indexes into rows, and the list would otherwise look
    // up trees that are gone.
    rows.clear();
    Refill();
    exportButton->Enable(false);
    gauge->SetValue(0);
    statusLabel->SetLabel(path.empty() ? "No dataset is open." : wxString());
    if (!path.empty()) Start();
}

void TreeStatsWindow::Start() {
    job.reset(new TreeStatsJob);
    TreeStatsJob* started = job.get();
    // The queued calls carry the number by value, so they can be checked against the current job
    // without touching the one that queued them.
    const unsigned long generation = started->generation = ++jobGeneration;
    statusLabel->SetLabel("Computing tree statistics...");
    Logf(LOG_RUN, "Tree statistics started.");
    // Worker side: one look at a time, and no more than one an interval; the end shows the
    // last value anyway.
    started->monitor.SetListener([this, started, generation] {
        const long long now = NowMs();
        // With a look queued at 1000 ms, a report at 1060 is dropped and one at 1100 goes on to
        // the next check.
        if (now - started->progressQueuedAt.load() < kProgressIntervalMs) return;
        // The exchange yields true while an earlier look still waits, so a busy main thread does
        // not collect a backlog of them.
        if (started->progressQueued.exchange(true)) return;
        started->progressQueuedAt.store(now);
        CallAfter([this, generation] { ShowProgress(generation); });
    });
    try {
        // Stop joins the thread before the window or the job goes, so what it queues finds
        // both.
        started->thread = std::jthread([this, started, generation, path = std::string(datasetPath.ToUTF8())](
                                           std::stop_token token) {
            RunJob(started, path, token);
            // Queued after a failure or a stop as well; Finished tells the cases apart. It runs
            // from the event loop, so after Start has stored the thread in the job.
            CallAfter([this, generation] { Finished(generation); });
        });
    } catch (const std::exception& e) {
        // The jthread constructor throws when the system cannot start a thread. Without a job,
        // IsComputing is false again.
        job.reset();
        statusLabel->SetLabel(wxString::FromUTF8(std::string("Cannot compute the statistics: ") + e.what()));
    }
}

void TreeStatsWindow::Stop() {
    if (!job) return;
    // The stop token's callback sets the flag, which also interrupts the statement running
    // on the job's connection.
    job->thread.request_stop();
    // Blocks the main thread until the worker returns. That cannot deadlock on the worker's
    // CallAfter, which queues without waiting. The thread is not joinable if it was never started.
    if (job->thread.joinable()) job->thread.join();
    job.reset();
}

void TreeStatsWindow::ShowProgress(unsigned long generation) {
    if (!job || job->generation != generation) return;
    // Cleared before the percentage is read: a report arriving in between can then queue another
    // look instead of being dropped.
    job->progressQueued.store(false);
    gauge->SetValue(std::clamp(job->monitor.GetPercentage(), 0, 100));
}

void TreeStatsWindow::Finished(unsigned long generation) {
    if (!job || job->generation != generation) return;
    if (job->thread.joinable()) job->thread.join();
    // Taking the job out of the member makes IsComputing false on both paths below; the job is
    // freed on return.
    std::unique_ptr<TreeStatsJob> finished(std::move(job));
    if (!finished->ok) {
        statusLabel->SetLabel(wxString::FromUTF8("Cannot compute the statistics: " +
                                                 (finished->error.empty() ? std::string("stopped") : finished->error)));
        // The rows were emptied in SetDataset and the export button was disabled there, so a
        // failure leaves no old results on show.
        return;
    }
    rows = std::move(finished->rows);
    gauge->SetValue(100);
    statusLabel->SetLabel(wxString::Format("%zu trees.", rows.size()));
    exportButton->Enable(true);
    // Read afresh, since a selection made before this window existed was not reported to it, and
    // Refill needs the marks for the selected scope.
    marked.clear();
    for (const wxString& name : host->MarkedTrees()) marked.insert(name);
    Refill();
}

wxString TreeStatsWindow::CellText(const TreeStatsRow& row, int column) {
    switch (column) {
    // Shortened for display only; sorting and selection use the full name in the row.
    case 0: return ShortText(wxString::FromUTF8(row.tree));
    case 2: return wxString::Format("%lld", static_cast<long long>(row.cells));
    default: return wxString::FromUTF8(TreeStatsNumber(NumberOf(row, column)));
    }
}

void TreeStatsWindow::SortBy(int column, bool ascending) {
    sortColumn = column;
    sortAscending = ascending;
    Refill();
}

void TreeStatsWindow::SetScope(Scope chosen) {
    scope = chosen;
    // Setting the choice from code sends no wxEVT_CHOICE, so this does not come back through
    // OnScope.
    scopeChoice->SetSelection(chosen);
    marked.clear();
    for (const wxString& name : host->MarkedTrees()) marked.insert(name);
    Refill();
}

void TreeStatsWindow::SelectionChanged() {
    std::set<wxString> now;
    for (const wxString& name : host->MarkedTrees()) now.insert(name);
    // Every map refresh calls this, so unchanged marks must cost little and leave the list alone.
    if (now == marked) return;
    marked = std::move(now);
    if (scope == SelectedTrees)
        Refill();
    else
        ShowMarkedRows();
}

void TreeStatsWindow::ShowMarkedRows() {
    // With every tree shown the rows of the stems selected on the map are selected; with
    // only those shown, none is (every row would be).
    showingMarks = true;
    for (long item = 0; item < static_cast<long>(shown.size()); ++item) {
        const bool want = scope == AllTrees && marked.count(wxString::FromUTF8(rows[shown[item]].tree)) > 0;
        const bool has = list->GetItemState(item, wxLIST_STATE_SELECTED) != 0;
        // Touching only rows that differ ends the round trip: once the map has taken over the
        // selected rows, its report finds them right already.
        if (want != has) list->SetItemState(item, want ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    // Held until the loop is done, because SetItemState can send selection events, which
    // OnItemSelection must not pass on to the map.
    showingMarks = false;
}

void TreeStatsWindow::Refill() {
    shown.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (scope == AllTrees || marked.count(wxString::FromUTF8(rows[i].tree))) shown.push_back(static_cast<int>(i));
    // Without a sort column the rows keep their computed order.
    if (sortColumn >= 0) {
        const int column = sortColumn;
        const bool ascending = sortAscending;
        // Stable, and strict in both directions, so trees with equal values keep their computed
        // order whether ascending or descending.
        std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
            const TreeStatsRow& x = rows[a];
            const TreeStatsRow& y = rows[b];
            if (column == 0) {
                const int order = CompareNaturally(wxString::FromUTF8(x.tree), wxString::FromUTF8(y.tree));
                return ascending ? order < 0 : order > 0;
            }
            const double u = NumberOf(x, column), v = NumberOf(y, column);
            // Empty cells (no number) last, whichever the direction.
            const bool uEmpty = !std::isfinite(u), vEmpty = !std::isfinite(v);
            // Two empty cells count as equal, which keeps the ordering valid where comparing NaN
            // would not. The values 5, NaN, 2 become 2, 5, NaN ascending and 5, 2, NaN descending.
            if (uEmpty || vEmpty) return !uEmpty && vEmpty;
            return ascending ? u < v : u > v;
        });
    }
    // The rows are new: a selection kept by position would name other trees.
    showingMarks = true;
    for (long item = NextSelected(list, -1); item != -1; item = NextSelected(list, item))
        list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
    showingMarks = false;
    // The count must be set before ShowMarkedRows, which sets states on the new items.
    list->SetItemCount(static_cast<long>(shown.size()));
    ShowMarkedRows();
    // The count may be unchanged while the texts behind it are not, so the redraw is asked for
    // explicitly.
    list->Refresh();
}

void TreeStatsWindow::OnColumnClick(wxListEvent& event) {
    const int column = event.GetColumn();
    if (column < 0 || column > 5) return;
    // A new column starts ascending and the same one flips: two clicks on column 1 give ascending,
    // then descending.
    SortBy(column, column == sortColumn ? !sortAscending : true);
}

void TreeStatsWindow::OnItemSelection(wxListEvent&) {
    // A range selection sends one event per row: the map follows once they are all in.
    if (showingMarks || syncPending) return;
    syncPending = true;
    CallAfter(&TreeStatsWindow::SyncSelection);
}

void TreeStatsWindow::SyncSelection() {
    // Cleared first, so a row selection made from here on queues another sync.
    syncPending = false;
    std::vector<wxString> names;
    for (long item = NextSelected(list, -1); item != -1; item = NextSelected(list, item))
        if (static_cast<size_t>(item) < shown.size()) names.push_back(wxString::FromUTF8(rows[shown[item]].tree));
    if (scope == AllTrees) {
        // The names are a copy because the host's refreshes call SelectionChanged, which alters
        // the row selection meanwhile. With no row selected the map keeps its selection.
        if (!names.empty()) host->SelectTreesOnly(names);
    } else if (!names.empty()) {
        // The names are in list order, so this is the lowest selected row, not necessarily the one
        // clicked last.
        host->FocusTree(names.back());
    }
}

void TreeStatsWindow::OnScope(wxCommandEvent&) {
    SetScope(scopeChoice->GetSelection() == SelectedTrees ? SelectedTrees : AllTrees);
}

void TreeStatsWindow::OnExport(wxCommandEvent&) {
    const wxString path = chooseFile ? chooseFile(this) : wxString();
    if (!path.empty()) ExportTo(path);
}

bool TreeStatsWindow::ExportTo(const wxString& path) {
    std::vector<TreeStatsRow> out;
    // Going through shown applies scope and sorting: with rows A, B, C and shown 2, 0 the file
    // gets C, then A.
    for (int index : shown) out.push_back(rows[index]);
    std::string error;
    const std::string target(path.ToUTF8());
    if (!WriteTreeStatsCsv(out, target, error)) {
        statusLabel->SetLabel(wxString::FromUTF8("Not exported: " + error));
        return false;
    }
    Logf(LOG_RUN, "Tree statistics exported.");
    statusLabel->SetLabel(wxString::FromUTF8("Exported " + std::to_string(out.size()) + " trees to " + target + "."));
    return true;
}
