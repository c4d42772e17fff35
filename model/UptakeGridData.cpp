#include "model/UptakeGridData.h"

#include <algorithm>

#include "model/AggregateIndex.h"

UptakeGridData::UptakeGridData(Dataset* dataset, const Query& source, const char* dataTable,
                               const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                               SourceShare* share)
    : AggregatedGridData(kUptakeIndex, dataset, source, dataTable, xColumn, yColumn, monitor, share) {}

UptakeGridData::~UptakeGridData() = default;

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

double UptakeGridData::getValueAt(double x, double y) {
    const auto found = cells.find(GridCellKey(x, y));
    return found == cells.end() ? defaultValue : found->second;
}

wxString UptakeGridData::getName() { return wxString("Neighborhood Uptake Grid"); }

// A fresh empty text: emptying the shared one would also empty the caller's query.
void UptakeGridData::SetConditions() { conditions = Query(); }
