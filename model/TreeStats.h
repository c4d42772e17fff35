#ifndef QUILLFEN_MODEL_TREESTATS_H
#define QUILLFEN_MODEL_TREESTATS_H

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/ProgressMonitor.h"

class Database;

// One tree's roots, summed over the grid. A value that cannot be given is NaN (written as
// an empty cell):
// - total_uptake: the sum of the tree's values over all cells (as stored, in double
//   precision; NULL counts as 0).
// - cells: the cells where its value is not 0.
// - area_m2: cells times the square of the grid's cell size (LatticeSpacing); NaN when the
//   grid has no cell size (a single column and a single row of cells).
// - shared_share: the part of total_uptake taken up in cells where at least one other tree
//   draws (its value there above 0, as "trees drawing" counts), divided by total_uptake.
//   A tree whose total is 0 has a share of 0: none of what it takes up is shared. With
//   negative values the share can lie outside [0, 1].
// - mean_distance_m: the sum over its cells of value times the distance from the stem
//   (stem.Xrot0, stem.Yrot0) to the cell's centre (x_coord, y_coord, as the raster exports
//   place it too), divided by total_uptake. NaN for a
//   tree without a placed stem, with a total of 0, on a grid without a cell size, or that
//   draws from a cell whose coordinates are not numbers.
struct TreeStatsRow {
    std::string tree;  // the grid column's name (UTF-8)
    double totalUptake = 0;
    int64_t cells = 0;
    double areaM2 = std::numeric_limits<double>::quiet_NaN();
    double sharedShare = 0;
    double meanDistanceM = std::numeric_limits<double>::quiet_NaN();
};

// The CSV header, in the column order of WriteTreeStatsCsv and the window.
extern const char* const kTreeStatsColumns[6];

// A tree's value in one cell; only trees whose value is not 0 are fed.
struct TreeValue {
    int tree;  // position in the tree list the sum was made with
    double value;
};

class Statement;

// The one place where a row of the wide layout (gridcell_id, x_coord, y_coord, then a column
// per tree) becomes a cell's values; uptake stored as rows of a table of its own would feed
// TreeStatsSum::AddCell in the same shape.
class WideGridRow {
public:
    static const int kFirstTree = 3;
    // Finds x_coord and y_coord among the statement's columns (the last of a name counts);
    // `before` columns of the statement come before the grid's own.
    explicit WideGridRow(const Statement& statement, int before = 0);
    int FirstTree() const { return firstTree; }
    // The current row: placed when both coordinates are numbers; every tree whose value is
    // not 0 (NULL counts as 0, text as SQL arithmetic reads it), by its position among the trees.
    void Read(const Statement& row, bool& placed, double& x, double& y, std::vector<TreeValue>& drawing) const;

private:
    int xColumn = 1;
    int yColumn = 2;
    int firstTree = kFirstTree;
};

// Sums the statistics cell by cell, whatever the storage the cells come from: a reader
// hands it each cell once with the trees whose value there is not 0.
class TreeStatsSum {
public:
    struct Place {
        bool placed = false;
        double x = 0, y = 0;
    };
    // trees: in the order their statistics come back; stems: each tree's stem position
    // (a tree missing or unplaced there has no distance); cellSize: not positive or NaN
    // when the grid has none.
    TreeStatsSum(std::vector<std::string> trees, const std::vector<Place>& stems, double cellSize);

    // A cell at (x, y) (placed false when either is not a number).
    void AddCell(bool placed, double x, double y, const std::vector<TreeValue>& drawing);
    // One more tree, met only while the cells come in; its position is the next one.
    void AddTree(const std::string& tree, const Place& stem);
    std::vector<TreeStatsRow> Rows() const;

private:
    struct Sums {
        long double total = 0;
        long double shared = 0;
        long double weighted = 0;  // value times distance
        int64_t cells = 0;
        bool unplacedCell = false;
    };
    std::vector<std::string> trees;
    std::vector<Place> stems;
    double cellSize;
    std::vector<Sums> sums;
};

// The grid's cell size: the distance of its two largest distinct x evened out over its
// width (LatticeSpacing), from y when every cell has the same x; NaN when neither gives
// one. Only numeric coordinates count.
double GridCellSize(Database& database);

// Each stem's position by tree name (the first row of a name wins); a stem with a
// coordinate that is not a number has none. Empty when the table cannot be read.
std::map<std::string, TreeStatsSum::Place> ReadStemPlaces(Database& database);

// Computes the statistics of every tree column of `grid` in one pass over its rows (in the
// order "SELECT * FROM grid" gives them, as the index builds read them), with one progress
// step per row. A table with a rowid is read in batches of rows, each its own read, so that
// another connection's commit (the viewer's index write) gets through between them. Stops, returning false, when `stop` is set or the monitor's cancel is
// requested. False with a one-line error on failure.
bool ComputeTreeStats(Database& database, const std::atomic<bool>* stop, ProgressMonitor progress,
                      std::vector<TreeStatsRow>& rows, std::string& error);

// A number as the table shows and writes it: the shortest text that reads back exactly,
// "" for NaN or an infinity.
std::string TreeStatsNumber(double value);

// Writes the table as a new CSV file (never over an existing one, nothing left on failure).
bool WriteTreeStatsCsv(const std::vector<TreeStatsRow>& rows, const std::string& path, std::string& error);

// The whole job of quillfen-export --tree-stats: opens the dataset (refused as the export
// refuses it), computes and writes. False with a one-line error.
bool ExportTreeStats(const std::string& datasetPath, const std::string& outputPath, ProgressMonitor progress,
                     std::string& error);

// For quillfen-export: whether the statistics' file exists or is one of the other outputs.
bool TreeStatsOutputTaken(const std::string& path, const std::vector<std::string>& otherOutputs);
// Removes the files a run wrote before a later step failed ("" entries are skipped).
void RemoveWrittenFiles(const std::vector<std::string>& paths);

#endif
