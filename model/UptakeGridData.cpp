#include "model/UptakeGridData.h"

#include <algorithm>
#include <memory>

#include "data/common.h"
#include "model/AggregateIndex.h"

UptakeGridData::UptakeGridData(Dataset* dataset, const Query& source, const char* dataTable,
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
    registryName = FindRegistryName(*dataset, dataTable, kUptakeIndex, sourceQuery.GetQuery());
    std::unique_ptr<ScanSettings> settings;
    if (!dataset->HasIndexTable(dataTable, registryName.c_str()))
        settings = std::make_unique<ScanSettings>(*dataset->GetDatabase());
    columnCount = grid_loading::SourceColumnCount(*dataset, sourceQuery) - 3;
    maximumValue = -100000.0;
    minimumValue = 100000.0;
    progress.SetTarget(7);
    progress.SetProgress(0);
    progress.SetDescription(kUptakeIndex.loadingDescription);
    grid_loading::ReadSourceExtents(*dataset, sourceQuery, xColumn, yColumn, xMinimum, xMaximum, yMinimum,
                                    yMaximum, progress);

    if (!dataset->HasIndexTable(dataTable, registryName.c_str())) {
        CreateIndex(progress);
        progress.SetTarget(7);
        progress.SetProgress(4);
        progress.SetDescription(kUptakeIndex.loadingDescription);
    }
    grid_loading::ReadIndexRange(*dataset, GetIndexTable(), xColumn, false, minimumValue, maximumValue, gridSize,
                                 progress);
}

UptakeGridData::~UptakeGridData() = default;

void UptakeGridData::CreateIndex(const ProgressMonitor& monitor) {
    if (registryName.empty())
        registryName = FindRegistryName(*dataset, dataTable, kUptakeIndex, sourceQuery.GetQuery());
    gridSize = BuildAggregateIndex(*dataset, kUptakeIndex, dataTable, registryName, sourceQuery, conditions,
                                   xColumn, yColumn, monitor, gridSize);
}

void UptakeGridData::addGridSquare(double x, double y, const std::vector<double>& values) {
    double total = 0.0;
    for (double value : values) total += value;
    maximumValue = std::max(total, maximumValue);
    minimumValue = std::min(total, minimumValue);
    widenBox(x, y);
    cells[GridCellKey(x, y)] = total;
    if (xMinimum < 100000.0) {
        const double distance = x - xMinimum;
        if (distance > 0 && distance < gridSize) gridSize = distance;
    }
}

double UptakeGridData::getMaximumValue() { return maximumValue; }
double UptakeGridData::getMinimumValue() { return minimumValue; }

double UptakeGridData::getValueAt(double x, double y) {
    const auto found = cells.find(GridCellKey(x, y));
    return found == cells.end() ? defaultValue : found->second;
}

bool UptakeGridData::insideBoundingBox(double xA, double xB, double yA, double yB) {
    return cornerInsideBox(xA, xB, yA, yB);
}

void UptakeGridData::printGrid() {}

wxString UptakeGridData::getName() { return wxString("Neighborhood Uptake Grid"); }

void UptakeGridData::Begin() {
    result = dataset->RunQuery(Query("SELECT * FROM (%s) %s", GetIndexTable(), conditions.GetQuery()));
    row = result.HasMore() ? result.Next() : Row();
}

bool UptakeGridData::HasMore() { return row.NumColumns() > 0; }

void UptakeGridData::Next() { row = result.HasMore() ? result.Next() : Row(); }

void UptakeGridData::End() { result.Delete(); }

double UptakeGridData::GetValue() { return row.GetFloat("count"); }
double UptakeGridData::GetPointX() { return row.GetFloat(xColumn); }
double UptakeGridData::GetPointY() { return row.GetFloat(yColumn); }
const char* UptakeGridData::GetXColumn() { return xColumn; }
const char* UptakeGridData::GetYColumn() { return yColumn; }

const char* UptakeGridData::GetIndexTable() { return dataset->GetIndexTable(dataTable, registryName.c_str()); }

void UptakeGridData::SetConditions(const Query& newConditions) { conditions = newConditions; }

// A fresh empty text: emptying the shared one would also empty the caller's query.
void UptakeGridData::SetConditions() { conditions = Query(); }
