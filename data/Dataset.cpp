#include "data/Dataset.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/OmniString.h"
#include "data/SqlText.h"
#include "support/Log.h"
#include "support/Utf8.h"

// Each thread's own: the index writer and the load name tables at the same time.
thread_local char tableName[256];

namespace {

const char* const kInfoTable = "_db_info";
const char* const kAggregationsTable = "_db_aggregations";
const char* const kIndexesTable = "_db_indexes";

const char* const kSourcesTable = "_db_index_sources";

// A registry statement with its values bound, never pasted into the text: a value that
// happens to be a column name (a data table called "name") stays a value. A statement that
// does not compile is logged as the SQL layer logs its own.
Statement RegistryStatement(Database& database, const char* sql, std::initializer_list<const char*> values) {
    Statement statement(database, sql);
    if (!statement.Ok()) {
        statement.LogFailure();
        return statement;
    }
    int position = 1;
    for (const char* value : values) statement.BindText(position++, value ? value : "");
    return statement;
}

// Steps a registry read once: true when it gave a row. A failed step is logged (a busy or
// damaged file must not pass for an empty registry unnoticed).
bool StepRegistryRead(Statement& statement, const char* sql) {
    if (!statement.Ok()) return false;
    if (statement.Step()) return true;
    if (!statement.Done())
        Logf(LOG_ERROR, "Error reading the index registry: %s (%d: %s)", sql, statement.LastCode(),
             statement.ErrorMessage());
    return false;
}

// Runs one write to the registry or the index sources; logs and returns false when it
// fails, so that no caller goes on believing a registration or a source record exists.
bool WriteRegistry(Database& database, const char* sql, std::initializer_list<const char*> values) {
    Statement statement = RegistryStatement(database, sql, values);
    if (!statement.Ok()) return false;
    statement.Step();
    if (statement.Done()) return true;
    Logf(LOG_ERROR, "Error writing the index registry: %s (%d: %s)", sql, statement.LastCode(),
         statement.ErrorMessage());
    return false;
}

}  // namespace

Dataset::Dataset(Database* db, Bookkeeping bookkeeping) : database(db) {
    if (bookkeeping == Bookkeeping::Now) {
        Init();
    } else {
        database->RegisterCallback(CB_DataUpdate, this);
        bookkept = database->HasSchemaTable(kInfoTable) && database->HasSchemaTable(kAggregationsTable) &&
                   database->HasSchemaTable(kIndexesTable);
    }
}

Dataset::Dataset(const char* path) : database(new Database(path)) {
    Init();
}

Dataset::Dataset(wxString& path) : database(new Database(Utf8(path).c_str())) {
    Init();
}

void Dataset::Init() {
    database->RegisterCallback(CB_DataUpdate, this);
    EnsureBookkeeping();
}

bool Dataset::HasRegistry() { return bookkept || database->HasSchemaTable(kIndexesTable); }

void Dataset::EnsureBookkeeping() {
    if (bookkept) return;
    bookkept = true;
    if (!HasTable(kInfoTable)) {
        RunQuery(Query("CREATE TABLE %s (db_version double)", kInfoTable));
        SetVersion(0.1);
    }
    if (!HasTable(kAggregationsTable))
        RunQuery(Query("CREATE TABLE %s (data_table varchar(256), agr_table varchar(256))", kAggregationsTable));
    if (!HasTable(kIndexesTable))
        RunQuery(Query("CREATE TABLE %s (data_table varchar(256), name varchar(256), index_table varchar(256))",
                       kIndexesTable));
}

double Dataset::GetVersion() {
    Result result = RunQuery(Query("SELECT * FROM %s", kInfoTable));
    if (!result.HasMore()) return 0.0;
    return static_cast<double>(result.Next().GetFloat("db_version"));
}

void Dataset::SetVersion(double version) {
    EnsureBookkeeping();
    Result existing = RunQuery(Query("SELECT * FROM %s", kInfoTable));
    bool hasRow = existing.GetStatus() == ResultRows;
    existing.Delete();
    if (hasRow)
        RunQuery(Query("UPDATE %s SET db_version = %f", kInfoTable, version));
    else
        RunQuery(Query("INSERT INTO %s (db_version) VALUES(%f)", kInfoTable, version));
}

bool Dataset::HasTable(const char* name) {
    // Only the status matters here: one step tells it without walking a large table. The
    // probe also fails (and logs why) when the table is there but cannot be read. A name
    // that is not a plain identifier is quoted, so that it names exactly that table.
    Query probe("SELECT * FROM %s", TableIdentifier(name).c_str());
    return database->RunFirstStep(probe.GetQuery()) != ResultError;
}

bool Dataset::HasTable(wxString& name) {
    return HasTable(Utf8(name).c_str());
}

void Dataset::CB_DataUpdate(void*, int, const char*) {}

Result Dataset::RunQuery(const Query& query) {
    return database->RunQuery(query);
}

Result Dataset::RunQuery(const char* sql) {
    return database->RunQuery(sql);
}

Result Dataset::RunQuery(wxString& sql) {
    return database->RunQuery(Utf8(sql).c_str());
}

int Dataset::RunQueries(const Query& query) {
    return database->RunQueries(query);
}

int Dataset::RunQueries(const char* sql) {
    return database->RunQueries(sql);
}

int Dataset::RunQueries(wxString& sql) {
    return database->RunQueries(Utf8(sql).c_str());
}

bool Dataset::HasIndexTable(const char* dataTable, const char* name) {
    if (!HasRegistry()) return false;
    const char* sql = "SELECT 1 FROM _db_indexes WHERE data_table = ? AND name = ?";
    Statement lookup = RegistryStatement(*database, sql, {dataTable, name});
    return StepRegistryRead(lookup, sql);
}

bool Dataset::HasIndexTable(wxString& dataTable, wxString& name) {
    return HasIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

std::string Dataset::IndexTableName(const char* dataTable, const char* name) {
    std::string table = std::string("_idx_") + (dataTable ? dataTable : "") + "_" + (name ? name : "");
    if (table.size() > sizeof tableName - 1) table.resize(sizeof tableName - 1);
    return table;
}

const char* Dataset::GetIndexTable(const char* dataTable, const char* name) {
    if (!HasIndexTable(dataTable, name)) return "";
    snprintf(tableName, sizeof tableName, "%s", IndexTableName(dataTable, name).c_str());
    return tableName;
}

const char* Dataset::GetIndexTable(wxString& dataTable, wxString& name) {
    return GetIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

const char* Dataset::NewIndexTable(const char* dataTable, const char* name, const Query& columns) {
    EnsureBookkeeping();
    if (HasIndexTable(dataTable, name)) return "";
    const std::string table = IndexTableName(dataTable, name);
    RunQuery(Query("CREATE TABLE %s (%s)", TableIdentifier(table.c_str()).c_str(), columns.GetQuery()));
    // A table left over by an interrupted run is adopted as it is; but a registration must
    // never point at a table that does not exist (a bad column list, a read-only file), nor
    // at a view or anything else of the file's that took the name.
    if (database->HasSchemaTableOnly(table.c_str()))
        WriteRegistry(*database, "INSERT INTO _db_indexes (data_table, name, index_table) VALUES (?, ?, ?)",
                      {dataTable, name, table.c_str()});
    snprintf(tableName, sizeof tableName, "%s", table.c_str());
    return tableName;
}

const char* Dataset::NewIndexTable(wxString& dataTable, wxString& name, const Query& columns) {
    return NewIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str(), columns);
}

void Dataset::DropIndexTable(const char* dataTable, const char* name) {
    if (!HasRegistry()) return;
    std::string table;
    {
        const char* sql = "SELECT index_table FROM _db_indexes WHERE data_table = ? AND name = ?";
        Statement listing = RegistryStatement(*database, sql, {dataTable, name});
        if (!StepRegistryRead(listing, sql)) return;
        table = listing.ColumnText(0);
    }  // a pending read would keep the table from being dropped
    WriteRegistry(*database, "DELETE FROM _db_indexes WHERE data_table = ? AND name = ?", {dataTable, name});
    // A registration whose table is already gone (dropped by hand) leaves nothing to drop.
    if (database->HasSchemaTable(table.c_str()) && IsOwnIndexTable(dataTable, name, table.c_str()))
        RunQuery(Query("DROP TABLE %s", QuotedIdentifier(table.c_str()).c_str()));
    if (database->HasSchemaTable(kSourcesTable))
        WriteRegistry(*database, "DELETE FROM _db_index_sources WHERE data_table = ? AND name = ?", {dataTable, name});
}

void Dataset::DropIndexTable(wxString& dataTable, wxString& name) {
    DropIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

void Dataset::DropIndexTable(const char* dataTable) {
    if (!HasRegistry()) return;
    std::vector<std::string> names;
    {
        const char* sql = "SELECT name, index_table FROM _db_indexes WHERE data_table = ?";
        Statement listing = RegistryStatement(*database, sql, {dataTable});
        while (StepRegistryRead(listing, sql)) {
            const std::string name = listing.ColumnText(0);
            const std::string table = listing.ColumnText(1);
            if (database->HasSchemaTable(table.c_str()) && IsOwnIndexTable(dataTable, name.c_str(), table.c_str()))
                names.push_back(table);
        }
    }
    for (const std::string& name : names) RunQuery(Query("DROP TABLE %s", QuotedIdentifier(name.c_str()).c_str()));
    WriteRegistry(*database, "DELETE FROM _db_indexes WHERE data_table = ?", {dataTable});
    if (database->HasSchemaTable(kSourcesTable))
        WriteRegistry(*database, "DELETE FROM _db_index_sources WHERE data_table = ?", {dataTable});
}

void Dataset::DropIndexTable(wxString& dataTable) {
    DropIndexTable(Utf8(dataTable).c_str());
}

namespace {

// Whether the file holds an SQL index of that name on that table.
bool HasSqlIndexOn(Database& database, const char* table, const char* index) {
    Statement found(database, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 AND tbl_name = ?2 COLLATE NOCASE");
    if (!found.Ok()) return false;
    found.BindText(1, index);
    found.BindText(2, table);
    return found.Step();
}

}  // namespace

bool Dataset::HasOwnSqlIndex(const char* dataTable, const char* name) {
    const std::string index = IndexTableName(dataTable, name);
    return HasIndexTable(dataTable, name) && HasSqlIndexOn(*database, dataTable, index.c_str());
}

bool Dataset::CreateOwnSqlIndex(const char* dataTable, const char* name, const char* columns) {
    const std::string index = IndexTableName(dataTable, name);
    if (!HasSqlIndexOn(*database, dataTable, index.c_str())) {
        // Only "_idx_"-named indexes on the long layout's rows pass the connection's guard.
        RunQuery(Query("CREATE INDEX %s ON %s (%s)", QuotedIdentifier(index.c_str()).c_str(),
                       QuotedIdentifier(dataTable).c_str(), columns));
        if (!HasSqlIndexOn(*database, dataTable, index.c_str())) return false;
    }
    if (HasIndexTable(dataTable, name)) return true;
    EnsureBookkeeping();
    return WriteRegistry(*database, "INSERT INTO _db_indexes (data_table, name, index_table) VALUES (?, ?, ?)",
                         {dataTable, name, index.c_str()});
}

void Dataset::DropAllIndexTables() {
    if (!HasRegistry()) return;
    std::vector<std::string> tables, indexes;
    {
        const char* sql = "SELECT data_table, name, index_table FROM _db_indexes";
        Statement listing = RegistryStatement(*database, sql, {});
        while (StepRegistryRead(listing, sql)) {
            const std::string dataTable = listing.ColumnText(0);
            const std::string name = listing.ColumnText(1);
            const std::string table = listing.ColumnText(2);
            // An SQL index of the program's own naming on one of the file's tables.
            if (strcasecmp(table.c_str(), IndexTableName(dataTable.c_str(), name.c_str()).c_str()) == 0 &&
                HasSqlIndexOn(*database, dataTable.c_str(), table.c_str())) {
                indexes.push_back(table);
                continue;
            }
            if (database->HasSchemaTable(table.c_str()) &&
                IsOwnIndexTable(dataTable.c_str(), name.c_str(), table.c_str()))
                tables.push_back(table);
        }
    }
    OmniString script;
    for (const std::string& index : indexes) {
        script.Append("DROP INDEX ");
        script.Append(QuotedIdentifier(index.c_str()).c_str());
        script.Append(";");
    }
    for (const std::string& table : tables) {
        script.Append("DROP TABLE ");
        script.Append(QuotedIdentifier(table.c_str()).c_str());
        script.Append(";");
    }
    RunQueries(script.c_str());
    RunQuery(Query("DELETE FROM %s", kIndexesTable));  // failures are logged by the SQL layer
    if (database->HasSchemaTable(kSourcesTable)) WriteRegistry(*database, "DELETE FROM _db_index_sources", {});
}

bool Dataset::HasStoredTable(const char* name) { return database->HasSchemaTableOnly(name); }

bool Dataset::IsOwnIndexTable(const char* dataTable, const char* name, const char* indexTable) {
    const std::string expected = IndexTableName(dataTable, name);
    const char* reason = nullptr;
    if (!indexTable || strcasecmp(expected.c_str(), indexTable) != 0)
        reason = "it is not the index table this registration stands for";
    else if (!database->HasSchemaTableOnly(indexTable))
        reason = "it is not a table";
    if (!reason) return true;
    Logf(LOG_ERROR, "Index registry: ignoring the index registry row (%s, %s) naming \"%s\": %s.",
         dataTable ? dataTable : "", name ? name : "", indexTable ? indexTable : "", reason);
    return false;
}

bool Dataset::IsWritable() {
    if (sqlite3_db_readonly(database->GetHandle(), "main") == 1) return false;
    Statement begin(*database, "BEGIN IMMEDIATE");
    if (!begin.Ok()) return false;
    begin.Step();
    if (!begin.Done()) return false;
    Statement rollback(*database, "ROLLBACK");
    if (rollback.Ok()) rollback.Step();
    return true;
}

bool Dataset::GetIndexSource(const char* dataTable, const char* name, std::string& source) {
    // A file without the table simply has no record.
    if (!database->HasSchemaTable(kSourcesTable)) return false;
    const char* sql = "SELECT source FROM _db_index_sources WHERE data_table = ? AND name = ?";
    Statement lookup = RegistryStatement(*database, sql, {dataTable, name});
    if (!StepRegistryRead(lookup, sql)) return false;
    source = lookup.ColumnText(0);
    return true;
}

bool Dataset::SetIndexSource(const char* dataTable, const char* name, const char* source) {
    EnsureBookkeeping();
    Transaction transaction(*database);
    const bool written =
        WriteRegistry(*database,
                      "CREATE TABLE IF NOT EXISTS _db_index_sources (data_table varchar(256), name varchar(256), "
                      "source text)",
                      {}) &&
        WriteRegistry(*database, "DELETE FROM _db_index_sources WHERE data_table = ? AND name = ?", {dataTable, name}) &&
        WriteRegistry(*database, "INSERT INTO _db_index_sources (data_table, name, source) VALUES (?, ?, ?)",
                      {dataTable, name, source});
    if (!written) return false;  // the transaction rolls back what was written
    if (transaction.Commit()) return true;
    Logf(LOG_ERROR, "Error writing the index registry: the source of %s could not be saved.", name ? name : "");
    return false;
}
