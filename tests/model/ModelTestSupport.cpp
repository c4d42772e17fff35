/*
 * Writes SQLite fixture files for the model tests and reads them back for comparison. A script
 * runs straight through the SQLite C API; the file is then opened as a connection with a dataset
 * on top of it. The reading helpers step statements on such a connection, while the grid helper
 * constructs two grid objects over one dataset.
 */
#include "tests/model/ModelTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

bool WriteDatabase(const std::string& path, const std::string& script) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        // SQLite usually hands out a handle even when opening fails, so it must be closed here
        // too; closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    char* message = nullptr;
    const bool ok = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "fixture script failed: %s\n", message ? message : "?");
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

// Members initialise in declaration order: dir, then path inside it, then written, which needs
// both path and the folder.
ScriptedFile::ScriptedFile(const std::string& script, const std::string& name)
    : path(dir.File(name)), written(WriteDatabase(path, script)) {}

OpenDataset::OpenDataset(const std::string& path, FileOrigin origin)
    : connection(path.c_str(), Database::Users::AnyThread, Database::Writes::PageByPage, origin) {
    data = std::make_unique<Dataset>(&connection);
}

OpenDataset::~OpenDataset() {
    // The dataset was given a pointer to the connection, so it goes first, while that connection
    // is still open.
    data.reset();
    connection.Close();
}

std::vector<std::vector<std::string>> DumpTable(Database& database, const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    // Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
    std::string quoted = "\"";
    for (char c : table) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += "\"";
    Statement select(database, ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str());
    while (select.Step()) {
        std::vector<std::string> row;
        for (int i = 0; i < select.ColumnCount(); ++i) {
            char text[64];
            switch (select.ColumnType(i)) {
            // SQLite's type codes: 1 integer, 2 real, 5 null. Text and blobs both fall to the
            // default.
            case 1:
                std::snprintf(text, sizeof text, "int:%lld", static_cast<long long>(select.ColumnInt(i)));
                row.push_back(text);
                break;
            case 2:
                std::snprintf(text, sizeof text, "real:%a", select.ColumnDouble(i));
                row.push_back(text);
                break;
            case 5:
                row.push_back("null");
                break;
            default:
                row.push_back(std::string("text:") + select.ColumnText(i));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Registry(Database& database) {
    std::vector<std::string> rows;
    Statement select(database, "SELECT data_table, name, index_table FROM _db_indexes");
    while (select.Step())
        rows.push_back(std::string(select.ColumnText(0)) + "|" + select.ColumnText(1) + "|" + select.ColumnText(2));
    // The query has no ORDER BY, so sorting keeps comparisons independent of row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

long CountRows(Database& database, const std::string& sql) {
    Statement select(database, sql.c_str());
    long rows = 0;
    while (select.Step()) ++rows;
    return rows;
}

PlotGrids OpenPlotGrids(Dataset& dataset, SourceShare* share) {
    ProgressMonitor monitor(0, 0);
    PlotGrids grids;
    const Query source("SELECT * FROM grid");
    // Uptake comes first: its build can leave its read in share for the neighbour build.
    grids.uptake.reset(new UptakeGridData(&dataset, source, "grid", "x_coord", "y_coord", monitor, share));
    grids.neighbor.reset(new NeighborGridData(&dataset, source, "grid", "x_coord", "y_coord", monitor, share));
    return grids;
}
