#ifndef QUILLFEN_DATA_SQLREPORT_H
#define QUILLFEN_DATA_SQLREPORT_H

// How the data layer reports SQL that failed: the log lines, and the faults a connection
// keeps for code far from the failing statement (Database::GetFaults). Every statement of
// the layer, Result or Statement, reports through these.

#include <atomic>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The faults of one connection and its read-only companions (DatabaseFault bits).
struct FaultRecord {
    std::atomic<unsigned> faults{0};
};

// Faults noted against the connection from now on land in the record; Forget ends that.
void RegisterFaults(sqlite3* connection, std::shared_ptr<FaultRecord> record);
void ForgetFaults(sqlite3* connection);

// Records a result code of the connection when it is one of the faults callers report.
// Returns the code, so that it can wrap a call.
int NoteFault(sqlite3* connection, int code);
void NoteStatementFault(sqlite3_stmt* statement, int code);

// "Problem compiling SQL statement: <sql> (<code>: <message>)"
void LogCompileFailure(const char* sql, int code, const char* message);
// "Error running SQL query. (<code>: <message>)"
void LogStepFailure(int code, const char* message);
// The step failure of a statement: noted as a fault of its connection, then logged.
void ReportStepFailure(sqlite3_stmt* statement, int code);

#endif
