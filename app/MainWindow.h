#ifndef QUILLFEN_APP_MAINWINDOW_H
#define QUILLFEN_APP_MAINWINDOW_H

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/geometry.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "render/Figure.h"
#include "render/OpenDataset.h"
#include "app/Canvas.h"
#include "app/CellWindow.h"
#include "app/FileJobs.h"
#include "app/InspectWindow.h"
#include "app/TreeStatsWindow.h"
#include "app/StemListView.h"
#include "app/UserPrompts.h"
#include "app/ZoomCtrl.h"
#include "prefs/RememberedPrefs.h"
#include "render/ViewTransform.h"
#include "support/NameSearch.h"
#include "support/ShortText.h"

class IndexTableWrite;

class LegendPanel;
class wxBoxSizer;
class wxCheckBox;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxScrolledWindow;
class wxStaticBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;
class ProgressMonitor;
class RecentDatasets;
class RenderHelper;

// Menu command ids.
enum {
    ID_SAVE_IMAGE = 101,
    ID_OPEN_DATASET = 103,
    ID_IMPORT_CSV = 104,
    ID_EXPORT_GRID = 105,
    ID_EXPORT_GEOTIFF = 106,
    ID_EXPORT_ASCII_GRID = 107,
    ID_EXPORT_STEMS_GPKG = 108,
    ID_RECENT_FIRST = 110,  // File > Open Recent entries, newest first
    ID_RECENT_LAST = 114,
    ID_SHOW_INSPECTOR = 201,
    ID_DELETE_INDEXES = 301,
    ID_SELECT_ALL = 401,
    ID_SELECT_NONE = 402,
    ID_CANVAS_SETTLE = 501,  // the timer that waits for a resize to come to rest
    ID_NORTH_UP = 611,       // View menu
    ID_TRUE_PROPORTIONS = 612,
    ID_WHOLE_PLOT = 613,
    ID_TREE_STATS = 614,
};

// One entry of the layer list.
struct Layer {
    int bit;
    int order;   // drawing-order key; the list is sorted ascending by it
    int group;   // 1 = plot layer, anything else = per-stem layer
    int alpha;   // stored only
    wxCheckBox* checkBox;  // owned by the panel
};

// The main frame: layer check boxes, stem list, canvas and zoom row, plus the state that
// ties them to the loaded dataset (layer list, bitmap caches, stem selection, helper).
// Frame construction lives in MainWindow.cpp, dataset loading in DatasetLoading.cpp, the menu
// commands in MenuCommands.cpp, files in and out in FileCommands.cpp, the view operations and
// caches in ViewOperations.cpp; the canvas is in Canvas.*.
class MainWindow : public wxFrame, public ViewerClient, public StemViewHost, public TreeStatsHost {
public:
    // askForDataset: run the start-up "Open Database File..." dialog as the last step
    // (tests pass false, since nobody could answer it).
    explicit MainWindow(bool askForDataset = true);
    // Width of the stem list in pixels, and the longest name it shows in full; longer
    // names end in an ellipsis there (the inspector shows up to kDetailedNameChars).
    static const int kStemListWidth = 180;
    static const size_t kShownNameLength = 28;
    static wxString ShortStemLabel(const wxString& name);
    // The search field finds a stem by any part of its name's first characters, as many
    // as the inspector shows; the list is also sorted by them.
    static const size_t kSearchedNameLength = kDetailedNameChars;
    ~MainWindow() override;

    // Layer list.
    void AppendLayer(int bit, const wxString& label, int group, int order, int alpha);
    void AppendLayer(int bit, const char* label, int group, int order, int alpha);
    int GetCheckedLayers() const;
    const std::vector<Layer>& GetLayers() const { return layers; }
    // Ticks exactly the layers named in checked (by label, within their group); names no
    // layer has are ignored. Sends no events and draws nothing.
    void CheckLayers(const RememberedLayers& checked);
    RememberedLayers CheckedLayers() const;
    // From now on the ticked layers are written to settingsFile whenever a layer box is
    // clicked and when the window closes. Without it (tests' own windows) nothing is written.
    void RememberLayersIn(const wxString& settingsFile);
    // Puts the frame where it stood when it last closed, when that still fits a display
    // (else only its size, centred; else the first place); from then on its place is written
    // to settingsFile when it closes. Without it (tests' own windows) the frame keeps its
    // fixed first size and nothing is written.
    void PlaceWindow(const wxString& settingsFile);
    // A first run's frame: this share of the display's client area each way, centred on it.
    static constexpr double kFirstShare = 0.8;
    static wxRect FirstPlace(const wxRect& clientArea);
    // The frame's rectangle without the room it took for the legend column.
    wxRect PlaceToRemember() const;

    // Dataset. LoadDatabase returns at once: an OpenDataset builds the render helper on a
    // thread of its own behind an application-modal progress window, and its completion
    // (delivered through CallAfter) shows it, or tells the user why the file could not be
    // loaded. A later load replaces one still running (stopped and joined).
    // SetRenderHelper only stores (closing the previous dataset); ShowNewDataset resets
    // the view to the whole plot, refills the stem list, refreshes and hands the helper to
    // the inspector, as after a completed load.
    void LoadDatabase(const wxString& path);
    // True from LoadDatabase until its completion has run on the main thread.
    bool IsLoading() const { return loadingDataset != nullptr; }
    // A first opening's index tables are written in the background after the map is shown,
    // with their progress in the status bar's third field. Closing the window, quitting and
    // an export wait for that write, with a note there; opening another dataset gives it up
    // (it rolls back; the next open builds the tables again).
    bool IsWritingIndexes() const { return indexWrite != nullptr; }
    void WaitForIndexWrite(const wxString& note);
    // Builds the render helper on the loading thread; tests replace it to make a load fail
    // in ways a file cannot (an exception). Empty means the real constructor.
    using HelperFactory = OpenDataset::HelperFactory;
    void SetHelperFactory(HelperFactory factory) { datasetOptions.makeHelper = std::move(factory); }
    // What every later load's OpenDataset starts with: its thread starter, helper factory
    // and test hooks (the window fills in the delivery and its own notifications).
    void SetDatasetOptions(OpenDataset::Options options) { datasetOptions = std::move(options); }
    void SetPrompts(std::unique_ptr<UserPrompts> replacement);
    void LoadStems();
    void SetRenderHelper(std::unique_ptr<RenderHelper> helper);
    RenderHelper* GetRenderHelper() const { return renderHelper; }
    void ShowNewDataset();

    // View operations.
    void RefreshView() override;
    void SelectStem(const wxString& name);
    void DeselectStem(const wxString& name);
    // Takes the released stems out of the selection, then adds the added ones (the last is
    // inspected), and draws once: thousands of stems at a time cost no more than their
    // number. SelectStem and DeselectStem are its one-stem forms.
    void ChangeSelection(const std::vector<wxString>& released, const std::vector<wxString>& added);
    // Changes of more stems than this are logged as one line, not a line each.
    static const size_t kLoggedOneByOne = 50;
    // A click on the map selects the nearest stem within kClickReachPixels of it, and only
    // it; Ctrl+click adds or removes that stem; a click that reaches none selects nothing.
    void OnClick(wxMouseEvent& event) override;
    static constexpr double kClickReachPixels = 10;  // a plain stem dot's radius
    void OnMoveView(int dx, int dy) override;
    // The status bar's readout (StatusReadout.cpp): what lies under the pointer, or the
    // dataset's summary once the pointer has left the canvas.
    void OnPointerOver(int x, int y) override;
    void OnPointerLeft() override;
    void OnZoom(ZoomEvent& event);
    // Keyboard and wheel navigation (the canvas's requests; see ViewerClient).
    void OnZoomAt(int steps, int x, int y) override;
    void OnZoomAboutCentre(int steps) override;
    void OnPanByTenths(int right, int down) override;
    void OnShowWholePlot() override;
    // The world point under a canvas pixel, through the transform the layers are drawn
    // with (so it follows North Up and True Proportions); false without a dataset or when
    // the view cannot be mapped.
    bool CanvasToWorld(double pixelX, double pixelY, double& worldX, double& worldY) const;
    // North Up and True Proportions as the View menu has them.
    const ViewOptions& GetViewOptions() const { return viewOptions; }
    void SetViewOptions(const ViewOptions& options);
    int GetZoomLevel() const { return zoomLevel; }
    void OnChangeLayer(wxCommandEvent& event);
    void OnListChange(wxCommandEvent& event);

    // Bitmap caches.
    bool IsPlotCached(unsigned int bit) const;
    wxBitmap GetPlotCache(unsigned int bit) const;
    void SetPlotCache(unsigned int bit, const wxBitmap& bitmap);
    void InvalidatePlotCache(unsigned int bit);
    void ClearPlotCache();
    bool IsStemCached(const wxString& name, unsigned int bit) const;
    wxBitmap GetStemCache(const wxString& name, unsigned int bit) const;
    void SetStemCache(const wxString& name, unsigned int bit, const wxBitmap& bitmap);
    void InvalidateStemCache(const wxString& name, unsigned int bit);
    void InvalidateStemCache(const wxString& name) override;
    void ClearStemCache();
    void PurgeCache();

    // Frame events.
    void OnMenuItem(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnClose(wxCloseEvent& event);
    // The canvas changed size; once the size settles the view renders at the new size.
    void OnCanvasSize(wxSizeEvent& event);
    void OnCanvasSettled(wxTimerEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    // Shows the end of a background index write and lets it go.
    void EndIndexWrite();

    // Files in and out (FileCommands.cpp): CSV import and export behind the progress window,
    // File > Open Recent, datasets dropped onto the window or named on the command line.
    // The recent list lives in configFile (tests give one of their own).
    void SetRecentDatasetsFile(const wxString& configFile);
    const RecentDatasets& GetRecentDatasets() const { return *recentDatasets; }
    void RememberDataset(const wxString& path);
    // Loads a dataset named outside a file dialog (command line, recent list, a drop): a
    // missing file is reported, never created. False when it was not started.
    bool OpenDatasetFile(const wxString& path);
    // Opens the first .db file of the list; false (with a message) when there is none.
    bool OpenDroppedFiles(const wxArrayString& files);
    // True while an import or export runs in the background.
    bool IsBusyWithFiles() const { return fileJobsInFlight > 0; }
    FileJobs& GetFileJobs() { return *fileJobs; }

    // For the parts of the program (and tests) that look at the controls.
    Viewer* GetViewer() const { return viewer; }
    ZoomCtrl* GetZoomCtrl() const { return zoomCtrl; }
    StemListView* GetStemList() const { return stemList; }
    wxStaticText* GetZoomLabel() const { return zoomLabel; }
    // Status bar fields: the pointer readout or dataset summary, notes on the drawn layers,
    // and the progress of background work.
    enum StatusField { StatusReadout = 0, StatusLayerNotes = 1, StatusBackground = 2 };
    wxPanel* GetPanel() const { return panel; }
    // Beside the canvas, shown while a checked grid layer has a legend.
    LegendPanel* GetLegendPanel() const { return legendPanel; }
    wxScrolledWindow* GetLeftPane() const { return leftPane; }
    InspectWindow* GetInspectWindow() const { return inspectWindow.get(); }
    // The full names of the stems, in list order (the list may show them shortened).
    const std::vector<wxString>& GetStemNames() const { return stemNames; }
    // The search field above the stem list: the list shows the stems whose names contain
    // its text (within their first kSearchedNameLength characters); Enter selects the only
    // one shown.
    wxTextCtrl* GetStemSearch() const { return stemSearch; }
    const std::vector<int>& GetSelectedStems() const { return selectedStems; }

    // Tree statistics and the cell's trees (TreeStatsCommands.cpp). View > Tree Statistics
    // opens the statistics window (null until then and after it closes); Shift+click on the
    // map lists the trees drawing from the cell under the pointer in the Cell window and
    // selects their stems.
    TreeStatsWindow* GetTreeStatsWindow() const { return treeStatsWindow.get(); }
    CellWindow* GetCellWindow() const { return cellWindow.get(); }
    void IdentifyCell(int x, int y);
    std::vector<wxString> MarkedTrees() const override;
    void SelectTreesOnly(const std::vector<wxString>& names) override;
    void FocusTree(const wxString& name) override;
    const wxString& GetCurrentStem() const { return currentStem; }

private:
    void BuildMenus();
    void BuildControls();
    void BuildSizers();
    void FitLeftPane();
    void SaveCheckedLayers() const;
    void CreateInspector();
    void ShowStemInInspector(const wxString& name);
    void ClearInspector();
    void HandInspectorTheHelper();
    void ToggleInspector();
    void AskForDataset();
    void StartLoad(const wxString& path, bool fromOpenCommand);
    // The completion of the load of loading (dropped when a later load replaced it).
    void FinishLoad(OpenDataset* loading, bool fromOpenCommand);
    // The shown dataset's index write stored a table or ended (delivered from its thread).
    void OnIndexWriteMoved();
    // Draws the chosen trees left waiting once nothing holds their layers any more, and says
    // what they wait for meanwhile; run whenever a task they may wait for has ended.
    void DrawWaitingStems();
    // Closes the dataset shown (its background work stopped and joined) and shows helper.
    void ReplaceShownDataset(std::unique_ptr<OpenDataset> next);
    // datasetOptions with the window's delivery (CallAfter) and notifications filled in.
    OpenDataset::Options WindowDatasetOptions();
    // Makes a tree's own grid before its first layer (TreeIndexing.cpp) behind a progress
    // window with Cancel; false when cancelled (the file and the view stay as they were).
    bool MakeTreeIndex(const wxString& name);
    void ResetZoomControl();
    // Menu commands.
    void OpenDatasetCommand();
    void SaveImageCommand();
    // What the canvas shows, as a figure's content: its layers in their order and the trees
    // drawn.
    FigureContent FigureOfView() const;
    void PreferencesCommand();
    void SelectNoneCommand();
    // Drops every selected stem (listed or not) without drawing; false when none was.
    bool ClearSelection();
    // The map click at canvas pixel (x, y), Ctrl held or not (StemClicks.cpp).
    void ClickStems(int x, int y, bool toggle);
    // The placed stem nearest to canvas pixel (x, y) within kClickReachPixels, or "".
    wxString StemWithinReach(int x, int y) const;
    void DeleteIndexTablesCommand();
    void ImportCsvCommand();
    void ExportGridCommand();
    // Export GeoTIFF (the selected trees as bands), ASCII Grid (total uptake) or the stems
    // as a GeoPackage, by menu id.
    void ExportGisCommand(int id);
    void OpenRecentCommand(int id);
    void InstallFileFeatures();
    void RebuildRecentMenu();
    // Delete Index Tables once confirmed: one job behind the progress window that drops the
    // tables in one transaction (a cancel rolls it back), then rewrites the file without
    // their pages, then says what happened.
    void DeleteIndexTablesJob();
    // Runs work behind the progress window on a thread of fileJobs; finish on the main thread.
    void StartFileJob(const char* description, std::function<std::string(ProgressMonitor&)> work,
                      std::function<void(const std::string& failure, bool cancelled)> finish);
    wxString StemNameAt(int index) const;
    // Position of a stem in the list, by its exact name (case counts), or wxNOT_FOUND.
    int StemIndexOf(const wxString& name) const;
    // The transform the layers of the current view are drawn with, at the canvas size.
    ViewTransform CanvasTransform() const;
    void ShowDatasetSummary();
    void ShowLayerNotes();
    // Tells the helper whether the stem layers are greyed out now, and drops their cached
    // bitmaps when that, or the stems kept in colour, changed since they were drawn.
    void SyncGreyOut();
    // Rows of the list and the stems in them (indexes of stemNames); wxNOT_FOUND when the
    // row does not exist or the stem is filtered out.
    int StemAtRow(int row) const;
    int RowOfStem(int index) const;
    // Fills the list with the stems the search text matches, their selection kept.
    void ShowMatchingStems();
    void OnSearchEnter(wxCommandEvent& event);
    void UpdateZoomLabel();
    // Shows the legend of the checked grid layers beside the canvas (hidden without one) and
    // lays the frame out again when that moves the canvas's edge.
    void UpdateLegend();
    // One zoom step about the window's centre, keeping zoomLevel; false when refused.
    bool StepZoom(bool in);
    // Zoom steps (positive: in) about a canvas pixel, whose world point stays under it, or
    // about the window's centre without one. The zoom control follows; steps past its
    // shallowest or deepest level are not taken.
    void ZoomSteps(int steps, const wxPoint2DDouble* anchorPixel);
    // Moves the world window by a world distance on each axis.
    void ShiftWindow(double worldDx, double worldDy);
    void ViewOptionCommand(int id);
    void TreeStatsCommand();
    // Tells the statistics window of the dataset shown now, and of the selection.
    void TellTreeStats(bool datasetChanged);

    wxMenuBar* menuBar;
    wxMenu* fileMenu;
    wxMenu* editMenu;
    wxMenu* viewMenu = nullptr;
    wxMenu* advancedMenu;
    wxMenu* windowMenu;
    wxPanel* panel;
    wxScrolledWindow* leftPane;  // the left column's controls, scrolled when short
    wxStaticBox* plotLayersBox;
    wxStaticBox* stemLayersBox;
    wxStaticBox* stemsBox;
    StemListView* stemList;
    wxStaticText* caption;
    Viewer* viewer;
    LegendPanel* legendPanel = nullptr;
    wxBoxSizer* legendRow = nullptr;
    static const int kLegendBorder = 10;
    wxStaticText* zoomLabel;
    ZoomCtrl* zoomCtrl;
    wxBoxSizer* frameSizer;
    wxBoxSizer* panelSizer;
    wxBoxSizer* leftColumn;
    wxStaticBoxSizer* plotLayersSizer;
    wxStaticBoxSizer* stemLayersSizer;
    wxStaticBoxSizer* stemsSizer;
    wxBoxSizer* rightColumn;
    wxBoxSizer* zoomRow;
    std::vector<Layer> layers;
    wxString placeFile;  // where the frame's place is remembered; empty: nowhere
    int legendWidening = 0;  // how much the frame grew for the legend, given back when it hides
    wxString layersFile;  // where the ticked layers are remembered; empty: nowhere
    std::map<unsigned int, wxBitmap> plotCache;
    // The canvas size the cached bitmaps were rendered at.
    wxSize renderedCanvas;
    wxTimer canvasSettle;
    // The shown dataset's background write, until the window has shown its end.
    std::shared_ptr<IndexTableWrite> indexWrite;
    // A chosen tree's own layers were left out of a refresh until they can be built
    // (RenderHelper::StemWaits); DrawWaitingStems draws them then.
    bool stemsAwait = false;
    // A tree's first index is being made; a refresh asked for meanwhile follows it.
    bool makingTreeIndex = false;
    bool refreshAfterTreeIndex = false;
    // A load's completion that came meanwhile: it would close the dataset being indexed.
    std::function<void()> finishAfterTreeIndex;
    bool treeRowsNoted = false;  // status field 2 says the trees' rows are being read
    std::map<wxString, std::map<unsigned int, wxBitmap>> stemCache;
    wxString currentStem;
    std::vector<int> selectedStems;
    // Every stem of the dataset, unshortened, in natural order (T2 before T10): every lookup
    // by name or index uses these. The list shows those the search matches.
    std::vector<wxString> stemNames;
    wxTextCtrl* stemSearch = nullptr;
    std::vector<int> shownStems;  // per list row, the index of its stem in stemNames
    std::vector<int> rowOfStem;   // per stem of stemNames, its list row or wxNOT_FOUND
    std::vector<char> stemSelected;  // per stem of stemNames, whether selectedStems holds it
    std::map<wxString, int> stemIndexByName;  // exact names (case counts) to stemNames
    NameSearch stemNameSearch;    // stemNames, searched as the search field reads them
    // The dataset shown and its background work; renderHelper is its helper (or null).
    std::unique_ptr<OpenDataset> shownDataset;
    RenderHelper* renderHelper = nullptr;
    // The load running, if any, and its progress window.
    std::unique_ptr<OpenDataset> loadingDataset;
    wxWeakRef<wxWindow> loadProgress;
    // The inspector destroys itself when a close cannot be refused; the reference then
    // turns null instead of dangling.
    wxWeakRef<InspectWindow> inspectWindow;
    wxWeakRef<TreeStatsWindow> treeStatsWindow;
    wxWeakRef<CellWindow> cellWindow;
    std::unique_ptr<UserPrompts> prompts;
    OpenDataset::Options datasetOptions;
    std::unique_ptr<RecentDatasets> recentDatasets;
    wxMenu* recentMenu = nullptr;
    int fileJobsInFlight = 0;
    // Owns the file jobs' threads: destroyed first, it stops and joins them.
    std::unique_ptr<FileJobs> fileJobs;
    wxString datasetPath;  // of the dataset last loaded, for the grid export
    // The stems the cached stem layers keep in colour; empty when drawn without greying.
    std::vector<wxString> greyedOutAround;
    ViewOptions viewOptions;
    // The zoom level the window shows (see ZoomStepShare); the zoom control may run ahead
    // of it while its events are queued.
    int zoomLevel = static_cast<int>(kWholePlotZoomLevel);

    wxDECLARE_EVENT_TABLE();
};

#endif
