#ifndef QUILLFEN_DATA_STATEMENT_H
#define QUILLFEN_DATA_STATEMENT_H

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
class Database;

// ---------------------------------------------------------------------------------
// Bulk access for the data layer's hot loops (imports, index builds, full-table walks):
// a prepared statement compiled once and stepped with bound values. It logs nothing on
// its own, since some failures are expected (a probe for a table that may be missing);
// callers check Ok() and the step results, and LogFailure writes a failure to the error
// log in the same words as the Result API. Movable, not copyable.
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

    // Logs the failure that stopped this statement, as Database::RunQuery logs it: a text
    // that did not compile as "Problem compiling SQL statement: ...", a failed step as
    // "Error running SQL query. ...". Logs nothing when nothing failed.
    void LogFailure() const;

    int ColumnCount() const;
    int ColumnType(int column) const;  // SQLite storage class: 1 int, 2 float, 3 text, 4 blob, 5 null
    const char* ColumnName(int column) const;
    // The name of the table column a result column reads (a view's column goes by the
    // column under it), or the result column's own name for an expression. As Result names
    // its columns.
    const char* ColumnOriginName(int column) const;
    double ColumnDouble(int column) const;
    int64_t ColumnInt(int column) const;
    const char* ColumnText(int column) const;
    std::string ColumnBlob(int column) const;  // the bytes, "" for none

private:
    sqlite3_stmt* statement = nullptr;
    int lastStep = 0;
    std::string error;
    std::string failedText;  // the SQL of a statement that did not compile
};

// The first column of the first row the SQL gives, as an integer; -1 when it gives no row
// or does not compile (for pragmas and counts whose failure the caller tolerates).
int64_t SingleInteger(Database& database, const char* sql);
int64_t SingleInteger(sqlite3* connection, const char* sql);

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

// Keeps the connection's read lock until destroyed (a transaction begun with a read), so
// that the file cannot change under the reads made meanwhile. Another connection's write
// that must put pages into the file before its commit waits for it then, instead of this
// connection's next read waiting for that commit. Does nothing inside an open transaction.
class ReadLock {
public:
    explicit ReadLock(Database& database);

private:
    Transaction reading;
};

#endif
