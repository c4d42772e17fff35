// The main frame: construction, layout, menus, layer list, frame events and the inspector.
#include "app/MainWindow.h"
#include "support/Waits.h"

#include "model/IndexTableWrite.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "app/LegendPanel.h"
#include "prefs/Preferences.h"
#include "prefs/RecentDatasets.h"
#include "render/RenderHelper.h"
#include "support/Log.h"

const int MainWindow::kStemListWidth;
const size_t MainWindow::kShownNameLength;
const size_t MainWindow::kSearchedNameLength;
const int MainWindow::kLegendBorder;

static_assert(wxID_EXIT == 5006 && wxID_PREFERENCES == 5022,
              "menu ids are part of the program's interface");

wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
    EVT_CHECKBOX(wxID_ANY, MainWindow::OnChangeLayer)
    EVT_LISTBOX(wxID_ANY, MainWindow::OnListChange)
    EVT_MENU(wxID_ANY, MainWindow::OnMenuItem)
    EVT_ZOOM(MainWindow::OnZoom)
    EVT_SIZE(MainWindow::OnSize)
    EVT_MOVE(MainWindow::OnMove)
    EVT_CLOSE(MainWindow::OnClose)
wxEND_EVENT_TABLE()

MainWindow::MainWindow(bool askForDataset)
    : wxFrame(nullptr, wxID_ANY, "Quillfen", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE),
      menuBar(nullptr),
      fileMenu(nullptr),
      editMenu(nullptr),
      advancedMenu(nullptr),
      windowMenu(nullptr),
      panel(nullptr),
      leftPane(nullptr),
      plotLayersBox(nullptr),
      stemLayersBox(nullptr),
      stemsBox(nullptr),
      stemList(nullptr),
      caption(nullptr),
      viewer(nullptr),
      zoomLabel(nullptr),
      zoomCtrl(nullptr),
      frameSizer(nullptr),
      panelSizer(nullptr),
      leftColumn(nullptr),
      plotLayersSizer(nullptr),
      stemLayersSizer(nullptr),
      stemsSizer(nullptr),
      rightColumn(nullptr),
      zoomRow(nullptr),
      inspectWindow(nullptr),
      prompts(std::make_unique<UserPrompts>()) {
    Hide();
    SetSize(750, 550);
    BuildMenus();
    BuildControls();
    // Readout or summary, notes on the drawn layers, background work.
    CreateStatusBar(3);
    BuildSizers();
    CreateInspector();
    InstallFileFeatures();
    zoomCtrl->SetMinValue(1);
    zoomCtrl->SetMaxValue(kDeepestZoomLevel);
    zoomCtrl->SetStep(1);
    zoomCtrl->SetValue(1);
    Show();
    if (askForDataset) AskForDataset();
}

MainWindow::~MainWindow() {
    // Never lost: a write still running is waited for (the close handler showed the note).
    if (indexWrite) indexWrite->Wait();
    // Their tasks deliver to this window: they are stopped and joined while it is whole. A
    // load still running is given up.
    loadingDataset.reset();
    if (inspectWindow) inspectWindow->SetRenderHelper(nullptr);
    renderHelper = nullptr;
    indexWrite.reset();
    shownDataset.reset();
}

void MainWindow::BuildMenus() {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    fileMenu->Append(ID_OPEN_DATASET, "&Open Dataset...\tCtrl+o", "");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_SAVE_IMAGE, "&Save Current Image...\tCtrl+S", "");
    fileMenu->Append(wxID_EXIT, "&Quit", "");
    editMenu = new wxMenu;
    editMenu->Append(ID_SELECT_ALL, "Select &All\tCtrl+a", "");
    editMenu->Append(ID_SELECT_NONE, "Select &None\tCtrl+shift+a", "");
    advancedMenu = new wxMenu;
    advancedMenu->Append(ID_DELETE_INDEXES, "&Delete Index Tables", "");
    advancedMenu->Append(wxID_PREFERENCES, "&Preferences...\tCtrl+,", "");
    // The map's layout, remembered between runs.
    if (gPrefs) {
        viewOptions.northUp = gPrefs->GetNorthUp();
        viewOptions.trueProportions = gPrefs->GetTrueProportions();
    }
    viewMenu = new wxMenu;
    viewMenu->AppendCheckItem(ID_NORTH_UP, "&North Up", "Draw the map with north at the top");
    viewMenu->AppendCheckItem(ID_TRUE_PROPORTIONS, "&True Proportions",
                              "Draw a metre the same length on both axes");
    viewMenu->AppendSeparator();
    // Home on the map does this too; as a menu accelerator it would take Home from the
    // stem list.
    viewMenu->Append(ID_WHOLE_PLOT, "&Whole Plot", "Show the whole plot again");
    viewMenu->AppendSeparator();
    viewMenu->Append(ID_TREE_STATS, "Tree &Statistics...", "Each tree's uptake, area, shared share and distance");
    viewMenu->Check(ID_NORTH_UP, viewOptions.northUp);
    viewMenu->Check(ID_TRUE_PROPORTIONS, viewOptions.trueProportions);
    windowMenu = new wxMenu;
    windowMenu->Append(ID_SHOW_INSPECTOR, "Show &Inspector\tCtrl+I", "");
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(editMenu, "&Edit");
    menuBar->Append(viewMenu, "&View");
    menuBar->Append(advancedMenu, "&Advanced");
    menuBar->Append(windowMenu, "&Window");
    // Select All has no command behind it; it stays visible but can never be chosen.
    editMenu->Enable(ID_SELECT_ALL, false);
    SetMenuBar(menuBar);
}

void MainWindow::BuildControls() {
    panel = new wxPanel(this, wxID_ANY);
    // The left column scrolls when the window is too short for it, so no control is cut off.
    leftPane = new wxScrolledWindow(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    leftPane->SetScrollRate(0, 10);
    plotLayersBox = new wxStaticBox(leftPane, wxID_ANY, "Plot Layers");
    stemLayersBox = new wxStaticBox(leftPane, wxID_ANY, "Individual Stem Layers");
    stemsBox = new wxStaticBox(leftPane, wxID_ANY, "Available Stems");
    // Extended selection: a plain click selects one stem, Ctrl+click toggles one and
    // Shift+click selects a range, as in any list; virtual, for plots of 10^5 stems.
    stemList = new StemListView(leftPane);
    // A fixed width, so that no stem name, however long, can push the canvas aside.
    stemList->SetMinSize(wxSize(kStemListWidth, -1));
    stemSearch = new wxTextCtrl(leftPane, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxSize(kStemListWidth, -1), wxTE_PROCESS_ENTER);
    stemSearch->SetHint("Search");
    stemSearch->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowMatchingStems(); });
    stemSearch->Bind(wxEVT_TEXT_ENTER, &MainWindow::OnSearchEnter, this);
    caption = new wxStaticText(panel, wxID_ANY, "Visualization", wxDefaultPosition,
                               wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    viewer = new Viewer(panel);
    legendPanel = new LegendPanel(this);
    legendPanel->Hide();
    viewer->Bind(wxEVT_SIZE, &MainWindow::OnCanvasSize, this);
    canvasSettle.SetOwner(this, ID_CANVAS_SETTLE);
    Bind(wxEVT_TIMER, &MainWindow::OnCanvasSettled, this, ID_CANVAS_SETTLE);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnCloseWindow, this);
    zoomLabel = new wxStaticText(panel, wxID_ANY, "?%", wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_SIMPLE);
    zoomCtrl = new ZoomCtrl(panel, 1, 100, 10, 1);
}

void MainWindow::BuildSizers() {
    frameSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer = new wxBoxSizer(wxHORIZONTAL);
    leftColumn = new wxBoxSizer(wxVERTICAL);
    plotLayersSizer = new wxStaticBoxSizer(plotLayersBox, wxVERTICAL);
    stemLayersSizer = new wxStaticBoxSizer(stemLayersBox, wxVERTICAL);
    stemsSizer = new wxStaticBoxSizer(stemsBox, wxVERTICAL);
    rightColumn = new wxBoxSizer(wxVERTICAL);
    zoomRow = new wxBoxSizer(wxHORIZONTAL);

    // The legend stands right of the panel, so right of the canvas. The frame widens by the
    // legend's width when it appears (UpdateLegend), so the panel and the canvas in it keep
    // their size; hidden, it takes no room at all.
    legendRow = new wxBoxSizer(wxHORIZONTAL);
    legendRow->Add(panel, 1, wxEXPAND, 0);
    legendRow->Add(legendPanel, 0, wxEXPAND | wxTOP | wxRIGHT, kLegendBorder);
    frameSizer->Add(legendRow, 1, wxEXPAND, 0);
    frameSizer->Add(15, 15);

    panelSizer->Add(leftPane, 0, wxEXPAND | wxALL, 10);
    panelSizer->Add(rightColumn, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 10);
    leftColumn->SetMinSize(100, -1);

    leftColumn->Add(plotLayersSizer, 0, wxEXPAND);
    leftColumn->Add(stemLayersSizer, 0, wxEXPAND);
    leftColumn->Add(stemsSizer, 1, wxEXPAND);
    stemsSizer->SetMinSize(-1, 100);
    stemsSizer->Add(stemSearch, 0, wxEXPAND | wxBOTTOM, 3);
    stemsSizer->Add(stemList, 1, wxEXPAND);

    // The caption spans the column and centres its text itself (its style), since an
    // expanded item takes no alignment flag.
    rightColumn->Add(caption, 0, wxEXPAND | wxBOTTOM, 5);
    rightColumn->Add(viewer, 1, wxEXPAND | wxBOTTOM, 3);
    rightColumn->Add(zoomRow, 0, wxEXPAND);

    zoomRow->Add(zoomLabel, 0, wxALIGN_CENTER | wxRIGHT, 5);
    zoomRow->Add(zoomCtrl, 1, 0);

    leftPane->SetSizer(leftColumn);
    panel->SetSizer(panelSizer);
    SetSizer(frameSizer);
    FitLeftPane();
}

void MainWindow::FitLeftPane() {
    // As wide as its content (plus a scroll bar), so nothing is cut off at the side; as
    // short as the window needs, since it scrolls.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, leftPane);
    leftPane->SetMinSize(wxSize(leftColumn->GetMinSize().GetWidth() + std::max(scrollBar, 0), 60));
    leftPane->FitInside();
    Layout();
    panel->Layout();
}

void MainWindow::AppendLayer(int bit, const wxString& label, int group, int order, int alpha) {
    wxCheckBox* box = new wxCheckBox(leftPane, wxID_ANY, label);
    box->SetValue(false);
    (group == 1 ? plotLayersSizer : stemLayersSizer)->Add(box, 0, 0, 0);

    Layer layer{bit, order, group, alpha, box};
    std::vector<Layer>::iterator place;
    if (order == -1)
        place = layers.end();
    else if (order == 0)
        place = layers.begin();
    else
        place = std::find_if(layers.begin(), layers.end(),
                             [order](const Layer& other) { return other.order >= order; });
    layers.insert(place, layer);
    FitLeftPane();
}

void MainWindow::AppendLayer(int bit, const char* label, int group, int order, int alpha) {
    AppendLayer(bit, wxString::FromUTF8(label), group, order, alpha);
}

int MainWindow::GetCheckedLayers() const {
    int bits = 0;
    for (const Layer& layer : layers)
        if (layer.checkBox->GetValue()) bits |= layer.bit;
    return bits;
}

void MainWindow::CheckLayers(const RememberedLayers& checked) {
    for (const Layer& layer : layers) {
        const std::vector<wxString>& labels = layer.group == 1 ? checked.plotLayers : checked.stemLayers;
        const wxString label = layer.checkBox->GetLabel();
        layer.checkBox->SetValue(std::find(labels.begin(), labels.end(), label) != labels.end());
    }
}

RememberedLayers MainWindow::CheckedLayers() const {
    RememberedLayers checked;
    checked.recorded = true;
    // In the order of the boxes on screen, so the file reads like the window.
    for (wxWindow* child : leftPane->GetChildren())
        for (const Layer& layer : layers)
            if (layer.checkBox == child && layer.checkBox->GetValue())
                (layer.group == 1 ? checked.plotLayers : checked.stemLayers).push_back(layer.checkBox->GetLabel());
    return checked;
}

void MainWindow::RememberLayersIn(const wxString& settingsFile) { layersFile = settingsFile; }

void MainWindow::SaveCheckedLayers() const {
    if (!layersFile.empty()) SaveRememberedLayers(CheckedLayers(), layersFile);
}

wxRect MainWindow::FirstPlace(const wxRect& clientArea) {
    const wxSize size(static_cast<int>(clientArea.GetWidth() * kFirstShare),
                      static_cast<int>(clientArea.GetHeight() * kFirstShare));
    return wxRect(clientArea.GetPosition() + (clientArea.GetSize() - size) / 2, size);
}

namespace {

// The client area of the display under rect's middle, or of the primary one.
wxRect ClientAreaFor(const wxRect& rect) {
    int index = wxDisplay::GetFromPoint(rect.GetPosition() + rect.GetSize() / 2);
    if (index == wxNOT_FOUND) index = 0;
    return wxDisplay(static_cast<unsigned int>(index)).GetClientArea();
}

}  // namespace

void MainWindow::PlaceWindow(const wxString& settingsFile) {
    placeFile = settingsFile;
    const wxRect primary = wxDisplay(0u).GetClientArea();
    wxRect place = FirstPlace(primary);
    const RememberedPlace remembered = LoadRememberedPlace(settingsFile);
    if (remembered.recorded) {
        const wxRect rect(remembered.rect.x, remembered.rect.y, remembered.rect.width, remembered.rect.height);
        // A place on a display since unplugged, or a size from a larger screen, would put
        // the window where nobody can reach its title bar.
        bool onDisplay = false;
        for (unsigned int k = 0; k < wxDisplay::GetCount(); ++k)
            onDisplay = onDisplay || wxDisplay(k).GetClientArea().Contains(rect);
        if (onDisplay)
            place = rect;
        else if (rect.GetWidth() <= primary.GetWidth() && rect.GetHeight() <= primary.GetHeight())
            place = wxRect(primary.GetPosition() + (primary.GetSize() - rect.GetSize()) / 2, rect.GetSize());
    }
    SetSize(place);
    Layout();
    if (inspectWindow) {
        const wxRect area = ClientAreaFor(place);
        const int right = area.GetRight() + 1 - inspectWindow->GetSize().GetWidth();
        // Beside the frame when there is room, else over its right edge (it floats on it).
        inspectWindow->Move(std::max(std::min(place.GetRight() + 21, right), area.GetLeft()), place.GetY());
    }
}

wxRect MainWindow::PlaceToRemember() const {
    wxRect rect = GetRect();
    rect.SetWidth(std::max(rect.GetWidth() - legendWidening, 1));
    return rect;
}

void MainWindow::OnClose(wxCloseEvent& event) {
    SaveCheckedLayers();
    if (!placeFile.empty() && !IsIconized()) {
        const wxRect place = PlaceToRemember();
        SaveRememberedPlace(ScreenRect{place.x, place.y, place.width, place.height}, placeFile);
    }
    event.Skip();  // the toolkit's own handling destroys the window
}

void MainWindow::OnSize(wxSizeEvent& event) {
    Logf(LOG_RUN, "Window resized. Is now (%d, %d)", event.GetSize().GetWidth(),
         event.GetSize().GetHeight());
    event.Skip();
}

void MainWindow::OnCanvasSize(wxSizeEvent& event) {
    event.Skip();
    // A drag of the window's edge sends a stream of sizes: render once it comes to rest.
    canvasSettle.StartOnce(CurrentWaits().canvasSettleMs);
}

void MainWindow::OnCanvasSettled(wxTimerEvent&) {
    if (!renderHelper || viewer->GetSize() == renderedCanvas) return;
    RefreshView();
}

void MainWindow::OnMove(wxMoveEvent& event) {
    Logf(LOG_RUN, "Window moved. Now at (%d, %d)", event.GetPosition().x,
         event.GetPosition().y);
    event.Skip();
}

// ---------------------------------------------------------------------------------------
// Inspector.

void MainWindow::CreateInspector() {
    inspectWindow = new InspectWindow(this, renderHelper);
    wxRect frame = GetRect();
    inspectWindow->Move(frame.GetX() + frame.GetWidth() + 20, frame.GetY());
}

void MainWindow::ShowStemInInspector(const wxString& name) {
    if (!inspectWindow) return;
    inspectWindow->SetStem(name);
    inspectWindow->ShowStemRow(name);
}

void MainWindow::ClearInspector() {
    if (!inspectWindow) return;
    inspectWindow->SetStem(wxString());
    inspectWindow->ClearInfo();
}

void MainWindow::HandInspectorTheHelper() {
    if (inspectWindow) inspectWindow->SetRenderHelper(renderHelper);
}

void MainWindow::ToggleInspector() {
    Logf(LOG_RUN, "Inspect window toggled.");
    if (inspectWindow) inspectWindow->Show(!inspectWindow->IsShown());
}
