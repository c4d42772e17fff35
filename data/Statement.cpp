/*
 * Runs prepared SQLite statements and scoped transactions for the data layer. A Statement compiles
 * in its constructor, then is bound, stepped and read; if compiling fails its handle stays null,
 * and the later calls do nothing or return empty values. Failures are kept as a code and a
 * message, and fault codes are also noted against the connection. A Transaction begins only when
 * none is open on the connection and rolls back on destruction unless Commit was called.
 */
#include "data/Statement.h"

#include <sqlite3.h>

#include "data/Database.h"
#include "data/SqlReport.h"

Statement::Statement(Database& database, const char* sql) : Statement(database.GetHandle(), sql) {}

Statement::Statement(sqlite3* connection, const char* sql) {
    // No tail pointer is passed, so only the first statement in the text is compiled and the rest
    // is ignored.
    int code = connection ? NoteFault(connection, sqlite3_prepare_v2(connection, sql ? sql : "", -1, &statement, nullptr))
                          : SQLITE_MISUSE;
    if (code != SQLITE_OK || !statement) {
        const char* message = connection ? sqlite3_errmsg(connection) : "no connection";
        // Blank or comment-only text gives SQLITE_OK with a null handle, so it needs a message of
        // its own; LastCode() is then 0 although Ok() is false.
        error = statement ? message : (code == SQLITE_OK ? "no statement in the text" : message);
        if (statement) sqlite3_finalize(statement);
        statement = nullptr;
        lastStep = code;
        failedText = sql ? sql : "";
    }
}

Statement::Statement(Statement&& other) noexcept
    : statement(other.statement),
      lastStep(other.lastStep),
      error(std::move(other.error)),
      failedText(std::move(other.failedText)) {
    // Each handle has one owner: without this both destructors would finalize it.
    other.statement = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement) sqlite3_finalize(statement);
        statement = other.statement;
        lastStep = other.lastStep;
        error = std::move(other.error);
        failedText = std::move(other.failedText);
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
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller may reuse its buffer at once.
    // With the default length, a null pointer is stored as an empty string; BindNull stores SQL
    // NULL.
    if (statement) sqlite3_bind_text(statement, position, text ? text : "", length, SQLITE_TRANSIENT);
}

void Statement::BindNull(int position) {
    if (statement) sqlite3_bind_null(statement, position);
}

// False means either the end of the rows or a failure; Done() and LastCode() tell them apart.
bool Statement::Step() {
    if (!statement) return false;
    lastStep = sqlite3_step(statement);
    if (lastStep != SQLITE_ROW && lastStep != SQLITE_DONE) {
        // Copied now, because the next call on the connection may overwrite SQLite's message.
        error = sqlite3_errmsg(sqlite3_db_handle(statement));
        NoteStatementFault(statement, lastStep);
    }
    return lastStep == SQLITE_ROW;
}

void Statement::Reset() {
    // The result is ignored: sqlite3_reset repeats the last step's error, which Step has already
    // recorded.
    if (statement) sqlite3_reset(statement);
    // With the code back at 0, LogFailure has nothing to log for a compiled statement, so call it
    // before Reset.
    lastStep = 0;
}

void Statement::LogFailure() const {
    if (!statement) LogCompileFailure(failedText.c_str(), lastStep, error.c_str());
    else if (lastStep != 0 && lastStep != SQLITE_ROW && lastStep != SQLITE_DONE) LogStepFailure(lastStep, error.c_str());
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

const char* Statement::ColumnOriginName(int column) const {
    const char* origin = statement ? sqlite3_column_origin_name(statement, column) : nullptr;
    // SQLite gives no origin for an expression such as count(*), hence the fallback.
    return origin ? origin : ColumnName(column);
}

double Statement::ColumnDouble(int column) const {
    return statement ? sqlite3_column_double(statement, column) : 0.0;
}

int64_t Statement::ColumnInt(int column) const {
    return statement ? static_cast<int64_t>(sqlite3_column_int64(statement, column)) : 0;
}

const char* Statement::ColumnText(int column) const {
    const unsigned char* text = statement ? sqlite3_column_text(statement, column) : nullptr;
    // The pointer belongs to SQLite and ends with the next Step, Reset or destruction; copy the
    // text to keep it. SQL NULL reads as "".
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string Statement::ColumnBlob(int column) const {
    if (!statement) return "";
    const void* bytes = sqlite3_column_blob(statement, column);
    // Asked for after the blob, since fetching the blob may convert the value and the size must
    // fit the converted form.
    const int size = sqlite3_column_bytes(statement, column);
    return bytes && size > 0 ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : "";
}

int64_t SingleInteger(Database& database, const char* sql) {
    return SingleInteger(database.GetHandle(), sql);
}

int64_t SingleInteger(sqlite3* connection, const char* sql) {
    Statement statement(connection, sql);
    // A stored -1 looks the same as a failure, and SQL NULL in the first column reads as 0.
    return statement.Ok() && statement.Step() ? statement.ColumnInt(0) : -1;
}

// =================================================================================
// Transaction

Transaction::Transaction(Database& db, Kind kind) : database(db) {
    sqlite3* connection = database.GetHandle();
    // Inside an open transaction the outer owner decides; this one does nothing.
    if (!connection) {
        // Makes Began() and Commit() both return false.
        finished = true;
        return;
    }
    // Autocommit is off while a transaction is open. Here owner and finished both stay false, so
    // Began() and Commit() return true and the destructor leaves the outer transaction alone.
    if (!sqlite3_get_autocommit(connection)) return;
    const char* begin = kind == Immediate ? "BEGIN IMMEDIATE" : "BEGIN";
    owner = NoteFault(connection, sqlite3_exec(connection, begin, nullptr, nullptr, nullptr)) == SQLITE_OK;
    if (!owner) finished = true;  // nothing to roll back, and Commit must not claim success
}

Transaction::~Transaction() {
    if (owner && !finished) sqlite3_exec(database.GetHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// The count's own statement is finalized at once; it is the transaction begun here that holds the
// lock, until the reading member is destroyed and rolls back.
ReadLock::ReadLock(Database& database) : reading(database) {
    // BEGIN takes no lock yet: the first read does.
    if (reading.Began()) SingleInteger(database, "SELECT count(*) FROM sqlite_master");
}

bool Transaction::Commit() {
    if (finished) return false;
    if (!owner) return true;
    // Set before COMMIT runs, so the destructor does not roll back again whatever the outcome; a
    // second Commit returns false.
    finished = true;
    if (NoteFault(database.GetHandle(), sqlite3_exec(database.GetHandle(), "COMMIT", nullptr, nullptr, nullptr)) ==
        SQLITE_OK)
        return true;
    // A failed COMMIT leaves the transaction open: undo it so the connection is usable.
    if (!sqlite3_get_autocommit(database.GetHandle()))
        sqlite3_exec(database.GetHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
