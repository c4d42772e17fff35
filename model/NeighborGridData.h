#ifndef QUILLFEN_MODEL_NEIGHBORGRIDDATA_H
#define QUILLFEN_MODEL_NEIGHBORGRIDDATA_H

#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"
#include "support/ProgressMonitor.h"

// Number of trees drawing from each cell, aggregated into a stored, registered index
// table the same way as the uptake grid.
class NeighborGridData : public GridData {
public:
    // dataTable, xColumn and yColumn are kept as pointers: the caller keeps them alive.
    NeighborGridData(Dataset* dataset, const Query& source, const char* dataTable,
                     const char* xColumn, const char* yColumn, const ProgressMonitor& monitor);
    ~NeighborGridData() override;

    // (Re)builds the index table; one transaction, so an interrupted build leaves nothing.
    void CreateIndex(const ProgressMonitor& monitor);

    // This grid has no in-memory cells: adding one does nothing.
    void addGridSquare(double x, double y, const std::vector<double>& values) override;
    double getMaximumValue() override;
    double getMinimumValue() override;
    // How many of the cell's four neighbours have at least one tree (0 to 4).
    double getValueAt(double x, double y) override;
    bool insideBoundingBox(double xA, double xB, double yA, double yB) override;
    void printGrid() override;
    wxString getName() override;

    void Begin() override;
    bool HasMore() override;
    void Next() override;
    void End() override;
    double GetValue() override;
    double GetPointX() override;
    double GetPointY() override;
    const char* GetXColumn() override;
    const char* GetYColumn() override;
    const char* GetIndexTable() override;
    void SetConditions(const Query& conditions) override;
    // The inherited no-argument form does nothing: conditions stay until replaced.
    using GridData::SetConditions;

    const std::string& GetRegistryName() const { return registryName; }

private:
    std::map<wxString, double> cells;
    double maximumValue = -100000.0;
    double minimumValue = 100000.0;
    Dataset* dataset;
    Query sourceQuery;
    Query conditions;
    const char* dataTable;
    const char* xColumn;
    const char* yColumn;
    Result result;
    Row row;
    std::string registryName;
};

#endif
