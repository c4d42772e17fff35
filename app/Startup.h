#ifndef QUILLFEN_APP_MAIN_H
#define QUILLFEN_APP_MAIN_H

#include <wx/app.h>
#include <wx/string.h>

#include "prefs/RememberedPrefs.h"

class MainWindow;

// One entry of the layer catalogue: what AppendLayer receives for each check box.
struct LayerCatalogueEntry {
    int bit;
    const char* label;
    int group;  // 1 = plot layers, 2 = individual stem layers
    int order;  // drawing order, lowest at the bottom
    int alpha;
};

// The fourteen layers in registration order (the order of the check boxes on screen).
extern const LayerCatalogueEntry kLayerCatalogue[14];

void RegisterLayerCatalogue(MainWindow* window);

// What a first run (no layers remembered yet) shows: the uptake blocks with the stems on
// them and the scale, so a new user sees a map rather than a black canvas.
RememberedLayers FirstRunLayers();
// Ticks the layers remembered in settingsFile (FirstRunLayers when it records none) and
// has the window remember them there from now on.
void RestoreCheckedLayers(MainWindow* window, const wxString& settingsFile);

// The whole start-up: preferences, logs and banner, version probe of "small-set.db", PNG
// handler, main window (recorded as the top window), layer catalogue with the remembered
// layers ticked, started line.
// askForDataset is handed to the main window (false skips the start-up open dialog).
MainWindow* StartApplication(bool askForDataset);

class VizApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

#endif
