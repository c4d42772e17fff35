/*
 * Looks up which stored index tables a source has and turns them into rasters on one background
 * thread. StartStoredRasterReads collects the table names on the caller's thread and passes them
 * to Start, which opens a second connection and launches the reader. Each table has a promise that
 * the reader fulfils and a future on which Wait and Take block, so the two threads share nothing
 * else that changes.
 */
#include "model/IndexRasterReads.h"

#include <new>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/AggregateIndex.h"
#include "model/IndexRaster.h"

std::shared_ptr<IndexRasterReads> IndexRasterReads::Start(Database& database, std::vector<std::string> tables,
                                                          const char* xColumn, const char* yColumn) {
    if (tables.empty() || !xColumn || !yColumn) return nullptr;
    // Opened here, on the caller's connection's thread; used only by the reader from now on.
    auto connection = std::make_shared<ReadOnlyConnection>(database);
    if (!connection->Ok()) return nullptr;
    std::shared_ptr<IndexRasterReads> started(new IndexRasterReads);
    // Sized once, before the thread exists: the reader holds references into this vector, which a
    // later resize could move.
    started->reads.resize(tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        started->reads[i].table = tables[i];
        started->reads[i].result = started->reads[i].promise.get_future();
    }
    // A plain pointer is enough because the destructor joins the reader before any member goes. A
    // shared pointer held by the thread could make it destroy the object and join itself.
    IndexRasterReads* self = started.get();
    std::string x = xColumn, y = yColumn;
    started->reader = std::thread([self, connection, x, y] {
        for (Read& read : self->reads) {
            std::unique_ptr<GridRaster> raster;
            // A raster that does not fit in memory is not held: its grid is drawn through SQL.
            try {
                raster = ReadIndexRaster(connection->GetHandle(), read.table.c_str(), x.c_str(), y.c_str());
            } catch (const std::bad_alloc&) {
                raster.reset();
            }
            // Set for a null raster too, or Take and Wait would block for ever.
            read.promise.set_value(std::move(raster));
        }
    });
    return started;
}

IndexRasterReads::~IndexRasterReads() {
    if (reader.joinable()) reader.join();
}

void IndexRasterReads::Wait() {
    for (Read& read : reads)
        if (read.result.valid()) read.result.wait();
}

bool IndexRasterReads::Reads(const std::string& table) const {
    for (const Read& read : reads)
        if (read.table == table) return true;
    return false;
}

std::unique_ptr<GridRaster> IndexRasterReads::Take(const std::string& table) {
    // Getting the result leaves the future invalid, so a second Take of the same table falls
    // through to null.
    for (Read& read : reads)
        if (read.table == table && read.result.valid()) return read.result.get();
    return nullptr;
}

std::shared_ptr<IndexRasterReads> StartStoredRasterReads(Dataset& dataset, const char* dataTable,
                                                         const char* source, const char* xColumn,
                                                         const char* yColumn) {
    Database* database = dataset.GetDatabase();
    if (!database || !dataTable || !source) return nullptr;
    std::vector<std::string> tables;
    for (const IndexKind* kind : {&kUptakeIndex, &kNeighborIndex}) {
        const std::string name = FindRegistryName(dataset, dataTable, *kind, source);
        if (!dataset.HasIndexTable(dataTable, name.c_str())) continue;
        // The name lives in a buffer the next registry call overwrites: copied at once.
        const std::string table = dataset.GetIndexTable(dataTable, name.c_str());
        if (!table.empty() && dataset.HasStoredTable(table.c_str())) tables.push_back(table);
    }
    return IndexRasterReads::Start(*database, std::move(tables), xColumn, yColumn);
}
