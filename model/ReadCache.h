#ifndef QUILLFEN_MODEL_READCACHE_H
#define QUILLFEN_MODEL_READCACHE_H

#include <cstdint>
#include <string>
#include <vector>

#include "data/Database.h"
#include "model/SourceRead.h"

// Where a connection's data stands: a token for the connection itself (a new connection
// never shares one, even at the address of a closed one) and counters that move whenever
// anything, on this connection or another, could have changed what a query reads.
struct DataVersion {
    int64_t connection = -1;
    int64_t changes = -1, dataVersion = -1, schemaVersion = -1;
    bool operator==(const DataVersion& other) const {
        return connection == other.connection && changes == other.changes && dataVersion == other.dataVersion &&
               schemaVersion == other.schemaVersion;
    }
    bool operator!=(const DataVersion& other) const { return !(*this == other); }
};

DataVersion VersionOf(Database& database);

// What opening a dataset reads more than once over unchanged data: the extent aggregates
// (the root reader and both grids ask for the same ones) and a grid source's cells (the
// uptake and the neighbour index are built from the same rows, back to back). It holds
// the results of one data version only; anything asked or kept at another version empties
// it first. Process-wide and locked.
namespace read_cache {

bool FindExtents(const DataVersion& version, const std::string& aggregateSql, std::vector<double>& values);
void KeepExtents(const DataVersion& version, const std::string& aggregateSql, const std::vector<double>& values);

// Hands the kept cells over (they are kept once, for the next build only).
bool TakeCells(const DataVersion& version, const std::string& key, std::vector<CellSums>& cells);
void KeepCells(const DataVersion& version, const std::string& key, std::vector<CellSums>& cells);

// After an index build that changed nothing `select` reads: what was valid at `before` is
// valid at `after`. Otherwise, or if the cache was not at `before`, it is emptied.
void CarryOver(Database& database, const Query& select, const DataVersion& before, const DataVersion& after);

}  // namespace read_cache

#endif
