#ifndef QUILLFEN_MODEL_CELLTREES_H
#define QUILLFEN_MODEL_CELLTREES_H

#include <string>
#include <vector>

#include "model/TreeStats.h"

class Database;

// One tree drawing from a cell: its value there and its part of the sum of every tree's
// value in the cell (NaN when that sum is 0).
struct CellTree {
    std::string tree;
    double uptake;
    double share;
};

// The cell under a world point and the trees whose value in it is not 0, largest first
// (equal values in grid column order).
struct CellTrees {
    bool found = false;
    std::string gridcellId;  // as stored (text of the value; "" for NULL)
    double x = 0, y = 0;     // the cell's stored corner
    double total = 0;        // the sum of every tree's value in the cell
    std::vector<CellTree> trees;
};

// Orders a cell's values and works out the shares.
std::vector<CellTree> RankCellTrees(const std::vector<std::string>& trees, const std::vector<TreeValue>& values,
                                    double& total);

// Reads the grid row of the cell that holds (worldX, worldY): a cell's stored corner (x, y)
// covers [x, x + cellSize) on each axis, as the layers draw it. The first such row of the
// grid counts. False with an error when the grid cannot be read; found is false when no
// cell lies there.
bool ReadCellTrees(Database& database, double worldX, double worldY, double cellSize, CellTrees& cell,
                   std::string& error);

#endif
