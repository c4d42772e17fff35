#include "model/SourceRead.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "model/SourceValues.h"
#include "support/BulkMemory.h"

namespace {

const char* kAddValueFunction = "qf_index_add_cell_value";
// Below this many rows a second connection and thread cost more than they save.
const int kMinRowsToSplit = 65536;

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
    return sqlite3_create_function_v2(handle, kAddValueFunction, -1, SQLITE_UTF8, nullptr, CB_AddValues, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

// A summing statement compiled on one connection, with the accumulator its function feeds
// while this thread steps it.
class SummingStatement {
public:
    SummingStatement(sqlite3* handle, const std::string& sql, std::vector<int> valueKinds = {})
        : rows(RegisterSummingFunction(handle) ? handle : nullptr, sql.c_str()) {
        cell.kinds = std::move(valueKinds);
    }
    bool Ok() const { return rows.Ok(); }

    // For a statement over a rowid range: its first and last rowid.
    void BindRange(int64_t first, int64_t last) {
        rows.Reset();
        rows.BindInt(1, first);
        rows.BindInt(2, last);
    }

    // Steps to the end, one cell per row. The x and y kinds are given, or taken from the
    // first row. The first `counted` rows were counted in the progress before. False when
    // the statement stopped on an error.
    bool ReadAll(const std::vector<int>* xyKinds, std::vector<CellSums>& cells, ProgressMonitor& progress,
                 size_t counted = 0) {
        RowKinds kinds;
        if (xyKinds) kinds.Assign(*xyKinds);
        bool first = xyKinds == nullptr;
        SteppedProgress stepped(progress);
        size_t row = 0;
        tAccumulator = &cell;
        while (rows.Step()) {
            if (first) {
                kinds.Capture(rows);
                first = false;
            }
            cells.push_back(CellSums{kinds.Float(rows, 0), kinds.Float(rows, 1), cell.total, cell.trees});
            cell.NextRow();
            if (++row > counted) stepped.Step();
        }
        tAccumulator = nullptr;
        cell.NextRow();
        return rows.Done();
    }

private:
    Statement rows;
    CellAccumulator cell;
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
        return index < 0 ? std::string("NULL") : QuoteIdentifier(plain.ColumnName(index));
    };
    std::string sql = reference(xIndex) + ", " + reference(yIndex);
    // Batches of values per call, within the connection's limit on function arguments.
    const int batch = std::max(1, std::min(100, sqlite3_limit(database.GetHandle(), SQLITE_LIMIT_FUNCTION_ARG, -1)));
    for (int first = 3; first < count; first += batch) {
        sql += std::string(", ") + kAddValueFunction + "(";
        for (int i = first; i < std::min(count, first + batch); ++i)
            sql += (i == first ? "" : ", ") + QuoteIdentifier(plain.ColumnName(i));
        sql += ")";
    }
    return sql;
}

// A read of a whole table split at a rowid: both halves come out exactly as the rows of the
// full select would, because that select is a plain scan of the table in rowid order.
struct SplitPlan {
    std::string rangeSql;          // summing select of the rows with rowid in [?1, ?2]
    int64_t first = 0, last = 0;   // smallest and largest rowid
    std::vector<int> valueKinds;   // kinds of the first row's tree values
    std::vector<int> xyKinds;      // kinds of the first row's x and y
};

// Whether `select` reads nothing but all of main.`table`, in rowid order, and so can be
// read in two rowid ranges; fills the plan when it can.
bool PlanSplit(Database& database, const Query& select, const std::string& table,
               const std::vector<Column>& columns, const std::string& summing, int xIndex, int yIndex,
               SplitPlan& plan) {
    if (table.empty()) return false;
    // A temporary table of that name would be what the select reads, and a second
    // connection cannot see it.
    Statement shadow(database, "SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!shadow.Ok()) return false;
    shadow.BindText(1, table.c_str());
    if (shadow.Step() || !shadow.Done()) return false;
    // One full scan of the table, not of an index (whose order would differ).
    Statement queryPlan(database, (std::string("EXPLAIN QUERY PLAN ") + select.GetQuery()).c_str());
    int steps = 0;
    while (queryPlan.Ok() && queryPlan.Step()) {
        const std::string detail = queryPlan.ColumnText(3);
        if (++steps > 1 || detail.compare(0, 5, "SCAN ") != 0 || detail.find(" USING ") != std::string::npos)
            return false;
    }
    if (steps != 1 || !queryPlan.Done()) return false;
    // A name for the rowid that no column of the table has taken.
    std::string rowid;
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const Column& column : columns) taken = taken || (column.name && Lowercase(column.name) == alias);
        if (!taken) {
            rowid = alias;
            break;
        }
    }
    if (rowid.empty()) return false;
    const std::string from = " FROM main." + QuoteIdentifier(table);
    Statement bounds(database, ("SELECT min(" + rowid + "), max(" + rowid + ")" + from).c_str());
    if (!bounds.Ok() || !bounds.Step() || bounds.ColumnType(0) == SQLITE_NULL) return false;  // no rowid, or empty
    plan.first = bounds.ColumnInt(0);
    plan.last = bounds.ColumnInt(1);
    if (plan.last <= plan.first) return false;

    Statement firstRow(database, ("SELECT *" + from + " WHERE " + rowid + " = ?1").c_str());
    if (!firstRow.Ok()) return false;
    firstRow.BindInt(1, plan.first);
    if (!firstRow.Step() || firstRow.ColumnCount() != static_cast<int>(columns.size())) return false;
    plan.valueKinds.clear();
    for (int i = 3; i < firstRow.ColumnCount(); ++i) plan.valueKinds.push_back(RowKindOf(firstRow.ColumnType(i)));
    auto kindOf = [&](int index) { return index < 0 ? ColumnText : RowKindOf(firstRow.ColumnType(index)); };
    plan.xyKinds = {kindOf(xIndex), kindOf(yIndex)};
    plan.rangeSql = "SELECT " + summing + from + " WHERE " + rowid + " BETWEEN ?1 AND ?2";
    return true;
}

// Reads the first half on this connection while another connection reads the second half
// on a thread of its own. If that one fails, this connection reads the second half too.
// False, before anything is read, when this connection cannot read a range at all.
bool ReadSplit(Database& database, const SplitPlan& plan, std::vector<CellSums>& cells, ProgressMonitor& progress) {
    SummingStatement firstHalf(database.GetHandle(), plan.rangeSql, plan.valueKinds);
    if (!firstHalf.Ok()) return false;
    const int64_t middle = plan.first + (plan.last - plan.first) / 2;

    ReadOnlyConnection second(database);
    std::vector<CellSums> secondCells;
    ReserveHuge(secondCells, cells.capacity() / 2 + 1);
    bool secondRead = false;
    ProgressMonitor secondProgress(progress);
    std::thread reader;
    if (second.Ok())
        reader = std::thread([&] {
            SummingStatement secondHalf(second.GetHandle(), plan.rangeSql, plan.valueKinds);
            if (!secondHalf.Ok()) return;
            secondHalf.BindRange(middle + 1, plan.last);
            secondRead = secondHalf.ReadAll(&plan.xyKinds, secondCells, secondProgress);
        });
    firstHalf.BindRange(plan.first, middle);
    firstHalf.ReadAll(&plan.xyKinds, cells, progress);
    if (reader.joinable()) reader.join();

    if (!secondRead) {
        const size_t counted = secondCells.size();  // already in the progress
        secondCells.clear();
        firstHalf.BindRange(middle + 1, plan.last);
        firstHalf.ReadAll(&plan.xyKinds, secondCells, progress, counted);
    }
    cells.insert(cells.end(), secondCells.begin(), secondCells.end());
    return true;
}

// The whole read through the summing select on one connection; false, before anything is
// read, when it cannot be used.
bool ReadSummedCells(Database& database, const Query& select, const std::string& summing,
                     std::vector<CellSums>& cells, ProgressMonitor& progress) {
    SummingStatement whole(database.GetHandle(), "SELECT " + summing + " FROM (" + select.GetQuery() + ")");
    if (!whole.Ok()) return false;
    whole.ReadAll(nullptr, cells, progress);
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

SourceReadMethod ReadSourceCells(Database& database, const Query& select, const std::vector<Column>& columns,
                     const char* xColumn, const char* yColumn, const std::string& plainTable, int rows,
                     std::vector<CellSums>& cells, ProgressMonitor& progress) {
    ReserveHuge(cells, static_cast<size_t>(std::max(rows, 0)));
    const int xIndex = LastColumnNamed(columns, xColumn);
    const int yIndex = LastColumnNamed(columns, yColumn);
    const std::string summing = SummingColumns(database, select, xIndex, yIndex);
    if (!summing.empty()) {
        SplitPlan plan;
        if (rows >= kMinRowsToSplit &&
            PlanSplit(database, select, plainTable, columns, summing, xIndex, yIndex, plan) &&
            ReadSplit(database, plan, cells, progress))
            return SourceReadMethod::Split;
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
