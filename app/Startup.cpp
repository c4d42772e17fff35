/*
 * Brings the program up and logs its start and end. StartApplication works in a fixed order:
 * preferences and logs, then the image handler, then the window, whose layers are registered
 * before the remembered ticks are applied to them. VizApp runs it when the toolkit starts, and
 * opens a dataset named on the command line only after it has returned.
 */
#include "app/Startup.h"

#include <wx/image.h>

#include "app/MainWindow.h"
#include "data/VersionProbe.h"
#include "prefs/Preferences.h"
#include "prefs/RememberedPrefs.h"
#include "support/Log.h"

// A bit is unique only within its group: 1 stands for a blocks layer in both. The order values run
// from 0 to 13, once each across the two groups, so the group 2 layers (4 to 6) lie above the
// clouds of group 1 (2 and 3) and below the stem maps (7 to 9).
const LayerCatalogueEntry kLayerCatalogue[14] = {
    {1, "Total Nitrogen Uptake (blocks)", 1, 0, 150},
    {2, "# of Trees Drawing (blocks)", 1, 1, 150},
    {512, "Total Nitrogen Uptake (clouds)", 1, 2, 255},
    {1024, "# of Trees Drawing (clouds)", 1, 3, 255},
    {4, "Total Nitrogen Uptake (isoline)", 1, 10, 255},
    {8, "# of Tree Drawing (isoline)", 1, 11, 255},
    {16, "Stem Map (Plain)", 1, 7, 255},
    {64, "Stem Map (Crown)", 1, 8, 255},
    {32, "Stem Map (DBH)", 1, 9, 255},
    {128, "Stem Labels", 1, 12, 255},
    {256, "Scale", 1, 13, 255},
    {1, "Nitrogen Uptake (Blocks)", 2, 4, 150},
    {2, "Nitrogen Uptake (Isoline)", 2, 6, 255},
    {4, "Nitrogen Uptake (Cloud)", 2, 5, 255},
};

void RegisterLayerCatalogue(MainWindow* window) {
    for (const LayerCatalogueEntry& entry : kLayerCatalogue)
        window->AppendLayer(entry.bit, entry.label, entry.group, entry.order, entry.alpha);
}

RememberedLayers FirstRunLayers() {
    RememberedLayers layers;
    // These repeat labels from kLayerCatalogue, so a label reworded there must be changed here as
    // well.
    layers.plotLayers = {"Total Nitrogen Uptake (blocks)", "Stem Map (Plain)", "Scale"};
    return layers;
}

void RestoreCheckedLayers(MainWindow* window, const wxString& settingsFile) {
    RememberedLayers remembered = LoadRememberedLayers(settingsFile);
    // The recorded flag decides, not whether the remembered lists are empty.
    window->CheckLayers(remembered.recorded ? remembered : FirstRunLayers());
    window->RememberLayersIn(settingsFile);
}

MainWindow* StartApplication(bool askForDataset) {
    if (!gPrefs) {
        gPrefs = new Preferences();
        LoadRememberedPrefs(*gPrefs, RememberedPrefsFile());
    }
    // Erased before the first line is written to it, or the banner would be lost.
    EraseLog(LOG_RUN);
    Logf(LOG_CONSOLE, "Quillfen Application Starting. Version %s (%s) %s", "0.27", "Mac",
         "Release");
    Logf(LOG_ERROR | LOG_RUN, "Quillfen Application Starting. Version %s (%s) %s", "0.27",
         "Mac", "Release");

    // Read only to report its version: a missing file or one that is no dataset reads as a
    // dataset without a version row, and nothing is created or written.
    Logf(LOG_CONSOLE, "Database version: %f", ReadDatasetVersion("small-set.db"));

    // wxImage reads PNG only with a handler registered. It takes ownership of the handler, and the
    // test keeps a second one from being added.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

    MainWindow* window = new MainWindow(askForDataset);
    wxTheApp->SetTopWindow(window);
    RegisterLayerCatalogue(window);
    RestoreCheckedLayers(window, RememberedPrefsFile());
    window->PlaceWindow(RememberedPrefsFile());

    Logf(LOG_CONSOLE, "Quillfen Application Started.");
    Logf(LOG_ERROR | LOG_RUN, "Quillfen Application Started.");
    return window;
}

bool VizApp::OnInit() {
    // "quillfen FILE.db" opens that dataset instead of asking for one (main has already
    // read the options and hands on at most the file name).
    wxString dataset = argc > 1 ? argv[1] : wxString();
    // An empty file name counts as none, so the window asks for a dataset then too.
    MainWindow* window = StartApplication(dataset.empty());
    if (!dataset.empty()) window->OpenDatasetFile(dataset);
    return true;
}

int VizApp::OnExit() {
    Logf(LOG_CONSOLE, "Session ended.");
    Logf(LOG_ERROR | LOG_RUN, "Session ended.");
    return wxApp::OnExit();
}
