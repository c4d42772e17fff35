#ifndef QUILLFEN_TESTS_MODEL_MODELTESTSUPPORT_H
#define QUILLFEN_TESTS_MODEL_MODELTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "data/Database.h"
#include "data/Dataset.h"
#include "model/NeighborGridData.h"
#include "model/UptakeGridData.h"
#include "tests/common/TempDir.h"

// Writes a database file from an SQL script (straight through SQLite, so fixtures can hold
// exactly the storage classes a test needs). Returns false and prints the error on failure.
bool WriteDatabase(const std::string& path, const std::string& script);

// A database file written from an SQL script (WriteDatabase) in a temporary folder of its
// own, removed with the object. Check Written() before using it.
class ScriptedFile {
public:
    explicit ScriptedFile(const std::string& script, const std::string& name = "grid.db");
    bool Written() const { return written; }
    const std::string& Path() const { return path; }

private:
    TempDir dir;
    std::string path;
    bool written;
};

// A dataset opened on a file for one test; the connection is closed at the end so that
// leak checkers see nothing left over.
class OpenDataset {
public:
    // FileOrigin::CreatedHere for a test that writes tables of its own into the dataset.
    explicit OpenDataset(const std::string& path, FileOrigin origin = FileOrigin::Stranger);
    ~OpenDataset();
    Dataset& dataset() { return *data; }
    Database& database() { return connection; }

private:
    Database connection;
    std::unique_ptr<Dataset> data;
};

// Every row of a table in rowid order, each value as "<type>:<exact value>" (doubles in
// hexadecimal, so that one bit of difference shows).
std::vector<std::vector<std::string>> DumpTable(Database& database, const std::string& table);

// Rows of "_db_indexes" as "data_table|name|index_table", sorted.
std::vector<std::string> Registry(Database& database);

// The uptake and tree-count grids of a dataset's "grid" table, opened as a load opens them
// (building or reusing their index tables), sharing the load's reads through share if given.
struct PlotGrids {
    std::unique_ptr<UptakeGridData> uptake;
    std::unique_ptr<NeighborGridData> neighbor;
};
PlotGrids OpenPlotGrids(Dataset& dataset, SourceShare* share = nullptr);

// Number of rows a query yields (through a plain prepared statement).
long CountRows(Database& database, const std::string& sql);

#endif
