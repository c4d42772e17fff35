#ifndef QUILLFEN_MODEL_GRIDEXPORT_H
#define QUILLFEN_MODEL_GRIDEXPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/CellSink.h"
#include "support/ProgressMonitor.h"

class Database;

// Writes a dataset's results as a CSV file a spreadsheet opens: one row per grid cell with
// gridcell_id, x_coord, y_coord, the total uptake and the number of trees drawing (summed
// exactly from the cell's tree values; the stored index tables, which the viewer reuses,
// are built first when missing, as the viewer builds them), and a column per requested
// tree. The grid is read once, in cell order; another sink (a raster) can take the cells. Comma-separated, decimal points, quoted where a cell needs
// it, numbers written so that they read back exactly. Optionally the stem table too, all
// of its columns. An existing output file is never overwritten; a failed export leaves
// nothing behind. Reads every grid the viewer reads (a view, a table without rowid, as many
// trees as SQLite lets a table hold) and refuses a file for the viewer's reasons, in its
// words (DatasetFileReason, DatasetFaultReason).
class GridExport {
public:
    // An empty output path (and no cell sink) writes the stems alone.
    GridExport(std::string datasetPath, std::string outputPath);

    // Tree columns to add, by name (UTF-8); unknown names are refused.
    void AddTree(const std::string& name) { trees.push_back(name); }
    // Adds every tree column of the grid, in its order.
    void SetAllTrees(bool on) { allTrees = on; }
    // Without the two result columns, an export of all trees is a grid file to import again.
    void SetTotals(bool on) { totals = on; }
    // Writes the long rows (gridcell_id, x_coord, y_coord, Tree, uptake) instead of the
    // cells, from either layout (model/LongExport.h); the tree and total choices do not apply.
    void SetLongRows(bool on) { longRows = on; }
    // Also writes the stem table to this file.
    void SetStemOutput(std::string path) { stemOutputPath = std::move(path); }
    // The cells go here rather than into a CSV file at the output path.
    void SetCellSink(std::unique_ptr<CellSink> sink) { cellSink = std::move(sink); }
    // The stems go here rather than into a CSV file at the stem path.
    void SetStemSink(std::unique_ptr<StemSink> sink) { stemSink = std::move(sink); }
    // Receives the stages of building missing index tables and of writing the cells.
    void SetProgress(const ProgressMonitor& monitor) { progress = monitor; }

    // True when every file was written; otherwise Error() says why in one line.
    bool Run();
    const std::string& Error() const { return error; }

    // The header names of the two result columns.
    static const char* const kTotalColumn;
    static const char* const kCountColumn;

private:
    bool Fail(const std::string& message);
    bool WriteStems(Database& database, const std::function<bool(const std::string&)>& failRead);

    std::string datasetPath;
    std::string outputPath;
    std::string stemOutputPath;
    bool longRows = false;
    std::vector<std::string> trees;
    bool allTrees = false;
    bool totals = true;
    std::unique_ptr<CellSink> cellSink;
    std::unique_ptr<StemSink> stemSink;
    ProgressMonitor progress{0, 0};
    std::string error;
};

// A cell as RFC 4180 wants it: quoted (quotes doubled) when it holds a comma, a quote, a
// line break or blanks at either end.
std::string CsvCell(const std::string& text);

// The CSV sinks, for writers that pass cells on to a CSV file of their own.
std::unique_ptr<CellSink> MakeCsvCellSink(const std::string& path);
std::unique_ptr<StemSink> MakeCsvStemSink(const std::string& path);

#endif
