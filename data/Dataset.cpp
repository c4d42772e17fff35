#include "data/Dataset.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/string.h>

#include "data/OmniString.h"
#include "data/SqlText.h"

char tableName[256];

namespace {

const char* const kInfoTable = "_db_info";
const char* const kAggregationsTable = "_db_aggregations";
const char* const kIndexesTable = "_db_indexes";

// Names and SQL go to SQLite as UTF-8, so a tree named in any script keeps its name.
std::string Utf8(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data()) : std::string();
}

// File names go to SQLite as UTF-8 so that a path with accents opens that very file.
std::string PathText(const wxString& path) {
    wxCharBuffer utf8 = path.utf8_str();
    return utf8.data() ? std::string(utf8.data()) : std::string();
}

bool TableExists(Database& database, const char* name) {
    Statement lookup(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    if (!lookup.Ok()) return false;
    lookup.BindText(1, name);
    return lookup.Step();
}

}  // namespace

Dataset::Dataset(Database* db) : database(db) {
    Init();
}

Dataset::Dataset(const char* path) : database(new Database(path)) {
    Init();
}

Dataset::Dataset(wxString& path) : database(new Database(PathText(path).c_str())) {
    Init();
}

void Dataset::Init() {
    database->RegisterCallback(CB_DataUpdate, this);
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
    Result existing = RunQuery(Query("SELECT * FROM %s", kInfoTable));
    bool hasRow = existing.GetStatus() == ResultRows;
    existing.Delete();
    if (hasRow)
        RunQuery(Query("UPDATE %s SET db_version = %f", kInfoTable, version));
    else
        RunQuery(Query("INSERT INTO %s (db_version) VALUES(%f)", kInfoTable, version));
}

bool Dataset::HasTable(const char* name) {
    // Only the status matters here: one step tells it without walking a large table.
    Query probe("SELECT * FROM %s", name ? name : "");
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
    Result result = RunQuery(Query("SELECT * FROM %s WHERE data_table = \"%s\" AND name = \"%s\"", kIndexesTable,
                                   QuoteDoubled(dataTable).c_str(), QuoteDoubled(name).c_str()));
    return result.HasMore();
}

bool Dataset::HasIndexTable(wxString& dataTable, wxString& name) {
    return HasIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

const char* Dataset::GetIndexTable(const char* dataTable, const char* name) {
    if (!HasIndexTable(dataTable, name)) return "";
    snprintf(tableName, sizeof tableName, "%s%s_%s", "_idx_", dataTable ? dataTable : "", name ? name : "");
    return tableName;
}

const char* Dataset::GetIndexTable(wxString& dataTable, wxString& name) {
    return GetIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

const char* Dataset::NewIndexTable(const char* dataTable, const char* name, const Query& columns) {
    if (HasIndexTable(dataTable, name)) return "";
    snprintf(tableName, sizeof tableName, "%s%s_%s", "_idx_", dataTable ? dataTable : "", name ? name : "");
    RunQuery(Query("CREATE TABLE %s (%s)", TableIdentifier(tableName).c_str(), columns.GetQuery()));
    // A table left over by an interrupted run is adopted as it is; but a registration must
    // never point at a table that does not exist (a bad column list, a read-only file).
    if (TableExists(*database, tableName))
        RunQuery(Query("INSERT INTO %s VALUES(\"%s\", \"%s\", \"%s\")", kIndexesTable, QuoteDoubled(dataTable).c_str(),
                       QuoteDoubled(name).c_str(), QuoteDoubled(tableName).c_str()));
    return tableName;
}

const char* Dataset::NewIndexTable(wxString& dataTable, wxString& name, const Query& columns) {
    return NewIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str(), columns);
}

void Dataset::DropIndexTable(const char* dataTable, const char* name) {
    std::string table = QuoteDoubled(dataTable);
    std::string index = QuoteDoubled(name);
    Result listing = RunQuery(
        Query("SELECT * FROM %s WHERE data_table = \"%s\" AND name = \"%s\"", kIndexesTable, table.c_str(), index.c_str()));
    if (!listing.HasMore()) return;
    Row row = listing.Next();
    listing.Delete();  // a pending read would keep the table from being dropped
    RunQuery(Query("DELETE FROM %s WHERE data_table = \"%s\" AND name = \"%s\"", kIndexesTable, table.c_str(),
                   index.c_str()));
    RunQuery(Query("DROP TABLE %s", QuotedIdentifier(row.GetText("index_table")).c_str()));

    Statement forget(*database, "DELETE FROM _db_index_sources WHERE data_table = ? AND name = ?");
    if (forget.Ok()) {
        forget.BindText(1, dataTable);
        forget.BindText(2, name);
        forget.Step();
    }
}

void Dataset::DropIndexTable(wxString& dataTable, wxString& name) {
    DropIndexTable(Utf8(dataTable).c_str(), Utf8(name).c_str());
}

void Dataset::DropIndexTable(const char* dataTable) {
    std::string table = QuoteDoubled(dataTable);
    Result listing = RunQuery(Query("SELECT * FROM %s WHERE data_table = \"%s\"", kIndexesTable, table.c_str()));
    std::vector<std::string> names;
    while (listing.HasMore()) names.emplace_back(listing.Next().GetText("index_table"));
    listing.Delete();
    for (const std::string& name : names) RunQuery(Query("DROP TABLE %s", QuotedIdentifier(name.c_str()).c_str()));
    RunQuery(Query("DELETE FROM %s WHERE data_table = \"%s\"", kIndexesTable, table.c_str()));

    Statement forget(*database, "DELETE FROM _db_index_sources WHERE data_table = ?");
    if (forget.Ok()) {
        forget.BindText(1, dataTable);
        forget.Step();
    }
}

void Dataset::DropIndexTable(wxString& dataTable) {
    DropIndexTable(Utf8(dataTable).c_str());
}

void Dataset::DropAllIndexTables() {
    Result listing = RunQuery(Query("SELECT index_table FROM %s", kIndexesTable));
    OmniString script;
    while (listing.HasMore()) {
        Row row = listing.Next();
        script.Append("DROP TABLE ");
        script.Append(QuotedIdentifier(row.GetText(0)).c_str());
        script.Append(";");
    }
    listing.Delete();
    RunQueries(script.c_str());
    RunQuery(Query("DELETE FROM %s", kIndexesTable));

    Statement forget(*database, "DELETE FROM _db_index_sources");
    if (forget.Ok()) forget.Step();
}

bool Dataset::HasStoredTable(const char* name) { return TableExists(*database, name); }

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
    // Prepared quietly: a file without the table simply has no record.
    Statement lookup(*database, "SELECT source FROM _db_index_sources WHERE data_table = ? AND name = ?");
    if (!lookup.Ok()) return false;
    lookup.BindText(1, dataTable);
    lookup.BindText(2, name);
    if (!lookup.Step()) return false;
    source = lookup.ColumnText(0);
    return true;
}

void Dataset::SetIndexSource(const char* dataTable, const char* name, const char* source) {
    Transaction transaction(*database);
    Statement create(*database,
                     "CREATE TABLE IF NOT EXISTS _db_index_sources (data_table varchar(256), name varchar(256), source text)");
    if (create.Ok()) create.Step();
    Statement forget(*database, "DELETE FROM _db_index_sources WHERE data_table = ? AND name = ?");
    if (forget.Ok()) {
        forget.BindText(1, dataTable);
        forget.BindText(2, name);
        forget.Step();
    }
    Statement record(*database, "INSERT INTO _db_index_sources (data_table, name, source) VALUES (?, ?, ?)");
    if (record.Ok()) {
        record.BindText(1, dataTable);
        record.BindText(2, name);
        record.BindText(3, source);
        record.Step();
    }
    transaction.Commit();
}
