#include "data/Database.h"
#include "support/Waits.h"

static_assert(Waits().busyTimeoutMs == kBusyTimeoutMilliseconds, "one default lock wait");

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

#include "data/GatheredWrites.h"
#include "data/SqlReport.h"
#include "support/Log.h"

namespace {

void UpdateHookTrampoline(void* database, int operation, const char* databaseName, const char* tableName,
                          sqlite3_int64 rowid) {
    Database::CB_UpdateHook(database, operation, databaseName, tableName, static_cast<int64_t>(rowid));
}

}  // namespace

Database::Database(const char* path, Users users, Writes writes, FileOrigin origin)
    : handle(nullptr),
      status(DatabaseFailed),
      callback(nullptr),
      callbackData(nullptr),
      faults(std::make_shared<FaultRecord>()),
      guard(new ConnectionGuard) {
    const std::string file = LiteralFileName(path);
    // A file that this connection brings into being (or one in memory) holds nothing of
    // anyone else's.
    struct stat info;
    if (file.empty() || file == ":memory:" || stat(file.c_str(), &info) != 0 || info.st_size == 0)
        origin = FileOrigin::CreatedHere;
    guard->origin = origin;
    guard->stop = std::make_shared<std::atomic<bool>>(false);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                      (users == Users::OneThreadAtATime ? SQLITE_OPEN_NOMUTEX : 0);
    const char* layer = writes == Writes::Gathered ? GatheredWritesLayer() : nullptr;
    if (sqlite3_open_v2(file.c_str(), &handle, flags, layer) != SQLITE_OK) {
        Logf(LOG_ERROR, "Error opening database.\n");
        status = DatabaseFailed;
        return;
    }
    RegisterFaults(handle, faults);
    if (origin == FileOrigin::Stranger) guard->soundness = SoundnessCheck::For(file.c_str());
    GuardConnection(handle, *guard);
    // Another program reading or writing the same file holds its lock only briefly: wait
    // for it rather than fail at once.
    sqlite3_busy_timeout(handle, CurrentWaits().busyTimeoutMs);
    sqlite3_update_hook(handle, UpdateHookTrampoline, this);
    status = DatabaseOpen;
}

Database::~Database() {
    // The connection itself stays open (see the class comment); its faults are no longer
    // anybody's to read. What its callbacks read stays with it.
    ForgetFaults(handle);
    if (!handle) delete guard;
}

void Database::StartSoundnessCheck() {
    if (guard->soundness) guard->soundness->StartInBackground();
}

StopFlag Database::GetStopFlag() const { return guard->stop; }

void Database::WatchStopFlag(StopFlag flag) {
    if (flag) guard->stop = std::move(flag);
}

void Database::RestoreStopWatch() {
    if (handle) WatchStop(handle, *guard);
}

int Database::GetStatus() const {
    return status;
}

unsigned Database::GetFaults() const {
    return faults->faults.load();
}

bool Database::HasSchemaTableOnly(const char* name) {
    Statement lookup(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    if (!lookup.Ok()) return false;
    lookup.BindText(1, name);
    return lookup.Step();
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
        LogCompileFailure(sql, code, sqlite3_errmsg(handle));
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
        Result result = Result::FromFirstStep(statement, ResultRows);
        int rows = 1;
        // When the second step ends the statement, the count is known to be one: only a
        // longer result pays for running the count.
        if (!result.EndedAfterFirstRow()) {
            rows = 0;
            const int counted = NoteFault(handle, sqlite3_step(counter));
            if (counted == SQLITE_ROW) rows = sqlite3_column_int(counter, 0);
        }
        sqlite3_finalize(counter);
        if (rows != 0) result.SetRowCount(rows);
        else result.ForgetRows();  // the count failed: no rows to read
        return result;
    }
    if (step == SQLITE_OK) {  // not a result the engine gives, but not a success either
        sqlite3_reset(statement);
        return Result(statement, 0, ResultError);
    }
    if (step != SQLITE_DONE) {
        ReportStepFailure(statement, step);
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
        LogCompileFailure(sql, code, sqlite3_errmsg(handle));
        return ResultError;
    }
    int step = sqlite3_step(statement);
    int resultStatus = ResultError;
    if (step == SQLITE_ROW) resultStatus = ResultRows;
    else if (step == SQLITE_DONE) resultStatus = ResultNoRows;
    else if (step != SQLITE_OK) ReportStepFailure(statement, step);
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
    if (code == SQLITE_OK) {
        ForgetFaults(handle);  // the destructor no longer knows the handle
        handle = nullptr;
    }
    return code;
}

ReadOnlyConnection::ReadOnlyConnection(Database& database, bool oneThread) {
    sqlite3* first = database.GetHandle();
    const char* file = first ? sqlite3_db_filename(first, "main") : nullptr;
    if (!file || !*file) return;  // in memory or temporary: nothing another connection could open
    if (sqlite3_open_v2(file, &handle, SQLITE_OPEN_READONLY | (oneThread ? SQLITE_OPEN_NOMUTEX : 0), nullptr) !=
        SQLITE_OK) {
        sqlite3_close(handle);
        handle = nullptr;
        return;
    }
    sqlite3_busy_timeout(handle, CurrentWaits().busyTimeoutMs);
    RegisterFaults(handle, database.faults);
    guard.stop = database.guard->stop;
    GuardConnection(handle, guard);
}

ReadOnlyConnection::~ReadOnlyConnection() {
    ForgetFaults(handle);
    if (handle) sqlite3_close_v2(handle);
}

