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
std::string SingleScanPlan(sqlite3* database, const std::string& sql) {
    Statement plan(database, ("EXPLAIN QUERY PLAN " + sql).c_str());
    if (!plan.Ok() || !plan.Step()) return std::string();
    const char* detail = plan.ColumnText(3);
    std::string line = detail ? detail : "";
    if (plan.Step()) return std::string();  // a second step: a temporary b-tree, a co-routine, ...
    if (line.compare(0, 7, "SEARCH ") != 0 && line.compare(0, 5, "SCAN ") != 0) return std::string();
    return line;
}

bool IsNumber(int type) {
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Whether the plan searches an index whose one key column is y, ascending, by the binary
// collation: its rows come by y, then by row id.
bool ScansIndexOnYAlone(sqlite3* database, const std::string& plan, const char* yColumn) {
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

// What a raster keeps of an index row: x, y and count (the isolines find the neighbours on
// the lattice, not in n, e, s, w).
const int kTakenColumns = 3;

// One index row's x, y and count: storage classes and values read as doubles.
struct RowValues {
    int types[kTakenColumns];
    double numbers[kTakenColumns];
};

// Checks each row and collects those a walk can give; gives up on a value no raster holds.
struct RowTaker {
    GridRaster::Builder rows;
    bool givenUp = false;

    // False (and given up) when the table cannot be held as a raster.
    bool Take(const RowValues& values) {
        // An integer coordinate beyond 2^53 compares with the bounds unlike its double.
        const double exactIntegers = 9007199254740992.0;
        GridRaster::Row row;
        for (int k : {0, 1}) {
            const int type = values.types[k];
            const double value = values.numbers[k];
            // A NULL coordinate passes no bound: no walk ever gives its row.
            if (type == SQLITE_NULL) return true;
            if (!IsNumber(type) || (type == SQLITE_INTEGER && (value > exactIntegers || value < -exactIntegers)))
                return GiveUp();
            (k == 0 ? row.x : row.y) = value;
        }
        if (!IsNumber(values.types[2]) && values.types[2] != SQLITE_NULL) return GiveUp();
        row.countIsNull = values.types[2] == SQLITE_NULL;
        row.count = values.numbers[2];
        rows.Add(row);
        return true;
    }
    bool GiveUp() {
        givenUp = true;
        return false;
    }
};

const char* kTakeRowFunction = "qf_raster_take_row";

// The taker of the read running on this thread: SQLite calls the function on the thread
// that steps the statement.
thread_local RowTaker* tTaker = nullptr;

void CB_TakeRow(sqlite3_context* context, int count, sqlite3_value** arguments) {
    RowTaker* taker = tTaker;
    if (taker && count == kTakenColumns && !taker->givenUp) {
        RowValues values;
        for (int k = 0; k < kTakenColumns; ++k) {
            values.types[k] = sqlite3_value_type(arguments[k]);
            values.numbers[k] = sqlite3_value_double(arguments[k]);
        }
        taker->Take(values);
    }
    sqlite3_result_null(context);
}

// Makes the function known to the connection; it stays registered, as redefining a
// function is refused while any statement of the connection is active.
bool RegisterRowFunction(sqlite3* handle) {
    if (!handle) return false;
    const std::string probe = std::string("SELECT ") + kTakeRowFunction + "(0, 0, 0)";
    if (Statement(handle, probe.c_str()).Ok()) return true;
    return sqlite3_create_function_v2(handle, kTakeRowFunction, kTakenColumns, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, CB_TakeRow, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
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
    return database ? ReadIndexRaster(database->GetHandle(), indexTable, xColumn, yColumn) : nullptr;
}

std::unique_ptr<GridRaster> ReadIndexRaster(sqlite3* database, const char* indexTable, const char* xColumn,
                                            const char* yColumn) {
    if (!database || !indexTable || !*indexTable || !xColumn || !yColumn) return nullptr;
    const std::string table = TableIdentifier(indexTable);
    const std::string window = WidestWindow(xColumn, yColumn);
    // The three walks, as the block, cloud and isoline renderers write them.
    const std::string blocks = "SELECT * FROM (" + table + ") " + window;
    const std::string clouds = blocks + " AND count > 0";
    // The isolines' walk reads the window with a margin and tells the cells shown by a
    // column of its own (the same bounds as the window, here the widest too).
    const std::string isolines = "SELECT *, count IS NULL AS qf_null, (" + window.substr(6) + ") AS qf_shown FROM (" +
                                 table + ") " + window;
    // Without sampled statistics a plan does not depend on the numbers in the text: the scan
    // order read here is the order of every window.
    {
        Statement sampled(database, "SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat4'");
        if (!sampled.Ok() || sampled.Step()) return nullptr;
    }
    const std::string plan = SingleScanPlan(database, blocks);
    if (plan.empty() || SingleScanPlan(database, clouds) != plan || SingleScanPlan(database, isolines) != plan)
        return nullptr;

    // The scan of an index on y alone gives the rows by y, then by row id: then the table is
    // read in row id order (a plain scan, far cheaper than one lookup per row through the
    // index) and sorted by y, keeping that order among equal y. Any other scan is read as
    // the walk runs it.
    const bool yIndexScan = ScansIndexOnYAlone(database, plan, yColumn);
    const std::string read = yIndexScan ? "SELECT * FROM " + table + " ORDER BY rowid" : blocks;
    Statement walk(database, read.c_str());
    if (!walk.Ok()) return nullptr;
    int columns[kTakenColumns] = {-1, -1, -1};
    const char* names[kTakenColumns] = {xColumn, yColumn, "count"};
    for (int i = 0; i < walk.ColumnCount(); ++i) {
        const char* name = walk.ColumnName(i);
        for (int k = 0; k < kTakenColumns && name; ++k)
            if (columns[k] < 0 && std::strcmp(name, names[k]) == 0) {
                columns[k] = i;
                break;
            }
    }
    for (int column : columns)
        if (column < 0) return nullptr;

    RowTaker taker;
    if (yIndexScan) {
        // The largest row id is found at once and is the row count of a table that was
        // only ever appended to, as the build's are.
        const int64_t lastRow = SingleInteger(database, ("SELECT max(rowid) FROM " + table).c_str());
        if (lastRow > 0 && lastRow < (int64_t(1) << 28)) taker.rows.Reserve(static_cast<size_t>(lastRow));
        // The rows are handed to a function inside the statement, which sees each value
        // directly: a call through the column interface per value would cost more than the
        // read itself.
        std::string arguments;
        for (int column : columns)
            arguments += (arguments.empty() ? "" : ", ") + QuotedIdentifier(walk.ColumnName(column));
        if (!RegisterRowFunction(database)) return nullptr;
        Statement handed(database, ("SELECT " + std::string(kTakeRowFunction) + "(" + arguments + ") FROM " + table +
                                     " ORDER BY rowid").c_str());
        if (!handed.Ok()) return nullptr;
        tTaker = &taker;
        while (handed.Step() && !taker.givenUp) {
        }
        tTaker = nullptr;
        if (taker.givenUp || !handed.Done()) return nullptr;
        return taker.rows.FinishSortingByY();
    }
    // Every column call would take the connection's lock on its own; one hold for the
    // whole read (the lock is recursive) spares a million round trips.
    ConnectionLock lock(database);
    while (walk.Step()) {
        RowValues values;
        for (int k = 0; k < kTakenColumns; ++k) {
            values.types[k] = walk.ColumnType(columns[k]);
            values.numbers[k] = walk.ColumnDouble(columns[k]);
        }
        if (!taker.Take(values)) return nullptr;
    }
    if (!walk.Done()) return nullptr;
    return taker.rows.Finish();
}
