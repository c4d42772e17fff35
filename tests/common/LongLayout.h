#ifndef QUILLFEN_TESTS_COMMON_LONGLAYOUT_H
#define QUILLFEN_TESTS_COMMON_LONGLAYOUT_H

#include <string>

// Rewrites a wide dataset (a tree column per tree in grid) in the long layout, straight
// through SQLite: grid keeps gridcell_id, x_coord and y_coord in its row order, and
// tree_uptake(gridcell_id INTEGER, Tree, uptake REAL) takes one row per cell and tree whose
// value is not 0, each cell's rows in the wide column order. A failure fails the test.
void ConvertToLong(const std::string& path);

#endif
