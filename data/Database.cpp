#include "data/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "support/Log.h"
#include "support/OutOfMemory.h"

// The faults of one connection and its read-only companions (DatabaseFault bits).
struct FaultRecord {
    std::atomic<unsigned> faults{0};
};

namespace {

// The fault record of every open connection, by handle. Faults are rare, so the lookup on
// the failure path may take a lock; the hot paths never touch it.

std::mutex gFaultGuard;
std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>>& FaultRecords() {
    static std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>> records;
    return records;
}

void RegisterFaults(sqlite3* connection, std::shared_ptr<FaultRecord> record) {
    if (!connection || !record) return;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    FaultRecords()[connection] = std::move(record);
}

void ForgetFaults(sqlite3* connection) {
    if (!connection) return;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    FaultRecords().erase(connection);
}

unsigned FaultOf(int code) {
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return FaultDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return FaultLocked;
    case SQLITE_READONLY: return FaultReadOnly;
    default: return 0;
    }
}

// Records a result code of the connection when it is one of the faults callers report.
// Returns the code, so that it can wrap a call.
int NoteFault(sqlite3* connection, int code) {
    const unsigned fault = FaultOf(code);
    if (!fault || !connection) return code;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    auto found = FaultRecords().find(connection);
    if (found != FaultRecords().end()) found->second->faults |= fault;
    return code;
}

void NoteStatementFault(sqlite3_stmt* statement, int code) {
    if (statement) NoteFault(sqlite3_db_handle(statement), code);
}

}  // namespace

bool ltstr::operator()(const char* a, const char* b) const {
    return strcmp(a, b) < 0;
}

// =================================================================================
// Query

Query::Query() : ref(static_cast<QueryRef*>(CheckedMalloc(sizeof(QueryRef)))) {
    ref->capacity = 128;
    ref->text = static_cast<char*>(CheckedMalloc(128));
    ref->text[0] = '\0';
    ref->count = 1;
}

Query::Query(const char* format, ...) : Query() {
    va_list args;
    va_start(args, format);
    SetQuery(format, args);
    va_end(args);
}

Query::Query(const Query& other) : ref(other.ref) {
    if (ref) ++ref->count;
}

Query& Query::operator=(const Query& other) {
    if (this == &other || ref == other.ref) return *this;
    Release();
    ref = other.ref;
    if (ref) ++ref->count;
    return *this;
}

Query::~Query() {
    Release();
}

void Query::Release() {
    if (!ref) return;
    if (--ref->count == 0) {
        free(ref->text);
        free(ref);
    }
    ref = nullptr;
}

void Query::SetQuery(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetQuery(format, args);
    va_end(args);
}

void Query::SetQuery(const char* format, va_list args) {
    if (!ref) return;
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        int needed = vsnprintf(ref->text, static_cast<size_t>(ref->capacity), format, attempt);
        va_end(attempt);
        if (needed < 0) {
            ref->text[0] = '\0';
            return;
        }
        if (needed < ref->capacity) return;
        free(ref->text);
        ref->text = static_cast<char*>(CheckedMalloc(static_cast<size_t>(needed) + 1));
        ref->capacity = needed + 1;
    }
}

void Query::AppendQuery(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendQuery(format, args);
    va_end(args);
}

void Query::AppendQuery(const char* format, va_list args) {
    if (!ref) return;
    va_list measure;
    va_copy(measure, args);
    int needed = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) return;
    char* scratch = static_cast<char*>(CheckedMalloc(static_cast<size_t>(needed) + 1));
    va_list formatting;
    va_copy(formatting, args);
    vsnprintf(scratch, static_cast<size_t>(needed) + 1, format, formatting);
    va_end(formatting);

    size_t current = strlen(ref->text);
    size_t total = current + strlen(scratch) + 1;
    if (static_cast<size_t>(ref->capacity) < total) {
        char* grown = static_cast<char*>(CheckedMalloc(total * 2));
        memcpy(grown, ref->text, current + 1);
        free(ref->text);
        ref->text = grown;
        ref->capacity = static_cast<int>(total * 2);
    }
    memcpy(ref->text + current, scratch, total - current);
    free(scratch);
}

const char* Query::GetQuery() const {
    return ref ? ref->text : "";
}

bool Query::IsEmpty() const {
    return !ref || ref->capacity == 0 || ref->text[0] == '\0';
}

// =================================================================================
// Row

namespace {

// Column names live for the whole process, one copy per distinct name: a column list
// copied out of a Result (GetColumns) stays readable after the Result is gone, and the
// set only grows with the number of distinct column names in the schemas read.
const char* InternName(const char* name) {
    static std::mutex guard;
    static std::unordered_set<std::string> names;
    std::lock_guard<std::mutex> lock(guard);
    return names.emplace(name ? name : "").first->c_str();
}

// Names, kinds and the by-name lookup of a Result's columns: built once per Result and
// shared by every Row copied from it, so copying a row only copies its values.
struct RowLayout {
    std::vector<const char*> names;
    std::vector<int> kinds;
    // Sorted by strcmp; for duplicated names only the last position is kept.
    std::vector<std::pair<const char*, int>> byName;
    // For each position, where a lookup of its name lands (a later duplicate wins).
    std::vector<int> resolved;

    void Finish() {
        std::vector<std::pair<const char*, int>> all;
        all.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i) all.emplace_back(names[i], static_cast<int>(i));
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return strcmp(a.first, b.first) < 0;
        });
        for (size_t i = 0; i < all.size(); ++i) {
            if (i + 1 < all.size() && strcmp(all[i].first, all[i + 1].first) == 0) continue;
            byName.push_back(all[i]);
        }
        resolved.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i) resolved[i] = Find(names[i]);
    }

    int Find(const char* name) const {
        if (!name) return -1;
        auto it = std::lower_bound(byName.begin(), byName.end(), name, [](const auto& entry, const char* key) {
            return strcmp(entry.first, key) < 0;
        });
        if (it == byName.end() || strcmp(it->first, name) != 0) return -1;
        return it->second;
    }
};

struct Cell {
    union {
        int integer;
        float real;
        size_t textOffset;  // into the row's text store
    };
};

}  // namespace

struct RowRef {
    std::shared_ptr<const RowLayout> layout;
    std::vector<Cell> cells;
    std::string texts;  // every text value of the row, each NUL-terminated
    // Number texts handed out by GetText; node-based so earlier pointers stay valid.
    std::map<int, std::string> numberTexts;
    int columnCount = 0;
    int count = 1;

    int Position(const char* name) const { return layout ? layout->Find(name) : -1; }
    int PositionOfIndex(int index) const {
        if (index < 0 || index >= columnCount) return -1;
        return layout->resolved[static_cast<size_t>(index)];
    }
};

namespace {

const char* TextAt(RowRef* ref, int position) {
    if (!ref || position < 0) return "";
    const Cell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt: {
        auto found = ref->numberTexts.find(position);
        if (found == ref->numberTexts.end()) {
            char buffer[11];  // the decimal form is limited to ten characters
            snprintf(buffer, sizeof buffer, "%d", cell.integer);
            found = ref->numberTexts.emplace(position, buffer).first;
        }
        return found->second.c_str();
    }
    case ColumnFloat: {
        auto found = ref->numberTexts.find(position);
        if (found == ref->numberTexts.end()) {
            char buffer[64];
            snprintf(buffer, sizeof buffer, "%f", static_cast<double>(cell.real));
            found = ref->numberTexts.emplace(position, buffer).first;
        }
        return found->second.c_str();
    }
    case ColumnTextLegacy:
    case ColumnText:
        return ref->texts.c_str() + cell.textOffset;
    default:
        return "";
    }
}

int IntAt(const RowRef* ref, int position) {
    if (!ref || position < 0) return 0;
    const Cell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt:
        return cell.integer;
    case ColumnFloat: {
        float value = cell.real;
        // Truncation toward zero; out-of-range values are clamped rather than undefined.
        if (!(value == value)) return 0;
        if (value >= 2147483647.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    case ColumnTextLegacy:
    case ColumnText:
        return atoi(ref->texts.c_str() + cell.textOffset);
    default:
        return 0;
    }
}

float FloatAt(const RowRef* ref, int position) {
    if (!ref || position < 0) return 0.0f;
    const Cell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt:
        return static_cast<float>(cell.integer);
    case ColumnFloat:
        return cell.real;
    case ColumnTextLegacy:
    case ColumnText:
        return static_cast<float>(atof(ref->texts.c_str() + cell.textOffset));
    default:
        return 0.0f;
    }
}

}  // namespace

Row::Row() : ref(nullptr) {}

Row::Row(const Row& other) : ref(other.ref) {
    if (ref) ++ref->count;
}

Row& Row::operator=(const Row& other) {
    if (this == &other || ref == other.ref) return *this;
    Release();
    ref = other.ref;
    if (ref) ++ref->count;
    return *this;
}

Row::~Row() {
    Release();
}

void Row::Release() {
    if (!ref) return;
    if (--ref->count == 0) delete ref;
    ref = nullptr;
}

int Row::NumColumns() const {
    return ref ? ref->columnCount : 0;
}

const char* Row::GetText(const char* name) const {
    return ref ? TextAt(ref, ref->Position(name)) : "";
}

const char* Row::GetText(int index) const {
    return ref ? TextAt(ref, ref->PositionOfIndex(index)) : "";
}

int Row::GetInt(const char* name) const {
    return ref ? IntAt(ref, ref->Position(name)) : 0;
}

int Row::GetInt(int index) const {
    return ref ? IntAt(ref, ref->PositionOfIndex(index)) : 0;
}

float Row::GetFloat(const char* name) const {
    return ref ? FloatAt(ref, ref->Position(name)) : 0.0f;
}

float Row::GetFloat(int index) const {
    return ref ? FloatAt(ref, ref->PositionOfIndex(index)) : 0.0f;
}

// =================================================================================
// Result

struct ResultRef {
    std::vector<Column> columns;
    sqlite3_stmt* statement = nullptr;
    int rows = 0;
    int columnCount = 0;
    int lastStep = 0;
    int status = ResultEmpty;
    int count = 1;
    std::shared_ptr<RowLayout> layout;
    // True while the cursor is at its first row with nothing changed on the connection
    // since; a rewind then would read exactly the same rows again.
    bool onFirstRow = false;
    sqlite3_int64 changesAtFirstRow = 0;
    // RunQuery copies the first row and steps once more, so that a result of one row
    // needs no separate count. The copy is handed out by the first Next().
    Row firstRow;
    bool firstRowPending = false;
};

namespace {

void LogStepError(sqlite3_stmt* statement, int code) {
    NoteStatementFault(statement, code);
    Logf(LOG_ERROR, "Error running SQL query. (%d: %s)", code, sqlite3_errmsg(sqlite3_db_handle(statement)));
}

// A self-contained copy of the row the statement is positioned on.
RowRef* CopyRow(sqlite3_stmt* statement, const std::shared_ptr<RowLayout>& layoutPointer) {
    const RowLayout& layout = *layoutPointer;
    const int columns = static_cast<int>(layout.names.size());
    RowRef* body = NewBody<RowRef>();
    body->layout = layoutPointer;
    body->cells.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        Cell& cell = body->cells[static_cast<size_t>(i)];
        switch (layout.kinds[static_cast<size_t>(i)]) {
        case ColumnInt:
            cell.integer = sqlite3_column_int(statement, i);
            break;
        case ColumnFloat:
            cell.real = static_cast<float>(sqlite3_column_double(statement, i));
            break;
        default: {
            // NULL reads as the empty text; text stops at its first NUL.
            const unsigned char* text = sqlite3_column_text(statement, i);
            cell.textOffset = body->texts.size();
            if (text) body->texts.append(reinterpret_cast<const char*>(text));
            body->texts.push_back('\0');
            break;
        }
        }
    }
    body->columnCount = columns;
    return body;
}

}  // namespace

Result::Result() : ref(NewBody<ResultRef>()) {}

Result::Result(sqlite3_stmt* statement, int rows, int status) : ref(NewBody<ResultRef>()) {
    ref->statement = statement;
    ref->rows = rows;
    ref->status = status;
    if (rows == 0) return;
    Begin();
    Describe();
}

Result Result::FromFirstStep(sqlite3_stmt* statement, int rows, int status) {
    Result result;
    result.ref->statement = statement;
    result.ref->rows = rows;
    result.ref->status = status;
    if (rows == 0) return result;
    result.ref->lastStep = SQLITE_ROW;
    result.Describe();
    result.ref->firstRow.ref = CopyRow(statement, result.ref->layout);
    result.ref->firstRowPending = true;
    result.ref->onFirstRow = true;
    result.ref->changesAtFirstRow = sqlite3_total_changes64(sqlite3_db_handle(statement));
    result.ref->lastStep = sqlite3_step(statement);
    NoteStatementFault(statement, result.ref->lastStep);
    return result;
}

// Column names and kinds, taken from the row the statement is positioned on.
void Result::Describe() {
    sqlite3_stmt* statement = ref->statement;
    if (!statement) return;
    auto layout = std::make_shared<RowLayout>();
    int columns = sqlite3_column_count(statement);
    ref->columnCount = columns;
    layout->names.reserve(static_cast<size_t>(columns));
    layout->kinds.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const char* origin = sqlite3_column_origin_name(statement, i);
        // Expressions have no origin: they go by the name written in the statement.
        if (!origin) origin = sqlite3_column_name(statement, i);
        layout->names.push_back(InternName(origin));
        int kind = ColumnText;
        if (ref->lastStep == SQLITE_ROW) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: kind = ColumnInt; break;
            case SQLITE_FLOAT: kind = ColumnFloat; break;
            default: kind = ColumnText; break;
            }
        }
        layout->kinds.push_back(kind);
    }
    layout->Finish();
    ref->columns.clear();
    ref->columns.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        ref->columns.push_back(Column{layout->names[static_cast<size_t>(i)], layout->kinds[static_cast<size_t>(i)], nullptr});
    ref->layout = std::move(layout);
}

Result::Result(const Result& other) : ref(other.ref) {
    if (ref) ++ref->count;
}

Result& Result::operator=(const Result& other) {
    if (this == &other || ref == other.ref) return *this;
    Release();
    ref = other.ref;
    if (ref) ++ref->count;
    return *this;
}

Result::~Result() {
    Release();
}

void Result::Release() {
    if (!ref) return;
    if (--ref->count == 0) {
        if (ref->statement) sqlite3_finalize(ref->statement);
        delete ref;  // rows keep the layout (and so the column names) alive on their own
    }
    ref = nullptr;
}

int Result::GetStatus() const {
    return ref ? ref->status : ResultEmpty;
}

int Result::NumRows() const {
    return ref ? ref->rows : 0;
}

int Result::NumColumns() const {
    return ref ? ref->columnCount : 0;
}

std::vector<Column> Result::GetColumns() const {
    return ref ? ref->columns : std::vector<Column>();
}

bool Result::HasMore() const {
    return ref && ref->status == ResultRows && (ref->firstRowPending || ref->lastStep == SQLITE_ROW);
}

Row Result::Next() {
    Row row;
    if (!HasMore() || !ref->layout) return row;
    ref->onFirstRow = false;
    if (ref->firstRowPending) {
        // The statement already stands one row further on.
        row = ref->firstRow;
        ref->firstRow = Row();
        ref->firstRowPending = false;
        if (ref->lastStep != SQLITE_ROW && ref->lastStep != SQLITE_DONE) LogStepError(ref->statement, ref->lastStep);
        return row;
    }
    row.ref = CopyRow(ref->statement, ref->layout);
    ref->lastStep = sqlite3_step(ref->statement);
    if (ref->lastStep != SQLITE_ROW && ref->lastStep != SQLITE_DONE) LogStepError(ref->statement, ref->lastStep);
    return row;
}

void Result::Begin() {
    if (!ref || !ref->statement) return;
    if (ref->onFirstRow && (ref->firstRowPending || ref->lastStep == SQLITE_ROW) &&
        sqlite3_total_changes64(sqlite3_db_handle(ref->statement)) == ref->changesAtFirstRow)
        return;
    ref->firstRow = Row();
    ref->firstRowPending = false;
    sqlite3_reset(ref->statement);
    ref->lastStep = sqlite3_step(ref->statement);
    NoteStatementFault(ref->statement, ref->lastStep);
    ref->onFirstRow = ref->lastStep == SQLITE_ROW;
    ref->changesAtFirstRow = sqlite3_total_changes64(sqlite3_db_handle(ref->statement));
}

void Result::Delete() {
    if (!ref) return;
    if (ref->statement) sqlite3_finalize(ref->statement);
    ref->statement = nullptr;
    ref->lastStep = 1;
    ref->onFirstRow = false;
    ref->firstRow = Row();
    ref->firstRowPending = false;
}

// =================================================================================
// Database

namespace {

void UpdateHookTrampoline(void* database, int operation, const char* databaseName, const char* tableName,
                          sqlite3_int64 rowid) {
    Database::CB_UpdateHook(database, operation, databaseName, tableName, static_cast<int64_t>(rowid));
}

}  // namespace

Database::Database(const char* path)
    : handle(nullptr),
      status(DatabaseFailed),
      callback(nullptr),
      callbackData(nullptr),
      faults(std::make_shared<FaultRecord>()) {
    if (sqlite3_open(path ? path : "", &handle) != SQLITE_OK) {
        Logf(LOG_ERROR, "Error opening database.\n");
        status = DatabaseFailed;
        return;
    }
    RegisterFaults(handle, faults);
    // Another program reading or writing the same file holds its lock only briefly: wait
    // for it rather than fail at once.
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    sqlite3_update_hook(handle, UpdateHookTrampoline, this);
    status = DatabaseOpen;
}

Database::~Database() {
    // The connection itself stays open (see the class comment); its faults are no longer
    // anybody's to read.
    ForgetFaults(handle);
}

int Database::GetStatus() const {
    return status;
}

unsigned Database::GetFaults() const {
    return faults->faults.load();
}

bool Database::HasSchemaTable(const char* name) {
    Statement lookup(*this, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE");
    if (!lookup.Ok()) return false;
    lookup.BindText(1, name);
    return lookup.Step();
}

Result Database::RunQuery(const Query& query) {
    return RunQuery(query.GetQuery());
}

Result Database::RunQuery(const char* sql) {
    if (!sql) sql = "";
    sqlite3_stmt* statement = nullptr;
    int code = NoteFault(handle, sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr));
    if (!statement) {
        Logf(LOG_ERROR, "Problem compiling SQL statement: %s (%d: %s)", sql, code, sqlite3_errmsg(handle));
        return Result(nullptr, 0, ResultError);
    }

    int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
        // The advance count runs the statement as a sub-select; a statement that cannot be
        // wrapped (a trailing semicolon, a non-SELECT) counts as no rows, silently.
        Query counting("SELECT count(*) as count FROM (%s)", sqlite3_sql(statement));
        sqlite3_stmt* counter = nullptr;
        NoteFault(handle, sqlite3_prepare_v2(handle, counting.GetQuery(), -1, &counter, nullptr));
        if (!counter) {
            sqlite3_reset(statement);
            return Result(statement, 0, ResultNoRows);
        }
        Result result = Result::FromFirstStep(statement, 1, ResultRows);
        int rows = 1;
        // When the second step ends the statement, the count is known to be one: only a
        // longer result pays for running the count.
        if (result.ref->lastStep != SQLITE_DONE) {
            rows = 0;
            const int counted = NoteFault(handle, sqlite3_step(counter));
            if (counted == SQLITE_ROW) rows = sqlite3_column_int(counter, 0);
        }
        sqlite3_finalize(counter);
        if (rows != 0) {
            result.ref->rows = rows;
            return result;
        }
        // The count failed: no rows to read, as if nothing had been stepped.
        ResultRef* body = result.ref;
        body->firstRow = Row();
        body->firstRowPending = false;
        body->statement = nullptr;
        sqlite3_reset(statement);
        return Result(statement, 0, ResultNoRows);
    }
    if (step == SQLITE_OK) {  // not a result the engine gives, but not a success either
        sqlite3_reset(statement);
        return Result(statement, 0, ResultError);
    }
    if (step != SQLITE_DONE) {
        LogStepError(statement, step);
        sqlite3_finalize(statement);
        return Result(nullptr, 0, ResultError);
    }
    sqlite3_reset(statement);
    return Result(statement, 0, ResultNoRows);
}

int Database::RunFirstStep(const char* sql) {
    if (!sql) sql = "";
    sqlite3_stmt* statement = nullptr;
    int code = NoteFault(handle, sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr));
    if (!statement) {
        Logf(LOG_ERROR, "Problem compiling SQL statement: %s (%d: %s)", sql, code, sqlite3_errmsg(handle));
        return ResultError;
    }
    int step = sqlite3_step(statement);
    int resultStatus = ResultError;
    if (step == SQLITE_ROW) resultStatus = ResultRows;
    else if (step == SQLITE_DONE) resultStatus = ResultNoRows;
    else if (step != SQLITE_OK) LogStepError(statement, step);
    sqlite3_finalize(statement);
    return resultStatus;
}

int Database::RunQueries(const Query& query) {
    return RunQueries(query.GetQuery());
}

int Database::RunQueries(const char* sql) {
    if (!sql) sql = "";
    const char* whole = sql;
    const char* rest = sql;
    int statements = 0;
    int failures = 0;
    for (;;) {
        ++statements;
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        NoteFault(handle, sqlite3_prepare(handle, rest, -1, &statement, &tail));
        if (!statement) {
            ++failures;
        } else if (const int step = sqlite3_step(statement); step == SQLITE_ERROR) {
            ++failures;
            // This interface reports every failed step as SQLITE_ERROR; the reset tells which.
            NoteFault(handle, sqlite3_reset(statement));
        } else {
            NoteFault(handle, step);
        }
        sqlite3_finalize(statement);
        // Stop when nothing was consumed, so a text the parser cannot move past ends here.
        if (!tail || tail == rest || strcmp(tail, whole) == 0) break;
        rest = tail;
        if (*rest == '\0') break;
    }
    if (failures > 0) Logf(LOG_CONSOLE, "RunQueries: %d of %d queries failed", failures, statements);
    return failures;
}

void Database::RegisterCallback(Callback newCallback, void* data) {
    callback = newCallback;
    callbackData = data;
}

void Database::CB_UpdateHook(void* database, int operation, const char*, const char* tableName, int64_t) {
    Database* self = static_cast<Database*>(database);
    if (!self || !self->callback) return;
    int change = operation;
    if (operation == SQLITE_INSERT) change = DataInserted;
    else if (operation == SQLITE_DELETE) change = DataDeleted;
    else if (operation == SQLITE_UPDATE) change = DataUpdated;
    self->callback(self->callbackData, change, tableName);
}

int Database::Close() {
    int code = sqlite3_close(handle);
    if (code == SQLITE_OK) handle = nullptr;
    return code;
}

// =================================================================================
// Statement

Statement::Statement(Database& database, const char* sql) : Statement(database.GetHandle(), sql) {}

Statement::Statement(sqlite3* connection, const char* sql) {
    int code = connection ? NoteFault(connection, sqlite3_prepare_v2(connection, sql ? sql : "", -1, &statement, nullptr))
                          : SQLITE_MISUSE;
    if (code != SQLITE_OK || !statement) {
        const char* message = connection ? sqlite3_errmsg(connection) : "no connection";
        error = statement ? message : (code == SQLITE_OK ? "no statement in the text" : message);
        if (statement) sqlite3_finalize(statement);
        statement = nullptr;
        lastStep = code;
    }
}

ReadOnlyConnection::ReadOnlyConnection(Database& database) {
    sqlite3* first = database.GetHandle();
    const char* file = first ? sqlite3_db_filename(first, "main") : nullptr;
    if (!file || !*file) return;  // in memory or temporary: nothing another connection could open
    if (sqlite3_open_v2(file, &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        handle = nullptr;
        return;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    RegisterFaults(handle, database.faults);
}

ReadOnlyConnection::~ReadOnlyConnection() {
    ForgetFaults(handle);
    if (handle) sqlite3_close_v2(handle);
}

Statement::Statement(Statement&& other) noexcept
    : statement(other.statement), lastStep(other.lastStep), error(std::move(other.error)) {
    other.statement = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement) sqlite3_finalize(statement);
        statement = other.statement;
        lastStep = other.lastStep;
        error = std::move(other.error);
        other.statement = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (statement) sqlite3_finalize(statement);
}

void Statement::BindDouble(int position, double value) {
    if (statement) sqlite3_bind_double(statement, position, value);
}

void Statement::BindInt(int position, int64_t value) {
    if (statement) sqlite3_bind_int64(statement, position, static_cast<sqlite3_int64>(value));
}

void Statement::BindText(int position, const char* text, int length) {
    if (statement) sqlite3_bind_text(statement, position, text ? text : "", length, SQLITE_TRANSIENT);
}

void Statement::BindNull(int position) {
    if (statement) sqlite3_bind_null(statement, position);
}

bool Statement::Step() {
    if (!statement) return false;
    lastStep = sqlite3_step(statement);
    if (lastStep != SQLITE_ROW && lastStep != SQLITE_DONE) {
        error = sqlite3_errmsg(sqlite3_db_handle(statement));
        NoteStatementFault(statement, lastStep);
    }
    return lastStep == SQLITE_ROW;
}

void Statement::Reset() {
    if (statement) sqlite3_reset(statement);
    lastStep = 0;
}

int Statement::ColumnCount() const {
    return statement ? sqlite3_column_count(statement) : 0;
}

int Statement::ColumnType(int column) const {
    return statement ? sqlite3_column_type(statement, column) : SQLITE_NULL;
}

const char* Statement::ColumnName(int column) const {
    const char* name = statement ? sqlite3_column_name(statement, column) : nullptr;
    return name ? name : "";
}

double Statement::ColumnDouble(int column) const {
    return statement ? sqlite3_column_double(statement, column) : 0.0;
}

int64_t Statement::ColumnInt(int column) const {
    return statement ? static_cast<int64_t>(sqlite3_column_int64(statement, column)) : 0;
}

const char* Statement::ColumnText(int column) const {
    const unsigned char* text = statement ? sqlite3_column_text(statement, column) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

// =================================================================================
// Transaction

Transaction::Transaction(Database& db, Kind kind) : database(db) {
    sqlite3* connection = database.GetHandle();
    // Inside an open transaction the outer owner decides; this one does nothing.
    if (!connection) {
        finished = true;
        return;
    }
    if (!sqlite3_get_autocommit(connection)) return;
    const char* begin = kind == Immediate ? "BEGIN IMMEDIATE" : "BEGIN";
    owner = NoteFault(connection, sqlite3_exec(connection, begin, nullptr, nullptr, nullptr)) == SQLITE_OK;
    if (!owner) finished = true;  // nothing to roll back, and Commit must not claim success
}

Transaction::~Transaction() {
    if (owner && !finished) sqlite3_exec(database.GetHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
    if (finished) return false;
    if (!owner) return true;
    finished = true;
    if (NoteFault(database.GetHandle(), sqlite3_exec(database.GetHandle(), "COMMIT", nullptr, nullptr, nullptr)) ==
        SQLITE_OK)
        return true;
    // A failed COMMIT leaves the transaction open: undo it so the connection is usable.
    if (!sqlite3_get_autocommit(database.GetHandle()))
        sqlite3_exec(database.GetHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
