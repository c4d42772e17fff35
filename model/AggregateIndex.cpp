#include "model/AggregateIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/SqlText.h"
#include "data/common.h"
#include "model/FixedDecimal.h"
#include "model/LongUptakeRead.h"
#include "model/UptakeSource.h"
#include "model/GridRaster.h"
#include "model/SourceRead.h"
#include "model/SourceValues.h"
#include "support/Log.h"
#include "support/HugePages.h"

const IndexKind kUptakeIndex = {
    "uptake",
    "UPTAKE",
    "`%s` double, `%s` double, `count` double, `n` double, `e` double, `s` double, `w` double",
    "Loading Uptake Data...",
    "Creating Uptake Index. Please be patient...",
    IndexKind::TotalUptake,
};

const IndexKind kNeighborIndex = {
    "neighbor",
    "NEIGHBOR",
    "`%s` double, `%s` double, `count` int(11), `n` int(11), `e` int(11), `s` int(11), `w` int(11)",
    "Loading Neighbor Data...",
    "Creating Neighbor Index. Please be patient...",
    IndexKind::TreeCount,
};

namespace {

// Registry slots tried for one hash before giving up and sharing the plain name.
const int kMaxRegistrySlots = 1000;
// Rows written by one INSERT statement in the fast build.
const size_t kRowsPerInsert = 32;

// Index columns in table order.
enum { kColumnX, kColumnY, kColumnCount, kColumnN, kColumnE, kColumnS, kColumnW };
// Neighbour slots: the cell to the north updates its south neighbour's n, and so on.
enum { kNorth, kEast, kSouth, kWest };

void CreateSqlIndexes(Dataset& dataset, const IndexKind& kind, const std::string& registryName,
                      const std::string& idx, const char* xColumn, const char* yColumn) {
    // The plain registry name gives the hash itself; a suffixed one keeps its suffix so
    // that the index names of two sources with one hash never clash.
    const char* suffix = registryName.c_str() + std::strlen(kind.registryPrefix) + 1;
    const char* infix = kind.sqlIndexInfix;
    // A negative hash gives names with a minus sign: those are quoted, plain ones kept.
    const std::string table = TableIdentifier(idx.c_str());
    auto indexName = [&](const char* what) {
        return TableIdentifier(("TB_IDX_" + std::string(what) + "_" + infix + "_" + suffix).c_str());
    };
    dataset.RunQuery(Query("CREATE INDEX %s on %s (%s, %s)", indexName("LOCATION_XY").c_str(), table.c_str(),
                           xColumn, yColumn));
    dataset.RunQuery(
        Query("CREATE INDEX %s on %s (%s)", indexName("LOCATION_X").c_str(), table.c_str(), xColumn));
    dataset.RunQuery(
        Query("CREATE INDEX %s on %s (%s)", indexName("LOCATION_Y").c_str(), table.c_str(), yColumn));
    dataset.RunQuery(Query("CREATE INDEX %s on %s (count)", indexName("COUNT").c_str(), table.c_str()));
}

// A number as an index table stores it after "%f" formatting (point 1 at the top of
// AggregateIndex.h): Small keys are millionths, Large keys the bits of SQLite's double.
struct StoredNumber {
    enum Class : uint8_t { Small, Large, Null };
    Class kind = Small;
    bool negative = false;  // Small only: "-0.000000" is a text of its own
    int64_t key = 0;
};

const int64_t kSmallKeyLimit = 100000000000000LL;  // 1e8 in millionths

int64_t BitsOf(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double DoubleOfBits(int64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Turns values into StoredNumbers and binds them so that they are stored exactly as their
// "%f" texts would be. A text bound to a REAL column is converted by SQLite's own parser,
// which differs from the C library's now and then; so SQLite converts each distinct text
// once, and rows are bound with the number it gave (a number and the text it came from are
// stored alike). Past a limit on distinct values the small texts themselves are bound.
class StoredNumbers {
public:
    explicit StoredNumbers(Database& database) : cast(database, "SELECT CAST(?1 AS REAL)") {}

    StoredNumber Of(double value) {
        StoredNumber number;
        if (std::isnan(value)) {
            number.kind = StoredNumber::Null;
            return number;
        }
        Micros micros;
        if (ToMicros(value, micros) && micros.value < kSmallKeyLimit && micros.value > -kSmallKeyLimit) {
            number.negative = micros.negative;
            number.key = micros.value;
            return number;
        }
        number.kind = StoredNumber::Large;
        number.key = BitsOf(std::isinf(value) ? value : Parsed(value));
        return number;
    }

    // The stored value read back as a double (NULL reads as 0).
    static double Value(const StoredNumber& number) {
        if (number.kind == StoredNumber::Null) return 0.0;
        if (number.kind == StoredNumber::Large) return DoubleOfBits(number.key);
        Micros micros;
        micros.value = number.key;
        micros.negative = number.negative;
        return MicrosToDouble(micros);
    }
    // Single-precision reading of the stored value, as the SQL layer's Row gives it.
    static float Float(const StoredNumber& number) { return static_cast<float>(Value(number)); }

    void Bind(Statement& statement, int position, const StoredNumber& number) {
        if (number.kind == StoredNumber::Null) {
            statement.BindNull(position);
            return;
        }
        if (number.kind == StoredNumber::Large) {
            statement.BindDouble(position, DoubleOfBits(number.key));
            return;
        }
        // -0.000000 and 0.000000 are different texts.
        const int64_t key = number.key * 2 + (number.negative ? 1 : 0);
        const auto found = smallParsed.find(key);
        if (found != smallParsed.end()) {
            statement.BindDouble(position, found->second);
            return;
        }
        Micros micros;
        micros.value = number.key;
        micros.negative = number.negative;
        char text[32];
        MicrosText(micros, text);
        double parsed;
        if (smallParsed.size() < kMaxRemembered && ParseText(text, parsed)) {
            smallParsed.emplace(key, parsed);
            statement.BindDouble(position, parsed);
            return;
        }
        statement.BindText(position, text);
    }

private:
    static const size_t kMaxRemembered = 1 << 18;

    // What SQLite makes of the "%f" text of a large finite value.
    double Parsed(double value) {
        const auto found = largeParsed.find(BitsOf(value));
        if (found != largeParsed.end()) return found->second;
        char text[512];  // "%f" of the largest double has 316 characters
        std::snprintf(text, sizeof text, "%f", value);
        double parsed;
        if (!ParseText(text, parsed)) parsed = std::strtod(text, nullptr);
        largeParsed.emplace(BitsOf(value), parsed);
        return parsed;
    }

    bool ParseText(const char* text, double& parsed) {
        if (!cast.Ok()) return false;
        cast.Reset();
        cast.BindText(1, text);
        if (!cast.Step() || cast.ColumnType(0) != SQLITE_FLOAT) return false;
        parsed = cast.ColumnDouble(0);
        return true;
    }

    Statement cast;
    std::unordered_map<int64_t, double> smallParsed;  // millionths * 2 + sign -> SQLite's double
    std::unordered_map<int64_t, double> largeParsed;  // value's bits -> SQLite's double
};

// A cell's stored coordinates, in the order that its source already sorts by (row by row
// or column by column) when it does, and its row.
struct CellKey {
    int64_t major;
    int64_t minor;
    uint32_t row;
    bool operator<(const CellKey& other) const {
        if (major != other.major) return major < other.major;
        if (minor != other.minor) return minor < other.minor;
        return row < other.row;
    }
};

// "SELECT DISTINCT x ... ORDER BY x DESC LIMIT 2" over the stored x, read back in single
// precision: first minus second, or gridSize when there are fewer than two. NULL is the
// smallest value (it comes last) and reads as 0.
double GridSizeOf(StoredNumbers& numbers, const std::vector<CellSums>& cells, double gridSize) {
    auto below = [](const StoredNumber& a, const StoredNumber& b) {
        if (a.kind == StoredNumber::Null) return b.kind != StoredNumber::Null;
        if (b.kind == StoredNumber::Null) return false;
        return StoredNumbers::Value(a) < StoredNumbers::Value(b);
    };
    bool haveFirst = false, haveSecond = false;
    StoredNumber first, second;
    for (const CellSums& cell : cells) {
        const StoredNumber x = numbers.Of(cell.x);
        if (!haveFirst || below(first, x)) {
            if (haveFirst) {
                second = first;
                haveSecond = true;
            }
            first = x;
            haveFirst = true;
        } else if (below(x, first) && (!haveSecond || below(second, x))) {
            second = x;
            haveSecond = true;
        }
    }
    if (!haveSecond) return gridSize;
    return static_cast<double>(StoredNumbers::Float(first)) - static_cast<double>(StoredNumbers::Float(second));
}

// The neighbour values the four UPDATEs per cell leave in each row, and the grid size they
// step by (points 3 and 4 at the top of AggregateIndex.h).
IndexContent Aggregate(StoredNumbers& numbers, const IndexKind& kind, const std::string& registryName,
                       const std::vector<CellSums>& cells, double gridSize) {
    IndexContent content;
    content.kind = &kind;
    content.registryName = registryName;
    const size_t count = cells.size();
    const double size = GridSizeOf(numbers, cells, gridSize);
    content.gridSize = size;
    const bool uptake = kind.measure == IndexKind::TotalUptake;

    std::vector<CellKey> keys;
    ReserveHuge(keys, count);
    for (size_t i = 0; i < count; ++i) {
        const StoredNumber x = numbers.Of(cells[i].x), y = numbers.Of(cells[i].y);
        // NULL equals nothing: no statement ever finds such a row.
        if (x.kind == StoredNumber::Null || y.kind == StoredNumber::Null) continue;
        keys.push_back(CellKey{y.key, x.key, static_cast<uint32_t>(i)});
    }
    // Plots are mostly stored row by row or column by column: their keys need no sort.
    bool yMajor = true;
    if (!std::is_sorted(keys.begin(), keys.end())) {
        for (CellKey& key : keys) std::swap(key.major, key.minor);
        yMajor = false;
        if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    }

    // The count as the neighbour pass reads it back: single precision for uptake (NULL as 0),
    // an integer for trees.
    auto storedCount = [&](const CellSums& cell) {
        return uptake ? StoredNumbers::Float(numbers.Of(cell.total)) : static_cast<float>(cell.trees);
    };

    // neighbours[4 * row + slot]: the count written there, 0 where nothing was written (a
    // written count is never 0). Floats hold uptake counts and tree counts exactly.
    std::vector<float>& neighbours = content.neighbours;
    ReserveHuge(neighbours, 4 * count);
    neighbours.assign(4 * count, 0.0f);
    auto assign = [&](double x, double y, int slot, float value) {
        // A target without a literal ("inf", "nan") makes an UPDATE that cannot run.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        const int64_t kx = numbers.Of(x).key, ky = numbers.Of(y).key;
        const CellKey probe = yMajor ? CellKey{ky, kx, 0} : CellKey{kx, ky, 0};
        auto range = std::equal_range(keys.begin(), keys.end(), probe, [](const CellKey& a, const CellKey& b) {
            return a.major != b.major ? a.major < b.major : a.minor < b.minor;
        });
        for (auto it = range.first; it != range.second; ++it) neighbours[4 * it->row + slot] = value;
    };
    for (size_t i = 0; i < count; ++i) {
        const float value = storedCount(cells[i]);
        const bool updates = uptake ? value != 0.0f && std::isfinite(value) : value >= 1.0f;
        if (!updates) continue;
        const double x = StoredNumbers::Float(numbers.Of(cells[i].x));
        const double y = StoredNumbers::Float(numbers.Of(cells[i].y));
        assign(x, y - size, kNorth, value);
        assign(x - size, y, kEast, value);
        assign(x, y + size, kSouth, value);
        assign(x + size, y, kWest, value);
    }
    return content;
}

// Writes the rows of an index table, complete, in source order.
void WriteRows(Database& database, StoredNumbers& numbers, const IndexContent& content, const std::string& idx,
               const std::vector<CellSums>& cells, ProgressMonitor& progress) {
    const size_t count = cells.size();
    const bool uptake = content.kind->measure == IndexKind::TotalUptake;
    const std::vector<float>& neighbours = content.neighbours;
    progress.SetTarget(static_cast<double>(count));
    progress.SetProgress(0);
    // Rows go in source order, several per statement: one step per row costs more than the
    // row itself. The rest that does not fill a whole statement goes in one by one.
    const std::string insertInto = "INSERT INTO " + QuotedIdentifier(idx) + " VALUES";
    const std::string oneRow = "(?, ?, ?, ?, ?, ?, ?)";
    // Most cells of a plot are empty with empty neighbours: their rows take the zeros as
    // literals, which are stored exactly as the zeros bound otherwise.
    const std::string emptyRow = "(?, ?, 0, 0, 0, 0, 0)";
    std::string manyRows = insertInto + oneRow, manyEmptyRows = insertInto + emptyRow;
    for (size_t r = 1; r < kRowsPerInsert; ++r) {
        manyRows += ", " + oneRow;
        manyEmptyRows += ", " + emptyRow;
    }
    Statement insertMany(database, manyRows.c_str());
    Statement insertManyEmpty(database, manyEmptyRows.c_str());
    Statement insertOne(database, (insertInto + oneRow).c_str());
    if (!insertOne.Ok()) {
        Logf(LOG_ERROR, "Cannot fill index table %s: %s", idx.c_str(), insertOne.ErrorMessage());
        return;
    }
    auto bindRow = [&](Statement& insert, int base, size_t i) {
        numbers.Bind(insert, base + 1, numbers.Of(cells[i].x));
        numbers.Bind(insert, base + 2, numbers.Of(cells[i].y));
        if (uptake)
            numbers.Bind(insert, base + 3, numbers.Of(cells[i].total));
        else
            insert.BindInt(base + 3, cells[i].trees);
        for (int slot = 0; slot < 4; ++slot) {
            const float value = neighbours[4 * i + slot];
            if (value == 0.0f)
                insert.BindInt(base + 4 + slot, 0);
            else if (uptake)
                numbers.Bind(insert, base + 4 + slot, numbers.Of(value));
            else
                insert.BindInt(base + 4 + slot, static_cast<int64_t>(value));
        }
    };
    auto isEmpty = [&](size_t i) {
        bool noMeasure = cells[i].trees == 0;
        if (uptake) {
            const StoredNumber total = numbers.Of(cells[i].total);
            noMeasure = total.kind == StoredNumber::Small && total.key == 0;
        }
        return noMeasure && neighbours[4 * i] == 0.0f && neighbours[4 * i + 1] == 0.0f &&
               neighbours[4 * i + 2] == 0.0f && neighbours[4 * i + 3] == 0.0f;
    };
    SteppedProgress stepped(progress);
    size_t i = 0;
    if (insertMany.Ok() && insertManyEmpty.Ok()) {
        for (; i + kRowsPerInsert <= count; i += kRowsPerInsert) {
            bool allEmpty = true;
            for (size_t r = 0; r < kRowsPerInsert && allEmpty; ++r) allEmpty = isEmpty(i + r);
            Statement& insert = allEmpty ? insertManyEmpty : insertMany;
            for (size_t r = 0; r < kRowsPerInsert; ++r) {
                if (allEmpty) {
                    numbers.Bind(insert, static_cast<int>(2 * r) + 1, numbers.Of(cells[i + r].x));
                    numbers.Bind(insert, static_cast<int>(2 * r) + 2, numbers.Of(cells[i + r].y));
                } else {
                    bindRow(insert, static_cast<int>(7 * r), i + r);
                }
            }
            insert.Step();
            insert.Reset();
            for (size_t r = 0; r < kRowsPerInsert; ++r) stepped.Step();
        }
    }
    for (; i < count; ++i) {
        bindRow(insertOne, 0, i);
        insertOne.Step();
        insertOne.Reset();
        stepped.Step();
    }
}

// Drops the old table and any debris, creates and registers the new one with its source
// record. The new table's name, or "" when it could not be registered (nothing to fill).
std::string PrepareIndexTable(Dataset& dataset, const IndexKind& kind, const char* dataTable,
                              const std::string& registryName, const Query& source, const char* xColumn,
                              const char* yColumn) {
    Database& database = *dataset.GetDatabase();
    const char* name = registryName.c_str();
    if (dataset.HasIndexTable(dataTable, name)) dataset.DropIndexTable(dataTable, name);
    // An unregistered table of that name is debris from an interrupted earlier program;
    // registering it as it stands would mix its rows into the new index.
    const std::string expected = Dataset::IndexTableName(dataTable, registryName.c_str());
    Statement debris(database, ("DROP TABLE IF EXISTS " + QuotedIdentifier(expected)).c_str());
    if (debris.Ok()) debris.Step();

    const std::string idx = dataset.NewIndexTable(dataTable, name, Query(kind.columnsFormat, xColumn, yColumn));
    if (idx.empty()) return "";
    // Without its registration and source record an index would be rebuilt on every open, or
    // trusted for another source whose text hashes alike: build nothing then (the failed
    // write is logged) and leave the file as it was.
    if (!dataset.HasIndexTable(dataTable, name) || !dataset.SetIndexSource(dataTable, name, source.GetQuery())) {
        Logf(LOG_ERROR, "Index table %s could not be registered; it is not built.", idx.c_str());
        return "";
    }
    return idx;
}

// The cells of "SELECT * FROM (source) conditions": read here, or taken from the share when
// the other kind of index of this load has read them.
std::vector<CellSums>& ReadCells(Dataset& dataset, const Query& select, const char* xColumn, const char* yColumn,
                                 SourceShare* share, std::vector<CellSums>& ownCells, ProgressMonitor& progress,
                                 int64_t knownRows, const std::string& wholeTable) {
    Database& database = *dataset.GetDatabase();
    const std::string readKey = std::string(select.GetQuery()) + '\n' + xColumn + '\n' + yColumn;
    if (share) share->Refresh(database);
    std::vector<CellSums>& cells = share ? share->cells : ownCells;
    if (share && share->cellsKey == readKey) {
        progress.SetTarget(static_cast<double>(cells.size()));
        progress.IncProgress(static_cast<double>(cells.size()));
        return cells;
    }
    cells.clear();
    if (share) share->cellsKey.clear();
    // The long layout's plot cells are worked out from its rows, not read from a select.
    if (IsLongPlotSelect(select.GetQuery())) {
        LongReadCounts counts;
        if (ReadLongPlotCells(database, cells, progress, &counts) && share) {
            share->cellsKey = readKey;
            share->treesMet = std::move(counts.trees);
        }
        return cells;
    }
    // A source counted just before is not counted again: for a tree's own source (a
    // condition on one of a hundred columns) the count is one more pass over the grid.
    const bool counted = knownRows >= 0 && knownRows <= std::numeric_limits<int>::max();
    Statement compiled(counted ? database.GetHandle() : nullptr, select.GetQuery());
    if (counted && compiled.Ok()) {
        std::vector<Column> columns;
        for (int i = 0; i < compiled.ColumnCount(); ++i) columns.push_back(Column{compiled.ColumnName(i), 0, nullptr});
        const int rows = static_cast<int>(knownRows);
        progress.SetTarget(rows);
        ReadSourceCells(database, select, columns, xColumn, yColumn, rows, cells, progress, wholeTable);
    } else {
        Result listing = dataset.RunQuery(select);  // row count for the progress, names, failures logged
        const int rows = listing.NumRows();
        progress.SetTarget(rows);
        ReadSourceCells(database, select, listing.GetColumns(), xColumn, yColumn, rows, cells, progress, wholeTable);
        listing.Delete();
    }
    if (share) share->cellsKey = readKey;
    return cells;
}

}  // namespace

IndexContent AggregateInMemory(Dataset& dataset, const IndexKind& kind, const std::string& registryName,
                               const Query& source, const char* xColumn, const char* yColumn,
                               const ProgressMonitor& monitor, double gridSize, SourceShare& share,
                               int64_t sourceRows) {
    ProgressMonitor progress(monitor);
    progress.SetDescription(kind.creatingDescription);
    std::vector<CellSums> ownCells;
    const Query select("SELECT * FROM (%s) %s", source.GetQuery(), "");
    const std::vector<CellSums>& cells =
        ReadCells(dataset, select, xColumn, yColumn, &share, ownCells, progress, sourceRows,
                  PlainTableOf(source.GetQuery()));
    StoredNumbers numbers(*dataset.GetDatabase());
    return Aggregate(numbers, kind, registryName, cells, gridSize);
}

bool WriteIndexContent(Dataset& dataset, const IndexContent& content, const char* dataTable, const Query& source,
                       const char* xColumn, const char* yColumn, const std::vector<CellSums>& cells,
                       ProgressMonitor& progress) {
    Database& database = *dataset.GetDatabase();
    const std::string idx =
        PrepareIndexTable(dataset, *content.kind, dataTable, content.registryName, source, xColumn, yColumn);
    if (idx.empty()) return false;
    progress.SetDescription(content.kind->creatingDescription);
    BuildSettings settings(database);
    StoredNumbers numbers(database);
    WriteRows(database, numbers, content, idx, cells, progress);
    CreateSqlIndexes(dataset, *content.kind, content.registryName, idx, xColumn, yColumn);
    return true;
}

std::unique_ptr<GridRaster> RasterOf(Dataset& dataset, const IndexContent& content,
                                     const std::vector<CellSums>& cells) {
    StoredNumbers numbers(*dataset.GetDatabase());
    const bool uptake = content.kind->measure == IndexKind::TotalUptake;
    GridRaster::Builder rows;
    rows.Reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const StoredNumber x = numbers.Of(cells[i].x), y = numbers.Of(cells[i].y);
        // NULL coordinates match no window.
        if (x.kind == StoredNumber::Null || y.kind == StoredNumber::Null) continue;
        GridRaster::Row row;
        row.x = StoredNumbers::Value(x);
        row.y = StoredNumbers::Value(y);
        if (uptake) {
            const StoredNumber total = numbers.Of(cells[i].total);
            row.countIsNull = total.kind == StoredNumber::Null;
            row.count = StoredNumbers::Value(total);
        } else {
            row.count = cells[i].trees;
        }
        rows.Add(row);
    }
    // The walks scan the y index: ascending y, then row id (source order).
    return rows.FinishSortingByY();
}

void RangeOf(Dataset& dataset, const IndexContent& content, const std::vector<CellSums>& cells, double& minimum,
             double& maximum) {
    if (cells.empty()) return;
    if (content.kind->measure == IndexKind::TreeCount) {
        int lowest = cells[0].trees, highest = cells[0].trees;
        for (const CellSums& cell : cells) {
            lowest = std::min(lowest, cell.trees);
            highest = std::max(highest, cell.trees);
        }
        minimum = lowest;
        maximum = highest;
        return;
    }
    // As "ORDER BY count ASC|DESC LIMIT 1" reads it: NULL sorts first and reads as 0.
    StoredNumbers numbers(*dataset.GetDatabase());
    bool anyNull = false, anyNumber = false;
    double lowest = 0, highest = 0;
    for (const CellSums& cell : cells) {
        const StoredNumber total = numbers.Of(cell.total);
        if (total.kind == StoredNumber::Null) {
            anyNull = true;
            continue;
        }
        const double value = StoredNumbers::Value(total);
        if (!anyNumber || value < lowest) lowest = value;
        if (!anyNumber || value > highest) highest = value;
        anyNumber = true;
    }
    minimum = anyNull ? 0.0 : static_cast<float>(lowest);
    maximum = anyNumber ? static_cast<float>(highest) : 0.0;
}

std::string FindRegistryName(Dataset& dataset, const char* dataTable, const IndexKind& kind,
                             const char* source) {
    const std::string plain = std::string(kind.registryPrefix) + "_" + std::to_string(shash(source));
    for (int slot = 1; slot <= kMaxRegistrySlots; ++slot) {
        const std::string name = slot == 1 ? plain : plain + "_" + std::to_string(slot);
        if (!dataset.HasIndexTable(dataTable, name.c_str())) return name;
        std::string recorded;
        if (!dataset.GetIndexSource(dataTable, name.c_str(), recorded)) {
            if (slot == 1) return name;  // registered by an earlier program: trusted
            continue;
        }
        if (recorded == source) return name;
    }
    return plain;
}

double BuildAggregateIndex(Dataset& dataset, const IndexKind& kind, const char* dataTable,
                           const std::string& registryName, const Query& source,
                           const Query& conditions, const char* xColumn, const char* yColumn,
                           const ProgressMonitor& monitor, double gridSize, SourceShare* share,
                           int64_t sourceRows, const Query& rowsOfSource) {
    ProgressMonitor progress(monitor);
    Database& database = *dataset.GetDatabase();
    Transaction transaction(database);
    const std::string idx = PrepareIndexTable(dataset, kind, dataTable, registryName, source, xColumn, yColumn);
    if (idx.empty()) return gridSize;

    progress.SetDescription(kind.creatingDescription);
    std::vector<CellSums> ownCells;
    // Recorded under the source's text; read through whatever gives its rows fastest.
    const Query& rows = rowsOfSource.IsEmpty() ? source : rowsOfSource;
    const Query select("SELECT * FROM (%s) %s", rows.GetQuery(), conditions.GetQuery());
    // Counted with the source, not with its conditions.
    const int64_t knownRows = conditions.GetQuery()[0] == '\0' ? sourceRows : -1;
    const std::vector<CellSums>& cells =
        ReadCells(dataset, select, xColumn, yColumn, share, ownCells, progress, knownRows,
                  conditions.GetQuery()[0] == '\0' ? PlainTableOf(rows.GetQuery()) : std::string());
    // The writing starts here: from now on every page the build touches is kept until
    // the commit (the source's pages, read once, had no need of that).
    BuildSettings settings(database);
    StoredNumbers numbers(database);
    const IndexContent content = Aggregate(numbers, kind, registryName, cells, gridSize);
    WriteRows(database, numbers, content, idx, cells, progress);
    CreateSqlIndexes(dataset, kind, registryName, idx, xColumn, yColumn);

    // Rows read from a damaged file are not kept as an index.
    if (database.IsDamaged() || !transaction.Commit())
        Logf(LOG_ERROR, "Index table %s could not be saved; it will be built again next time.", idx.c_str());
    return content.gridSize;
}

BuildSettings::BuildSettings(Database& database) : database(database) {
    // Only the outermost scope on a connection changes and restores the setting.
    if (active == &database) return;
    outer = active;
    active = &database;
    owner = true;
    previousCache = SingleInteger(database, "PRAGMA cache_size");
    previousSpill = SingleInteger(database, "PRAGMA cache_spill");
    // Runs of 4 MiB sorted fastest, on one core, for a million rows; one run the size of
    // the whole index sorted a fifth slower, and helper threads cost more than they gave on
    // two cores. Written pages are kept up to 256 MiB, past which they go to the file as
    // they would have anyway.
    Apply(-4096, -262144);
    // Four helpers cut the write of a fresh million-cell plot's two tables and eight SQL
    // indexes from about 4.3 s to 3.0 s on 15 cores; on two cores helpers cost more than
    // they gave, and the load's own threads (a second reader, the raster, the soundness
    // check) want cores of their own meanwhile.
    previousThreads = SingleInteger(database, "PRAGMA threads");
    if (std::thread::hardware_concurrency() >= 8) SortThreads(4);
}

BuildSettings::~BuildSettings() {
    if (!owner) return;
    SortThreads(previousThreads);
    Apply(previousCache, previousSpill);
    active = outer;
}

thread_local const Database* BuildSettings::active = nullptr;

void BuildSettings::SortThreads(int64_t threads) {
    Statement set(database, ("PRAGMA threads = " + std::to_string(threads)).c_str());
    if (set.Ok()) set.Step();
}

void BuildSettings::Apply(int64_t cacheSize, int64_t spillSize) {
    // A spill size of 0 turns spilling off; any other is the number of pages (or, negative,
    // KiB) the cache may hold before it spills, whatever the cache size.
    const std::string pragmas[] = {"PRAGMA cache_size = " + std::to_string(cacheSize),
                                   "PRAGMA cache_spill = " + std::to_string(spillSize)};
    for (const std::string& pragma : pragmas) {
        Statement set(database, pragma.c_str());
        if (set.Ok()) set.Step();
    }
}

namespace grid_loading {

int SourceColumnCount(Dataset& dataset, const Query& source) {
    Statement probe(*dataset.GetDatabase(), source.GetQuery());
    if (probe.Ok() && probe.Step()) return probe.ColumnCount();
    if (probe.Ok() && probe.Done()) return 0;
    // Let the SQL layer run it once more so that the failure is logged as usual.
    dataset.RunQuery(source);
    return 0;
}

int64_t ReadSourceExtents(Dataset& dataset, const Query& source, const char* xColumn,
                          const char* yColumn, double& xMin, double& xMax, double& yMin,
                          double& yMax, ProgressMonitor& progress, SourceShare* share) {
    const char* text = source.GetQuery();
    std::vector<ExtentQuery> queries = {
        {Query("%s ORDER BY %s ASC LIMIT 1", text, xColumn), xColumn, false, &xMin},
        {Query("%s ORDER BY %s DESC LIMIT 1", text, xColumn), xColumn, true, &xMax},
        {Query("%s ORDER BY %s ASC LIMIT 1", text, yColumn), yColumn, false, &yMin},
        {Query("%s ORDER BY %s DESC LIMIT 1", text, yColumn), yColumn, true, &yMax},
    };
    // A whole table is named as such, so that the aggregate is the one the root reader ran.
    std::string table = PlainTableOf(text);
    // The long layout's plot source gives the grid's rows, so its extents are the grid's,
    // which the root reader of the same load has read already.
    if (table.empty() && std::strcmp(text, kLongPlotSource) == 0) table = "grid";
    const std::string from = table.empty() ? std::string("(") + text + ")" : table;
    return ReadOrderedExtents(dataset, from.c_str(), queries, progress, share);
}

bool IndexIsSound(Dataset& dataset, const char* idx, const char* xColumn, const char* yColumn,
                  const Query& source, int64_t sourceRows) {
    Database& database = *dataset.GetDatabase();
    // A view or virtual table of the file's own that took the name is never read as an
    // index: it could run for ever.
    if (database.HasSchemaTable(idx) && !dataset.HasStoredTable(idx)) {
        Logf(LOG_ERROR, "Index table %s is not a table; it is built again.", idx);
        return false;
    }
    std::vector<std::string> columns;
    {
        Statement info(database, "SELECT name FROM pragma_table_info(?1)");
        info.BindText(1, idx);
        while (info.Step()) columns.emplace_back(info.ColumnText(0));
    }
    if (columns.empty()) {
        Logf(LOG_ERROR, "Index table %s is missing; it is built again.", idx);
        return false;
    }
    const char* expected[] = {xColumn, yColumn, "count", "n", "e", "s", "w"};
    bool columnsMatch = columns.size() == 7;
    for (size_t i = 0; columnsMatch && i < 7; ++i)  // SQL names ignore case
        columnsMatch = strcasecmp(columns[i].c_str(), expected[i]) == 0;
    if (!columnsMatch) {
        Logf(LOG_ERROR, "Index table %s does not have the columns of an index table; it is built again.", idx);
        return false;
    }
    if (sourceRows < 0) {
        Statement count(database, (std::string("SELECT count(*) FROM (") + source.GetQuery() + ")").c_str());
        if (!count.Step()) return true;  // the source cannot be read: no reason to distrust the table
        sourceRows = count.ColumnInt(0);
    }
    Statement count(database, ("SELECT count(*) FROM " + QuotedIdentifier(idx)).c_str());
    if (!count.Step()) {
        Logf(LOG_ERROR, "Index table %s cannot be read (%s); it is built again.", idx, count.ErrorMessage());
        return false;
    }
    const int64_t rows = count.ColumnInt(0);
    if (rows != sourceRows) {
        Logf(LOG_ERROR, "Index table %s holds %lld rows for %lld rows of its source; it is built again.", idx,
             static_cast<long long>(rows), static_cast<long long>(sourceRows));
        return false;
    }
    return true;
}

void ReadIndexRange(Dataset& dataset, const char* idx, const char* xColumn, bool integerCounts,
                    double& minimum, double& maximum, double& gridSize, ProgressMonitor& progress) {
    // No table to read (its registration was refused, say in a file renamed while open,
    // which SQLite will no longer write): the range stays as it was.
    if (!idx || !*idx) {
        progress.IncProgress(3);
        return;
    }
    // A copy (the registry's buffer changes with the next lookup), quoted when not plain.
    const std::string table = TableIdentifier(idx);
    Result lowest = dataset.RunQuery(Query("SELECT count FROM %s ORDER BY count ASC LIMIT 1", table.c_str()));
    if (lowest.HasMore()) {
        Row row = lowest.Next();
        minimum = integerCounts ? row.GetInt("count") : row.GetFloat("count");
    }
    lowest.Delete();
    progress.IncProgress(1);
    Result highest = dataset.RunQuery(Query("SELECT count FROM %s ORDER BY count DESC LIMIT 1", table.c_str()));
    if (highest.HasMore()) {
        Row row = highest.Next();
        maximum = integerCounts ? row.GetInt("count") : row.GetFloat("count");
    }
    highest.Delete();
    progress.IncProgress(1);
    Result largest = dataset.RunQuery(
        Query("SELECT DISTINCT %s FROM %s ORDER BY %s DESC LIMIT 2", xColumn, table.c_str(), xColumn));
    if (largest.HasMore()) {
        const float first = largest.Next().GetFloat(xColumn);
        if (largest.HasMore()) gridSize = static_cast<double>(first) - largest.Next().GetFloat(xColumn);
    }
    largest.Delete();
    progress.IncProgress(1);
}

}  // namespace grid_loading
