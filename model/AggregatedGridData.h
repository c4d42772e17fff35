#ifndef QUILLFEN_MODEL_AGGREGATEDGRIDDATA_H
#define QUILLFEN_MODEL_AGGREGATEDGRIDDATA_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/GridData.h"
#include "support/ProgressMonitor.h"

struct IndexKind;
struct SourceShare;
class IndexRasterReads;

// What the uptake and the neighbour grid share: the rows of a source query aggregated once
// into an index table stored in the dataset and registered there, found again by later
// openings, and walked from that table alone. The two differ only in what a cell counts.
class AggregatedGridData : public GridData {
public:
    ~AggregatedGridData() override;

    // (Re)builds the index table; one transaction, so an interrupted build leaves nothing.
    void CreateIndex(const ProgressMonitor& monitor, SourceShare* share = nullptr);

    double getMaximumValue() override;
    double getMinimumValue() override;
    bool insideBoundingBox(double xA, double xB, double yA, double yB) override;
    void printGrid() override;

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
    using GridData::SetConditions;

    // Name under which the index is registered ("<prefix>_N", or a suffixed form when
    // another source text already owns that name).
    const std::string& GetRegistryName() const { return registryName; }
    // True while the registry still gives this grid's source the table the grid was built
    // on. After the index tables were deleted and built again, that name can belong to
    // another source whose text has the same hash.
    bool IndexIsItsOwn();

    // The index table's rows in memory, read from the table on first use (or handed over by
    // whoever built them); null when the table cannot be held so. Freed with the grid.
    const GridRaster* Raster() override;
    // Hands over a raster of exactly the rows the index table holds, in its scan order.
    void SetRaster(std::unique_ptr<GridRaster> rows);
    // Forgets the raster (the table was dropped or rebuilt); read again on the next use.
    void DropRaster();

protected:
    // dataTable, xColumn and yColumn are kept as pointers: the caller keeps them alive.
    // A share (which must outlive the constructor only) hands what one load read of the
    // source from one grid to the next. `rowsOfSource`, when not empty, is run in the source's
    // place: a query giving exactly the source's rows in the source's order, only faster (see
    // TreeRowsReadAhead). The index is registered and recorded under the source's own text.
    AggregatedGridData(const IndexKind& kind, Dataset* dataset, const Query& source, const char* dataTable,
                       const char* xColumn, const char* yColumn, const ProgressMonitor& monitor,
                       SourceShare* share, const Query& rowsOfSource = Query());

    const IndexKind& kind;
    std::map<wxString, double> cells;
    double maximumValue = -100000.0;
    double minimumValue = 100000.0;
    Dataset* dataset;
    Query sourceQuery;
    Query rowsQuery;  // what is run to read the source's rows
    Query conditions;
    const char* dataTable;
    const char* xColumn;
    const char* yColumn;
    Result result;
    Row row;
    std::string registryName;
    std::unique_ptr<GridRaster> raster;
    bool rasterRead = false;  // reading was tried: a table that cannot be held is not read again
    std::shared_ptr<IndexRasterReads> rasterReads;  // reading the raster on another thread
};

#endif
