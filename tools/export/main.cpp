// quillfen-export DATASET.db OUT.csv [--tree NAME]...: a dataset's results as a CSV file,
// one row per grid cell, for spreadsheets and statistics programs; OUT.tif or OUT.asc, a
// raster for GIS programs.
#include <string>
#include <vector>

#include "data/OutputFile.h"
#include "gis/GisExport.h"
#include "model/GridExport.h"
#include "model/TreeStats.h"
#include "tools/common/CommandLine.h"
#include "tools/common/Interrupted.h"

// Turns the command line into one export run and its exit status. Options are parsed first, then
// the placement is checked and the signal handlers installed, and the same choices go to both the
// exporter and the GIS request. Refusals that need no export come before Run, and the tree
// statistics follow it as a second step. If that step fails or a signal arrives late, the files
// already written are removed, so a run leaves its complete output or none.
int main(int argc, char** argv) {
    CLI::App app("Writes a dataset's results as a CSV file: one row per grid cell with gridcell_id,\n"
                 "x_coord, y_coord, total_uptake, trees_drawing and a column per tree asked for.\n"
                 "OUT.tif writes a GeoTIFF instead (band 1 total_uptake, band 2 trees_drawing, a band\n"
                 "per tree asked for; -9999 where the grid has no cell), OUT.asc an ESRI ASCII grid of\n"
                 "total_uptake (of the one --tree with --no-totals).\n"
                 "The index tables are built and stored first when the dataset has none.\n"
                 "Existing files are never overwritten.",
                 "quillfen-export");
    // An empty string stands for an option that was not given; the checks below rely on that.
    std::string dataset, out, stems, treeStats, origin, crs;
    std::vector<std::string> trees;
    bool allTrees = false, noTotals = false, longRows = false;
    app.add_option("DATASET.db", dataset, "the dataset file")->required();
    app.add_option("OUT.csv", out, "the new CSV file (.tif: GeoTIFF, .asc: ASCII grid)")->required();
    // Without allow_extra_args(false) a vector option takes several values, and "--tree T1
    // OUT.csv" would swallow the output name as a second tree.
    app.add_option("--tree", trees, "add the uptake column of this tree (repeatable)")->allow_extra_args(false);
    app.add_flag("--all-trees", allTrees, "add a column for every tree");
    app.add_flag("--no-totals", noTotals,
                 "leave out total_uptake and trees_drawing (with --all-trees: a grid file to import again)");
    // get_option throws for a name not yet added, so the three excluded options must be defined
    // before this one.
    app.add_flag("--long", longRows,
                 "write the long rows instead, one line per cell and tree whose uptake is not 0:\n"
                 "gridcell_id,x_coord,y_coord,Tree,uptake (from either layout)")
        ->excludes(app.get_option("--tree"))
        ->excludes(app.get_option("--all-trees"))
        ->excludes(app.get_option("--no-totals"));
    app.add_option("--stems", stems, "also write the stem table to this CSV file (.gpkg: a GeoPackage point layer)");
    app.add_option("--origin", origin, "E,N: add this offset to the plot's coordinates in .tif, .asc and .gpkg files");
    app.add_option("--crs", crs, "EPSG:N: record this coordinate reference system in .tif, .asc and .gpkg files");
    app.add_option("--tree-stats", treeStats,
                   "also write one row per tree (total_uptake, cells, area_m2, shared_share,\n"
                   "mean_distance_m) to this CSV file");
    int status = ParseCommandLine(app, argc, argv);
    // Only -1 means go on; --help and --version return 0 and must end the program here too.
    if (status >= 0) return status;

    GisExportRequest request;
    request.output = out;
    request.stems = stems;
    // The request carries just the number of named trees; the names themselves go to the exporter
    // through AddTree.
    request.trees = trees.size();
    request.allTrees = allTrees;
    request.totals = !noTotals;
    std::string refused;
    if ((!origin.empty() && !ParseOrigin(origin, request.placement, refused)) ||
        (!crs.empty() && !ParseCrs(crs, request.placement, refused)))
        return FailureStatus(app.get_name(), refused);

    RemovePartFilesOnSignals();
    // Has to come after the handlers installed above: the first signal stops the work, and those
    // earlier handlers run on the second.
    StopWorkOnSignals();
    GridExport exporter(dataset, out);
    for (const std::string& tree : trees) exporter.AddTree(tree);
    exporter.SetAllTrees(allTrees);
    exporter.SetTotals(!noTotals);
    exporter.SetStemOutput(stems);
    // The empty test comes first because treeStats and stems are both empty when neither option is
    // given, and would count as the same file.
    if (!treeStats.empty() && (treeStats == out || treeStats == stems))
        return FailureStatus(app.get_name(), "--tree-stats needs a file of its own, not " + treeStats);
    // Asked before Run, so a taken name is refused at once and not after a long export.
    if (!treeStats.empty() && TreeStatsOutputTaken(treeStats, {}))
        return FailureStatus(app.get_name(), treeStats + " already exists; it is never overwritten");
    if (longRows && GridFormatOf(out) != GridFormat::Csv)
        return FailureStatus(app.get_name(), "--long writes CSV rows, not " + out);
    if (!SetGisOutputs(exporter, request, refused)) return FailureStatus(app.get_name(), refused);
    exporter.SetLongRows(longRows);
    // When a signal made Run fail, FailureStatus drops this error text and returns 130 or 143
    // instead of 1.
    if (!exporter.Run()) return FailureStatus(app.get_name(), exporter.Error());
    std::string error;
    if (!treeStats.empty() && !ExportTreeStats(dataset, treeStats, ProgressMonitor(0, 0), error)) {
        // Nothing of a failed run stays behind: the files written before it go too.
        RemoveWrittenFiles({out, stems});
        return FailureStatus(app.get_name(), error);
    }
    // A signal after the last row: the run ends as stopped, with nothing left behind.
    if (EverythingStopped()) {
        // The statistics file joins the list here because its export has succeeded by now; the
        // failure branch above names only the files written before it.
        RemoveWrittenFiles({out, stems, treeStats});
        return InterruptedExit(app.get_name());
    }
    return 0;
}
