#ifndef QUILLFEN_DATA_DATASET_H
#define QUILLFEN_DATA_DATASET_H

#include <string>

#include "data/Database.h"

class wxString;

// Receives the name of an index table from GetIndexTable and NewIndexTable. Valid until
// the next call of either on any Dataset; callers copy it.
extern thread_local char tableName[256];

// One dataset file: its bookkeeping tables, format version and index-table registry.
// The Database is never closed or freed by the Dataset.
class Dataset {
public:
    // When the bookkeeping tables of a file without them are written: at once, or with the
    // first index (so that a file only read, or refused, is left as it was).
    enum class Bookkeeping { Now, AtFirstWrite };

    explicit Dataset(Database* database, Bookkeeping bookkeeping = Bookkeeping::Now);
    explicit Dataset(const char* path);
    explicit Dataset(wxString& path);

    void Init();
    // Writes the bookkeeping tables that are missing (once per Dataset).
    void EnsureBookkeeping();
    double GetVersion();
    void SetVersion(double version);
    bool HasTable(const char* name);
    bool HasTable(wxString& name);
    static void CB_DataUpdate(void* data, int change, const char* table);

    Result RunQuery(const Query& query);
    Result RunQuery(const char* sql);
    Result RunQuery(wxString& sql);
    int RunQueries(const Query& query);
    int RunQueries(const char* sql);
    int RunQueries(wxString& sql);

    bool HasIndexTable(const char* dataTable, const char* name);
    bool HasIndexTable(wxString& dataTable, wxString& name);
    // The stored name of the index table registered as (dataTable, name), whether or not it
    // exists: "_idx_<dataTable>_<name>", cut to 255 bytes.
    static std::string IndexTableName(const char* dataTable, const char* name);
    const char* GetIndexTable(const char* dataTable, const char* name);
    const char* GetIndexTable(wxString& dataTable, wxString& name);
    const char* NewIndexTable(const char* dataTable, const char* name, const Query& columns);
    const char* NewIndexTable(wxString& dataTable, wxString& name, const Query& columns);
    void DropIndexTable(const char* dataTable, const char* name);
    void DropIndexTable(wxString& dataTable, wxString& name);
    void DropIndexTable(const char* dataTable);
    void DropIndexTable(wxString& dataTable);
    // Drops every registered index table, and every registered SQL index this program put
    // on a table of the file's own (CreateOwnSqlIndex).
    void DropAllIndexTables();

    // An SQL index this program keeps on a table of the file's own (the long layout's rows):
    // named IndexTableName(dataTable, name) and registered as (dataTable, name), created with
    // the columns given (quoted identifiers, comma-separated) unless it exists already.
    // True once the index exists and is registered.
    bool CreateOwnSqlIndex(const char* dataTable, const char* name, const char* columns);
    // Whether that index exists and is registered.
    bool HasOwnSqlIndex(const char* dataTable, const char* name);

    // Which source text an index was built from, kept in "_db_index_sources" so that two
    // sources whose names hash alike never share an index. Registrations without a record
    // (made by earlier programs) have none: GetIndexSource then returns false. SetIndexSource
    // returns false (and logs why) when the record could not be written.
    bool GetIndexSource(const char* dataTable, const char* name, std::string& source);
    bool SetIndexSource(const char* dataTable, const char* name, const char* source);

    // Whether a table of that name (a table, not a view) is in the file (asks the schema,
    // logs nothing).
    bool HasStoredTable(const char* name);
    // Whether a registered index table name is one this program would have made for that
    // registration, and is a table: only such a table is ever read as an index, emptied
    // or dropped. Logs why not.
    bool IsOwnIndexTable(const char* dataTable, const char* name, const char* indexTable);
    // Whether the file takes writes now: a write transaction is begun and given up at once.
    bool IsWritable();

    Database* GetDatabase() const { return database; }

private:
    // The registry is read as empty while a file has none: it is written with the first index.
    bool HasRegistry();

    Database* database;
    bool bookkept = false;
};

#endif
