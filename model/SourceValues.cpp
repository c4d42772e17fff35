#include "model/SourceValues.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/SourceRead.h"

namespace {
// SQLite storage classes.
const int kStorageInteger = 1;
const int kStorageFloat = 2;
}  // namespace

int RowKindOf(int storageClass) {
    if (storageClass == kStorageInteger) return ColumnInt;
    if (storageClass == kStorageFloat) return ColumnFloat;
    return ColumnText;  // text, blob and NULL are all read as text
}

float ReadAsRowFloat(const Statement& statement, int column, int kind) {
    switch (kind) {
    case ColumnInt:
        // The SQL layer keeps a 32-bit integer reading of the value.
        return static_cast<float>(static_cast<int>(statement.ColumnInt(column)));
    case ColumnFloat:
        return static_cast<float>(statement.ColumnDouble(column));
    default:
        return static_cast<float>(std::atof(statement.ColumnText(column)));
    }
}

void RowKinds::Capture(const Statement& statement) {
    const int count = statement.ColumnCount();
    kinds.assign(static_cast<size_t>(count), ColumnText);
    for (int i = 0; i < count; ++i) kinds[static_cast<size_t>(i)] = RowKindOf(statement.ColumnType(i));
}

float RowKinds::Float(const Statement& statement, int column) const {
    if (column < 0 || static_cast<size_t>(column) >= kinds.size()) return 0.0f;
    return ReadAsRowFloat(statement, column, kinds[static_cast<size_t>(column)]);
}

int RowKinds::Int(const Statement& statement, int column) const {
    if (column < 0 || static_cast<size_t>(column) >= kinds.size()) return 0;
    switch (kinds[static_cast<size_t>(column)]) {
    case ColumnInt:
        return static_cast<int>(statement.ColumnInt(column));
    case ColumnFloat: {
        // Truncation toward zero of the single-precision value, clamped like the SQL layer.
        const float value = static_cast<float>(statement.ColumnDouble(column));
        if (!(value == value)) return 0;
        if (value >= 2147483647.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    default:
        return std::atoi(statement.ColumnText(column));
    }
}

namespace {

const char* kExtentsFunction = "qf_source_extents";
const int kMaxExtentColumns = 8;

// The lowest or highest number of a column so far, as min() and max() hold it.
struct ExtremeValue {
    int type;  // 0 while none is seen, SQLITE_INTEGER or SQLITE_FLOAT
    int64_t integer;
    double real;
};

struct ColumnExtremes {
    int64_t nonNull;
    ExtremeValue lowest, highest;
};

// What one pass of the extents function gathers. Zero-filled by SQLite before the first row.
struct ExtentsState {
    int64_t rows;
    int columns;
    int unsure;  // a text or blob was met: compared under the column's collation, left to SQL
    ColumnExtremes column[kMaxExtentColumns];
};

// Sign of integer - real, exact over the whole range (as SQLite compares them).
int CompareIntegerToReal(int64_t integer, double real) {
    if (real < -9223372036854775808.0) return 1;
    if (real >= 9223372036854775808.0) return -1;
    const int64_t truncated = static_cast<int64_t>(real);
    if (integer != truncated) return integer < truncated ? -1 : 1;
    const double widened = static_cast<double>(integer);
    return widened < real ? -1 : widened > real ? 1 : 0;
}

int CompareNumbers(const ExtremeValue& a, const ExtremeValue& b) {
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return (a.integer > b.integer) - (a.integer < b.integer);
    if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT) return (a.real > b.real) - (a.real < b.real);
    if (a.type == SQLITE_INTEGER) return CompareIntegerToReal(a.integer, b.real);
    return -CompareIntegerToReal(b.integer, a.real);
}

// One call per row with the columns' values: counts the rows and each column's numbers, and
// keeps each column's lowest and highest, the first of equal ones as min() and max() do.
void CB_ExtentsStep(sqlite3_context* context, int count, sqlite3_value** arguments) {
    auto* state = static_cast<ExtentsState*>(sqlite3_aggregate_context(context, sizeof(ExtentsState)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    ++state->rows;
    if (count > kMaxExtentColumns) {
        state->unsure = 1;
        return;
    }
    state->columns = count;
    for (int i = 0; i < count; ++i) {
        const int type = sqlite3_value_type(arguments[i]);
        if (type == SQLITE_NULL) continue;
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
            state->unsure = 1;
            continue;
        }
        const ExtremeValue value{type, type == SQLITE_INTEGER ? sqlite3_value_int64(arguments[i]) : 0,
                                 type == SQLITE_FLOAT ? sqlite3_value_double(arguments[i]) : 0.0};
        ColumnExtremes& column = state->column[i];
        ++column.nonNull;
        if (column.lowest.type == 0 || CompareNumbers(column.lowest, value) > 0) column.lowest = value;
        if (column.highest.type == 0 || CompareNumbers(column.highest, value) < 0) column.highest = value;
    }
}

void CB_ExtentsFinal(sqlite3_context* context) {
    ExtentsState none{};
    auto* state = static_cast<ExtentsState*>(sqlite3_aggregate_context(context, 0));
    sqlite3_result_blob(context, state ? state : &none, sizeof(ExtentsState), SQLITE_TRANSIENT);
}

// The number as the SQL layer reads the aggregate's value: by its own storage class.
double RowFloatOf(const ExtremeValue& value) {
    if (value.type == SQLITE_INTEGER) return static_cast<float>(static_cast<int>(value.integer));
    return static_cast<float>(value.real);
}

// The four (or more) extents and the row count in one call per row, rather than nine
// aggregates a row: the pass costs about half as much on a million rows. False when the
// function cannot run or met values that only SQL compares rightly (texts, blobs).
bool ReadExtentsInOnePass(Database& database, const char* from, const std::vector<ExtentQuery>& queries,
                          std::vector<double>& values, int64_t& rows) {
    sqlite3* handle = database.GetHandle();
    if (!handle || queries.empty()) return false;
    std::vector<std::string> columns;
    std::vector<size_t> slot;
    for (const ExtentQuery& query : queries) {
        size_t i = 0;
        while (i < columns.size() && columns[i] != query.column) ++i;
        if (i == columns.size()) columns.push_back(query.column);
        slot.push_back(i);
    }
    if (columns.size() > static_cast<size_t>(kMaxExtentColumns)) return false;
    // It stays registered: redefining a function is refused while any statement of the
    // connection is active.
    if (!Statement(handle, (std::string("SELECT ") + kExtentsFunction + "(1)").c_str()).Ok() &&
        sqlite3_create_function_v2(handle, kExtentsFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, CB_ExtentsStep,
                                   CB_ExtentsFinal, nullptr) != SQLITE_OK)
        return false;
    std::string sql = std::string("SELECT ") + kExtentsFunction + "(";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += std::string(") FROM ") + from;
    Statement pass(handle, sql.c_str());
    if (!pass.Ok() || !pass.Step()) return false;
    const std::string bytes = pass.ColumnBlob(0);
    if (bytes.size() != sizeof(ExtentsState)) return false;
    ExtentsState state;
    std::memcpy(&state, bytes.data(), sizeof state);
    if (state.unsure || (state.rows > 0 && state.columns != static_cast<int>(columns.size()))) return false;
    rows = state.rows;
    values.clear();
    for (size_t i = 0; i < queries.size(); ++i) {
        const ColumnExtremes& column = state.column[slot[i]];
        // A NULL sorts first in ascending order and reads as 0.
        const bool nullFirst = queries[i].descending ? column.nonNull == 0 : column.nonNull < rows;
        values.push_back(nullFirst ? 0.0 : RowFloatOf(queries[i].descending ? column.highest : column.lowest));
    }
    return true;
}

void RunLiteralExtents(Dataset& dataset, std::vector<ExtentQuery>& queries, ProgressMonitor& progress) {
    for (ExtentQuery& query : queries) {
        Result result = dataset.RunQuery(query.literal);
        if (result.HasMore()) {
            Row row = result.Next();
            *query.target = row.GetFloat(query.column);
        }
        result.Delete();
        progress.IncProgress(1);
    }
}

}  // namespace

int64_t ReadOrderedExtents(Dataset& dataset, const char* from, std::vector<ExtentQuery>& queries,
                           ProgressMonitor& progress, SourceShare* share) {
    Database& database = *dataset.GetDatabase();
    bool compiles = true;
    for (const ExtentQuery& query : queries) compiles = compiles && Statement(database, query.literal.GetQuery()).Ok();

    // count(*) tells whether there is a row at all; count(column) < count(*) means a NULL,
    // which sorts first in ascending order and reads as 0.
    std::string sql = "SELECT count(*)";
    for (const ExtentQuery& query : queries)
        sql += std::string(", ") + (query.descending ? "max(" : "min(") + query.column + "), count(" +
               query.column + ")";
    sql += std::string(" FROM ") + from;
    // The root reader and both grids of one load ask the same of unchanged data. The kept
    // values are the extents followed by the row count.
    std::vector<double> values;
    if (share) share->Refresh(database);
    const auto kept = share ? share->extents.find(sql) : std::map<std::string, std::vector<double>>::iterator();
    if (compiles && share && kept != share->extents.end() && kept->second.size() == queries.size() + 1) {
        for (size_t i = 0; i < queries.size(); ++i) {
            *queries[i].target = kept->second[i];
            progress.IncProgress(1);
        }
        return static_cast<int64_t>(kept->second.back());
    }
    int64_t rows = 0;
    if (compiles && ReadExtentsInOnePass(database, from, queries, values, rows)) {
        for (size_t i = 0; i < queries.size(); ++i) {
            if (rows > 0) *queries[i].target = values[i];
            values[i] = *queries[i].target;
            progress.IncProgress(1);
        }
    } else {
        Statement aggregate(database, sql.c_str());
        if (!compiles || !aggregate.Ok() || !aggregate.Step()) {
            RunLiteralExtents(dataset, queries, progress);
            return -1;
        }
        rows = aggregate.ColumnInt(0);
        values.clear();
        for (size_t i = 0; i < queries.size(); ++i) {
            const int valueColumn = 1 + 2 * static_cast<int>(i);
            const int64_t nonNull = aggregate.ColumnInt(valueColumn + 1);
            if (rows > 0) {
                const bool nullFirst = queries[i].descending ? nonNull == 0 : nonNull < rows;
                *queries[i].target = nullFirst ? 0.0
                                               : ReadAsRowFloat(aggregate, valueColumn,
                                                                RowKindOf(aggregate.ColumnType(valueColumn)));
            }
            values.push_back(*queries[i].target);
            progress.IncProgress(1);
        }
    }
    values.push_back(static_cast<double>(rows));
    // With no rows the targets kept what the caller started them with: nothing to share.
    if (rows > 0 && share) share->extents[sql] = values;
    return rows;
}
