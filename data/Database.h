#ifndef QUILLFEN_DATA_DATABASE_H
#define QUILLFEN_DATA_DATABASE_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct FaultRecord;

// ---------------------------------------------------------------------------------
// SQL text with printf-style formatting (shared-body handle).
struct QueryRef {
    char* text;
    int capacity;
    int count;
};

class Query {
public:
    Query();
    Query(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Query(const Query& other);
    Query& operator=(const Query& other);
    virtual ~Query();

    void SetQuery(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetQuery(const char* format, va_list args);
    void AppendQuery(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendQuery(const char* format, va_list args);
    const char* GetQuery() const;
    bool IsEmpty() const;

private:
    void Release();
    QueryRef* ref;
};

// ---------------------------------------------------------------------------------
// Column kinds; the values are fixed.
enum {
    ColumnInt = 1,
    ColumnFloat = 2,
    ColumnTextLegacy = 3,  // read as text; never produced by Result
    ColumnText = 4,
};

// Result status codes; the values are fixed and callers test them.
enum {
    ResultEmpty = 2,
    ResultError = 3,
    ResultRows = 4,
    ResultNoRows = 5,
};

// Database status codes.
enum {
    DatabaseOpen = 1,
    DatabaseFailed = 2,
};

// Faults SQLite reported on a connection, as bits; see Database::GetFaults.
enum DatabaseFault : unsigned {
    FaultDamaged = 1,   // SQLITE_CORRUPT or SQLITE_NOTADB: the file's contents are malformed
    FaultLocked = 2,    // SQLITE_BUSY or SQLITE_LOCKED outlasted the busy timeout
    FaultReadOnly = 4,  // SQLITE_READONLY: the file or its folder cannot be written
};

// How long a statement waits for another connection's lock before it fails as locked.
const int kBusyTimeoutMilliseconds = 5000;

// Change kinds handed to the data-change callback.
enum {
    DataInserted = 6,
    DataDeleted = 7,
    DataUpdated = 8,
};

struct Column {
    const char* name;
    int kind;
    void* value;
};

struct ltstr {
    bool operator()(const char* a, const char* b) const;
};

// ---------------------------------------------------------------------------------
// A self-contained copy of one result row (shared-body handle).
struct RowRef;

class Row {
public:
    Row();
    Row(const Row& other);
    Row& operator=(const Row& other);
    virtual ~Row();

    int NumColumns() const;
    const char* GetText(const char* name) const;
    const char* GetText(int index) const;
    int GetInt(const char* name) const;
    int GetInt(int index) const;
    float GetFloat(const char* name) const;
    float GetFloat(int index) const;

private:
    friend class Result;
    void Release();
    RowRef* ref;
};

// ---------------------------------------------------------------------------------
// A cursor over the rows of one statement that knows its row count in advance
// (shared-body handle).
struct ResultRef;

class Result {
public:
    Result();
    Result(sqlite3_stmt* statement, int rows, int status);
    Result(const Result& other);
    Result& operator=(const Result& other);
    virtual ~Result();

    int GetStatus() const;
    int NumRows() const;
    int NumColumns() const;
    std::vector<Column> GetColumns() const;
    bool HasMore() const;
    Row Next();
    void Begin();
    void Delete();

private:
    friend class Database;
    // RunQuery hands over a statement already stepped onto its first row: the Result keeps
    // a copy of that row and steps once more, so neither a rewind nor (for a single row)
    // the advance count has to run the statement again.
    static Result FromFirstStep(sqlite3_stmt* statement, int rows, int status);
    void Describe();
    void Release();
    ResultRef* ref;
};

// ---------------------------------------------------------------------------------
// One connection to a database file. It is never closed by its destructor: the
// connection lives until Close() or the end of the process.
class Database {
public:
    typedef void (*Callback)(void* data, int change, const char* table);

    explicit Database(const char* path);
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

private:
    friend class ReadOnlyConnection;
    sqlite3* handle;
    int status;
    Callback callback;
    void* callbackData;
    std::shared_ptr<FaultRecord> faults;
};

// ---------------------------------------------------------------------------------
// Bulk access for the data layer's hot loops (imports, index builds, full-table walks):
// a prepared statement compiled once and stepped with bound values. It never logs;
// callers check Ok() and the step results. Movable, not copyable.
class Statement {
public:
    Statement(Database& database, const char* sql);
    Statement(sqlite3* connection, const char* sql);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool Ok() const { return statement != nullptr; }
    const char* ErrorMessage() const { return error.c_str(); }

    // Binding positions start at 1, as in SQLite.
    void BindDouble(int position, double value);
    void BindInt(int position, int64_t value);
    void BindText(int position, const char* text, int length = -1);
    void BindNull(int position);

    bool Step();   // true when a row is ready
    bool Done() const { return lastStep == 101; }
    int LastCode() const { return lastStep; }
    void Reset();  // keeps the bindings

    int ColumnCount() const;
    int ColumnType(int column) const;  // SQLite storage class: 1 int, 2 float, 3 text, 4 blob, 5 null
    const char* ColumnName(int column) const;
    double ColumnDouble(int column) const;
    int64_t ColumnInt(int column) const;
    const char* ColumnText(int column) const;

private:
    sqlite3_stmt* statement = nullptr;
    int lastStep = 0;
    std::string error;
};

// A second connection, read-only, to the main file of an open database: lets another thread
// read that file while the first connection goes on. Fails (Ok() false) for a database
// with no file of its own (in memory or temporary). Closed with the object.
class ReadOnlyConnection {
public:
    // Faults met on it count as faults of the database it was opened from.
    explicit ReadOnlyConnection(Database& database);
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    ~ReadOnlyConnection();

    bool Ok() const { return handle != nullptr; }
    sqlite3* GetHandle() const { return handle; }

private:
    sqlite3* handle = nullptr;
};

// A transaction that rolls back in its destructor unless committed. Nests: an inner
// transaction inside an open one becomes a no-op so callers can wrap their own work.
class Transaction {
public:
    // Deferred takes the write lock at the first write; Immediate takes it at once, waiting
    // out another connection's writing, so that work that checks before it writes sees
    // what that connection wrote.
    enum Kind { Deferred, Immediate };

    explicit Transaction(Database& database, Kind kind = Deferred);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    bool Commit();  // true when the work is durable (or belongs to an outer transaction)
    // Until Commit: false when the transaction could not begin (locked, read-only), so
    // nothing written under it would stay.
    bool Began() const { return !finished; }

private:
    Database& database;
    bool owner = false;
    bool finished = false;
};

#endif
