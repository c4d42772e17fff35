#ifndef QUILLFEN_MODEL_INDEXRASTERREADS_H
#define QUILLFEN_MODEL_INDEXRASTERREADS_H

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/GridRaster.h"

class Database;
class Dataset;

// Reads stored index tables into rasters on a thread and a read-only connection of their
// own, one after another in the order given, while the load goes on with the source's
// extents on its own connection. A grid whose index turns out usable takes its raster from
// here (Take); one that rebuilds its index never asks, and the read is thrown away.
class IndexRasterReads {
public:
    // Null when there is nothing to read or the file cannot be opened a second time (a
    // database in memory): the grids then read their tables themselves.
    static std::shared_ptr<IndexRasterReads> Start(Database& database, std::vector<std::string> tables,
                                                   const char* xColumn, const char* yColumn);
    // Waits for the thread: a read is never abandoned half-way.
    ~IndexRasterReads();
    IndexRasterReads(const IndexRasterReads&) = delete;
    IndexRasterReads& operator=(const IndexRasterReads&) = delete;

    bool Reads(const std::string& table) const;
    // Blocks until every read has ended.
    void Wait();
    // Waits for the read of the table and hands its raster over once: null when the table
    // cannot be held as a raster, or was not read here or was taken before.
    std::unique_ptr<GridRaster> Take(const std::string& table);

private:
    struct Read {
        std::string table;
        std::promise<std::unique_ptr<GridRaster>> promise;
        std::future<std::unique_ptr<GridRaster>> result;
    };
    IndexRasterReads() = default;

    std::vector<Read> reads;
    std::thread reader;
};

// The stored, registered index tables a load of this source will look for (uptake, then
// neighbours), read ahead as above; null when none is stored yet.
std::shared_ptr<IndexRasterReads> StartStoredRasterReads(Dataset& dataset, const char* dataTable,
                                                         const char* source, const char* xColumn,
                                                         const char* yColumn);

#endif
