#include "model/IndexRaster.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include <sqlite3.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/SqlText.h"

namespace {

// The window condition of the grid walks (ViewTransform::VisibleCellsCondition) with the
// widest finite bounds: every row any window can pick.
std::string WidestWindow(const char* xColumn, const char* yColumn) {
    char text[512];
    std::snprintf(text, sizeof text, "WHERE %s > %.17g AND %s < %.17g AND %s > %.17g AND %s < %.17g", xColumn, -DBL_MAX,
                  xColumn, DBL_MAX, yColumn, -DBL_MAX, yColumn, DBL_MAX);
    return text;
}

// The plan of a query as one line, or "" when it is not a single plain scan of one table.
std::string SingleScanPlan(Database& database, const std::string& sql) {
    Statement plan(database, ("EXPLAIN QUERY PLAN " + sql).c_str());
    if (!plan.Ok() || !plan.Step()) return std::string();
    const char* detail = plan.ColumnText(3);
    std::string line = detail ? detail : "";
    if (plan.Step()) return std::string();  // a second step: a temporary b-tree, a co-routine, ...
    if (line.compare(0, 7, "SEARCH ") != 0 && line.compare(0, 5, "SCAN ") != 0) return std::string();
    return line;
}

bool IsNumber(int type) {
    return type == 1 || type == 2;
}

// Whether the plan searches an index whose one key column is y, ascending, by the binary
// collation: its rows come by y, then by row id.
bool ScansIndexOnYAlone(Database& database, const std::string& plan, const char* yColumn) {
    const std::string marker = " USING INDEX ";
    const size_t at = plan.find(marker);
    if (plan.compare(0, 7, "SEARCH ") != 0 || at == std::string::npos) return false;
    const size_t begin = at + marker.size(), end = plan.find(" (", begin);
    if (end == std::string::npos) return false;
    const std::string index = plan.substr(begin, end - begin);
    Statement keys(database, ("PRAGMA index_xinfo(" + QuotedIdentifier(index.c_str()) + ")").c_str());
    if (!keys.Ok()) return false;
    int keyColumns = 0;
    bool alone = false;
    while (keys.Step()) {
        // Columns: seqno, cid, name, desc, coll, key.
        if (keys.ColumnInt(5) == 0) continue;
        ++keyColumns;
        const char* name = keys.ColumnText(2);
        const char* collation = keys.ColumnText(4);
        alone = name && std::strcmp(name, yColumn) == 0 && keys.ColumnInt(3) == 0 && collation &&
                std::strcmp(collation, "BINARY") == 0;
    }
    return keyColumns == 1 && alone;
}

// Holds a connection's own lock (none for a connection opened without one) while it lives.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* connection) : mutex(connection ? sqlite3_db_mutex(connection) : nullptr) {
        sqlite3_mutex_enter(mutex);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex;
};

}  // namespace

std::unique_ptr<GridRaster> ReadIndexRaster(Dataset& dataset, const char* indexTable, const char* xColumn,
                                            const char* yColumn) {
    Database* database = dataset.GetDatabase();
    if (!database || !indexTable || !*indexTable || !xColumn || !yColumn) return nullptr;
    const std::string table = TableIdentifier(indexTable);
    const std::string window = WidestWindow(xColumn, yColumn);
    // The three walks, as the block, cloud and isoline renderers write them.
    const std::string blocks = "SELECT * FROM (" + table + ") " + window;
    const std::string clouds = blocks + " AND count > 0";
    const std::string isolines = "SELECT * FROM (SELECT * FROM " + table + " " + window +
                                 ") \t\tWHERE count != n OR count != e OR count != s OR count != w";
    // Without sampled statistics a plan does not depend on the numbers in the text: the scan
    // order read here is the order of every window.
    {
        Statement sampled(*database, "SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat4'");
        if (!sampled.Ok() || sampled.Step()) return nullptr;
    }
    const std::string plan = SingleScanPlan(*database, blocks);
    if (plan.empty() || SingleScanPlan(*database, clouds) != plan || SingleScanPlan(*database, isolines) != plan)
        return nullptr;

    // The scan of an index on y alone gives the rows by y, then by row id: then the table is
    // read in row id order (a plain scan, far cheaper than one lookup per row through the
    // index) and sorted by y, keeping that order among equal y. Any other scan is read as
    // the walk runs it.
    const bool yIndexScan = ScansIndexOnYAlone(*database, plan, yColumn);
    const std::string read = yIndexScan ? "SELECT * FROM " + table + " ORDER BY rowid" : blocks;
    Statement walk(*database, read.c_str());
    if (!walk.Ok()) return nullptr;
    int columns[7] = {-1, -1, -1, -1, -1, -1, -1};
    const char* names[7] = {xColumn, yColumn, "count", "n", "e", "s", "w"};
    for (int i = 0; i < walk.ColumnCount(); ++i) {
        const char* name = walk.ColumnName(i);
        for (int k = 0; k < 7 && name; ++k)
            if (columns[k] < 0 && std::strcmp(name, names[k]) == 0) {
                columns[k] = i;
                break;
            }
    }
    for (int column : columns)
        if (column < 0) return nullptr;

    // An integer coordinate beyond 2^53 compares with the bounds unlike its double.
    const double exactIntegers = 9007199254740992.0;
    GridRaster::Builder rows;
    if (yIndexScan) {
        // The largest row id is found at once and is the row count of a table that was
        // only ever appended to, as the build's are.
        const int64_t lastRow = SingleInteger(database->GetHandle(), ("SELECT max(rowid) FROM " + table).c_str());
        if (lastRow > 0 && lastRow < (int64_t(1) << 28)) rows.Reserve(static_cast<size_t>(lastRow));
    }
    // Every column call would take the connection's lock on its own; one hold for the
    // whole read (the lock is recursive) spares a million round trips.
    ConnectionLock lock(database->GetHandle());
    while (walk.Step()) {
        GridRaster::Row row;
        bool pickable = true;
        for (int k : {0, 1}) {
            const int type = walk.ColumnType(columns[k]);
            const double value = walk.ColumnDouble(columns[k]);
            // A NULL coordinate passes no bound: no walk ever gives its row.
            if (type == 5) pickable = false;
            else if (!IsNumber(type) || (type == 1 && (value > exactIntegers || value < -exactIntegers))) return nullptr;
            (k == 0 ? row.x : row.y) = value;
        }
        if (!pickable) continue;
        const int countType = walk.ColumnType(columns[2]);
        if (!IsNumber(countType) && countType != 5) return nullptr;
        row.countIsNull = countType == 5;
        row.count = walk.ColumnDouble(columns[2]);
        for (int slot = 0; slot < 4; ++slot) {
            // A NULL neighbour fails the isoline walk's comparisons in a way no number does.
            if (!IsNumber(walk.ColumnType(columns[3 + slot]))) return nullptr;
            row.neighbours[slot] = static_cast<float>(walk.ColumnDouble(columns[3 + slot]));
        }
        rows.Add(row);
    }
    if (!walk.Done()) return nullptr;
    return yIndexScan ? rows.FinishSortingByY() : rows.Finish();
}
