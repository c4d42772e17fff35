#include "model/GridExport.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "data/Untrusted.h"
#include "model/GridCells.h"
#include "model/LongExport.h"
#include "model/NeighborGridData.h"
#include "model/SourceRead.h"
#include "model/UptakeGridData.h"
#include "model/UptakeSource.h"

// Header text only: the values under both names come from the count column of the index tables.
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
    // The closer must be declared after its Database and before any Statement left open on it:
    // destruction in reverse order then ends the statements first and closes the connection while
    // the Database object still exists.
    ~ConnectionCloser() { database.Close(); }

private:
    Database& database;
};

// Numbers go out as the shortest text that reads back as the same double.
void AppendNumber(std::string& line, double value) {
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

void AppendWhole(std::string& line, int64_t value) {
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

// A stored value as a CSV cell: integers and reals as numbers, NULL as nothing.
void AppendStored(std::string& line, const CellValue& value) {
    switch (value.type) {
    case 1: AppendWhole(line, value.integer); break;
    case 2: AppendNumber(line, value.real); break;
    case 5: break;
    default: line += CsvCell(value.text); break;
    }
}

// A column of the statement's row the same way.
void AppendColumn(std::string& line, Statement& row, int i) {
    switch (row.ColumnType(i)) {
    case 1: AppendWhole(line, row.ColumnInt(i)); break;
    case 2: AppendNumber(line, row.ColumnDouble(i)); break;
    case 5: break;
    default: line += CsvCell(row.ColumnText(i) ? row.ColumnText(i) : ""); break;
    }
}

// A new CSV file, written through a buffer of whole lines.
class CsvFile {
public:
    explicit CsvFile(const std::string& path) : path(path), output(path) {}
    ~CsvFile() {
        if (file) fclose(file);
    }

    bool Open() {
        if (!output.Create()) return Fail(output.Error().empty() ? "cannot create " + path : output.Error());
        file = fopen(output.TemporaryPath().c_str(), "wb");
        if (!file) return Fail("cannot create " + path);
        line.reserve(1 << 17);
        return true;
    }
    // The line under construction; End() closes it.
    std::string& Line() { return line; }
    void End() {
        line += '\n';
        if (line.size() >= (1 << 16)) Flush();
    }
    void Header(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) line += ',';
            line += CsvCell(names[i]);
        }
        End();
    }
    // Closes and publishes the file; false with Error() when anything failed to be written.
    bool Finish() {
        Flush();
        bool written = !ferror(file);
        written = fclose(file) == 0 && written;
        file = nullptr;
        if (!written) return Fail("cannot write " + path + " (disk full?)");
        if (!output.Publish()) return Fail(output.Error());
        return true;
    }
    std::string Error() const { return error; }

private:
    void Flush() {
        if (!line.empty()) fwrite(line.data(), 1, line.size(), file);
        line.clear();
    }
    bool Fail(const std::string& message) {
        if (error.empty()) error = message;
        return false;
    }

    std::string path;
    OutputFile output;
    FILE* file = nullptr;
    std::string line;
    std::string error;
};

class CsvCellSink : public CellSink {
public:
    explicit CsvCellSink(const std::string& path) : file(path) {}
    bool Begin(const std::vector<std::string>& trees, bool withTotals) override {
        totals = withTotals;
        if (!file.Open()) return false;
        std::vector<std::string> header = {"gridcell_id", "x_coord", "y_coord"};
        if (totals) {
            header.push_back(GridExport::kTotalColumn);
            header.push_back(GridExport::kCountColumn);
        }
        header.insert(header.end(), trees.begin(), trees.end());
        file.Header(header);
        return true;
    }
    bool Cell(const GridCells& cell) override {
        std::string& line = file.Line();
        AppendStored(line, cell.Id());
        line += ',';
        AppendStored(line, cell.X());
        line += ',';
        AppendStored(line, cell.Y());
        if (totals) {
            line += ',';
            AppendNumber(line, cell.Total());
            line += ',';
            AppendWhole(line, cell.Drawing());
        }
        for (size_t i = 0; i < cell.ChosenCount(); ++i) {
            line += ',';
            AppendStored(line, cell.Chosen(i));
        }
        file.End();
        return true;
    }
    bool Finish() override { return file.Finish(); }
    std::string Error() const override { return file.Error(); }

private:
    CsvFile file;
    bool totals = true;
};

class CsvStemSink : public StemSink {
public:
    explicit CsvStemSink(const std::string& path) : file(path) {}
    bool Begin(Statement& stems) override {
        if (!file.Open()) return false;
        std::vector<std::string> names;
        for (int i = 0; i < stems.ColumnCount(); ++i) names.push_back(stems.ColumnName(i));
        file.Header(names);
        return true;
    }
    bool Row(Statement& stems) override {
        std::string& line = file.Line();
        for (int i = 0; i < stems.ColumnCount(); ++i) {
            if (i) line += ',';
            AppendColumn(line, stems, i);
        }
        file.End();
        return true;
    }
    bool Finish() override { return file.Finish(); }
    std::string Error() const override { return file.Error(); }

private:
    CsvFile file;
};



// Below this many rows a read is not split: a second connection and thread cost more than
// they save.
const int64_t kRowsWorthSplitting = 65536;

// The cells of a table with a rowid in two halves at once, the second on a thread of its
// own into the sink's twin, for a sink that takes cells in any order. 1 when read, 0 when
// the read cannot be split (nothing was read: read it whole), -1 on a failure (why in
// failure).
int ReadInHalves(Database& database, const std::vector<std::string>& chosen, CellSink& sink, ProgressMonitor& progress,
                 std::string& failure) {
    sqlite3* handle = database.GetHandle();
    // Both halves must read one state of the file: the first half's read lock keeps every
    // commit out until the second holds its own too; not so in WAL mode, where each reader
    // keeps a snapshot of its own.
    if (!handle || !sqlite3_get_autocommit(handle)) return 0;
    {
        Statement mode(database, "PRAGMA journal_mode");
        if (!mode.Ok() || !mode.Step() || sqlite3_stricmp(mode.ColumnText(0) ? mode.ColumnText(0) : "", "wal") == 0)
            return 0;
    }
    const std::string rowid = FreeRowidName(handle, "grid");
    if (rowid.empty() || RowOrder(database, "grid", "").empty()) return 0;
    int64_t lowest = 0, highest = 0;
    {
        // Apart, each end is one seek; together they would walk the whole table.
        Statement bounds(database, ("SELECT (SELECT min(" + rowid + ") FROM main.grid), (SELECT max(" + rowid +
                                    ") FROM main.grid)")
                                       .c_str());
        if (!bounds.Ok() || !bounds.Step() || bounds.ColumnType(0) != SQLITE_INTEGER) return 0;
        lowest = bounds.ColumnInt(0);
        highest = bounds.ColumnInt(1);
    }
    if (highest <= lowest || static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest) <
                                 static_cast<uint64_t>(kRowsWorthSplitting))
        return 0;
    const int64_t middle =
        lowest + static_cast<int64_t>((static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest)) / 2);
    std::unique_ptr<CellSink> twin = sink.Twin();
    GridCells first(database, chosen, false, middle), second(database, chosen, true, middle);
    if (!twin || !first.Ok() || !second.Ok()) return 0;

    // The first row takes the first half's read lock.
    const bool firstRow = first.Next();
    if (!firstRow && !first.Done()) return 0;
    if (firstRow && !sink.Cell(first)) {
        failure = sink.Error();
        return -1;
    }
    std::atomic<bool> stop{false};
    std::promise<void> holding;  // the second half has its read lock (or has ended)
    std::future<void> secondHolds = holding.get_future();
    std::string secondFailure;
    bool secondWhole = false;
    std::thread reader([&] {
        bool row = second.Next();
        holding.set_value();
        for (; row && !stop.load(std::memory_order_relaxed); row = second.Next())
            if (!twin->Cell(second)) {
                secondFailure = twin->Error();
                return;
            }
        secondWhole = second.Done();
    });
    secondHolds.wait();
    auto finish = [&](int result, const std::string& why) {
        stop.store(true, std::memory_order_relaxed);
        reader.join();
        if (result < 0) failure = why;
        return result;
    };
    const double expected = static_cast<double>(middle - lowest + 1);
    progress.SetTarget(expected);
    int64_t done = 1;
    while (first.Next()) {
        if (!sink.Cell(first)) return finish(-1, sink.Error());
        if (++done % 16384 == 0) {
            if (progress.CancelRequested()) return finish(-1, "the export was cancelled");
            if (EverythingStopped()) return finish(-1, "interrupted");
            progress.SetProgress(std::min(static_cast<double>(done), expected));
        }
    }
    if (!first.Done()) return finish(-1, "cannot read the grid: " + first.Error());
    reader.join();
    if (!secondFailure.empty()) {
        failure = secondFailure;
        return -1;
    }
    if (!secondWhole) {
        failure = "cannot read the grid: " + second.Error();
        return -1;
    }
    sink.Absorb(*twin);
    return 1;
}

}  // namespace

std::unique_ptr<CellSink> MakeCsvCellSink(const std::string& path) { return std::make_unique<CsvCellSink>(path); }
std::unique_ptr<StemSink> MakeCsvStemSink(const std::string& path) { return std::make_unique<CsvStemSink>(path); }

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
    // A Cancel stops a statement in its middle too, not only between rows.
    database.WatchStopFlag(progress.GetCancelFlag());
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

    // Without a grid output (stems alone) the index tables are not needed.
    const bool gridOut = !outputPath.empty() || cellSink;
    if (totals && gridOut) {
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
    }
    if (longRows) {
        std::string longError;
        if (!WriteLongRows(database, *uptake, outputPath, longError)) return failRead(longError);
        return stemOutputPath.empty() || WriteStems(database, failRead);
    }
    // The long layout's cells: the chosen trees' values come from the long rows, a few
    // trees joined to the grid, each read once; more than SQLite joins are looked up cell by
    // cell, through what the viewer stores for a tree's rows (an SQL index of the long rows),
    // which a file that takes no writes may lack: refused then, as it would run for hours.
    std::shared_ptr<LongCells> longCells;
    if (layout == UptakeLayout::Long && gridOut) {
        const bool joined = chosen.size() <= kJoinedTrees;
        if (!joined && !uptake->TreeReadsStored(reading) && !uptake->StoreTreeReads(reading))
            return failRead("cannot index the uptake rows of " + datasetPath + " to read " +
                            std::to_string(chosen.size()) + " trees; export at most " + std::to_string(kJoinedTrees) +
                            " trees at a time");
        longCells = std::make_shared<LongCells>();
        std::string select = "SELECT g.gridcell_id, g.x_coord, g.y_coord", joins;
        for (const std::string& tree : chosen) {
            std::string expression;
            if (joined)
                joins += uptake->TreeValueJoin(tree, "g", static_cast<int>(longCells->chosen.size()) + 3, expression);
            else
                expression = uptake->TreeValueExpression(tree, "g");
            select += ", " + expression;
            longCells->chosen.push_back(tree);
        }
        longCells->select = select + " FROM grid g" + joins + RowOrder(database, "grid", "g.");
        longCells->trees = treeColumns;
        if (totals) {
            progress.SetDescription("Summing the cells' uptake...");
            if (!SumLongCells(database, *uptake, *longCells))
                return failRead("cannot read the uptake rows of " + datasetPath);
        }
    }

    // A signal that stopped the index build stops the export too (the tool says so).
    if (EverythingStopped()) return Fail("interrupted");
    if (gridOut) {
        std::unique_ptr<CellSink> sink = cellSink ? std::move(cellSink) : MakeCsvCellSink(outputPath);
        if (!sink->Begin(chosen, totals)) return Fail(sink->Error());
        progress.SetDescription("Writing the cells...");
        progress.SetProgress(0.0);
        // A sink that takes cells in any order reads both halves of the grid at once.
        std::string halvesFailure;
        const int halves = longCells ? 0 : ReadInHalves(database, chosen, *sink, progress, halvesFailure);
        if (halves < 0) {
            if (EverythingStopped()) return Fail("interrupted");
            return halvesFailure.rfind("cannot read", 0) == 0 ? failRead(halvesFailure + " of " + datasetPath)
                                                               : Fail(halvesFailure);
        }
        if (halves == 0) {
            std::unique_ptr<GridCells> pass = longCells ? std::make_unique<GridCells>(database, longCells)
                                                        : std::make_unique<GridCells>(database, chosen);
            GridCells& cells = *pass;
            if (!cells.Ok()) return failRead("cannot read the grid of " + datasetPath + ": " + cells.Error());
            // Progress by rowid where the grid has one: the largest is found without a scan.
            const std::string order = RowOrder(database, "grid", "");
            const int64_t expected =
                order.empty() ? 0 : SingleInteger(database, ("SELECT max(" + order.substr(10) + ") FROM grid").c_str());
            progress.SetTarget(expected > 0 ? static_cast<double>(expected) : 0.0);
            int64_t done = 0;
            while (cells.Next()) {
                if (!sink->Cell(cells)) return Fail(sink->Error());
                if (++done % 16384 == 0) {
                    if (progress.CancelRequested()) return Fail("the export was cancelled");
                    if (EverythingStopped()) return Fail("interrupted");
                    if (expected > 0) progress.SetProgress(static_cast<double>(std::min(done, expected)));
                }
            }
            if (!cells.Done()) return failRead("cannot read the grid of " + datasetPath + ": " + cells.Error());
        }
        if (EverythingStopped()) return Fail("interrupted");
        if (!sink->Finish()) return Fail(sink->Error());
    }

    return (stemOutputPath.empty() && !stemSink) || WriteStems(database, failRead);
}

bool GridExport::WriteStems(Database& database, const std::function<bool(const std::string&)>& failRead) {
    {
        Statement stems(database, ("SELECT * FROM stem" + RowOrder(database, "stem", "")).c_str());
        if (!stems.Ok()) return failRead("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        std::unique_ptr<StemSink> stemWriter = stemSink ? std::move(stemSink) : MakeCsvStemSink(stemOutputPath);
        if (!stemWriter->Begin(stems)) return Fail(stemWriter->Error());
        while (stems.Step())
            if (!stemWriter->Row(stems)) return Fail(stemWriter->Error());
        if (!stems.Done()) return failRead("cannot read the stems of " + datasetPath + ": " + stems.ErrorMessage());
        if (!stemWriter->Finish()) return Fail(stemWriter->Error());
    }
    return true;
}
