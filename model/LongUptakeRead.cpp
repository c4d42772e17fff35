/*
 * Works out each grid cell's total uptake and its number of drawing trees from the grid and
 * tree_uptake tables, grouping the rows in memory instead of in SQL. The grid is read first and
 * its keys get small numbers. An aggregate function called by SQLite then gathers the uptake rows,
 * with cell and tree already turned into numbers, into an object it reaches through a thread-local
 * pointer. Once that single step has ended, the rows are sorted by cell and summed tree by tree. A
 * failure on the way returns false and leaves the cell list empty.
 */
#include "model/LongUptakeRead.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "model/SourceValues.h"
#include "model/UptakeSource.h"
#include "support/HugePages.h"
#include "support/Log.h"

namespace {

const char* kRowsFunction = "qf_long_uptake_rows";

// The trees' names met so far, each given the next number: open addressing over one arena of
// bytes, since a std::string per row would cost an allocation for each of millions of rows.
class NameNumbers {
public:
    // The slot count stays a power of two, since a hash is turned into a slot by masking; -1 marks
    // a free slot.
    NameNumbers() : slots(1024, -1) {}

    // Probes from the hash's slot onwards until it meets the same name or a free slot. Numbers
    // follow first appearance: for the names B, A, B it returns 0, 1, 0.
    int32_t Number(const char* bytes, size_t length) {
        const uint64_t hash = Hash(bytes, length);
        size_t mask = slots.size() - 1;
        size_t i = static_cast<size_t>(hash) & mask;
        while (slots[i] >= 0) {
            const int32_t known = slots[i];
            const Entry& entry = entries[static_cast<size_t>(known)];
            if (entry.hash == hash && entry.length == length &&
                (length == 0 || std::memcmp(arena.data() + entry.offset, bytes, length) == 0))
                return known;
            i = (i + 1) & mask;
        }
        const int32_t number = static_cast<int32_t>(entries.size());
        // The entry keeps an offset, not a pointer, because the arena may move as it grows. It
        // must be taken before the append, while the arena's size is still where this name begins.
        entries.push_back(Entry{hash, arena.size(), length});
        arena.append(bytes, length);
        slots[i] = number;
        // At most half the slots are ever filled, so a probe surely reaches a free one. The 513th
        // name makes 1026 > 1024 and doubles the table to 2048.
        if (entries.size() * 2 > slots.size()) Grow();
        return number;
    }
    size_t Count() const { return entries.size(); }
    std::string Name(size_t number) const { return arena.substr(entries[number].offset, entries[number].length); }

private:
    struct Entry {
        uint64_t hash;
        size_t offset;
        size_t length;
    };
    static uint64_t Hash(const char* bytes, size_t length) {
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
        // Folds the high bits down, as the mask looks at the low ones only.
        return hash ^ (hash >> 29);
    }
    // Places every entry anew by its stored hash, without reading names again. No comparison is
    // needed, as the entries are already distinct.
    void Grow() {
        std::vector<int32_t> wider(slots.size() * 2, -1);
        const size_t mask = wider.size() - 1;
        for (size_t n = 0; n < entries.size(); ++n) {
            size_t i = static_cast<size_t>(entries[n].hash) & mask;
            while (wider[i] >= 0) i = (i + 1) & mask;
            wider[i] = static_cast<int32_t>(n);
        }
        slots.swap(wider);
    }

    std::vector<int32_t> slots;
    std::vector<Entry> entries;
    std::string arena;
};

// One row of tree_uptake with both names replaced by numbers, so that millions of them stay small
// and can index plain arrays.
struct UptakeRow {
    int32_t cell;  // the number of the cell's key (CellNumbers)
    int32_t tree;
    double value;
};

// The cells' keys, each given a number: a plain array over a range of keys the grid fills
// densely (the usual 1..N), a hash table otherwise.
class CellNumbers {
public:
    // Keys whose keyed flag is 0 get no number. Cells that repeat a key share one number, so the
    // numbers run without gaps from 0 to Count() - 1.
    void Build(const std::vector<int64_t>& keys, const std::vector<char>& keyed) {
        int64_t lowest = INT64_MAX, highest = INT64_MIN;
        size_t count = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keyed[i]) {
                lowest = std::min(lowest, keys[i]);
                highest = std::max(highest, keys[i]);
                ++count;
            }
        // The subtraction is unsigned because the distance between two signed keys can overflow.
        // The keys 1, 2 and 1000 lie 999 apart, below 4 * 3 + 1024 = 1036, so they get an array of
        // 1000 slots.
        dense = count > 0 && static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest) < 4 * count + 1024;
        if (dense) {
            base = lowest;
            table.assign(static_cast<size_t>(static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest)) + 1, -1);
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!keyed[i]) continue;
            // In the hash table, looking up a new key inserts it, which makes the size exceed the
            // numbers given so far; a repeated key leaves both equal and keeps its number.
            int32_t& slot = dense ? table[static_cast<size_t>(keys[i] - base)] : sparse[keys[i]];
            if (dense ? slot < 0 : sparse.size() > static_cast<size_t>(numbers)) slot = numbers++;
        }
    }
    // -1 for a key no cell has.
    int32_t Of(int64_t key) const {
        if (dense) {
            // The test against base comes first: a smaller key would wrap round in the unsigned
            // subtraction.
            if (key < base || static_cast<uint64_t>(key) - static_cast<uint64_t>(base) >= table.size()) return -1;
            return table[static_cast<size_t>(key - base)];
        }
        auto found = sparse.find(key);
        return found == sparse.end() ? -1 : found->second;
    }
    int32_t Count() const { return numbers; }

private:
    bool dense = false;
    int64_t base = 0;
    std::vector<int32_t> table;
    std::unordered_map<int64_t, int32_t> sparse;
    int32_t numbers = 0;
};

// What the SQL function fills while the statement runs. The cell numbers and the progress are
// borrowed and must be set before the first step.
struct RowsRead {
    const CellNumbers* cells = nullptr;
    NameNumbers trees;
    std::vector<UptakeRow> rows;
    int64_t withoutCell = 0;
    ProgressMonitor* progress = nullptr;
    int sinceProgress = 0;
    bool outOfMemory = false;
};

// The read running on this thread: SQLite calls the function on the thread that steps.
thread_local RowsRead* tRowsRead = nullptr;

// Called by SQLite once per row with gridcell_id, Tree and uptake. Outside a read the pointer is
// null and the call does nothing.
void CB_RowsStep(sqlite3_context* context, int count, sqlite3_value** arguments) {
    RowsRead* read = tRowsRead;
    if (!read || count != 3) return;
    if (++read->sinceProgress == 4096) {
        read->progress->IncProgress(read->sinceProgress);
        read->sinceProgress = 0;
    }
    sqlite3_value* id = arguments[0];
    int64_t key;
    const int type = sqlite3_value_type(id);
    const char* spelled = type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(id)) : nullptr;
    const int32_t cell = CellKeyOf(type, type == SQLITE_INTEGER ? sqlite3_value_int64(id) : 0,
                                   type == SQLITE_FLOAT ? sqlite3_value_double(id) : 0.0, spelled, key)
                             ? read->cells->Of(key)
                             : -1;
    // Leaves before the tree is numbered, so a tree found only in such rows never enters the list
    // of names.
    if (cell < 0) {
        ++read->withoutCell;
        return;
    }
    // The name as the tree's own source compares it with a text: by its bytes.
    const char* name = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count. A NULL name counts as the empty one.
    const size_t length = name ? static_cast<size_t>(sqlite3_value_bytes(arguments[1])) : 0;
    // NULL reads as 0, as total() reads it for the tree's own source.
    const double value = sqlite3_value_type(arguments[2]) == SQLITE_NULL ? 0.0 : sqlite3_value_double(arguments[2]);
    // An exception must not pass through SQLite's C frames, so it becomes an error of the
    // statement here.
    try {
        read->rows.push_back(UptakeRow{cell, read->trees.Number(name ? name : "", length), value});
    } catch (const std::bad_alloc&) {
        read->outOfMemory = true;
        sqlite3_result_error_nomem(context);
    }
}

// The rows were handed over through the thread's pointer, so the SQL result itself carries
// nothing.
void CB_RowsFinal(sqlite3_context* context) { sqlite3_result_null(context); }

// Preparing a call is enough to tell whether this connection already knows the function; the probe
// is never stepped.
bool RegisterRowsFunction(sqlite3* handle) {
    if (!handle) return false;
    // It stays registered: redefining a function is refused while a statement is active.
    if (Statement(handle, (std::string("SELECT ") + kRowsFunction + "(1, 2, 3)").c_str()).Ok()) return true;
    return sqlite3_create_function_v2(handle, kRowsFunction, 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                      CB_RowsStep, CB_RowsFinal, nullptr) == SQLITE_OK;
}

}  // namespace

// Compares the exact text, closing space included: a SELECT that means the same but is spelled
// differently gives false.
bool IsLongPlotSelect(const std::string& select) {
    return select == std::string("SELECT * FROM (") + kLongPlotSource + ") ";
}

// Fills cells in the order the grid's rows are read. Counts is optional and is written only on
// success.
bool ReadLongPlotCells(Database& database, std::vector<CellSums>& cells, ProgressMonitor& progress,
                       LongReadCounts* counts) {
    cells.clear();
    // The grid's cells: coordinates and keys.
    std::vector<int64_t> keys;
    std::vector<char> keyed;
    {
        Statement grid(database, "SELECT gridcell_id, x_coord, y_coord FROM grid");
        if (!grid.Ok()) {
            grid.LogFailure();
            return false;
        }
        RowKinds kinds;
        bool first = true;
        while (grid.Step()) {
            if (first) {
                kinds.Capture(grid);
                first = false;
            }
            int64_t key = 0;
            const int type = grid.ColumnType(0);
            keyed.push_back(CellKeyOf(type, grid.ColumnInt(0), grid.ColumnDouble(0),
                                      type == SQLITE_TEXT ? grid.ColumnText(0) : nullptr, key));
            keys.push_back(key);
            cells.push_back(CellSums{kinds.Float(grid, 1), kinds.Float(grid, 2), 0.0, 0});
        }
        // Step gives false at the end as well as on an error; Done tells them apart, so that half
        // a grid is not taken for a whole one.
        if (!grid.Done()) {
            grid.LogFailure();
            cells.clear();
            return false;
        }
    }
    CellNumbers numbers;
    numbers.Build(keys, keyed);
    // A cell without a usable key stays at -1 and keeps its total of 0 and no trees.
    std::vector<int32_t> numberOfCell(cells.size(), -1);
    for (size_t i = 0; i < cells.size(); ++i)
        if (keyed[i]) numberOfCell[i] = numbers.Of(keys[i]);
    std::vector<int64_t>().swap(keys);

    // The rows, in the table's order. The highest rowid stands in for the row count (one seek).
    RowsRead read;
    read.cells = &numbers;
    read.progress = &progress;
    {
        Statement highest(database, "SELECT max(rowid) FROM tree_uptake");
        // Deleted rows make this too high, which affects only the progress and the room reserved.
        const int64_t estimate = highest.Ok() && highest.Step() ? highest.ColumnInt(0) : 0;
        progress.SetTarget(static_cast<double>(std::max<int64_t>(estimate, 1)));
        progress.SetProgress(0);
        // Room for a census plot at once; a file claiming more rows grows the array as it goes.
        if (estimate > 0) ReserveHuge(read.rows, static_cast<size_t>(std::min<int64_t>(estimate, int64_t(1) << 24)));
    }
    if (!RegisterRowsFunction(database.GetHandle())) {
        Logf(LOG_ERROR, "The rows of tree_uptake cannot be read: the reading function could not be set up.");
        cells.clear();
        return false;
    }
    {
        Statement rows(database, (std::string("SELECT ") + kRowsFunction + "(gridcell_id, Tree, uptake) FROM tree_uptake").c_str());
        if (!rows.Ok()) {
            rows.LogFailure();
            cells.clear();
            return false;
        }
        // Set only around the step, as it points to a local object that must not be reached once
        // this function returns.
        tRowsRead = &read;
        // An aggregate without GROUP BY gives exactly one row, even for an empty table, so this
        // one step reads the whole table and false means failure.
        const bool stepped = rows.Step();
        tRowsRead = nullptr;
        if (!stepped || read.outOfMemory) {
            rows.LogFailure();
            cells.clear();
            return false;
        }
    }
    // The rows since the last full batch of 4096.
    progress.IncProgress(read.sinceProgress);

    // The rows grouped by cell, each cell's in the table's order (a stable counting sort).
    const size_t cellNumbers = static_cast<size_t>(numbers.Count());
    // After the sums, cell c owns order[start[c]] up to but not including order[start[c + 1]].
    // Rows of cells 0, 1, 0 count to {0, 2, 1}, sum to {0, 2, 3} and give the order 0, 2, 1.
    std::vector<uint32_t> start(cellNumbers + 1, 0);
    for (const UptakeRow& row : read.rows) ++start[static_cast<size_t>(row.cell) + 1];
    for (size_t c = 0; c < cellNumbers; ++c) start[c + 1] += start[c];
    std::vector<uint32_t> order(read.rows.size());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (size_t r = 0; r < read.rows.size(); ++r) order[next[static_cast<size_t>(read.rows[r].cell)]++] = static_cast<uint32_t>(r);
    }

    // Per cell: each tree's uptake (its rows summed), then the total in the order of the
    // trees' first rows and the count of those above 0.
    std::vector<double> total(cellNumbers, 0.0);
    std::vector<int> trees(cellNumbers, 0);
    // Holds the last cell each tree was met in, so nothing needs clearing between cells;
    // placeOf[tree] means something only while this equals the current cell.
    std::vector<int32_t> seenInCell(read.trees.Count(), -1);
    std::vector<uint32_t> placeOf(read.trees.Count(), 0);
    std::vector<double> sums;
    std::vector<uint8_t> repeats;
    int64_t repeated = 0;
    for (size_t c = 0; c < cellNumbers; ++c) {
        sums.clear();
        repeats.clear();
        for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const UptakeRow& row = read.rows[order[k]];
            const size_t tree = static_cast<size_t>(row.tree);
            if (seenInCell[tree] != static_cast<int32_t>(c)) {
                seenInCell[tree] = static_cast<int32_t>(c);
                placeOf[tree] = static_cast<uint32_t>(sums.size());
                sums.push_back(row.value);
                repeats.push_back(0);
            } else {
                sums[placeOf[tree]] += row.value;
                // Counted once per pair, at its second row.
                if (!repeats[placeOf[tree]]) {
                    repeats[placeOf[tree]] = 1;
                    ++repeated;
                }
            }
        }
        double sum = 0.0;
        int drawing = 0;
        for (double value : sums) {
            // Narrowed to single precision after a tree's rows are summed, not row by row. A sum
            // of 1e-50 becomes 0 and is not counted; a negative one lowers the total but is not
            // counted either.
            const float reading = static_cast<float>(value);
            sum += reading;
            if (reading > 0.0f) ++drawing;
        }
        total[c] = sum;
        trees[c] = drawing;
    }
    // Goes through the grid's cells, not the numbers, so that cells sharing a key each get the
    // same result.
    for (size_t i = 0; i < cells.size(); ++i)
        if (numberOfCell[i] >= 0) {
            cells[i].total = total[static_cast<size_t>(numberOfCell[i])];
            cells[i].trees = trees[static_cast<size_t>(numberOfCell[i])];
        }
    if (read.withoutCell > 0)
        Logf(LOG_ERROR, "%lld rows of tree_uptake name a gridcell_id the grid table lacks: they are left out.",
             static_cast<long long>(read.withoutCell));
    if (repeated > 0)
        Logf(LOG_ERROR, "%lld pairs of a cell and a tree have more than one row in tree_uptake: each pair's rows are summed.",
             static_cast<long long>(repeated));
    if (counts) {
        // Includes the rows left out, so this is every row the function was given.
        counts->rows = static_cast<int64_t>(read.rows.size()) + read.withoutCell;
        counts->withoutCell = read.withoutCell;
        counts->repeatedPairs = repeated;
        counts->trees.clear();
        // The names go out by number, which is the order of their first rows.
        for (size_t t = 0; t < read.trees.Count(); ++t) counts->trees.push_back(read.trees.Name(t));
    }
    return true;
}
