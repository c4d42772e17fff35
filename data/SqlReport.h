#ifndef QUILLFEN_DATA_SQLREPORT_H
#define QUILLFEN_DATA_SQLREPORT_H

// How the data layer reports SQL that failed: the log lines, and the faults a connection
// keeps for code far from the failing statement (Database::GetFaults). Every statement of
// the layer, Result or Statement, reports through these. Also the reasons, worded for the
// user, why a dataset file cannot be used: the viewer and every tool tell them alike.

#include <atomic>
#include <memory>
#include <string>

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

// What the file system and the file's first bytes say against the path (UTF-8) as a
// dataset, or "" when SQLite may open it: missing, a folder or device, empty, not an SQLite
// database, a damaged header, a format newer than this SQLite reads, or the journal of an
// interrupted write that cannot be rolled back because the file, the journal or the folder
// is read-only. Opens nothing with SQLite, so a refused file is left exactly as it was.
std::string DatasetFileReason(const std::string& path);

// Why what was read from the file cannot be trusted, from the faults its connection met
// (DatabaseFault bits), or "" when there were none. indexesMissing: whether index tables
// the view needs could not be stored, in which case a lock or a read-only file or folder
// is the reason; path names the file for those checks.
std::string DatasetFaultReason(unsigned faults, bool indexesMissing, const std::string& path);

// Why a file that holds its uptake both as tree columns of grid and as rows of tree_uptake
// is refused: either would be read on top of the other.
std::string BothUptakeLayoutsReason();
// Why a file whose tree_uptake table lacks gridcell_id, Tree or uptake is refused.
std::string UptakeRowsColumnsReason();

#endif
