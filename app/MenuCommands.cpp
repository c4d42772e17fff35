// The main window's menu commands.
#include "app/MainWindow.h"

#include <set>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/utils.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/LegendPanel.h"
#include "data/Dataset.h"
#include "prefs/Preferences.h"
#include "prefs/PrefsWindow.h"
#include "prefs/RememberedImage.h"
#include "render/FigureFile.h"
#include "render/LegendPicture.h"
#include "support/Utf8.h"
#include "prefs/RememberedPrefs.h"
#include "render/RenderHelper.h"
#include "render/WorldFile.h"
#include "support/Log.h"
#include "support/Utf8.h"

void MainWindow::SetPrompts(std::unique_ptr<UserPrompts> replacement) {
    if (replacement) prompts = std::move(replacement);
}

// ---------------------------------------------------------------------------------------
// Commands.

void MainWindow::OnMenuItem(wxCommandEvent& event) {
    switch (event.GetId()) {
        case ID_OPEN_DATASET:
            OpenDatasetCommand();
            break;
        case ID_SAVE_IMAGE:
            SaveImageCommand();
            break;
        case wxID_EXIT:
            WaitForIndexWrite("Saving the index tables before quitting...");
            wxTheApp->ExitMainLoop();
            break;
        case wxID_PREFERENCES:
            PreferencesCommand();
            break;
        case ID_SELECT_NONE:
            SelectNoneCommand();
            break;
        case ID_DELETE_INDEXES:
            DeleteIndexTablesCommand();
            break;
        case ID_SHOW_INSPECTOR:
            ToggleInspector();
            break;
        case ID_IMPORT_CSV:
            ImportCsvCommand();
            break;
        case ID_EXPORT_GRID:
            ExportGridCommand();
            break;
        case ID_EXPORT_GEOTIFF:
        case ID_EXPORT_ASCII_GRID:
        case ID_EXPORT_STEMS_GPKG:
            ExportGisCommand(event.GetId());
            break;
        case ID_NORTH_UP:
        case ID_TRUE_PROPORTIONS:
            ViewOptionCommand(event.GetId());
            break;
        case ID_WHOLE_PLOT:
            OnShowWholePlot();
            break;
        case ID_TREE_STATS:
            TreeStatsCommand();
            break;
        default:  // Select All (disabled) and anything unknown
            if (event.GetId() >= ID_RECENT_FIRST && event.GetId() <= ID_RECENT_LAST) OpenRecentCommand(event.GetId());
            break;
    }
}

void MainWindow::ViewOptionCommand(int id) {
    ViewOptions options = viewOptions;
    const bool on = viewMenu->IsChecked(id);
    if (id == ID_NORTH_UP) options.northUp = on;
    else options.trueProportions = on;
    SetViewOptions(options);
    if (gPrefs) {
        gPrefs->SetNorthUp(options.northUp);
        gPrefs->SetTrueProportions(options.trueProportions);
        SaveRememberedPrefs(*gPrefs, RememberedPrefsFile());
    }
}

void MainWindow::OpenDatasetCommand() {
    wxString path = prompts->ChooseDatasetToOpen(this);
    if (path.empty()) return;
    // "File loaded." is logged when the load has succeeded, not before.
    StartLoad(path, true);
}

FigureContent MainWindow::FigureOfView() const {
    FigureContent content;
    // The layers in the order the canvas stacks them, each tree's own at their place.
    for (const Layer& layer : layers) {
        if (!layer.checkBox->GetValue()) continue;
        const unsigned int bit = static_cast<unsigned int>(layer.bit);
        content.order.push_back({layer.group != 1, bit});
        (layer.group == 1 ? content.plotLayers : content.treeLayers) |= bit;
    }
    for (int index : selectedStems) {
        const wxString name = StemNameAt(index);
        // A tree whose layers the canvas does not show yet is left out, as on the screen.
        if (!renderHelper->StemWaits(name)) content.trees.push_back(name);
    }
    return content;
}

void MainWindow::SaveImageCommand() {
    wxString path = prompts->ChooseImageToSave(this);
    if (path.empty()) return;
    // A name typed without an extension gets the one of the format written, as save
    // dialogs do.
    if (!wxDirExists(path) && !wxFileName(path).HasExt()) path += ".png";
    // The picture as last painted; before any paint there is nothing to save.
    wxBitmap composite = viewer->GetBitmap();
    if (!composite.IsOk() || !renderHelper) return;
    const Legend& legend = legendPanel->GetLegend();
    const bool legendOffered = !legend.Empty() && legendPanel->IsShown();

    ImageChoices choices;
    const wxString settings = RememberedPrefsFile();
    LoadImageChoices(choices, settings);
    choices.width = composite.GetWidth();
    choices.height = composite.GetHeight();
    choices.legendOffered = legendOffered;
    if (!prompts->ChooseImageOptions(this, choices)) return;
    SaveImageChoices(choices, settings);
    // The legend goes beside the map, never over it, and only when asked for.
    const bool withLegend = legendOffered && (choices.legendAnswered ? choices.legend : prompts->IncludeLegendInImage(this));
    // Any other extension is written as PNG, as it always was.
    FigureFormat format = FigureFormat::Png;
    if (!FigureFormatOfName(Utf8(path), format)) format = FigureFormat::Png;

    bool existed = wxFileExists(path);
    bool saved;
    // Where the map lies in the picture, for its world file.
    ViewTransform mapView = renderHelper->getViewTransform(composite.GetWidth(), composite.GetHeight());
    MapPlacement place;
    if (format == FigureFormat::Png && choices.IsTheView(composite.GetWidth(), composite.GetHeight())) {
        // The view as it stands: the canvas's own pixels.
        wxImage picture = composite.ConvertToImage();
        if (withLegend) picture = BesideMap(picture, legend);
        // The toolkit would pop up its own error box; the user gets ours instead.
        wxLogNull quiet;
        saved = picture.SaveFile(path, wxBITMAP_TYPE_PNG);
        // A write that failed half-way leaves no truncated picture behind.
        if (!saved && !existed && wxFileExists(path)) wxRemoveFile(path);
    } else {
        FigureContent content = FigureOfView();
        content.legend = withLegend;
        content.scaleBar = choices.scaleBar;
        content.northArrow = choices.northArrow;
        if (choices.title) content.title = Utf8(choices.titleText);
        FigureSize size;
        size.millimetres = choices.millimetres;
        size.width = choices.width;
        size.height = choices.height;
        size.widthMm = choices.widthMm;
        size.heightMm = choices.heightMm;
        size.dpi = choices.millimetres ? choices.dpi : 96.0;
        wxBusyCursor busy;
        std::string error;
        saved = WriteFigure(*renderHelper, content, legend, size, format, Utf8(path), error);
        const FigureLayout layout = LayOutFigure(size, content, legend);
        mapView = renderHelper->getViewTransform(layout.mapWidth, layout.mapHeight);
        place.mapX = layout.mapX;
        place.mapY = layout.mapY;
        place.scale = size.dpi / 96.0;
        if (!saved && !existed && wxFileExists(path)) wxRemoveFile(path);
    }
    std::string worldError;
    if (saved && prompts->WorldFileWanted() && !WriteWorldFile(Utf8(path), mapView, 0, 0, worldError, place)) {
        prompts->ShowMessage(this,
                             wxString::Format("The image was saved, but its world file could not be: %s",
                                              wxString::FromUTF8(worldError.c_str())),
                             "World File Not Saved", wxOK | wxICON_ERROR);
        return;
    }
    if (!saved) {
        prompts->ShowMessage(this,
                             wxString::Format("The image could not be saved to\n%s\n\nCheck that "
                                              "the folder exists and can be written.",
                                              path),
                             "Image Not Saved", wxOK | wxICON_ERROR);
        return;
    }
    Logf(LOG_RUN, "Image saved.");
}

void MainWindow::PreferencesCommand() {
    {
        // Runs modally inside its constructor.
        PrefsWindow prefs(this);
    }
    // New colours take effect everywhere, also when nothing was changed.
    PurgeCache();
    RefreshView();
}

void MainWindow::SelectNoneCommand() {
    ClearSelection();
    RefreshView();
}

bool MainWindow::ClearSelection() {
    // Every marked stem, also one picked on the map that the list does not hold.
    const bool any = !selectedStems.empty() || (renderHelper && !renderHelper->getMarkedStems().empty());
    if (renderHelper) {
        const std::vector<wxString>& marked = renderHelper->getMarkedStems();
        renderHelper->unMarkStems(std::set<wxString>(marked.begin(), marked.end()));
    }
    stemList->DeselectAll();
    selectedStems.clear();
    stemSelected.assign(stemNames.size(), 0);
    // No stem is selected any more, so the inspector shows none.
    currentStem.clear();
    ClearInspector();
    return any;
}

void MainWindow::DeleteIndexTablesCommand() {
    Dataset* dataset = renderHelper ? renderHelper->GetDataset() : nullptr;
    if (!dataset) {
        prompts->ShowMessage(this, "No dataset is open, so there are no index tables to delete.",
                             "No Dataset", wxOK | wxICON_INFORMATION);
        return;
    }
    // Deleting cannot be undone, and the maps need the tables: ask first.
    if (!prompts->Confirm(this,
                          "Delete all index tables of this dataset? The uptake and tree-count "
                          "layers cannot be drawn until the dataset is opened again, which "
                          "builds the tables anew.",
                          "Delete Index Tables"))
        return;
    DeleteIndexTablesJob();
}
