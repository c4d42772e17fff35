#ifndef QUILLFEN_MODEL_UPTAKEGRIDDATA_H
#define QUILLFEN_MODEL_UPTAKEGRIDDATA_H

#include <vector>

#include <wx/string.h>

#include "model/AggregatedGridData.h"

// Total nitrogen uptake per cell. The rows of the source query are aggregated once into
// an index table stored in the dataset and registered there; walks read only that table.
class UptakeGridData : public AggregatedGridData {
public:
    // dataTable, xColumn and yColumn are kept as pointers: the caller keeps them alive.
    UptakeGridData(Dataset* dataset, const Query& source, const char* dataTable,
                   const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                   SourceShare* share = nullptr, const Query& rowsOfSource = Query());
    ~UptakeGridData() override;

    // Cells added by hand live in memory beside the stored ones; getValueAt sees only them.
    void addGridSquare(double x, double y, const std::vector<double>& values) override;
    double getValueAt(double x, double y) override;
    wxString getName() override;
    using AggregatedGridData::SetConditions;
    void SetConditions() override;
};

#endif
