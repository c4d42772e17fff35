#include "data/SqlReport.h"

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

#include "data/Database.h"
#include "support/Log.h"

namespace {

// The fault record of every open connection, by handle. Faults are rare, so the lookup on
// the failure path may take a lock; the hot paths never touch it.

std::mutex gFaultGuard;
std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>>& FaultRecords() {
    static std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>> records;
    return records;
}

unsigned FaultOf(int code) {
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return FaultDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return FaultLocked;
    case SQLITE_READONLY: return FaultReadOnly;
    case SQLITE_INTERRUPT: return FaultStopped;
    case SQLITE_TOOBIG:
    case SQLITE_NOMEM: return FaultTooLarge;
    default: return 0;
    }
}

}  // namespace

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

void LogCompileFailure(const char* sql, int code, const char* message) {
    Logf(LOG_ERROR, "Problem compiling SQL statement: %s (%d: %s)", sql ? sql : "", code, message ? message : "");
}

void LogStepFailure(int code, const char* message) {
    Logf(LOG_ERROR, "Error running SQL query. (%d: %s)", code, message ? message : "");
}

void ReportStepFailure(sqlite3_stmt* statement, int code) {
    NoteStatementFault(statement, code);
    LogStepFailure(code, sqlite3_errmsg(sqlite3_db_handle(statement)));
}
