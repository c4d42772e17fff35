/*
 * Reads one number from a dataset by passing three gates in turn: the file's first 16 bytes, the
 * presence of three tables, and the version row itself. The result starts at 0.0 and is set only
 * when the last gate passes, so a failure at any of them gives 0.
 */
#include "data/VersionProbe.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <sqlite3.h>

#include "data/Untrusted.h"

namespace {

// Looked at before SQLite is: a read-only open of a file that is no database still
// leaves it alone, but this keeps the probe of such a file to one read of 16 bytes.
bool HasSqliteHeader(const std::string& path) {
    struct stat info;
    // Turns away directories and pipes before the open, which on a pipe could block; stat follows
    // links, so a link to a regular file passes.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    char header[16] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(header, sizeof header);
    // The text has 15 characters, so the 16th byte compared is its closing zero, which the header
    // also holds.
    return file.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

bool IsDataset(sqlite3* handle) {
    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "SELECT count(DISTINCT lower(name)) FROM sqlite_master WHERE type = 'table' AND "
        "lower(name) IN ('grid', 'stem', '_db_info')";
    bool found = false;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        found = sqlite3_column_int(statement, 0) == 3;
    sqlite3_finalize(statement);
    return found;
}

}  // namespace

double ReadDatasetVersion(const std::string& path) {
    if (!HasSqliteHeader(path)) return 0.0;
    const std::string name = LiteralFileName(path.c_str());
    sqlite3* handle = nullptr;
    double version = 0.0;
    ConnectionGuard guard;
    if (sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        GuardConnection(handle, guard);
        sqlite3_stmt* statement = nullptr;
        if (IsDataset(handle) &&
            sqlite3_prepare_v2(handle, "SELECT db_version FROM _db_info LIMIT 1", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
    }
    // A failed open can still leave a handle to release, so this runs on both paths; closing null
    // does nothing.
    sqlite3_close_v2(handle);
    return version;
}
