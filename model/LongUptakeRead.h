#ifndef QUILLFEN_MODEL_LONGUPTAKEREAD_H
#define QUILLFEN_MODEL_LONGUPTAKEREAD_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/Database.h"
#include "model/SourceRead.h"
#include "support/ProgressMonitor.h"

// What one read of the long layout met besides its cells.
struct LongReadCounts {
    int64_t rows = 0;           // rows of tree_uptake read
    int64_t withoutCell = 0;    // rows whose gridcell_id the grid lacks: left out
    int64_t repeatedPairs = 0;  // (cell, tree) pairs with more than one row: their rows summed
    std::vector<std::string> trees;  // every tree named by a row of a cell the grid has, once
};

// The plot's cells of the long layout, one per grid row in the grid's order, with one read
// of the grid's coordinates and one of tree_uptake, worked out in memory. A cell's total and
// tree count are those of the wide layout for the same uptake: x and y read as the SQL
// layer's Row reads them; a tree's uptake in a cell is the sum of its rows there (in the
// table's order; NULL reads as 0, a text as the number it starts with), taken in single
// precision; the total is the double sum of those in the order of the trees' first rows,
// and the count is of trees whose uptake is above 0. A row whose gridcell_id is in no grid
// row is left out. False, with the cells cleared, when a read failed (logged by the SQL
// layer) or was stopped. One progress step per row of tree_uptake.
bool ReadLongPlotCells(Database& database, std::vector<CellSums>& cells, ProgressMonitor& progress,
                       LongReadCounts* counts = nullptr);

// Whether select is the plot read "SELECT * FROM (<kLongPlotSource>) " the index builds run.
bool IsLongPlotSelect(const std::string& select);

#endif
