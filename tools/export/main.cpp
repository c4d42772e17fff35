// quillfen-export DATASET.db OUT.csv [--tree NAME]...: a dataset's results as a CSV file,
// one row per grid cell, for spreadsheets and statistics programs.
#include <string>
#include <vector>

#include "data/OutputFile.h"
#include "model/GridExport.h"
#include "tools/common/CommandLine.h"
#include "tools/common/Interrupted.h"

int main(int argc, char** argv) {
    CLI::App app("Writes a dataset's results as a CSV file: one row per grid cell with gridcell_id,\n"
                 "x_coord, y_coord, total_uptake, trees_drawing and a column per tree asked for.\n"
                 "The index tables are built and stored first when the dataset has none.\n"
                 "Existing files are never overwritten.",
                 "quillfen-export");
    std::string dataset, out, stems;
    std::vector<std::string> trees;
    bool allTrees = false, noTotals = false, longRows = false;
    app.add_option("DATASET.db", dataset, "the dataset file")->required();
    app.add_option("OUT.csv", out, "the new CSV file")->required();
    app.add_option("--tree", trees, "add the uptake column of this tree (repeatable)")->allow_extra_args(false);
    app.add_flag("--all-trees", allTrees, "add a column for every tree");
    app.add_flag("--no-totals", noTotals,
                 "leave out total_uptake and trees_drawing (with --all-trees: a grid file to import again)");
    app.add_flag("--long", longRows,
                 "write the long rows instead, one line per cell and tree whose uptake is not 0:\n"
                 "gridcell_id,x_coord,y_coord,Tree,uptake (from either layout)")
        ->excludes(app.get_option("--tree"))
        ->excludes(app.get_option("--all-trees"))
        ->excludes(app.get_option("--no-totals"));
    app.add_option("--stems", stems, "also write the stem table to this CSV file");
    int status = ParseCommandLine(app, argc, argv);
    if (status >= 0) return status;

    RemovePartFilesOnSignals();
    StopWorkOnSignals();
    GridExport exporter(dataset, out);
    for (const std::string& tree : trees) exporter.AddTree(tree);
    exporter.SetAllTrees(allTrees);
    exporter.SetTotals(!noTotals);
    exporter.SetStemOutput(stems);
    exporter.SetLongRows(longRows);
    if (!exporter.Run()) return FailureStatus(app.get_name(), exporter.Error());
    return 0;
}
