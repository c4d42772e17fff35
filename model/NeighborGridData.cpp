/*
 * Answers point queries on the stored neighbour index, while building and registering that table
 * is left to AggregatedGridData, which is given the neighbour index kind. Values come from SQL on
 * each call, never from cells added here.
 */
#include "model/NeighborGridData.h"

#include "data/SqlText.h"
#include "model/AggregateIndex.h"

NeighborGridData::NeighborGridData(Dataset* dataset, const Query& source, const char* dataTable,
                                   const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                               SourceShare* share)
    : AggregatedGridData(kNeighborIndex, dataset, source, dataTable, xColumn, yColumn, monitor, share) {}

NeighborGridData::~NeighborGridData() = default;

void NeighborGridData::addGridSquare(double, double, const std::vector<double>&) {}

double NeighborGridData::getValueAt(double x, double y) {
    Result found = dataset->RunQuery(
        Query("SELECT * FROM (%s) WHERE %s = %f AND %s = %f", TableIdentifier(GetIndexTable()).c_str(), xColumn,
              x, yColumn, y));
    // A cell with no row in the index gets the grid's default value.
    if (!found.HasMore()) return defaultValue;
    const Row cell = found.Next();
    found.Delete();
    // Columns from the fourth on are n, e, s and w: count the neighbours that have trees.
    int occupied = 0;
    // With n = 2, e = 0, s = 1 and w = 0 the answer is 2: trees are not summed.
    for (int i = 3; i < cell.NumColumns(); ++i)
        if (cell.GetFloat(i) > 0.0f) ++occupied;
    return occupied;
}

wxString NeighborGridData::getName() { return wxString("Total Nitrogen Uptake Grid"); }
