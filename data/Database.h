#ifndef QUILLFEN_DATA_DATABASE_H
#define QUILLFEN_DATA_DATABASE_H

// The connection to a dataset file. The SQL it runs comes in as a Query and goes out as a
// Result; the data layer's bulk work uses a Statement under a Transaction. Including this
// header brings all of them.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Query.h"
#include "data/Result.h"
#include "data/Statement.h"
#include "data/Untrusted.h"

struct sqlite3;
struct FaultRecord;

// Database status codes.
enum {
    DatabaseOpen = 1,
    DatabaseFailed = 2,
};

// Faults SQLite reported on a connection, as bits; see Database::GetFaults.
enum DatabaseFault : unsigned {
    FaultDamaged = 1,     // SQLITE_CORRUPT or SQLITE_NOTADB: the file's contents are malformed
    FaultLocked = 2,      // SQLITE_BUSY or SQLITE_LOCKED outlasted the busy timeout
    FaultReadOnly = 4,    // SQLITE_READONLY: the file or its folder cannot be written
    FaultHotJournal = 8,  // SQLITE_READONLY_ROLLBACK: an interrupted write's journal cannot be rolled back
    FaultStopped = 16,    // SQLITE_INTERRUPT: a statement was stopped (Cancel, or the program told to end)
    FaultTooLarge = 32,   // SQLITE_TOOBIG or SQLITE_NOMEM: a value or the work outgrew the limits
};

// How long a statement waits for another connection's lock before it fails as locked, by
// default; the wait in force is CurrentWaits().busyTimeoutMs (support/Waits.h).
const int kBusyTimeoutMilliseconds = 5000;

// Change kinds handed to the data-change callback.
enum {
    DataInserted = 6,
    DataDeleted = 7,
    DataUpdated = 8,
};

// ---------------------------------------------------------------------------------
// One connection to a database file. It is never closed by its destructor: the
// connection lives until Close() or the end of the process.
class Database {
public:
    typedef void (*Callback)(void* data, int change, const char* table);

    // Who may use the connection: any thread (each call takes the connection's lock), or
    // only one thread at a time, as a worker's own connection is (no lock per call).
    enum class Users { AnyThread, OneThreadAtATime };
    // How the file's pages reach the system: one call per page, or in runs (see
    // GatheredWrites.h) for a connection that writes large tables in one transaction.
    enum class Writes { PageByPage, Gathered };

    // path is taken literally (a name starting "file:" is a file of that name). A file
    // made by this program (FileOrigin::CreatedHere, and any file the connection creates)
    // may have its grid and stem written.
    explicit Database(const char* path, Users users = Users::AnyThread, Writes writes = Writes::PageByPage,
                      FileOrigin origin = FileOrigin::Stranger);
    Database(const char* path, FileOrigin origin) : Database(path, Users::AnyThread, Writes::PageByPage, origin) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    int GetStatus() const;
    Result RunQuery(const char* sql);
    Result RunQuery(const Query& query);
    int RunQueries(const char* sql);
    int RunQueries(const Query& query);
    void RegisterCallback(Callback callback, void* data);
    static void CB_UpdateHook(void* database, int operation, const char* databaseName,
                              const char* tableName, int64_t rowid);
    int Close();

    // The raw connection, for the fast paths of the data layer (Statement, Transaction).
    sqlite3* GetHandle() const { return handle; }

    // Runs only the first step of the statement: the status RunQuery would report (Rows
    // meaning "the first step gave a row"), with the same log lines, without the advance
    // count. For existence checks on large tables.
    int RunFirstStep(const char* sql);

    // Every fault (DatabaseFault bits) any statement on this connection, or on a read-only
    // companion of it, has met since it opened. Kept until the connection closes, so that
    // code far from the failing statement can tell the user why a result is incomplete.
    unsigned GetFaults() const;
    bool IsDamaged() const { return (GetFaults() & FaultDamaged) != 0; }

    // Whether the schema holds a table or view of that name, in any letter case (as SQLite
    // finds tables). Reads only the schema: writes nothing and logs nothing.
    bool HasSchemaTable(const char* name);
    // Whether the schema holds a real table (not a view) of that name, in any letter case.
    bool HasSchemaTableOnly(const char* name);

    // Starts the check that must pass before the first write, on a thread of its own, so
    // that it runs while the file is read (otherwise the first write runs it).
    void StartSoundnessCheck();
    // The flag that stops this connection's statements, and those of its read-only
    // companions; another flag can be watched instead (a load's Cancel).
    StopFlag GetStopFlag() const;
    void WatchStopFlag(StopFlag flag);
    // Puts the stop watch back after code that used the progress handler for a while.
    void RestoreStopWatch();
    bool WasStopped() const { return (GetFaults() & FaultStopped) != 0; }

private:
    friend class ReadOnlyConnection;
    sqlite3* handle;
    int status;
    Callback callback;
    void* callbackData;
    std::shared_ptr<FaultRecord> faults;
    // Owned, but left behind with a connection that is never closed (see the class comment).
    ConnectionGuard* guard;
};

// A second connection, read-only, to the main file of an open database: lets another thread
// read that file while the first connection goes on. Fails (Ok() false) for a database
// with no file of its own (in memory or temporary). Closed with the object.
class ReadOnlyConnection {
public:
    // Faults met on it count as faults of the database it was opened from. A connection
    // for one thread only takes no lock per call.
    explicit ReadOnlyConnection(Database& database, bool oneThread = false);
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    ~ReadOnlyConnection();

    bool Ok() const { return handle != nullptr; }
    sqlite3* GetHandle() const { return handle; }

private:
    sqlite3* handle = nullptr;
    ConnectionGuard guard;
};

#endif
