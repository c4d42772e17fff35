#include "model/SourceRead.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "model/SourceValues.h"
#include "support/HugePages.h"

namespace {

const char* kAddValueFunction = "qf_index_add_cell_value";

// Sums a row's tree values inside the statement: a function called once per value column,
// in column order, reads each value as the SQL layer's Row would (the kind of the column's
// first value, single precision). Reading 200 values per row through the column interface
// costs a lock per value; the function sees the values directly.
struct CellAccumulator {
    std::vector<int> kinds;  // per value column: given, or from the first row read; 0 until seen
    size_t column = 0;
    double total = 0.0;
    int trees = 0;

    void NextRow() {
        column = 0;
        total = 0.0;
        trees = 0;
    }
    void Add(sqlite3_value* value);
};

// The accumulator of the read running on this thread. SQLite calls a function on the thread
// that steps the statement, so one registration per connection serves every read.
thread_local CellAccumulator* tAccumulator = nullptr;

// Takes the next values of the row, in column order (a call covers a batch of columns).
void CB_AddValues(sqlite3_context* context, int count, sqlite3_value** arguments) {
    if (CellAccumulator* cell = tAccumulator)
        for (int i = 0; i < count; ++i) cell->Add(arguments[i]);
    sqlite3_result_null(context);
}

void CellAccumulator::Add(sqlite3_value* value) {
    if (column >= kinds.size()) kinds.resize(column + 1, 0);
    int& kind = kinds[column++];
    if (kind == 0) kind = RowKindOf(sqlite3_value_type(value));
    float reading;
    if (kind == ColumnInt) {
        reading = static_cast<float>(static_cast<int>(sqlite3_value_int64(value)));
    } else if (kind == ColumnFloat) {
        reading = static_cast<float>(sqlite3_value_double(value));
    } else {
        const unsigned char* text = sqlite3_value_text(value);
        reading = static_cast<float>(std::atof(text ? reinterpret_cast<const char*>(text) : ""));
    }
    total += reading;
    if (reading > 0.0f) ++trees;
}

// Makes the summing function known to the connection. It stays registered: redefining a
// function is refused while any statement of the connection is active.
bool RegisterSummingFunction(sqlite3* handle) {
    if (!handle) return false;
    if (Statement(handle, (std::string("SELECT ") + kAddValueFunction + "(0)").c_str()).Ok()) return true;
    return sqlite3_create_function_v2(handle, kAddValueFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, CB_AddValues, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

// A summing statement compiled on one connection, with the accumulator its function feeds
// while this thread steps it.
class SummingStatement {
public:
    SummingStatement(sqlite3* handle, const std::string& sql)
        : rows(RegisterSummingFunction(handle) ? handle : nullptr, sql.c_str()) {}
    bool Ok() const { return rows.Ok(); }
    void Bind(int position, int64_t value) { rows.BindInt(position, value); }
    // Whether the last step ended the rows (not a failure).
    bool Done() const { return rows.Done(); }

    // Reads the next row as a cell; false at the end or at a failure. x and y read with the
    // kinds of the first row.
    bool ReadRow(std::vector<CellSums>& cells) {
        tAccumulator = &cell;
        const bool row = rows.Step();
        tAccumulator = nullptr;
        if (row) {
            if (!kindsKnown) {
                kinds.Capture(rows);
                kindsKnown = true;
            }
            cells.push_back(CellSums{kinds.Float(rows, 0), kinds.Float(rows, 1), cell.total, cell.trees});
        }
        cell.NextRow();
        return row;
    }

    // Steps to the end, one cell per row.
    void ReadAll(std::vector<CellSums>& cells, ProgressMonitor& progress) {
        SteppedProgress stepped(progress);
        while (ReadRow(cells)) stepped.Step();
    }

    // Reads the later part of one read: every value with the kind of the read's first row.
    void TakeKindsOf(const SummingStatement& first) {
        kinds = first.kinds;
        kindsKnown = first.kindsKnown;
        cell.kinds = first.cell.kinds;
    }

private:
    Statement rows;
    CellAccumulator cell;
    RowKinds kinds;
    bool kindsKnown = false;
};

int LastColumnNamed(const std::vector<Column>& columns, const char* name) {
    int found = -1;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name && std::strcmp(columns[i].name, name) == 0) found = static_cast<int>(i);
    return found;
}

std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The result columns of the select rewritten as "x, y, add(value, ...), add(...)". Empty
// when the select's column names cannot be told apart (the plain read is used then).
std::string SummingColumns(Database& database, const Query& select, int xIndex, int yIndex) {
    Statement plain(database, select.GetQuery());
    if (!plain.Ok()) return "";
    const int count = plain.ColumnCount();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string lower = Lowercase(plain.ColumnName(i));
        if (lower.empty() || std::find(names.begin(), names.end(), lower) != names.end()) return "";
        names.push_back(lower);
    }
    auto reference = [&](int index) {
        return index < 0 ? std::string("NULL") : QuotedIdentifier(plain.ColumnName(index));
    };
    std::string sql = reference(xIndex) + ", " + reference(yIndex);
    // Batches of values per call, within the connection's limit on function arguments.
    const int batch = std::max(1, std::min(100, sqlite3_limit(database.GetHandle(), SQLITE_LIMIT_FUNCTION_ARG, -1)));
    for (int first = 3; first < count; first += batch) {
        sql += std::string(", ") + kAddValueFunction + "(";
        for (int i = first; i < std::min(count, first + batch); ++i)
            sql += (i == first ? "" : ", ") + QuotedIdentifier(plain.ColumnName(i));
        sql += ")";
    }
    return sql;
}

// The whole read through the summing select on one connection; false, before anything is
// read, when it cannot be used.
bool ReadSummedCells(Database& database, const Query& select, const std::string& summing,
                     std::vector<CellSums>& cells, ProgressMonitor& progress) {
    SummingStatement whole(database.GetHandle(), "SELECT " + summing + " FROM (" + select.GetQuery() + ")");
    if (!whole.Ok()) return false;
    whole.ReadAll(cells, progress);
    return true;
}

// Below this many rows a read is not split: a second connection and thread cost more than
// they save.
const int kRowsWorthSplitting = 32768;

// The read of a whole table in two halves by rowid, the second on a read-only connection and
// a thread of its own. Reading a hundred values a row keeps a core busy, and a plot has a
// second one. Each half is walked in rowid order, as the whole-table scan is, so the first
// half's rows followed by the second's are the rows of the whole read in its order; every
// value is read with the kind of the first half's first row, as the whole read reads it.
// False, with nothing read, when the read cannot be split; the whole read then runs.
bool ReadSummedInHalves(Database& database, const std::string& table, const std::string& summing, int rows,
                        std::vector<CellSums>& cells, ProgressMonitor& progress) {
    sqlite3* handle = database.GetHandle();
    if (table.empty() || rows < kRowsWorthSplitting || !handle) return false;
    // Both halves must read one state of the file. The first half's read lock keeps every
    // commit out until the second holds its own lock too; not so in WAL mode, where each
    // reader keeps a snapshot of its own, nor for changes this connection has not committed.
    if (!sqlite3_get_autocommit(handle)) return false;
    {
        Statement mode(database, "PRAGMA journal_mode");
        if (!mode.Ok() || !mode.Step() || Lowercase(mode.ColumnText(0) ? mode.ColumnText(0) : "") == "wal")
            return false;
    }
    {
        // The second connection sees the file's tables only: none of this one's own may
        // stand in for the table.
        Statement shadow(database, "SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE");
        if (!shadow.Ok()) return false;
        shadow.BindText(1, table.c_str());
        if (shadow.Step() || !shadow.Done()) return false;
    }
    const std::string rowid = FreeRowidName(handle, table);
    if (rowid.empty()) return false;
    const std::string from = "main." + QuotedIdentifier(table);
    int64_t lowest = 0, highest = 0;
    {
        // A view or a table without rowid does not compile here. Apart, each end is one
        // seek; together they would walk the whole table.
        Statement bounds(database, ("SELECT (SELECT min(" + rowid + ") FROM " + from + "), (SELECT max(" + rowid +
                                    ") FROM " + from + ")")
                                       .c_str());
        if (!bounds.Ok() || !bounds.Step() || bounds.ColumnType(0) != SQLITE_INTEGER) return false;
        lowest = bounds.ColumnInt(0);
        highest = bounds.ColumnInt(1);
    }
    if (highest <= lowest) return false;
    const int64_t middle =
        lowest + static_cast<int64_t>((static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest)) / 2);

    ReadOnlyConnection other(database);
    if (!other.Ok()) return false;
    // A failure of the second half sends the read back to one connection, which meets and
    // reports the same failure itself; so nothing met here counts against the dataset.
    ForgetFaults(other.GetHandle());
    // Not waiting for a writer: one that wants the file waits for the first half's lock,
    // which would wait for the second half.
    sqlite3_busy_timeout(other.GetHandle(), 0);
    SummingStatement first(handle, "SELECT " + summing + " FROM " + from + " WHERE " + rowid + " <= ?1");
    SummingStatement second(other.GetHandle(), "SELECT " + summing + " FROM " + from + " WHERE " + rowid + " > ?1");
    if (!first.Ok() || !second.Ok()) return false;
    first.Bind(1, middle);
    second.Bind(1, middle);
    cells.clear();
    if (!first.ReadRow(cells)) {
        cells.clear();
        return false;
    }
    second.TakeKindsOf(first);

    std::vector<CellSums> later;
    later.reserve(static_cast<size_t>(rows / 2 + 1));
    std::atomic<int64_t> laterRows{0};
    std::promise<bool> holding;  // whether the second half has its read lock
    std::future<bool> secondHolds = holding.get_future();
    bool laterWhole = false;
    std::thread reader([&] {
        const bool row = second.ReadRow(later);
        holding.set_value(row || second.Done());
        if (row) {
            laterRows.store(1, std::memory_order_relaxed);
            while (second.ReadRow(later)) laterRows.fetch_add(1, std::memory_order_relaxed);
        }
        laterWhole = second.Done();
    });
    if (!secondHolds.get()) {
        reader.join();
        cells.clear();
        return false;
    }
    int64_t laterCounted = 0;
    auto countLater = [&] {
        const int64_t now = laterRows.load(std::memory_order_relaxed);
        if (now > laterCounted) progress.IncProgress(static_cast<double>(now - laterCounted));
        laterCounted = now;
    };
    {
        SteppedProgress stepped(progress);
        stepped.Step();
        for (int since = 1; first.ReadRow(cells); ++since) {
            stepped.Step();
            if (since % 4096 == 0) countLater();
        }
    }
    reader.join();
    if (!first.Done() || !laterWhole) {
        progress.IncProgress(-static_cast<double>(cells.size() + static_cast<size_t>(laterCounted)));
        cells.clear();
        return false;
    }
    countLater();
    cells.insert(cells.end(), later.begin(), later.end());
    return true;
}

}  // namespace

std::string PlainTableOf(const char* source) {
    if (!source) return "";
    const char* p = source;
    auto skipSpaces = [&p] {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    };
    auto keyword = [&p](const char* word) {
        const size_t length = std::strlen(word);
        for (size_t i = 0; i < length; ++i)
            if (std::toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
        p += length;
        return true;
    };
    skipSpaces();
    if (!keyword("SELECT")) return "";
    skipSpaces();
    if (*p++ != '*') return "";
    skipSpaces();
    if (!keyword("FROM") || !std::isspace(static_cast<unsigned char>(*p))) return "";
    skipSpaces();
    const char* name = p;
    if (!(std::isalpha(static_cast<unsigned char>(*p)) || *p == '_')) return "";
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
    std::string table(name, p);
    skipSpaces();
    return *p ? "" : table;
}

std::string FreeRowidName(sqlite3* handle, const std::string& table) {
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        // Column names match without regard to ASCII case, as NOCASE compares.
        Statement taken(handle, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
        if (!taken.Ok()) return "";
        taken.BindText(1, table.c_str());
        taken.BindText(2, name);
        if (!taken.Step()) return taken.Done() ? name : "";
    }
    return "";
}

SourceReadMethod ReadSourceCells(Database& database, const Query& select, const std::vector<Column>& columns,
                                 const char* xColumn, const char* yColumn, int rows, std::vector<CellSums>& cells,
                                 ProgressMonitor& progress, const std::string& wholeTable) {
    ReserveHuge(cells, static_cast<size_t>(std::max(rows, 0)));
    const int xIndex = LastColumnNamed(columns, xColumn);
    const int yIndex = LastColumnNamed(columns, yColumn);
    const std::string summing = SummingColumns(database, select, xIndex, yIndex);
    if (!summing.empty()) {
        if (ReadSummedInHalves(database, wholeTable, summing, rows, cells, progress))
            return SourceReadMethod::SummedInHalves;
        cells.clear();
        if (ReadSummedCells(database, select, summing, cells, progress)) return SourceReadMethod::Summed;
    }
    cells.clear();

    // The plain read: every value through the column interface.
    Statement plain(database, select.GetQuery());
    if (!plain.Ok()) return SourceReadMethod::Plain;
    RowKinds kinds;
    SteppedProgress stepped(progress);
    bool first = true;
    while (plain.Step()) {
        if (first) {
            kinds.Capture(plain);
            first = false;
        }
        const int count = plain.ColumnCount();
        double total = 0.0;
        int trees = 0;
        for (int i = 3; i < count; ++i) {
            const float value = kinds.Float(plain, i);
            total += value;
            if (value > 0.0f) ++trees;
        }
        cells.push_back(CellSums{kinds.Float(plain, xIndex), kinds.Float(plain, yIndex), total, trees});
        stepped.Step();
    }
    return SourceReadMethod::Plain;
}

void SourceShare::Refresh(Database& database) {
    Statement version(database, "PRAGMA data_version");
    const int64_t now = version.Ok() && version.Step() ? version.ColumnInt(0) : -1;
    if (now == otherWrites && now >= 0) return;
    extents.clear();
    cellsKey.clear();
    std::vector<CellSums>().swap(cells);
    treesMet.clear();
    if (otherWrites < 0) firstWrites = now;
    otherWrites = now;
}
