#include "model/NeighborGridData.h"

#include <algorithm>
#include <memory>

#include "data/common.h"
#include "model/AggregateIndex.h"

NeighborGridData::NeighborGridData(Dataset* dataset, const Query& source, const char* dataTable,
                               const char* xColumn, const char* yColumn, const ProgressMonitor& monitor)
    : GridData(0),
      dataset(dataset),
      sourceQuery(source),
      dataTable(dataTable),
      xColumn(xColumn),
      yColumn(yColumn) {
    ProgressMonitor progress(monitor);
    // A first opening reads the whole source several times over: keep its pages in memory
    // for that. A later opening only scans it once and needs no more than the usual cache.
    registryName = FindRegistryName(*dataset, dataTable, kNeighborIndex, sourceQuery.GetQuery());
    std::unique_ptr<ScanSettings> settings;
    if (!dataset->HasIndexTable(dataTable, registryName.c_str()))
        settings = std::make_unique<ScanSettings>(*dataset->GetDatabase());
    columnCount = grid_loading::SourceColumnCount(*dataset, sourceQuery) - 3;
    maximumValue = -100000.0;
    minimumValue = 100000.0;
    progress.SetTarget(7);
    progress.SetProgress(0);
    progress.SetDescription(kNeighborIndex.loadingDescription);
    grid_loading::ReadSourceExtents(*dataset, sourceQuery, xColumn, yColumn, xMinimum, xMaximum, yMinimum,
                                    yMaximum, progress);

    if (!dataset->HasIndexTable(dataTable, registryName.c_str())) {
        CreateIndex(progress);
        progress.SetTarget(7);
        progress.SetProgress(4);
        progress.SetDescription(kNeighborIndex.loadingDescription);
    }
    grid_loading::ReadIndexRange(*dataset, GetIndexTable(), xColumn, true, minimumValue, maximumValue, gridSize,
                                 progress);
}

NeighborGridData::~NeighborGridData() = default;

void NeighborGridData::CreateIndex(const ProgressMonitor& monitor) {
    if (registryName.empty())
        registryName = FindRegistryName(*dataset, dataTable, kNeighborIndex, sourceQuery.GetQuery());
    gridSize = BuildAggregateIndex(*dataset, kNeighborIndex, dataTable, registryName, sourceQuery, conditions,
                                   xColumn, yColumn, monitor, gridSize);
}

void NeighborGridData::addGridSquare(double, double, const std::vector<double>&) {}

double NeighborGridData::getMaximumValue() { return maximumValue; }
double NeighborGridData::getMinimumValue() { return minimumValue; }

double NeighborGridData::getValueAt(double x, double y) {
    Result found = dataset->RunQuery(
        Query("SELECT * FROM (%s) WHERE %s = %f AND %s = %f", GetIndexTable(), xColumn, x, yColumn, y));
    if (!found.HasMore()) return defaultValue;
    const Row cell = found.Next();
    found.Delete();
    // Columns from the fourth on are n, e, s and w: count the neighbours that have trees.
    int occupied = 0;
    for (int i = 3; i < cell.NumColumns(); ++i)
        if (cell.GetFloat(i) > 0.0f) ++occupied;
    return occupied;
}

bool NeighborGridData::insideBoundingBox(double xA, double xB, double yA, double yB) {
    return cornerInsideBox(xA, xB, yA, yB);
}

void NeighborGridData::printGrid() {}

wxString NeighborGridData::getName() { return wxString("Total Nitrogen Uptake Grid"); }

void NeighborGridData::Begin() {
    result = dataset->RunQuery(Query("SELECT * FROM (%s) %s", GetIndexTable(), conditions.GetQuery()));
    row = result.HasMore() ? result.Next() : Row();
}

bool NeighborGridData::HasMore() { return row.NumColumns() > 0; }

void NeighborGridData::Next() { row = result.HasMore() ? result.Next() : Row(); }

void NeighborGridData::End() { result.Delete(); }

double NeighborGridData::GetValue() { return row.GetFloat("count"); }
double NeighborGridData::GetPointX() { return row.GetFloat(xColumn); }
double NeighborGridData::GetPointY() { return row.GetFloat(yColumn); }
const char* NeighborGridData::GetXColumn() { return xColumn; }
const char* NeighborGridData::GetYColumn() { return yColumn; }

const char* NeighborGridData::GetIndexTable() { return dataset->GetIndexTable(dataTable, registryName.c_str()); }

void NeighborGridData::SetConditions(const Query& newConditions) { conditions = newConditions; }
