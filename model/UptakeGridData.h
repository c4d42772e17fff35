#ifndef QUILLFEN_MODEL_UPTAKEGRIDDATA_H
#define QUILLFEN_MODEL_UPTAKEGRIDDATA_H

#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"
#include "support/ProgressMonitor.h"

// Total nitrogen uptake per cell. The rows of the source query are aggregated once into
// an index table stored in the dataset and registered there; walks read only that table.
class UptakeGridData : public GridData {
public:
    // dataTable, xColumn and yColumn are kept as pointers: the caller keeps them alive.
    UptakeGridData(Dataset* dataset, const Query& source, const char* dataTable,
                   const char* xColumn, const char* yColumn, const ProgressMonitor& monitor);
    ~UptakeGridData() override;

    // (Re)builds the index table; one transaction, so an interrupted build leaves nothing.
    void CreateIndex(const ProgressMonitor& monitor);

    void addGridSquare(double x, double y, const std::vector<double>& values) override;
    double getMaximumValue() override;
    double getMinimumValue() override;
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
    // Stored name of the index table; the text belongs to the dataset (copy it at once).
    const char* GetIndexTable() override;
    void SetConditions(const Query& conditions) override;
    void SetConditions() override;

    // Name under which the index is registered ("uptake_N", or a suffixed form when
    // another source text already owns that name).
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
