#include "model/AggregateIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "data/common.h"
#include "model/FixedDecimal.h"
#include "model/ReadCache.h"
#include "model/SourceRead.h"
#include "model/SourceValues.h"
#include "support/BulkMemory.h"
#include "support/Log.h"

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

// What the index stores as a cell's count: total uptake or number of trees.
double MeasureOf(const IndexKind& kind, const CellSums& cell) {
    return kind.measure == IndexKind::TotalUptake ? cell.total : cell.trees;
}

int64_t SingleInteger(Database& database, const char* sql) {
    Statement statement(database, sql);
    return statement.Ok() && statement.Step() ? statement.ColumnInt(0) : -1;
}

// The stored name the registry gives (data table, name): "_idx_<table>_<name>", cut to 255.
std::string IndexTableName(const char* dataTable, const std::string& name) {
    std::string table = std::string("_idx_") + dataTable + "_" + name;
    if (table.size() > 255) table.resize(255);
    return table;
}

void CreateSqlIndexes(Dataset& dataset, const IndexKind& kind, const std::string& registryName,
                      const std::string& idx, const char* xColumn, const char* yColumn) {
    // The plain registry name gives the hash itself; a suffixed one keeps its suffix so
    // that the index names of two sources with one hash never clash.
    const char* suffix = registryName.c_str() + std::strlen(kind.registryPrefix) + 1;
    const char* infix = kind.sqlIndexInfix;
    dataset.RunQuery(Query("CREATE INDEX TB_IDX_LOCATION_XY_%s_%s on %s (%s, %s)", infix, suffix,
                           idx.c_str(), xColumn, yColumn));
    dataset.RunQuery(
        Query("CREATE INDEX TB_IDX_LOCATION_X_%s_%s on %s (%s)", infix, suffix, idx.c_str(), xColumn));
    dataset.RunQuery(
        Query("CREATE INDEX TB_IDX_LOCATION_Y_%s_%s on %s (%s)", infix, suffix, idx.c_str(), yColumn));
    dataset.RunQuery(Query("CREATE INDEX TB_IDX_COUNT_%s_%s on %s (count)", infix, suffix, idx.c_str()));
}

// ---------------------------------------------------------------------------------------
// Fast build. A neighbour is found where a stored coordinate equals the six-decimal text of
// a computed one; below kExactFixedLimit equal texts are exactly equal stored doubles, so
// cells are matched by their integer millionths in memory and each row is written once,
// complete, in source order (later updates of a cell win, as row-by-row updates would).

struct CellKey {
    int64_t x;
    int64_t y;
    uint32_t row;
    bool operator<(const CellKey& other) const {
        if (x != other.x) return x < other.x;
        if (y != other.y) return y < other.y;
        return row < other.row;
    }
};

// Single-precision reading of the stored six-decimal text.
float StoredFloat(const Micros& micros) { return static_cast<float>(MicrosToDouble(micros)); }

bool AllWithinExactRange(const IndexKind& kind, const std::vector<CellSums>& cells) {
    Micros scratch;
    for (const CellSums& cell : cells)
        if (!ToMicros(cell.x, scratch) || !ToMicros(cell.y, scratch) || !ToMicros(MeasureOf(kind, cell), scratch))
            return false;
    return true;
}

Micros FixedOf(double value) {
    Micros micros;
    ToMicros(value, micros);  // callers checked the range (AllWithinExactRange)
    return micros;
}

// Two largest distinct stored x, read back in single precision; gridSize when fewer.
double GridSizeOf(const std::vector<CellSums>& cells, double gridSize) {
    bool haveFirst = false, haveSecond = false;
    Micros first, second;
    for (const CellSums& cell : cells) {
        const Micros x = FixedOf(cell.x);
        if (!haveFirst || x.value > first.value) {
            if (haveFirst) {
                second = first;
                haveSecond = true;
            }
            first = x;
            haveFirst = true;
        } else if (x.value < first.value && (!haveSecond || x.value > second.value)) {
            second = x;
            haveSecond = true;
        }
    }
    if (!haveSecond) return gridSize;
    return static_cast<double>(StoredFloat(first)) - static_cast<double>(StoredFloat(second));
}

// Binds six-decimal numbers so that they are stored exactly as their "%f" texts would be.
// A text bound to a REAL column is converted by SQLite's own parser, which differs from the
// C library's now and then; so SQLite converts each distinct text once, and the rows are
// bound with the number it gave (a number and the text it came from are stored alike). Past
// a limit on distinct values the texts themselves are bound.
class FixedBinder {
public:
    explicit FixedBinder(Database& database) : cast(database, "SELECT CAST(?1 AS REAL)") {}

    void Bind(Statement& statement, int position, const Micros& micros) {
        // -0.000000 and 0.000000 are different texts.
        const int64_t key = micros.value * 2 + (micros.negative ? 1 : 0);
        const auto found = known.find(key);
        if (found != known.end()) {
            statement.BindDouble(position, found->second);
            return;
        }
        char text[32];
        MicrosText(micros, text);
        if (known.size() < kMaxRemembered && cast.Ok()) {
            cast.Reset();
            cast.BindText(1, text);
            if (cast.Step() && cast.ColumnType(0) == SQLITE_FLOAT) {
                const double value = cast.ColumnDouble(0);
                known.emplace(key, value);
                statement.BindDouble(position, value);
                return;
            }
        }
        statement.BindText(position, text);
    }

private:
    static const size_t kMaxRemembered = 1 << 18;
    Statement cast;
    std::unordered_map<int64_t, double> known;
};

// The stored count as it reads back: single precision for uptake, an integer for trees.
float StoredCount(const IndexKind& kind, const CellSums& cell) {
    return kind.measure == IndexKind::TotalUptake ? StoredFloat(FixedOf(cell.total)) : static_cast<float>(cell.trees);
}

double FastBuild(Dataset& dataset, const IndexKind& kind, const std::string& idx,
                 const std::vector<CellSums>& cells, double gridSize, ProgressMonitor& progress) {
    const size_t count = cells.size();
    const double size = GridSizeOf(cells, gridSize);

    std::vector<CellKey> keys;
    ReserveHuge(keys, count);
    for (size_t i = 0; i < count; ++i)
        keys.push_back(CellKey{FixedOf(cells[i].x).value, FixedOf(cells[i].y).value, static_cast<uint32_t>(i)});
    std::sort(keys.begin(), keys.end());

    // neighbours[4 * row + slot]: the count written there, 0 where nothing was written (a
    // written count is never 0). Floats hold uptake counts and tree counts exactly.
    std::vector<float> neighbours;
    ReserveHuge(neighbours, 4 * count);
    neighbours.assign(4 * count, 0.0f);
    auto assign = [&](double x, double y, int slot, float value) {
        Micros mx, my;
        if (!ToMicros(x, mx) || !ToMicros(y, my)) return;  // beyond every stored coordinate
        auto range = std::equal_range(keys.begin(), keys.end(), CellKey{mx.value, my.value, 0},
                                      [](const CellKey& a, const CellKey& b) {
                                          return a.x != b.x ? a.x < b.x : a.y < b.y;
                                      });
        for (auto it = range.first; it != range.second; ++it) neighbours[4 * it->row + slot] = value;
    };
    for (size_t i = 0; i < count; ++i) {
        const float value = StoredCount(kind, cells[i]);
        const bool updates = kind.measure == IndexKind::TotalUptake ? value != 0.0f : value >= 1.0f;
        if (!updates) continue;
        const double x = StoredFloat(FixedOf(cells[i].x));
        const double y = StoredFloat(FixedOf(cells[i].y));
        assign(x, y - size, kNorth, value);
        assign(x - size, y, kEast, value);
        assign(x, y + size, kSouth, value);
        assign(x + size, y, kWest, value);
    }
    std::vector<CellKey>().swap(keys);

    progress.SetTarget(static_cast<double>(count));
    progress.SetProgress(0);
    Database& database = *dataset.GetDatabase();
    // Rows go in source order, several per statement: one step per row costs more than the
    // row itself. The rest that does not fill a whole statement goes in one by one.
    const std::string insertInto = "INSERT INTO " + QuoteIdentifier(idx) + " VALUES";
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
        return size;
    }
    FixedBinder binder(database);
    auto bindRow = [&](Statement& insert, int base, size_t i) {
        binder.Bind(insert, base + 1, FixedOf(cells[i].x));
        binder.Bind(insert, base + 2, FixedOf(cells[i].y));
        if (kind.measure == IndexKind::TotalUptake)
            binder.Bind(insert, base + 3, FixedOf(cells[i].total));
        else
            insert.BindInt(base + 3, cells[i].trees);
        for (int slot = 0; slot < 4; ++slot) {
            const float value = neighbours[4 * i + slot];
            if (value == 0.0f)
                insert.BindInt(base + 4 + slot, 0);
            else if (kind.measure == IndexKind::TotalUptake)
                binder.Bind(insert, base + 4 + slot, FixedOf(value));
            else
                insert.BindInt(base + 4 + slot, static_cast<int64_t>(value));
        }
    };
    auto isEmpty = [&](size_t i) {
        const bool noMeasure = kind.measure == IndexKind::TotalUptake ? FixedOf(cells[i].total).value == 0
                                                                      : cells[i].trees == 0;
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
                    binder.Bind(insert, static_cast<int>(2 * r) + 1, FixedOf(cells[i + r].x));
                    binder.Bind(insert, static_cast<int>(2 * r) + 2, FixedOf(cells[i + r].y));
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
    return size;
}

// ---------------------------------------------------------------------------------------
// Plain build for values the fast one cannot match exactly (huge or non-finite numbers):
// the row-by-row inserts and neighbour updates, prepared once and run in the transaction.

// "%f" text, or false when it would not be a number in SQL (inf, nan).
bool FixedText(double value, char* text) {
    std::snprintf(text, 64, "%f", value);
    return std::isfinite(value);
}

void BindNumber(Statement& statement, int position, double value) {
    char text[64];
    // Text keeps the stored value exactly what the six-decimal SQL literal would give; a
    // non-finite value has no literal and is stored as a number rather than lost.
    if (FixedText(value, text))
        statement.BindText(position, text);
    else
        statement.BindDouble(position, value);
}

double PlainBuild(Dataset& dataset, const IndexKind& kind, const std::string& idx,
                  const char* xColumn, const char* yColumn, const std::vector<CellSums>& cells,
                  double gridSize, ProgressMonitor& progress) {
    Database& database = *dataset.GetDatabase();
    const std::string table = QuoteIdentifier(idx);
    {
        Statement insert(database, ("INSERT INTO " + table + " VALUES(?, ?, ?, 0, 0, 0, 0)").c_str());
        for (const CellSums& cell : cells) {
            BindNumber(insert, 1, cell.x);
            BindNumber(insert, 2, cell.y);
            if (kind.measure == IndexKind::TotalUptake)
                BindNumber(insert, 3, cell.total);
            else
                insert.BindInt(3, cell.trees);
            insert.Step();
            insert.Reset();
        }
    }
    const std::string x = QuoteIdentifier(xColumn);
    const std::string y = QuoteIdentifier(yColumn);
    double size = gridSize;
    {
        Statement distinct(database,
                           ("SELECT DISTINCT " + x + " FROM " + table + " ORDER BY " + x + " DESC LIMIT 2").c_str());
        RowKinds kinds;
        float values[2];
        int found = 0;
        while (found < 2 && distinct.Step()) {
            if (found == 0) kinds.Capture(distinct);
            values[found++] = kinds.Float(distinct, 0);
        }
        if (found == 2) size = static_cast<double>(values[0]) - static_cast<double>(values[1]);
    }

    struct StoredCell {
        float x, y;
        double count;
    };
    std::vector<StoredCell> stored;
    {
        Statement all(database, ("SELECT * FROM " + table).c_str());
        RowKinds kinds;
        bool first = true;
        while (all.Step()) {
            if (first) kinds.Capture(all);
            first = false;
            const double count = kind.measure == IndexKind::TotalUptake ? kinds.Float(all, kColumnCount)
                                                                        : kinds.Int(all, kColumnCount);
            stored.push_back(StoredCell{kinds.Float(all, kColumnX), kinds.Float(all, kColumnY), count});
        }
    }
    progress.SetTarget(static_cast<double>(stored.size()));
    progress.SetProgress(0);
    const char* names[4] = {"n", "e", "s", "w"};
    std::vector<Statement> updates;
    for (const char* name : names)
        updates.emplace_back(database, ("UPDATE " + table + " SET " + name + " = ? WHERE " + x + " = ? AND " + y +
                                        " = ?").c_str());
    SteppedProgress stepped(progress);
    for (const StoredCell& cell : stored) {
        const bool updatesNeighbours = kind.measure == IndexKind::TotalUptake ? cell.count != 0.0 : cell.count >= 1;
        if (updatesNeighbours) {
            const double targets[4][2] = {{cell.x, cell.y - size},
                                          {cell.x - size, cell.y},
                                          {cell.x, cell.y + size},
                                          {cell.x + size, cell.y}};
            for (int slot = 0; slot < 4; ++slot) {
                char value[64], tx[64], ty[64];
                // An update whose SQL text would hold "inf" or "nan" could not run at all.
                if (!FixedText(targets[slot][0], tx) || !FixedText(targets[slot][1], ty)) continue;
                Statement& update = updates[static_cast<size_t>(slot)];
                if (kind.measure == IndexKind::TotalUptake) {
                    if (!FixedText(cell.count, value)) continue;
                    update.BindText(1, value);
                } else {
                    update.BindInt(1, static_cast<int64_t>(cell.count));
                }
                update.BindText(2, tx);
                update.BindText(3, ty);
                update.Step();
                update.Reset();
            }
        }
        stepped.Step();
    }
    return size;
}

}  // namespace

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
                           const ProgressMonitor& monitor, double gridSize) {
    ProgressMonitor progress(monitor);
    Database& database = *dataset.GetDatabase();
    BulkMemoryScope bulkMemory;
    // The other kind of index of this source may just have read it, with nothing changed
    // since its build was committed (this is checked before this build writes anything).
    const Query select("SELECT * FROM (%s) %s", source.GetQuery(), conditions.GetQuery());
    const std::string readKey = std::string(select.GetQuery()) + '\n' + xColumn + '\n' + yColumn;
    const DataVersion before = VersionOf(database);
    std::vector<CellSums> cells;
    const bool readBefore = read_cache::TakeCells(before, readKey, cells);
    Transaction transaction(database);

    const char* name = registryName.c_str();
    if (dataset.HasIndexTable(dataTable, name)) dataset.DropIndexTable(dataTable, name);
    // An unregistered table of that name is debris from an interrupted earlier program;
    // registering it as it stands would mix its rows into the new index.
    const std::string expected = IndexTableName(dataTable, registryName);
    Statement debris(database, ("DROP TABLE IF EXISTS " + QuoteIdentifier(expected)).c_str());
    if (debris.Ok()) debris.Step();

    const std::string idx = dataset.NewIndexTable(dataTable, name, Query(kind.columnsFormat, xColumn, yColumn));
    if (idx.empty()) return gridSize;
    dataset.SetIndexSource(dataTable, name, source.GetQuery());

    progress.SetDescription(kind.creatingDescription);
    if (readBefore) {
        progress.SetTarget(static_cast<double>(cells.size()));
        progress.IncProgress(static_cast<double>(cells.size()));
    } else {
        Result listing = dataset.RunQuery(select);  // row count for the progress, names, failures logged
        const int rows = listing.NumRows();
        progress.SetTarget(rows);
        const std::string plainTable = *conditions.GetQuery() ? "" : PlainTableOf(source.GetQuery());
        ReadSourceCells(database, select, listing.GetColumns(), xColumn, yColumn, plainTable, rows, cells, progress);
        listing.Delete();
    }
    // The writing starts here: from now on every page the build touches is kept until
    // the commit (the source's pages, read once, had no need of that).
    BuildSettings settings(database);
    const double size = AllWithinExactRange(kind, cells)
                            ? FastBuild(dataset, kind, idx, cells, gridSize, progress)
                            : PlainBuild(dataset, kind, idx, xColumn, yColumn, cells, gridSize, progress);
    CreateSqlIndexes(dataset, kind, registryName, idx, xColumn, yColumn);

    const bool committed = transaction.Commit();
    if (committed) {
        // The build wrote only its own tables: what was read before it still holds. A read
        // taken over from the other kind of index has served both and is let go.
        const DataVersion after = VersionOf(database);
        read_cache::CarryOver(database, select, before, after);
        if (!readBefore) read_cache::KeepCells(after, readKey, cells);
    } else {
        Logf(LOG_ERROR, "Index table %s could not be saved; it will be built again next time.", idx.c_str());
    }
    return size;
}

BuildSettings::BuildSettings(Database& database) : database(database) {
    // Only the outermost scope on a connection changes and restores the setting.
    if (active == &database) return;
    outer = active;
    active = &database;
    owner = true;
    previousCache = SingleInteger(database, "PRAGMA cache_size");
    previousThreads = SingleInteger(database, "PRAGMA threads");
    Apply(-262144, 2);
}

BuildSettings::~BuildSettings() {
    if (!owner) return;
    Apply(previousCache, previousThreads);
    active = outer;
}

thread_local const Database* BuildSettings::active = nullptr;

void BuildSettings::Apply(int64_t cacheSize, int64_t threads) {
    // The cache size also bounds how much an index sort keeps in memory before it spills
    // to a temporary file;
    // helper threads let the sorts of the index creation use a second core.
    const std::string pragmas[] = {"PRAGMA cache_size = " + std::to_string(cacheSize),
                                   "PRAGMA threads = " + std::to_string(threads < 0 ? 0 : threads)};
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

void ReadSourceExtents(Dataset& dataset, const Query& source, const char* xColumn,
                       const char* yColumn, double& xMin, double& xMax, double& yMin,
                       double& yMax, ProgressMonitor& progress) {
    const char* text = source.GetQuery();
    std::vector<ExtentQuery> queries = {
        {Query("%s ORDER BY %s ASC LIMIT 1", text, xColumn), xColumn, false, &xMin},
        {Query("%s ORDER BY %s DESC LIMIT 1", text, xColumn), xColumn, true, &xMax},
        {Query("%s ORDER BY %s ASC LIMIT 1", text, yColumn), yColumn, false, &yMin},
        {Query("%s ORDER BY %s DESC LIMIT 1", text, yColumn), yColumn, true, &yMax},
    };
    // A whole table is named as such, so that the aggregate is the one the root reader ran.
    const std::string table = PlainTableOf(text);
    const std::string from = table.empty() ? std::string("(") + text + ")" : table;
    ReadOrderedExtents(dataset, from.c_str(), queries, progress);
}

void ReadIndexRange(Dataset& dataset, const char* idx, const char* xColumn, bool integerCounts,
                    double& minimum, double& maximum, double& gridSize, ProgressMonitor& progress) {
    const std::string table = idx;  // the registry's buffer changes with the next lookup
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
