#ifndef QUILLFEN_MODEL_ROOTDATAREADER_H
#define QUILLFEN_MODEL_ROOTDATAREADER_H

#include <vector>

#include <wx/string.h>

#include "data/Dataset.h"
#include "model/TableExtent.h"
#include "support/ProgressMonitor.h"

struct SourceShare;

// Finds the extent of a root grid table and the names of its trees (every column after
// gridcell_id, x_coord and y_coord). Everything is read once, in the constructor.
class RootDataReader : public TableExtent {
public:
    // A share hands the extents on to the grids of the same load.
    RootDataReader(Dataset* dataset, const char* table, const ProgressMonitor& monitor,
                   SourceShare* share = nullptr);

    std::vector<wxString> getTreeNames() const { return treeNames; }
    // Width of the grid (x maximum - x minimum), not a cell spacing.
    double getGridSize() const { return gridWidth; }

private:
    std::vector<wxString> treeNames;
    double gridWidth = 100000.0;
};

#endif
