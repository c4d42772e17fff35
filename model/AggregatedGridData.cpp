#include "model/AggregatedGridData.h"

#include "data/SqlText.h"
#include "model/AggregateIndex.h"
#include "model/GridRaster.h"
#include "model/IndexRaster.h"
#include "model/IndexRasterReads.h"
#include "model/SourceRead.h"
#include "support/Log.h"

AggregatedGridData::AggregatedGridData(const IndexKind& kind, Dataset* dataset, const Query& source,
                                       const char* dataTable, const char* xColumn, const char* yColumn,
                                       const ProgressMonitor& monitor, SourceShare* share, const Query& rowsOfSource)
    : GridData(0),
      kind(kind),
      dataset(dataset),
      sourceQuery(source),
      rowsQuery(rowsOfSource.IsEmpty() ? source : rowsOfSource),
      dataTable(dataTable),
      xColumn(xColumn),
      yColumn(yColumn) {
    ProgressMonitor progress(monitor);
    registryName = FindRegistryName(*dataset, dataTable, kind, sourceQuery.GetQuery());
    columnCount = grid_loading::SourceColumnCount(*dataset, rowsQuery) - 3;
    progress.SetTarget(7);
    progress.SetProgress(0);
    progress.SetDescription(kind.loadingDescription);
    const int64_t sourceRows = grid_loading::ReadSourceExtents(*dataset, rowsQuery, xColumn, yColumn, xMinimum,
                                                               xMaximum, yMinimum, yMaximum, progress, share);

    // A registered index is used only while it still looks like the build left it: a table
    // dropped or emptied by hand would otherwise draw a wrong map on every later open.
    const bool registered = dataset->HasIndexTable(dataTable, registryName.c_str());
    bool build = !registered;
    if (!build) {
        const std::string idx = GetIndexTable();
        build = !grid_loading::IndexIsSound(*dataset, idx.c_str(), xColumn, yColumn, rowsQuery, sourceRows);
    }
    if (build && share && share->deferWrites) {
        // Worked out in memory now and written later by the load's owner: the grid is drawn
        // from memory until then.
        IndexContent content = AggregateInMemory(*dataset, kind, registryName, rowsQuery, xColumn, yColumn,
                                                 progress, gridSize, *share, sourceRows);
        progress.SetTarget(7);
        progress.SetProgress(4);
        progress.SetDescription(kind.loadingDescription);
        gridSize = content.gridSize;
        // A write started by the hook takes the pending indexes with it: the raster is
        // taken from a copy of its own.
        if (share->pendingAdded) {
            share->pending.push_back(content);
            share->pendingAdded();
        }
        RangeOf(*dataset, content, share->cells, minimumValue, maximumValue);
        SetRaster(RasterOf(*dataset, content, share->cells));
        if (!share->pendingAdded) share->pending.push_back(std::move(content));
        progress.IncProgress(3);
        return;
    }
    if (build) {
        // Another program may be building this very index: wait for its write lock and look
        // again, so that its work is used instead of raced. A lock that outlasts the wait is
        // left to the caller to report (the connection records it).
        Database& database = *dataset->GetDatabase();
        Transaction writing(database, Transaction::Immediate);
        const bool builtMeanwhile = !registered && dataset->HasIndexTable(dataTable, registryName.c_str());
        if ((writing.Began() || !(database.GetFaults() & FaultLocked)) && !builtMeanwhile) {
            DropRaster();
            gridSize = BuildAggregateIndex(*dataset, kind, dataTable, registryName, sourceQuery, conditions, xColumn,
                                           yColumn, progress, gridSize, share, sourceRows, rowsQuery);
            progress.SetTarget(7);
            progress.SetProgress(4);
            progress.SetDescription(kind.loadingDescription);
        }
        // The build runs inside this transaction: only an index it registered with its source
        // record is kept, and never one read from a damaged file.
        std::string recorded;
        const bool keep = !database.IsDamaged() && dataset->HasIndexTable(dataTable, registryName.c_str()) &&
                          dataset->GetIndexSource(dataTable, registryName.c_str(), recorded) &&
                          recorded == sourceQuery.GetQuery();
        const bool owner = writing.Began();
        if (keep && !writing.Commit() && owner)
            Logf(LOG_ERROR, "Index %s of table %s could not be saved; it will be built again next time.",
                 registryName.c_str(), dataTable);
    }
    grid_loading::ReadIndexRange(*dataset, GetIndexTable(), xColumn, kind.measure == IndexKind::TreeCount,
                                 minimumValue, maximumValue, gridSize, progress);
    // The stored index is used as it is: its raster, if the load is reading it already, is
    // taken from there on first use.
    if (!build && share && share->rasterReads && share->rasterReads->Reads(GetIndexTable()))
        rasterReads = share->rasterReads;
}

AggregatedGridData::~AggregatedGridData() = default;

void AggregatedGridData::CreateIndex(const ProgressMonitor& monitor, SourceShare* share) {
    DropRaster();
    // registryName was found by the constructor.
    gridSize = BuildAggregateIndex(*dataset, kind, dataTable, registryName, sourceQuery, conditions, xColumn,
                                   yColumn, monitor, gridSize, share, -1, rowsQuery);
}

double AggregatedGridData::getMaximumValue() { return maximumValue; }
double AggregatedGridData::getMinimumValue() { return minimumValue; }

bool AggregatedGridData::insideBoundingBox(double xA, double xB, double yA, double yB) {
    return cornerInsideBox(xA, xB, yA, yB);
}

void AggregatedGridData::printGrid() {}

void AggregatedGridData::Begin() {
    result = dataset->RunQuery(Query("SELECT * FROM (%s) %s", TableIdentifier(GetIndexTable()).c_str(), conditions.GetQuery()));
    row = result.HasMore() ? result.Next() : Row();
}

bool AggregatedGridData::HasMore() { return row.NumColumns() > 0; }

void AggregatedGridData::Next() { row = result.HasMore() ? result.Next() : Row(); }

void AggregatedGridData::End() { result.Delete(); }

double AggregatedGridData::GetValue() { return row.GetFloat("count"); }
double AggregatedGridData::GetPointX() { return row.GetFloat(xColumn); }
double AggregatedGridData::GetPointY() { return row.GetFloat(yColumn); }
const char* AggregatedGridData::GetXColumn() { return xColumn; }
const char* AggregatedGridData::GetYColumn() { return yColumn; }

bool AggregatedGridData::IndexIsItsOwn() {
    if (!dataset || registryName.empty() || !dataset->HasIndexTable(dataTable, registryName.c_str())) return false;
    return FindRegistryName(*dataset, dataTable, kind, sourceQuery.GetQuery()) == registryName;
}

const char* AggregatedGridData::GetIndexTable() {
    return dataset->GetIndexTable(dataTable, registryName.c_str());
}

void AggregatedGridData::SetConditions(const Query& newConditions) { conditions = newConditions; }

const GridRaster* AggregatedGridData::Raster() {
    if (!raster && !rasterRead && dataset) {
        rasterRead = true;
        // The name lives in a buffer the next registry call overwrites: copy it first.
        const std::string table = GetIndexTable();
        if (rasterReads) raster = rasterReads->Take(table);
        else if (!table.empty()) raster = ReadIndexRaster(*dataset, table.c_str(), xColumn, yColumn);
        rasterReads.reset();
    }
    return raster.get();
}

void AggregatedGridData::SetRaster(std::unique_ptr<GridRaster> rows) {
    raster = std::move(rows);
    rasterRead = true;
    rasterReads.reset();
}

void AggregatedGridData::DropRaster() {
    raster.reset();
    rasterRead = false;
    rasterReads.reset();
}
