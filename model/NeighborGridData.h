#ifndef QUILLFEN_MODEL_NEIGHBORGRIDDATA_H
#define QUILLFEN_MODEL_NEIGHBORGRIDDATA_H

#include <vector>

#include <wx/string.h>

#include "model/AggregatedGridData.h"

// Number of trees drawing from each cell, aggregated into a stored, registered index
// table the same way as the uptake grid.
class NeighborGridData : public AggregatedGridData {
public:
    // dataTable, xColumn and yColumn are kept as pointers: the caller keeps them alive.
    NeighborGridData(Dataset* dataset, const Query& source, const char* dataTable,
                     const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                     SourceShare* share = nullptr);
    ~NeighborGridData() override;

    // This grid has no in-memory cells: adding one does nothing.
    void addGridSquare(double x, double y, const std::vector<double>& values) override;
    // How many of the cell's four neighbours have at least one tree (0 to 4).
    double getValueAt(double x, double y) override;
    wxString getName() override;
    // The inherited no-argument form does nothing: conditions stay until replaced.
    using AggregatedGridData::SetConditions;
};

#endif
