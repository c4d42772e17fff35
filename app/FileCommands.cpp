// Files in and out of the main window: CSV import and grid export behind the progress
// window, File > Open Recent, datasets dropped onto the window.
#include "app/MainWindow.h"
#include "app/FileJobs.h"

#include <exception>
#include <functional>
#include <string>

#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "data/Compaction.h"
#include "data/IndexDrop.h"
#include "data/DatasetImport.h"
#include "gis/GisExport.h"
#include "model/GridExport.h"
#include "prefs/RecentDatasets.h"
#include "render/RenderHelper.h"
#include "support/Log.h"
#include "support/ProgressMonitor.h"
#include "app/ProgressWindow.h"
#include "support/ShortText.h"
#include "support/Utf8.h"

namespace {

// Logs a file job's failure ("<what failed>: <why>") and tells the user why; false when the
// job succeeded.
bool ReportFailure(UserPrompts& prompts, wxWindow* parent, const std::string& failure, const char* whatFailed,
                   const char* message, const char* title) {
    if (failure.empty()) return false;
    // The reason may quote a tree or column name of any length.
    const std::string reason = ShortUtf8(failure, kMessageChars);
    Logf(LOG_ERROR, "%s: %s", whatFailed, reason.c_str());
    prompts.ShowMessage(parent, wxString::Format("%s\n\n%s", message, wxString::FromUTF8(reason.c_str())), title,
                        wxOK | wxICON_ERROR);
    return true;
}

// A cancelled job is no failure: a line in run.log and in the status bar, as a load's.
void NoteCancelled(MainWindow* window, const std::string& what) {
    Logf(LOG_RUN, "%s cancelled.", what.c_str());
    window->SetStatusText(wxString::FromUTF8((what + " cancelled.").c_str()), 2);
}

// A name typed without an extension gets the one of the file written, as save dialogs do,
// so that the Open dialog's filter shows it afterwards.
wxString WithExtension(const wxString& path, const char* extension) {
    if (wxFileName::DirExists(path) || wxFileName(path).HasExt()) return path;
    return path + "." + extension;
}

class DatasetDropTarget : public wxFileDropTarget {
public:
    explicit DatasetDropTarget(MainWindow* window) : window(window) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        return window->OpenDroppedFiles(files);
    }

private:
    MainWindow* window;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Set-up.

void MainWindow::InstallFileFeatures() {
    // File: Open Dataset, Open Recent, Import CSV, separator, Save Current Image, Export
    // Grid as CSV, Export GeoTIFF, Export ASCII Grid, Export Stems as GeoPackage, Quit.
    recentMenu = new wxMenu;
    fileMenu->Insert(1, wxID_ANY, "Open &Recent", recentMenu);
    fileMenu->Insert(2, ID_IMPORT_CSV, "&Import CSV...", "");
    size_t savePosition = 0;
    fileMenu->FindChildItem(ID_SAVE_IMAGE, &savePosition);
    fileMenu->Insert(savePosition + 1, ID_EXPORT_GRID, "&Export Grid as CSV...", "");
    fileMenu->Insert(savePosition + 2, ID_EXPORT_GEOTIFF, "Export &GeoTIFF...", "");
    fileMenu->Insert(savePosition + 3, ID_EXPORT_ASCII_GRID, "Export &ASCII Grid...", "");
    fileMenu->Insert(savePosition + 4, ID_EXPORT_STEMS_GPKG, "Export Stems as Geo&Package...", "");
    fileJobs = std::make_unique<FileJobs>(this);
    SetRecentDatasetsFile(RecentDatasets::DefaultConfigFile());
    panel->SetDropTarget(new DatasetDropTarget(this));
}

void MainWindow::SetRecentDatasetsFile(const wxString& configFile) {
    recentDatasets.reset(new RecentDatasets(configFile));
    RebuildRecentMenu();
}

void MainWindow::RebuildRecentMenu() {
    while (recentMenu->GetMenuItemCount() > 0) recentMenu->Destroy(recentMenu->FindItemByPosition(0));
    const std::vector<wxString>& paths = recentDatasets->Paths();
    for (size_t i = 0; i < paths.size() && ID_RECENT_FIRST + static_cast<int>(i) <= ID_RECENT_LAST; ++i) {
        // A "&" in a file name would otherwise mark a mnemonic.
        wxString label = paths[i];
        label.Replace("&", "&&");
        recentMenu->Append(ID_RECENT_FIRST + static_cast<int>(i), wxString::Format("&%zu %s", i + 1, label), "");
    }
    if (paths.empty()) {
        recentMenu->Append(ID_RECENT_FIRST, "(none yet)", "");
        recentMenu->Enable(ID_RECENT_FIRST, false);
    }
}

void MainWindow::RememberDataset(const wxString& path) {
    datasetPath = path;
    recentDatasets->Add(path);
    RebuildRecentMenu();
}

// ---------------------------------------------------------------------------------------
// Opening.

void MainWindow::OpenRecentCommand(int id) {
    const std::vector<wxString>& paths = recentDatasets->Paths();
    const size_t index = static_cast<size_t>(id - ID_RECENT_FIRST);
    if (index >= paths.size()) return;
    const wxString path = paths[index];
    if (!wxFileName::FileExists(path) && !wxFileName::DirExists(path)) {
        recentDatasets->Remove(path);
        RebuildRecentMenu();
        prompts->ShowMessage(this,
                             wxString::Format("The dataset file\n%s\nno longer exists. It has been removed from "
                                              "the list of recent datasets.",
                                              path),
                             "Dataset Not Found", wxOK | wxICON_INFORMATION);
        return;
    }
    OpenDatasetFile(path);
}

bool MainWindow::OpenDatasetFile(const wxString& path) {
    // Opening a missing path would create an empty database there.
    if (!wxFileName::Exists(path)) {
        prompts->ShowMessage(this, wxString::Format("The dataset file\n%s\ndoes not exist.", path),
                             "Cannot Open Dataset", wxOK | wxICON_ERROR);
        return false;
    }
    LoadDatabase(path);
    Logf(LOG_RUN, "File loaded.");
    return true;
}

bool MainWindow::OpenDroppedFiles(const wxArrayString& files) {
    for (const wxString& file : files) {
        if (wxFileName(file).GetExt().Lower() != "db") continue;
        return OpenDatasetFile(file);
    }
    prompts->ShowMessage(this, "Only dataset files (.db) can be opened by dropping them onto the window.",
                         "Not a Dataset", wxOK | wxICON_INFORMATION);
    return false;
}

// ---------------------------------------------------------------------------------------
// Import and export.

void MainWindow::ImportCsvCommand() {
    const wxString grid = prompts->ChooseCsvToImport(this, "Choose the Grid CSV File...");
    if (grid.empty()) return;
    const wxString stem = prompts->ChooseCsvToImport(this, "Choose the Stem CSV File...");
    if (stem.empty()) return;
    const wxString chosen = prompts->ChooseNewDataset(this);
    if (chosen.empty()) return;
    const wxString output = WithExtension(chosen, "db");

    const std::string gridPath = Utf8(grid), stemPath = Utf8(stem), outputPath = Utf8(output);
    // Filled by the worker, read by the completion on the main thread after it.
    std::shared_ptr<std::vector<std::string>> warnings = std::make_shared<std::vector<std::string>>();
    auto work = [gridPath, stemPath, outputPath, warnings](ProgressMonitor& monitor) -> std::string {
        DatasetImport import(gridPath, stemPath, outputPath);
        import.SetStopFlag(monitor.GetCancelFlag());
        std::string shownStep;
        ProgressMonitor part = monitor;
        bool stemsFirst = false;  // a long grid file: the stems are read before the grid's rows
        import.SetProgress([&monitor, &shownStep, &part, &stemsFirst](const char* step, double fraction) {
            if (shownStep != step) {
                if (shownStep.empty()) stemsFirst = std::string(step) == "stem";
                shownStep = step;
                monitor.SetDescription(shownStep == "grid"     ? "Importing the grid table..."
                                       : shownStep == "stem"   ? "Importing the stem table..."
                                                               : "Ordering the uptake rows...");
                // The grid is by far the larger part of the work; rows of a long grid file
                // that must be ordered at the end get a bar of their own.
                const bool grid = shownStep == "grid";
                if (shownStep == "uptake")
                    part = monitor.Range(0, 100);
                else if (stemsFirst)
                    part = grid ? monitor.Range(10, 100) : monitor.Range(0, 10);
                else
                    part = grid ? monitor.Range(0, 90) : monitor.Range(90, 100);
            }
            part.SetProgress(fraction);
        });
        if (!import.Run()) return import.Error();
        *warnings = import.Warnings();
        return std::string();
    };
    auto finish = [this, output, warnings](const std::string& failure, bool cancelled) {
        if (cancelled) {
            NoteCancelled(this, "CSV import");
            return;
        }
        if (ReportFailure(*prompts, this, failure, "CSV import failed", "The CSV files could not be imported.",
                          "Import Failed"))
            return;
        Logf(LOG_RUN, "CSV files imported.");
        if (!warnings->empty()) {
            wxString text = "The CSV files were imported into\n" + output + "\n";
            for (const std::string& warning : *warnings) {
                const std::string line = ShortUtf8(warning, kMessageChars);
                Logf(LOG_ERROR, "CSV import: %s", line.c_str());
                wxString shown = wxString::FromUTF8(line.c_str());
                if (!shown.empty()) shown[0] = wxToupper(shown[0]);
                text << "\n" << shown << ".";
            }
            prompts->ShowMessage(this, text, "CSV Files Imported", wxOK | wxICON_WARNING);
        }
        LoadDatabase(output);
    };
    StartFileJob("Importing the grid table...", work, finish);
}

void MainWindow::ExportGridCommand() {
    if (!renderHelper || datasetPath.empty()) {
        prompts->ShowMessage(this, "No dataset is open, so there is no grid to export.", "No Dataset",
                             wxOK | wxICON_INFORMATION);
        return;
    }
    const wxString chosen = prompts->ChooseCsvToSave(this);
    if (chosen.empty()) return;
    const wxString output = WithExtension(chosen, "csv");
    // The export reads the index tables on a connection of its own: they must be stored.
    WaitForIndexWrite("Saving the index tables before the export...");

    // The selected trees get a column each, in the order of the stem list.
    std::vector<std::string> trees;
    for (int index : selectedStems) trees.push_back(Utf8(StemNameAt(index)));
    const std::string dataset = Utf8(datasetPath), outputPath = Utf8(output);
    auto work = [dataset, outputPath, trees](ProgressMonitor& monitor) -> std::string {
        GridExport exporter(dataset, outputPath);
        for (const std::string& tree : trees) exporter.AddTree(tree);
        exporter.SetProgress(monitor);
        return exporter.Run() ? std::string() : exporter.Error();
    };
    auto finish = [this](const std::string& failure, bool cancelled) {
        if (cancelled) {
            NoteCancelled(this, "Grid export");
            return;
        }
        if (ReportFailure(*prompts, this, failure, "Grid export failed", "The grid could not be exported.",
                          "Export Failed"))
            return;
        Logf(LOG_RUN, "Grid exported.");
    };
    StartFileJob("Exporting the grid...", work, finish);
}

void MainWindow::ExportGisCommand(int id) {
    if (!renderHelper || datasetPath.empty()) {
        prompts->ShowMessage(this, "No dataset is open, so there is nothing to export.", "No Dataset",
                             wxOK | wxICON_INFORMATION);
        return;
    }
    struct Kind {
        int id;
        const char* title;
        const char* wildcard;
        const char* extension;
        const char* what;  // for the log and the failure message
    } const kinds[] = {
        {ID_EXPORT_GEOTIFF, "Export GeoTIFF...", "GeoTIFF Files (*.tif)|*.tif;*.tiff", "tif", "GeoTIFF"},
        {ID_EXPORT_ASCII_GRID, "Export ASCII Grid...", "ASCII Grid Files (*.asc)|*.asc", "asc", "ASCII grid"},
        {ID_EXPORT_STEMS_GPKG, "Export Stems as GeoPackage...", "GeoPackage Files (*.gpkg)|*.gpkg", "gpkg",
         "GeoPackage"},
    };
    const Kind* kind = &kinds[0];
    for (const Kind& each : kinds)
        if (each.id == id) kind = &each;
    const wxString chosen = prompts->ChooseExportFile(this, kind->title, kind->wildcard);
    if (chosen.empty()) return;
    // The extension chooses the format, so the file gets the one of its kind.
    wxString output = WithExtension(chosen, kind->extension);
    const wxString extension = wxFileName(output).GetExt().Lower();
    const bool fits = id == ID_EXPORT_GEOTIFF ? (extension == "tif" || extension == "tiff") : extension == kind->extension;
    if (!fits) output += wxString(".") + kind->extension;
    WaitForIndexWrite("Saving the index tables before the export...");

    // A GeoTIFF has a band for each selected tree; an ASCII grid holds the total alone.
    std::vector<std::string> trees;
    if (id == ID_EXPORT_GEOTIFF)
        for (int index : selectedStems) trees.push_back(Utf8(StemNameAt(index)));
    GisExportRequest request;
    if (id == ID_EXPORT_STEMS_GPKG)
        request.stems = Utf8(output);
    else
        request.output = Utf8(output);
    request.trees = trees.size();
    const std::string dataset = Utf8(datasetPath);
    auto work = [dataset, request, trees](ProgressMonitor& monitor) -> std::string {
        GridExport exporter(dataset, request.output);
        for (const std::string& tree : trees) exporter.AddTree(tree);
        exporter.SetStemOutput(request.stems);
        std::string refused;
        if (!SetGisOutputs(exporter, request, refused)) return refused;
        exporter.SetProgress(monitor);
        return exporter.Run() ? std::string() : exporter.Error();
    };
    const std::string what = kind->what;
    auto finish = [this, what](const std::string& failure, bool cancelled) {
        if (cancelled) {
            NoteCancelled(this, what + " export");
            return;
        }
        if (ReportFailure(*prompts, this, failure, (what + " export failed").c_str(),
                          ("The " + what + " could not be written.").c_str(), "Export Failed"))
            return;
        Logf(LOG_RUN, "%s exported.", what.c_str());
    };
    StartFileJob(id == ID_EXPORT_STEMS_GPKG ? "Exporting the stems..." : "Exporting the grid...", work, finish);
}

void MainWindow::DeleteIndexTablesJob() {
    // The drop runs on a connection of its own: the index tables must be stored.
    WaitForIndexWrite("Saving the index tables before they are deleted...");
    const std::string dataset = Utf8(renderHelper->GetDatasetPath());
    // Set by the worker, read by the completion on the main thread after it.
    auto dropped = std::make_shared<bool>(false);
    auto work = [dataset, dropped](ProgressMonitor& monitor) -> std::string {
        std::string reason = DropIndexTablesInFile(dataset, monitor.GetCancelFlag());
        if (!reason.empty()) return reason;
        *dropped = true;
        monitor.Range(0, 10).SetProgress(1);
        // The file keeps the tables' pages until it is rewritten.
        monitor.SetDescription("Giving the tables' space back to the disk...");
        return CompactDatasetFile(dataset, monitor.GetCancelFlag());
    };
    auto finish = [this, dropped](const std::string& failure, bool cancelled) {
        if (!*dropped) {
            // The transaction rolled back: the file and the tables are as they were.
            if (cancelled)
                NoteCancelled(this, "Delete Index Tables");
            else
                ReportFailure(*prompts, this, failure, "Delete Index Tables failed",
                              "The index tables could not be deleted; the dataset file is as it was.",
                              "Indexes Not Deleted");
            return;
        }
        // What is shown must not come from tables that are gone (and the tables are gone
        // from the file: the helper finds none left to drop).
        if (renderHelper) renderHelper->DropIndexTables();
        PurgeCache();
        RefreshView();
        wxString text =
            "All database indexes have been deleted. You will need to re open the database before you can use "
            "it again. To build them again, open it with File > Open Dataset...";
        // The tables are gone either way; only the file's size stays as it was. A cancel
        // asked for that, so it is no fault to explain.
        if (cancelled)
            NoteCancelled(this, "Dataset file compaction");
        else if (!failure.empty())
            text << "\n\nThe file keeps its size, though: " << wxString::FromUTF8(failure.c_str()) << ".";
        else
            Logf(LOG_RUN, "Dataset file compacted.");
        prompts->ShowMessage(this, text, "Indexes Deleted", wxOK | wxICON_INFORMATION);
    };
    StartFileJob("Deleting the index tables...", work, finish);
}

void MainWindow::StartFileJob(const char* description, std::function<std::string(ProgressMonitor&)> work,
                              std::function<void(const std::string& failure, bool cancelled)> finish) {
    ++fileJobsInFlight;
    fileJobs->Start(description, std::move(work),
                    [this, finish = std::move(finish)](const std::string& failure, bool cancelled) {
                        --fileJobsInFlight;
                        finish(failure, cancelled);
                    });
}
