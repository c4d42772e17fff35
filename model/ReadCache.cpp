/*
 * Keeps the latest extents and cell sums for the whole process, so that a repeated read of
 * unchanged data can skip its SQL. Everything held belongs to one DataVersion, taken from the
 * connection and its change counters; a lookup under another version misses, and keeping something
 * under another version empties the cache first. CarryOver moves the contents to a new version
 * after writes that left the source's tables alone. One mutex guards it all.
 */
#include "model/ReadCache.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

const char* kTokenFunction = "qf_connection_token";
std::atomic<int64_t> gNextToken{1};

void CB_Token(sqlite3_context* context, int, sqlite3_value**) {
    // The user data pointer is the number itself, not an address, so there is nothing to free.
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(reinterpret_cast<intptr_t>(sqlite3_user_data(context))));
}

// The connection's token: a function registered on it the first time it is asked for,
// returning a number no other connection of this process was given.
int64_t ConnectionToken(sqlite3* handle) {
    if (!handle) return -1;
    {
        // This compiles only if the function is already registered on the connection. The token
        // therefore ends with its connection, whereas a handle's address may be reused by a later
        // one.
        Statement read(handle, (std::string("SELECT ") + kTokenFunction + "()").c_str());
        if (read.Ok()) return read.Step() ? read.ColumnInt(0) : -1;
    }
    const int64_t token = gNextToken++;
    if (sqlite3_create_function_v2(handle, kTokenFunction, 0, SQLITE_UTF8,
                                   reinterpret_cast<void*>(static_cast<intptr_t>(token)), CB_Token, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        return -1;
    return token;
}

int64_t SingleInteger(sqlite3* handle, const char* sql) {
    Statement statement(handle, sql);
    return statement.Ok() && statement.Step() ? statement.ColumnInt(0) : -1;
}

struct Cache {
    std::mutex lock;
    DataVersion version;
    std::map<std::string, std::vector<double>> extents;
    std::string cellsKey;
    std::vector<CellSums> cells;
    // Tells a kept but empty list of cells from none kept.
    bool holdsCells = false;

    void Clear() {
        extents.clear();
        DropCells();
        version = DataVersion();
    }
    void DropCells() {
        // Swapping with a temporary releases the memory, which clear() would hold on to.
        std::vector<CellSums>().swap(cells);
        cellsKey.clear();
        holdsCells = false;
    }
    // Empties the cache unless it holds `next`; the caller holds the lock.
    void MoveTo(const DataVersion& next) {
        if (version == next) return;
        Clear();
        version = next;
    }
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

int CB_CollectReads(void* tables, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table) static_cast<std::vector<std::string>*>(tables)->push_back(table);
    return SQLITE_OK;
}

// Whether `select` reads only tables an index build never writes (the build writes index
// tables, the bookkeeping tables and the schema).
bool ReadsOnlyDataTables(sqlite3* handle, const Query& select) {
    if (!handle) return false;
    std::vector<std::string> tables;
    // SQLite calls the authorizer while it compiles, so the tables are learned without running the
    // query. It must be removed before returning, as it points at the local list.
    sqlite3_set_authorizer(handle, CB_CollectReads, &tables);
    const bool compiled = Statement(handle, select.GetQuery()).Ok();
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (!compiled) return false;
    for (std::string table : tables) {
        // SQLite ignores ASCII case in table names: _IDX_7 has to match the prefix _idx_ as well.
        for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* written : {"_idx_", "_db_", "sqlite_"})
            if (table.compare(0, std::char_traits<char>::length(written), written) == 0) return false;
    }
    return true;
}

}  // namespace

DataVersion VersionOf(Database& database) {
    sqlite3* handle = database.GetHandle();
    DataVersion version;
    version.connection = ConnectionToken(handle);
    if (version.connection < 0) return version;
    // The counters complement each other: inserting three rows here raises total_changes by 3 but
    // leaves data_version alone, which moves when another connection commits. schema_version
    // follows changes to the schema.
    version.changes = SingleInteger(handle, "SELECT total_changes()");
    version.dataVersion = SingleInteger(handle, "PRAGMA data_version");
    version.schemaVersion = SingleInteger(handle, "PRAGMA schema_version");
    return version;
}

namespace read_cache {

bool FindExtents(const DataVersion& version, const std::string& aggregateSql, std::vector<double>& values) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (version.connection < 0 || cache.version != version) return false;
    const auto found = cache.extents.find(aggregateSql);
    if (found == cache.extents.end()) return false;
    values = found->second;
    return true;
}

void KeepExtents(const DataVersion& version, const std::string& aggregateSql, const std::vector<double>& values) {
    if (version.connection < 0) return;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.MoveTo(version);
    cache.extents[aggregateSql] = values;
}

// The cells are handed over once and dropped even on a miss, so they do not stay in memory. On a
// miss the caller's vector is untouched.
bool TakeCells(const DataVersion& version, const std::string& key, std::vector<CellSums>& cells) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    const bool fresh = version.connection >= 0 && cache.version == version && cache.holdsCells && cache.cellsKey == key;
    if (fresh) cells.swap(cache.cells);
    cache.DropCells();
    return fresh;
}

void KeepCells(const DataVersion& version, const std::string& key, std::vector<CellSums>& cells) {
    if (version.connection < 0) return;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.MoveTo(version);
    // A swap avoids copying the cells; the caller is left with whatever the cache held before.
    cache.cells.swap(cells);
    cache.cellsKey = key;
    cache.holdsCells = true;
}

void CarryOver(Database& database, const Query& select, const DataVersion& before, const DataVersion& after) {
    const bool untouched = ReadsOnlyDataTables(database.GetHandle(), select);
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // If an index build raises total_changes from 100 to 600 without touching the source's tables,
    // what was read at 100 still holds at 600 and only the label changes. Contents of any version
    // but `before` are cleared.
    if (untouched && after.connection >= 0 && cache.version == before)
        cache.version = after;
    else
        cache.Clear();
}

}  // namespace read_cache
