#ifndef QUILLFEN_APP_TREESTATSWINDOW_H
#define QUILLFEN_APP_TREESTATSWINDOW_H

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/string.h>

#include "model/TreeStats.h"

class wxButton;
class wxChoice;
class wxGauge;
class wxStaticText;
struct TreeStatsJob;

// What the statistics window asks of the window that shows the map.
class TreeStatsHost {
public:
    virtual ~TreeStatsHost() = default;
    // The stems selected on the map now.
    virtual std::vector<wxString> MarkedTrees() const = 0;
    // Selects exactly these stems, as the stem list would.
    virtual void SelectTreesOnly(const std::vector<wxString>& names) = 0;
    // Makes a selected stem the one the inspector shows, keeping the selection.
    virtual void FocusTree(const wxString& name) = 0;
};

// The Tree Statistics window: one row per tree (TreeStats.h), computed on a thread of its
// own (joined when it stops) with its progress in the window, for every tree or only those selected on the map.
// A click on a column header sorts by it (again: the other way); empty cells sort last.
// Selecting rows selects their stems on the map (with every tree shown; the rows follow a
// selection made on the map too) or shows the row's stem in the inspector (with the
// selected ones shown). Export writes the rows shown, in
// their order, to a new CSV file. The work stops when the window closes or the dataset
// changes.
class TreeStatsWindow : public wxFrame {
public:
    enum Scope { AllTrees = 0, SelectedTrees = 1 };
    // parent must be a TreeStatsHost (the main window).
    explicit TreeStatsWindow(wxWindow* parent, TreeStatsHost* host);
    ~TreeStatsWindow() override;

    // Stops any work and, for a path, computes that dataset's statistics anew ("" clears).
    void SetDataset(const wxString& path);
    // The map's selection changed (cheap when it did not).
    void SelectionChanged();

    // Sorting and scope, as the header clicks and the choice set them.
    void SortBy(int column, bool ascending);
    int SortColumn() const { return sortColumn; }
    bool SortAscending() const { return sortAscending; }
    void SetScope(Scope scope);
    // Writes the rows shown to a new file; false with a message in the window.
    bool ExportTo(const wxString& path);
    using FileChooser = std::function<wxString(wxWindow*)>;
    void SetFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

    bool IsComputing() const { return job != nullptr; }
    const std::vector<TreeStatsRow>& Rows() const { return rows; }
    // Per list row, the index of its tree in Rows().
    const std::vector<int>& Shown() const { return shown; }
    wxListCtrl* GetList() const { return list; }
    wxChoice* GetScopeChoice() const { return scopeChoice; }
    wxButton* GetExportButton() const { return exportButton; }
    wxStaticText* GetStatusLabel() const { return statusLabel; }
    // The texts of a row's cells as the list shows them.
    static wxString CellText(const TreeStatsRow& row, int column);

private:
    class List;
    void Start();
    void Stop();
    // On the main thread, queued by the worker: its progress, and its end.
    void ShowProgress(unsigned long generation);
    void Finished(unsigned long generation);
    void OnColumnClick(wxListEvent& event);
    void OnItemSelection(wxListEvent& event);
    void OnScope(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void Refill();
    void SyncSelection();
    void ShowMarkedRows();

    TreeStatsHost* host;
    wxString datasetPath;
    std::unique_ptr<TreeStatsJob> job;
    // Every computation gets a number: what a stopped one queued is dropped.
    unsigned long jobGeneration = 0;
    std::vector<TreeStatsRow> rows;
    std::vector<int> shown;
    std::set<wxString> marked;
    int sortColumn = -1;  // -1: grid column order
    bool sortAscending = true;
    Scope scope = AllTrees;
    bool syncPending = false;
    bool showingMarks = false;  // the rows' selection is being made to follow the map's
    FileChooser chooseFile;
    wxListCtrl* list = nullptr;
    wxChoice* scopeChoice = nullptr;
    wxButton* exportButton = nullptr;
    wxGauge* gauge = nullptr;
    wxStaticText* statusLabel = nullptr;
};

#endif
