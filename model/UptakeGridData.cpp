/*
 * Adapts AggregatedGridData to uptake: the constructor hands it kUptakeIndex and passes everything
 * else through, and cells added by hand are reduced to one total each.
 */
#include "model/UptakeGridData.h"

#include "model/AggregateIndex.h"

UptakeGridData::UptakeGridData(Dataset* dataset, const Query& source, const char* dataTable,
                               const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                               SourceShare* share, const Query& rowsOfSource)
    : AggregatedGridData(kUptakeIndex, dataset, source, dataTable, xColumn, yColumn, monitor, share, rowsOfSource) {}

UptakeGridData::~UptakeGridData() = default;

// The values are summed before storing, so 1.5, 2.0 and 0.5 become one cell of 4.0, and an empty
// list gives a total of 0.
void UptakeGridData::addGridSquare(double x, double y, const std::vector<double>& values) {
    double total = 0.0;
    for (double value : values) total += value;
    storeCell(cells, minimumValue, maximumValue, x, y, total);
}

double UptakeGridData::getValueAt(double x, double y) { return storedValueAt(cells, x, y); }

wxString UptakeGridData::getName() { return wxString("Neighborhood Uptake Grid"); }

// A fresh empty text: emptying the shared one would also empty the caller's query.
void UptakeGridData::SetConditions() { conditions = Query(); }
