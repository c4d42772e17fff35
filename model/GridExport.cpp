/*
 * Copies a dataset's grid, and on request its stems, from the database into CSV files. Run checks
 * the paths and the schema, resolves the requested tree columns, has the two index tables found or
 * built, and then puts everything into one SELECT whose columns match the header in number and
 * order. CsvWriter streams that statement row by row into a temporary file, which is published
 * only after reading and writing have both succeeded. Failures pass through Fail, which keeps the
 * first message for Error().
 */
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
#include "data/SqlText.h"
#include "model/NeighborGridData.h"
#include "model/SourceRead.h"
#include "model/UptakeGridData.h"

// Header text only: the values under both names come from the count column of the index tables.
const char* const GridExport::kTotalColumn = "total_uptake";
const char* const GridExport::kCountColumn = "trees_drawing";

namespace {

// Closes the connection however the export ends; Database itself never closes.
class ConnectionCloser {
public:
    explicit ConnectionCloser(Database& database) : database(database) {}
    // The closer must be declared after its Database and before any Statement left open on it:
    // destruction in reverse order then ends the statements first and closes the connection while
    // the Database object still exists.
    ~ConnectionCloser() { database.Close(); }

private:
    Database& database;
};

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
        std::vector<std::string> cells(static_cast<size_t>(select.ColumnCount()));
        while (select.Step()) {
            for (int i = 0; i < select.ColumnCount(); ++i) {
                std::string& cell = cells[static_cast<size_t>(i)];
                // The strings are reused from row to row, so each branch has to overwrite the old
                // content, even for an empty cell.
                switch (select.ColumnType(i)) {
                case 1: cell = std::to_string(select.ColumnInt(i)); break;
                case 2: cell = FormatDecimal(select.ColumnDouble(i)); break;
                case 5: cell.clear(); break;
                default: cell = select.ColumnText(i) ? select.ColumnText(i) : ""; break;
                }
            }
            Line(cells);
        }
    }
    // Closes and publishes the file; false with Error() when anything failed to be written.
    bool Finish(const std::string& path) {
        // ferror has to be read before fclose, which invalidates the stream. fclose runs even
        // after an earlier error, and its result counts because buffered data may reach the disk
        // only then.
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

// Path checks come before the connection, and tree names are checked before index tables are
// built, since building writes to the dataset. lstat counts a dangling link as an existing output,
// where stat would miss it.
bool GridExport::Run() {
    error.clear();
    struct stat info;
    // Opening a missing path would create an empty dataset there.
    if (stat(datasetPath.c_str(), &info) != 0) return Fail(datasetPath + ": no such file");
    if (S_ISDIR(info.st_mode)) return Fail(datasetPath + " is a folder, not a dataset");
    // Both outputs are refused before either is written.
    for (const std::string& path : {outputPath, stemOutputPath})
        if (!path.empty() && lstat(path.c_str(), &info) == 0) return Fail(path + " already exists; it is never overwritten");

    Database database(datasetPath.c_str());
    ConnectionCloser closer(database);
    if (database.GetStatus() != DatabaseOpen) return Fail("cannot open " + datasetPath);
    if (!database.HasSchemaTable("grid")) return Fail(datasetPath + " holds no grid table (is it a dataset?)");
    if (!stemOutputPath.empty() && !database.HasSchemaTable("stem")) return Fail(datasetPath + " holds no stem table");

    std::vector<std::string> treeColumns;
    {
        // LIMIT 0 yields the column names without reading a row. The first three columns are taken
        // to be the cell's id and coordinates, so trees start at index 3.
        Statement schema(database, "SELECT * FROM grid LIMIT 0");
        for (int i = 3; i < schema.ColumnCount(); ++i) treeColumns.push_back(schema.ColumnName(i));
    }
    std::vector<std::string> chosen = allTrees ? treeColumns : std::vector<std::string>();
    for (const std::string& tree : trees) {
        if (std::find(treeColumns.begin(), treeColumns.end(), tree) == treeColumns.end())
            return Fail("unknown tree '" + tree + "': not a tree column of the grid table");
        // A name already chosen is skipped: all trees a and b plus a request for b still give a,
        // b.
        if (std::find(chosen.begin(), chosen.end(), tree) == chosen.end()) chosen.push_back(tree);
    }

    std::string select = "SELECT g.gridcell_id, g.x_coord, g.y_coord";
    std::vector<std::string> header = {"gridcell_id", "x_coord", "y_coord"};
    if (totals) {
        // The same index tables the viewer draws from; a missing one is built and stored now.
        Dataset dataset(&database);
        Query source("SELECT * FROM grid");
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
        // The grid constructors return no result, so a failed build shows here, as an empty name
        // or a table absent from the schema.
        if (uptakeTable.empty() || countTable.empty() || !database.HasSchemaTable(uptakeTable.c_str()) ||
            !database.HasSchemaTable(countTable.c_str()))
            return Fail("cannot build the index tables of " + datasetPath + " (is the file read-only?)");
        // The index stores each coordinate after a trip through single precision (1234.567
        // comes back as 1234.567017), so a cell's index row is the nearest one within that
        // rounding, not an exact match (cells lie far further apart than that rounding).
        const std::string near = " BETWEEN g.%1$s - (abs(g.%1$s) * 1.2e-7 + 1e-6) AND g.%1$s + (abs(g.%1$s) * 1.2e-7 + 1e-6)";
        // Fills the column into all four markers of the text. For 1234.567 the margin is about
        // 0.000149, which covers the 0.000017 shift; the fixed 1e-6 keeps the window open at 0.
        auto within = [&near](const char* column) {
            std::string text = near;
            for (size_t at; (at = text.find("%1$s")) != std::string::npos;) text.replace(at, 4, column);
            return std::string("i.") + column + text;
        };
        // Uptake comes before count, the order of the two header names below. A scalar subquery
        // gives NULL where no index row matches, so the grid row is still exported.
        for (const std::string& table : {uptakeTable, countTable})
            select += ", (SELECT i.count FROM " + QuotedIdentifier(table.c_str()) + " i WHERE " +
                      within("x_coord") + " AND " + within("y_coord") + " LIMIT 1)";
        header.push_back(kTotalColumn);
        header.push_back(kCountColumn);
    }
    for (const std::string& tree : chosen) {
        select += ", g." + QuotedIdentifier(tree.c_str());
        header.push_back(tree);
    }
    select += " FROM grid g ORDER BY g.rowid";

    Statement rows(database, select.c_str());
    // Checked before the writer exists, so a query that cannot be prepared creates no file.
    if (!rows.Ok()) return Fail("cannot read the grid of " + datasetPath + ": " + rows.ErrorMessage());
    {
        CsvWriter writer(outputPath);
        if (!writer.Open()) return Fail(writer.Error().empty() ? "cannot create " + outputPath : writer.Error());
        writer.Line(header);
        // Rows returns no result of its own, so LastCode is compared afterwards; returning before
        // Finish leaves the file unpublished.
        writer.Rows(rows);
        if (rows.LastCode() != 101) return Fail("cannot read the grid of " + datasetPath + ": " + rows.ErrorMessage());
        if (!writer.Finish(outputPath)) return Fail(writer.Error());
    }

    if (!stemOutputPath.empty()) {
        Statement stems(database, "SELECT * FROM stem ORDER BY rowid");
        if (!stems.Ok()) return Fail("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        CsvWriter writer(stemOutputPath);
        if (!writer.Open()) return Fail(writer.Error().empty() ? "cannot create " + stemOutputPath : writer.Error());
        std::vector<std::string> names;
        // The header comes from the statement itself, so the names line up with the cells whatever
        // columns the table has.
        for (int i = 0; i < stems.ColumnCount(); ++i) names.push_back(stems.ColumnName(i));
        writer.Line(names);
        writer.Rows(stems);
        if (stems.LastCode() != 101)
            return Fail("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        if (!writer.Finish(stemOutputPath)) return Fail(writer.Error());
    }
    return true;
}
