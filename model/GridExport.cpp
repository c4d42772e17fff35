#include "model/GridExport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "model/LongExport.h"
#include "model/NeighborGridData.h"
#include "model/SourceRead.h"
#include "model/UptakeGridData.h"
#include "model/UptakeSource.h"

const char* const GridExport::kTotalColumn = "total_uptake";
const char* const GridExport::kCountColumn = "trees_drawing";

namespace {
// Trees joined to the grid in one select: SQLite joins at most 64 tables.
const size_t kJoinedTrees = 60;
}  // namespace

namespace {

// Closes the connection however the export ends; Database itself never closes.
class ConnectionCloser {
public:
    explicit ConnectionCloser(Database& database) : database(database) {}
    ~ConnectionCloser() { database.Close(); }

private:
    Database& database;
};

// The columns [from, to) of the statement's row as CSV cells: numbers written so that they
// read back exactly, NULL as nothing.
void AppendCells(Statement& row, int from, int to, std::vector<std::string>& cells) {
    for (int i = from; i < to; ++i) {
        switch (row.ColumnType(i)) {
        case 1: cells.push_back(std::to_string(row.ColumnInt(i))); break;
        case 2: cells.push_back(FormatDecimal(row.ColumnDouble(i))); break;
        case 5: cells.emplace_back(); break;
        default: cells.emplace_back(row.ColumnText(i) ? row.ColumnText(i) : ""); break;
        }
    }
}

// Binds a column of another statement's row to a parameter with its storage class.
void BindAsStored(Statement& statement, int position, Statement& row, int column) {
    switch (row.ColumnType(column)) {
    case 1: statement.BindInt(position, row.ColumnInt(column)); break;
    case 2: statement.BindDouble(position, row.ColumnDouble(column)); break;
    case 5: statement.BindNull(position); break;
    default: {
        // Text, or a blob as arithmetic reads it: by its bytes.
        const char* text = row.ColumnText(column);
        const std::string bytes = row.ColumnType(column) == 4 ? row.ColumnBlob(column) : std::string(text ? text : "");
        statement.BindText(position, bytes.data(), static_cast<int>(bytes.size()));
        break;
    }
    }
}

// " ORDER BY <rowid>" for a table with a rowid, to write rows in the order they were stored;
// "" for a view or a table without one, read in the order its scan gives.
std::string RowOrder(Database& database, const char* table, const char* prefix) {
    Statement kind(database, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE");
    if (!kind.Ok()) return "";
    kind.BindText(1, table);
    if (!kind.Step() || std::string(kind.ColumnText(0) ? kind.ColumnText(0) : "") != "table") return "";
    const std::string rowid = FreeRowidName(database.GetHandle(), table);
    if (rowid.empty()) return "";
    Statement probe(database, ("SELECT " + rowid + " FROM " + QuotedIdentifier(table) + " LIMIT 0").c_str());
    return probe.Ok() ? " ORDER BY " + std::string(prefix) + rowid : "";
}

// Writes the rows of a statement, one CSV line each, into a new file.
class CsvWriter {
public:
    explicit CsvWriter(const std::string& path) : output(path) {}
    ~CsvWriter() {
        if (file) fclose(file);
    }

    bool Open() {
        if (!output.Create()) return false;
        file = fopen(output.TemporaryPath().c_str(), "wb");
        return file != nullptr;
    }
    void Line(const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) fputc(',', file);
            fputs(CsvCell(cells[i]).c_str(), file);
        }
        fputc('\n', file);
    }
    void Rows(Statement& select) {
        std::vector<std::string> cells;
        while (select.Step()) {
            cells.clear();
            AppendCells(select, 0, select.ColumnCount(), cells);
            Line(cells);
        }
    }
    // Closes and publishes the file; false with Error() when anything failed to be written.
    bool Finish(const std::string& path) {
        bool written = !ferror(file);
        written = fclose(file) == 0 && written;
        file = nullptr;
        if (!written) {
            error = "cannot write " + path + " (disk full?)";
            return false;
        }
        return output.Publish();
    }
    std::string Error() const { return error.empty() ? output.Error() : error; }

private:
    OutputFile output;
    FILE* file = nullptr;
    std::string error;
};

}  // namespace

std::string CsvCell(const std::string& text) {
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    for (char c : text)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
    return quote ? "\"" + QuoteDoubled(text.c_str()) + "\"" : text;
}

GridExport::GridExport(std::string dataset, std::string output)
    : datasetPath(std::move(dataset)), outputPath(std::move(output)) {}

bool GridExport::Fail(const std::string& message) {
    if (error.empty()) error = message;
    return false;
}

bool GridExport::Run() {
    error.clear();
    struct stat info;
    // Opening a missing path would create an empty dataset there.
    if (stat(datasetPath.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return Fail(datasetPath + ": no such file");
    const std::string fileReason = DatasetFileReason(datasetPath);
    if (!fileReason.empty()) return Fail(datasetPath + ": " + fileReason);
    // Both outputs are refused before either is written.
    for (const std::string& path : {outputPath, stemOutputPath})
        if (!path.empty() && lstat(path.c_str(), &info) == 0) return Fail(path + " already exists; it is never overwritten");

    Database database(datasetPath.c_str());
    ConnectionCloser closer(database);
    // What SQLite met, when anything, says more than the failure it caused.
    auto failRead = [&](const std::string& message) {
        const std::string reason = DatasetFaultReason(database.GetFaults(), false, datasetPath);
        return Fail(reason.empty() ? message : datasetPath + ": " + reason);
    };
    if (database.GetStatus() != DatabaseOpen) return failRead("cannot open " + datasetPath);
    if (!database.HasSchemaTable("grid")) return failRead(datasetPath + " holds no grid table (is it a dataset?)");
    if (!stemOutputPath.empty() && !database.HasSchemaTable("stem"))
        return failRead(datasetPath + " holds no stem table");

    const UptakeLayout layout = FindUptakeLayout(database);
    if (layout == UptakeLayout::Both) return failRead(datasetPath + ": " + BothUptakeLayoutsReason());
    if (layout == UptakeLayout::Unreadable) return failRead(datasetPath + ": " + UptakeRowsColumnsReason());
    std::vector<std::string> treeColumns;
    std::vector<wxString> wideTrees;
    if (layout == UptakeLayout::Wide) {
        Statement schema(database, "SELECT * FROM grid LIMIT 0");
        if (!schema.Ok()) return failRead("cannot read the grid of " + datasetPath + ": " + schema.ErrorMessage());
        for (int i = 3; i < schema.ColumnCount(); ++i) wideTrees.push_back(wxString::FromUTF8(schema.ColumnName(i)));
    }
    // Where the uptake comes from; nothing is written by asking.
    Dataset reading(&database, Dataset::Bookkeeping::AtFirstWrite);
    std::unique_ptr<UptakeSource> uptake = MakeUptakeSource(reading, layout, wideTrees);
    for (const wxString& tree : uptake->TreeNames()) treeColumns.push_back(std::string(tree.utf8_str()));
    std::vector<std::string> chosen = allTrees ? treeColumns : std::vector<std::string>();
    for (const std::string& tree : trees) {
        if (std::find(treeColumns.begin(), treeColumns.end(), tree) == treeColumns.end())
            return Fail("unknown tree '" + tree + "': not a tree of the dataset");
        if (std::find(chosen.begin(), chosen.end(), tree) == chosen.end()) chosen.push_back(tree);
    }

    std::vector<std::string> header = {"gridcell_id", "x_coord", "y_coord"};
    // A cell's two results come from a statement of their own, bound to its coordinates:
    // the grid's own statement then gives no more columns than the grid has, which is as
    // many as SQLite lets one statement give.
    std::unique_ptr<Statement> results;
    if (totals) {
        // The same index tables the viewer draws from; a missing one is built and stored now.
        Dataset dataset(&database);
        Query source("%s", uptake->PlotSource());
        std::string uptakeTable, countTable;
        SourceShare share;  // both indexes from one read of the grid
        {
            UptakeGridData uptake(&dataset, source, "grid", "x_coord", "y_coord", progress, &share);
            uptakeTable = uptake.GetIndexTable();
        }
        {
            NeighborGridData neighbours(&dataset, source, "grid", "x_coord", "y_coord", progress, &share);
            countTable = neighbours.GetIndexTable();
        }
        if (uptakeTable.empty() || countTable.empty() || !database.HasSchemaTable(uptakeTable.c_str()) ||
            !database.HasSchemaTable(countTable.c_str())) {
            unsigned faults = database.GetFaults();
            // As the viewer tells it: a file that refused the tables says why.
            if (!(faults & (FaultDamaged | FaultLocked | FaultReadOnly | FaultHotJournal)) && !dataset.IsWritable())
                faults |= FaultReadOnly;
            const bool refused = (faults & (FaultLocked | FaultReadOnly)) != 0;
            const std::string reason = DatasetFaultReason(faults, refused, datasetPath);
            if (!reason.empty()) return Fail(datasetPath + ": " + reason);
            return Fail("cannot build the index tables of " + datasetPath);
        }
        // The index stores each coordinate after a trip through single precision (1234.567
        // comes back as 1234.567017), so a cell's index row is the nearest one within that
        // rounding, not an exact match (cells lie far further apart than that rounding).
        auto within = [](const char* column, const char* value) {
            const std::string v(value), tolerance = "(abs(" + v + ") * 1.2e-7 + 1e-6)";
            return std::string("i.") + column + " BETWEEN " + v + " - " + tolerance + " AND " + v + " + " + tolerance;
        };
        auto lookup = [&within](const std::string& table) {
            return "(SELECT i.count FROM " + QuotedIdentifier(table) + " i WHERE " + within("x_coord", "?1") +
                   " AND " + within("y_coord", "?2") + " LIMIT 1)";
        };
        const std::string select = "SELECT " + lookup(uptakeTable) + ", " + lookup(countTable);
        results.reset(new Statement(database, select.c_str()));
        if (!results->Ok())
            return failRead("cannot read the index tables of " + datasetPath + ": " + results->ErrorMessage());
        header.push_back(kTotalColumn);
        header.push_back(kCountColumn);
    }
    if (longRows) {
        std::string longError;
        if (!WriteLongRows(database, *uptake, outputPath, longError)) return failRead(longError);
        return stemOutputPath.empty() || WriteStems(database, failRead);
    }
    // A few trees are joined to the grid, each read once; more than SQLite joins are looked
    // up cell by cell, through what the viewer stores for a tree's rows (an SQL index of the
    // long rows), which a file that takes no writes may lack: refused then, as it would run
    // for hours.
    const bool joined = chosen.size() <= kJoinedTrees;
    if (!joined && !uptake->TreeReadsStored(reading) && !uptake->StoreTreeReads(reading))
        return failRead("cannot index the uptake rows of " + datasetPath + " to read " + std::to_string(chosen.size()) +
                        " trees; export at most " + std::to_string(kJoinedTrees) + " trees at a time");
    std::string select = "SELECT g.gridcell_id, g.x_coord, g.y_coord", joins;
    for (const std::string& tree : chosen) {
        std::string expression;
        if (joined)
            joins += uptake->TreeValueJoin(tree, "g", static_cast<int>(header.size()), expression);
        else
            expression = uptake->TreeValueExpression(tree, "g");
        select += ", " + expression;
        header.push_back(tree);
    }
    select += " FROM grid g" + joins + RowOrder(database, "grid", "g.");

    Statement rows(database, select.c_str());
    if (!rows.Ok()) return failRead("cannot read the grid of " + datasetPath + ": " + rows.ErrorMessage());
    {
        CsvWriter writer(outputPath);
        if (!writer.Open()) return Fail(writer.Error().empty() ? "cannot create " + outputPath : writer.Error());
        writer.Line(header);
        std::vector<std::string> cells;
        while (rows.Step()) {
            cells.clear();
            AppendCells(rows, 0, 3, cells);
            if (results) {
                // Bound as stored, so that the lookup reckons with the very value the cell holds.
                results->Reset();
                for (int column = 1; column <= 2; ++column) BindAsStored(*results, column, rows, column);
                if (!results->Step())
                    return failRead("cannot read the index tables of " + datasetPath + ": " + results->ErrorMessage());
                AppendCells(*results, 0, 2, cells);
            }
            AppendCells(rows, 3, rows.ColumnCount(), cells);
            writer.Line(cells);
        }
        if (!rows.Done()) return failRead("cannot read the grid of " + datasetPath + ": " + rows.ErrorMessage());
        if (!writer.Finish(outputPath)) return Fail(writer.Error());
    }

    return stemOutputPath.empty() || WriteStems(database, failRead);
}

bool GridExport::WriteStems(Database& database, const std::function<bool(const std::string&)>& failRead) {
    {
        Statement stems(database, ("SELECT * FROM stem" + RowOrder(database, "stem", "")).c_str());
        if (!stems.Ok()) return failRead("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        CsvWriter writer(stemOutputPath);
        if (!writer.Open()) return Fail(writer.Error().empty() ? "cannot create " + stemOutputPath : writer.Error());
        std::vector<std::string> names;
        for (int i = 0; i < stems.ColumnCount(); ++i) names.push_back(stems.ColumnName(i));
        writer.Line(names);
        writer.Rows(stems);
        if (!stems.Done()) return failRead("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        if (!writer.Finish(stemOutputPath)) return Fail(writer.Error());
    }
    return true;
}
