#ifndef QUILLFEN_APP_MAIN_H
#define QUILLFEN_APP_MAIN_H

#include <wx/app.h>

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

// The whole start-up: preferences, logs and banner, version probe of "small-set.db", PNG
// handler, main window (recorded as the top window), layer catalogue, started line.
// askForDataset is handed to the main window (false skips the start-up open dialog).
MainWindow* StartApplication(bool askForDataset);

class VizApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

#endif
