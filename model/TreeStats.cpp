/*
 * Adds up what each tree draws from the grid's cells and turns the sums into one row of statistics
 * per tree, which can be written to a new CSV file. ComputeTreeStats first reads the cell size and
 * the stem places, which both table layouts need, then picks the reader: wide rows pass through
 * WideGridRow, long rows through LongTreeStats. Both feed TreeStatsSum one whole cell at a time,
 * and shares and means are divided out only in Rows, after the last cell. A tree is known by its
 * index throughout, so names, stems and sums must stay in the same order.
 */
#include "model/TreeStats.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/DecimalText.h"
#include "data/OutputFile.h"
#include "data/SqlReport.h"
#include "model/GridExport.h"
#include "model/Lattice.h"
#include "model/SourceRead.h"
#include "model/SourceValues.h"
#include "model/UptakeSource.h"

// WriteTreeStatsCsv writes its fields in this order; a change here needs the same change there.
const char* const kTreeStatsColumns[6] = {"Tree",         "total_uptake", "cells",
                                          "area_m2",      "shared_share", "mean_distance_m"};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// SQLite's storage classes: 1 is an integer, 2 a float; the 5 tested elsewhere is NULL.
bool IsNumber(int storageClass) { return storageClass == 1 || storageClass == 2; }

// Closes the connection however the work ends; Database itself never closes.
class ConnectionCloser {
public:
    explicit ConnectionCloser(Database& database) : database(database) {}
    ~ConnectionCloser() { database.Close(); }

private:
    Database& database;
};

// The grid's numeric coordinates only: a text sorts above every number.
std::string NumericOnly(const char* column) {
    // Ends inside the WHERE clause, so that a caller can append a further AND condition.
    return std::string(" FROM grid WHERE typeof(") + column + ") IN ('integer', 'real')";
}

// Takes the gap between the largest coordinate and the next smaller one as a first spacing and
// lets LatticeSpacing settle it over the whole range. With 0, 0.5, 1 and 1.5 the gap is 1.5 - 1 =
// 0.5. NaN when the axis has fewer than two different numbers, since there is then no gap to
// measure.
double AxisCellSize(Database& database, const char* column) {
    Statement ends(database, (std::string("SELECT min(") + column + "), max(" + column + ")" + NumericOnly(column)).c_str());
    // An aggregate gives a row even over no rows, so an empty axis shows as NULL rather than as a
    // failed step.
    if (!ends.Ok() || !ends.Step() || ends.ColumnType(1) == 5) return kNaN;
    const double low = ends.ColumnDouble(0), high = ends.ColumnDouble(1);
    Statement below(database,
                    (std::string("SELECT max(") + column + ")" + NumericOnly(column) + " AND " + column + " < ?1").c_str());
    if (!below.Ok()) return kNaN;
    below.BindDouble(1, high);
    if (!below.Step() || below.ColumnType(0) == 5) return kNaN;
    const double cell = LatticeSpacing(high - below.ColumnDouble(0), low, high);
    return std::isfinite(cell) && cell > 0 ? cell : kNaN;
}

}  // namespace

// before is the number of columns selected ahead of the grid's own. The coordinates are taken to
// be the second and third grid columns unless a column bears their exact name: with a rowid in
// front (before = 1) x starts at column 2 and y at 3.
WideGridRow::WideGridRow(const Statement& statement, int before) : xColumn(before + 1), yColumn(before + 2), firstTree(before + kFirstTree) {
    for (int i = before; i < statement.ColumnCount(); ++i) {
        const std::string name = statement.ColumnName(i);
        if (name == "x_coord") xColumn = i;
        if (name == "y_coord") yColumn = i;
    }
}

// x and y mean something only when placed is true. The list is cleared, not replaced, so one
// vector can serve every row, and its tree numbers count from the first tree column, which is the
// order in which ComputeTreeStats lists the names.
void WideGridRow::Read(const Statement& row, bool& placed, double& x, double& y, std::vector<TreeValue>& drawing) const {
    placed = IsNumber(row.ColumnType(xColumn)) && IsNumber(row.ColumnType(yColumn));
    x = row.ColumnDouble(xColumn);
    y = row.ColumnDouble(yColumn);
    drawing.clear();
    const int columns = row.ColumnCount();
    for (int i = firstTree; i < columns; ++i) {
        // NULL reads as 0, an integer as itself, text and blobs as SQL arithmetic reads
        // them: asking for the storage class first would cost as much again.
        const double value = row.ColumnDouble(i);
        if (value != 0) drawing.push_back({i - firstTree, value});
    }
}

TreeStatsSum::TreeStatsSum(std::vector<std::string> treeNames, const std::vector<Place>& stemPlaces, double size)
    : trees(std::move(treeNames)), stems(stemPlaces), cellSize(size), sums(trees.size()) {
    // Keeps a stem for every tree index, since AddCell and Rows look stems up without a range
    // check; trees beyond the given list get a default Place.
    stems.resize(trees.size());
    // Written as a negation so that NaN is caught along with 0 and negative sizes. A NaN size then
    // carries through to the area.
    if (!(cellSize > 0) || !std::isfinite(cellSize)) cellSize = kNaN;
}

// Needs the complete cell in one call, with each tree at most once and no zeros: every entry
// counts as a cell, and sharing is judged against the other entries.
void TreeStatsSum::AddCell(bool placed, double x, double y, const std::vector<TreeValue>& drawing) {
    int positive = 0;
    for (const TreeValue& entry : drawing)
        if (entry.value > 0) ++positive;
    for (const TreeValue& entry : drawing) {
        if (entry.tree < 0 || static_cast<size_t>(entry.tree) >= sums.size()) continue;
        Sums& sum = sums[entry.tree];
        sum.total += entry.value;
        ++sum.cells;
        // An entry is shared when some other tree draws a positive amount here, so its own is
        // taken off first. With 2 and 3 both are shared (2 - 1 = 1); with 2 and -1 only the -1 is,
        // as the 2 finds no other positive entry.
        if (positive - (entry.value > 0 ? 1 : 0) > 0) sum.shared += entry.value;
        const Place& stem = stems[entry.tree];
        if (!placed) {
            // The uptake is already in the total but has no distance to weigh, so Rows gives this
            // tree no mean distance at all.
            sum.unplacedCell = true;
        } else if (stem.placed) {
            const double dx = x - stem.x, dy = y - stem.y;
            sum.weighted += entry.value * static_cast<long double>(std::sqrt(dx * dx + dy * dy));
        }
    }
}

// Grows the three lists together; the new tree's index is the former tree count, which
// LongTreeStats relies on.
void TreeStatsSum::AddTree(const std::string& tree, const Place& stem) {
    trees.push_back(tree);
    stems.push_back(stem);
    sums.emplace_back();
}

std::vector<TreeStatsRow> TreeStatsSum::Rows() const {
    std::vector<TreeStatsRow> rows(trees.size());
    for (size_t i = 0; i < trees.size(); ++i) {
        const Sums& sum = sums[i];
        TreeStatsRow& row = rows[i];
        row.tree = trees[i];
        row.totalUptake = static_cast<double>(sum.total);
        row.cells = sum.cells;
        row.areaM2 = static_cast<double>(sum.cells) * cellSize * cellSize;
        // A zero total, also one where positive and negative uptake cancel, would divide by zero.
        row.sharedShare = sum.total != 0 ? static_cast<double>(sum.shared / sum.total) : 0.0;
        const bool distance = stems[i].placed && sum.total != 0 && !sum.unplacedCell && std::isfinite(cellSize);
        // The mean is weighted by uptake: 2 drawn at distance 5 and 6 at distance 1 give (10 + 6)
        // / 8 = 2.
        row.meanDistanceM = distance ? static_cast<double>(sum.weighted / sum.total) : kNaN;
    }
    return rows;
}

// The y axis is asked only when x yields no spacing, as in a grid a single cell wide. One size
// serves both axes, since Rows squares it for the area.
double GridCellSize(Database& database) {
    const double x = AxisCellSize(database, "x_coord");
    return std::isfinite(x) ? x : AxisCellSize(database, "y_coord");
}

std::map<std::string, TreeStatsSum::Place> ReadStemPlaces(Database& database) {
    std::map<std::string, TreeStatsSum::Place> places;
    Statement stems(database, "SELECT Tree, Xrot0, Yrot0 FROM stem");
    // A stem table that cannot be read costs only the distances: the trees are still summed,
    // without places.
    if (!stems.Ok()) return places;
    while (stems.Step()) {
        if (stems.ColumnType(0) == 5) continue;
        const char* name = stems.ColumnText(0);
        TreeStatsSum::Place place;
        place.placed = IsNumber(stems.ColumnType(1)) && IsNumber(stems.ColumnType(2));
        place.x = stems.ColumnDouble(1);
        place.y = stems.ColumnDouble(2);
        // emplace leaves an existing entry alone, so the first row of a repeated name counts.
        places.emplace(name ? name : "", place);
    }
    return places;
}

namespace {

// The long layout: the long rows, cell by cell in the grid's order, a repeated pair added up
// (UptakeSource::VisitLongRows), feed the same sums the wide columns feed.
bool LongTreeStats(Database& database, const std::function<bool()>& stopped, ProgressMonitor& progress,
                   double cellSize, const std::map<std::string, TreeStatsSum::Place>& places,
                   std::vector<TreeStatsRow>& rows, std::string& error) {
    Dataset reading(&database, Dataset::Bookkeeping::AtFirstWrite);  // asks, writes nothing
    std::unique_ptr<UptakeSource> source = MakeUptakeSource(reading, UptakeLayout::Long, {});
    std::vector<std::string> trees;
    std::vector<TreeStatsSum::Place> stems;
    std::unordered_map<std::string, int> position;
    auto placeOf = [&](const std::string& name) {
        auto place = places.find(name);
        return place != places.end() ? place->second : TreeStatsSum::Place();
    };
    for (const wxString& name : source->TreeNames()) {
        const std::string tree(name.utf8_str());
        // A name listed twice keeps its first index; position, trees and stems thus have equal
        // length.
        if (!position.try_emplace(tree, static_cast<int>(trees.size())).second) continue;
        trees.push_back(tree);
        stems.push_back(placeOf(tree));
    }
    TreeStatsSum sum(trees, stems, cellSize);
    // Trees met only in the rows come after the listed ones, as the layers list them.
    auto indexOf = [&](const std::string& tree) {
        // The size is taken before the insertion, so with three known trees a new one gets index
        // 3, the very slot AddTree appends.
        auto found = position.try_emplace(tree, static_cast<int>(position.size()));
        if (found.second) sum.AddTree(tree, placeOf(tree));
        return found.first->second;
    };
    std::vector<TreeValue> drawing;
    bool inCell = false, placed = false, halted = false;
    double x = 0, y = 0;
    std::string cellKey;
    // Hands over the collected cell; before the first row there is none. It runs at each change of
    // cell and once more after the last row, which no change follows.
    auto flush = [&] {
        if (inCell) sum.AddCell(placed, x, y, drawing);
        drawing.clear();
    };
    const int64_t expected = SingleInteger(database, "SELECT max(rowid) FROM tree_uptake");
    progress.SetTarget(static_cast<double>(expected > 0 ? expected : 0));
    int64_t visited = 0;
    const bool read = source->VisitLongRows(database, [&](Statement& row, const std::string& tree, int valueColumn) {
        // The rows of one grid row come together; its id (as stored) tells them from the next.
        const char* id = row.ColumnText(0);
        const std::string key = std::to_string(row.ColumnType(0)) + ":" + (id ? id : "");
        // Only neighbouring rows are compared: rows of one id that lay apart would be added as
        // separate cells and miss each other as sharers.
        if (!inCell || key != cellKey) {
            flush();
            inCell = true;
            cellKey = key;
            const int xType = row.ColumnType(1), yType = row.ColumnType(2);
            placed = (xType == SQLITE_INTEGER || xType == SQLITE_FLOAT) &&
                     (yType == SQLITE_INTEGER || yType == SQLITE_FLOAT);
            x = row.ColumnDouble(1);
            y = row.ColumnDouble(2);
        }
        drawing.push_back({indexOf(tree), row.ColumnDouble(valueColumn)});
        // True on every 4096th row, which keeps the stop check and the progress call out of the
        // common path.
        if ((++visited & 4095) == 0) {
            if (stopped()) {
                halted = true;
                return false;
            }
            progress.SetProgress(static_cast<double>(visited));
        }
        return true;
    });
    flush();
    // Tested before read, so that a visit cut short by a stop is not reported as a failure. error
    // stays untouched, which is how callers tell a stop.
    if (halted || stopped()) return false;
    if (!read) {
        error = "cannot read the uptake rows";
        return false;
    }
    rows = sum.Rows();
    return true;
}

}  // namespace

// Returns false both on failure and on a stop; only a failure sets error, so the caller should
// pass it in empty. rows is filled at the very end and stays empty otherwise.
bool ComputeTreeStats(Database& database, const std::atomic<bool>* stop, ProgressMonitor progress,
                      std::vector<TreeStatsRow>& rows, std::string& error) {
    rows.clear();
    auto stopped = [&] { return (stop && stop->load()) || progress.CancelRequested(); };
    progress.SetDescription("Computing tree statistics...");
    // The largest rowid is found at once and is the row count of a table never deleted
    // from; a view or a table without rowid is counted.
    int64_t count = SingleInteger(database, "SELECT max(rowid) FROM grid");
    if (count <= 0) count = SingleInteger(database, "SELECT count(*) FROM grid");
    // The count only scales the progress display; it does not limit what is read.
    progress.SetTarget(static_cast<double>(count > 0 ? count : 0));
    progress.SetProgress(0);

    const double cellSize = GridCellSize(database);
    const std::map<std::string, TreeStatsSum::Place> places = ReadStemPlaces(database);
    if (stopped()) return false;

    switch (FindUptakeLayout(database)) {
    case UptakeLayout::Long: return LongTreeStats(database, stopped, progress, cellSize, places, rows, error);
    case UptakeLayout::Both: error = BothUptakeLayoutsReason(); return false;
    case UptakeLayout::Unreadable: error = UptakeRowsColumnsReason(); return false;
    case UptakeLayout::Wide: break;
    }

    // Batches by rowid, each a statement of its own that ends its read when it is done.
    const std::string rowid = database.HasSchemaTableOnly("grid") ? FreeRowidName(database.GetHandle(), "grid") : "";
    const int64_t kBatchRows = 16384;
    std::string select = "SELECT * FROM grid";
    int before = 0;
    if (!rowid.empty()) {
        const std::string batch = "SELECT " + rowid + ", * FROM grid WHERE " + rowid + " > ?1 ORDER BY " + rowid +
                                  " LIMIT " + std::to_string(kBatchRows);
        // Tried out first: if the batch statement does not compile, the plain SELECT reads the
        // grid in one go, with no rowid column in front.
        if (Statement(database, batch.c_str()).Ok()) {
            select = batch;
            before = 1;
        }
    }
    Statement grid(database, select.c_str());
    if (!grid.Ok()) {
        error = std::string("cannot read the grid: ") + grid.ErrorMessage();
        return false;
    }
    // The smallest 64-bit value, so that negative rowids are read too.
    int64_t last = std::numeric_limits<int64_t>::min();
    if (before) grid.BindInt(1, last);
    WideGridRow layout(grid, before);
    // The first row is fetched before the names are read, so the row loop below starts by testing
    // hasRow instead of stepping.
    bool hasRow = grid.Step();
    std::vector<std::string> trees;
    std::vector<TreeStatsSum::Place> stems;
    // The viewer's names: a view's columns go by the table columns under them.
    for (int i = layout.FirstTree(); i < grid.ColumnCount(); ++i) {
        trees.push_back(hasRow ? grid.ColumnOriginName(i) : grid.ColumnName(i));
        auto found = places.find(trees.back());
        stems.push_back(found != places.end() ? found->second : TreeStatsSum::Place());
    }
    TreeStatsSum sum(trees, stems, cellSize);
    std::vector<TreeValue> drawing;
    SteppedProgress steps(progress);
    int64_t read = 0;
    for (;;) {
        int64_t inBatch = 0;
        for (; hasRow; hasRow = grid.Step()) {
            bool placed = false;
            double x = 0, y = 0;
            layout.Read(grid, placed, x, y, drawing);
            sum.AddCell(placed, x, y, drawing);
            // Rows come in rowid order, so this ends as the batch's highest rowid and the next
            // batch starts right after it, whatever gaps the rowids have.
            if (before) last = grid.ColumnInt(0);
            ++inBatch;
            steps.Step();
            if ((++read & 4095) == 0 && stopped()) return false;
        }
        // Step is false at the end and on an error alike; Done tells them apart. A stop is looked
        // at first so that it does not pass for a read error.
        if (!grid.Done()) {
            if (stopped()) return false;
            error = std::string("cannot read the grid: ") + grid.ErrorMessage();
            return false;
        }
        // A batch that is not full was the last. With exactly 32768 rows, two full batches are
        // followed by an empty third one that ends the loop.
        if (!before || inBatch < kBatchRows) break;
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        grid.Reset();
        grid.BindInt(1, last);
        hasRow = grid.Step();
    }
    steps.Flush();
    if (stopped()) return false;
    rows = sum.Rows();
    return true;
}

// What is not known becomes an empty CSV cell instead of "nan".
std::string TreeStatsNumber(double value) { return std::isfinite(value) ? FormatDecimal(value) : std::string(); }

bool WriteTreeStatsCsv(const std::vector<TreeStatsRow>& rows, const std::string& path, std::string& error) {
    return WriteNewFile(path, [&](FILE* file, std::string&) {
        std::string text;
        for (int i = 0; i < 6; ++i) text += std::string(i ? "," : "") + kTreeStatsColumns[i];
        text += '\n';
        for (const TreeStatsRow& row : rows) {
            text += CsvCell(row.tree) + ',' + TreeStatsNumber(row.totalUptake) + ',' + std::to_string(row.cells) +
                    ',' + TreeStatsNumber(row.areaM2) + ',' + TreeStatsNumber(row.sharedShare) + ',' +
                    TreeStatsNumber(row.meanDistanceM) + '\n';
        }
        // A short write, as on a full disk, makes the callback report failure.
        return fwrite(text.data(), 1, text.size(), file) == text.size();
    }, error);
}

// Checks both paths before the long read, so a taken output path is reported at once.
bool ExportTreeStats(const std::string& datasetPath, const std::string& outputPath, ProgressMonitor progress,
                     std::string& error) {
    struct stat info;
    // Opening a missing path would create an empty dataset there.
    if (stat(datasetPath.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        error = datasetPath + ": no such file";
        return false;
    }
    const std::string fileReason = DatasetFileReason(datasetPath);
    if (!fileReason.empty()) {
        error = datasetPath + ": " + fileReason;
        return false;
    }
    // lstat does not follow links, so even a link that leads nowhere counts as an existing output.
    if (lstat(outputPath.c_str(), &info) == 0) {
        error = outputPath + " already exists; it is never overwritten";
        return false;
    }
    Database database(datasetPath.c_str(), Database::Users::OneThreadAtATime);
    // Declared after database and therefore destroyed before it, which closes the connection on
    // every return below.
    ConnectionCloser closer(database);
    // A fault noted on the connection explains more than the failed step does, so it replaces the
    // message when there is one.
    auto failRead = [&](const std::string& message) {
        const std::string reason = DatasetFaultReason(database.GetFaults(), false, datasetPath);
        error = reason.empty() ? message : datasetPath + ": " + reason;
        return false;
    };
    if (database.GetStatus() != DatabaseOpen) return failRead("cannot open " + datasetPath);
    if (!database.HasSchemaTable("grid")) return failRead(datasetPath + " holds no grid table (is it a dataset?)");
    std::vector<TreeStatsRow> rows;
    std::string readError;
    // An empty error means the work was stopped through progress, the only way to stop it here as
    // no flag is passed.
    if (!ComputeTreeStats(database, nullptr, progress, rows, readError))
        return failRead(readError.empty() ? "stopped" : readError + " (" + datasetPath + ")");
    return WriteTreeStatsCsv(rows, outputPath, error);
}

// Other outputs are compared as plain text: "a.csv" and "./a.csv" count as different until one of
// them exists.
bool TreeStatsOutputTaken(const std::string& path, const std::vector<std::string>& otherOutputs) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) return true;
    for (const std::string& other : otherOutputs)
        if (other == path) return true;
    return false;
}

// The result of each removal is ignored, so a file that is already gone does not keep the rest
// from being removed.
void RemoveWrittenFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (!path.empty()) std::remove(path.c_str());
}
