#include "model/GridRaster.h"

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>

#include "support/HugePages.h"

namespace {

enum RowKind : uint8_t {
    kCompleteRow = 0,  // one cell per distinct x, in x order: found by its rank
    kSortedRow = 1,    // x ranks strictly ascending: found by a binary search
    kOtherRow = 2,     // anything else: found by a scan from the end (the last one wins)
};

// Whether a coordinate can be picked by any window: the walk's bounds are finite doubles
// compared strictly, so nothing at or beyond the largest double ever is.
bool Pickable(double value) {
    return value > -DBL_MAX && value < DBL_MAX;
}

// A private in-memory connection that reads numbers the way the walk's SQL text is read.
class LiteralReader {
public:
    LiteralReader() {
        if (sqlite3_open_v2(":memory:", &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(connection);
            connection = nullptr;
        }
    }
    ~LiteralReader() { sqlite3_close(connection); }
    LiteralReader(const LiteralReader&) = delete;
    LiteralReader& operator=(const LiteralReader&) = delete;

    // The four texts as literals of one SELECT, read back as doubles.
    bool Read(const char* sql, double (&values)[4]) {
        if (!connection) return false;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
            sqlite3_finalize(statement);
            return false;
        }
        bool read = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_count(statement) == 4;
        for (int i = 0; read && i < 4; ++i) {
            const int type = sqlite3_column_type(statement, i);
            read = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
            values[i] = sqlite3_column_double(statement, i);
        }
        sqlite3_finalize(statement);
        return read;
    }

private:
    sqlite3* connection = nullptr;
};

// The distinct x of the rows, ascending. A lattice repeats the first row's x in every row:
// those are sorted once and every other x is only looked up (sorting a million copies
// cost more than the rest of the raster); x not found there are merged in at the end.
std::vector<double> DistinctXs(const std::vector<GridRaster::Row>& rows) {
    auto sortedDistinct = [](std::vector<double>& xs) {
        std::sort(xs.begin(), xs.end());
        // -0 and 0 are one value to SQL as to ==: one rank.
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    };
    std::size_t firstRowEnd = 0;
    while (firstRowEnd < rows.size() && rows[firstRowEnd].y == rows.front().y) ++firstRowEnd;
    std::vector<double> xs, others;
    for (std::size_t i = 0; i < firstRowEnd; ++i) xs.push_back(rows[i].x);
    sortedDistinct(xs);
    std::size_t next = 0;
    for (std::size_t i = firstRowEnd; i < rows.size(); ++i) {
        const double x = rows[i].x;
        if (next < xs.size() && xs[next] == x) {
            ++next;
            continue;
        }
        const auto found = std::lower_bound(xs.begin(), xs.end(), x);
        if (found != xs.end() && *found == x) next = static_cast<std::size_t>(found - xs.begin()) + 1;
        else others.push_back(x);
    }
    if (!others.empty()) {
        xs.insert(xs.end(), others.begin(), others.end());
        sortedDistinct(xs);
    }
    xs.shrink_to_fit();
    return xs;
}

}  // namespace

float GridRaster::NullValue() {
    return std::numeric_limits<float>::quiet_NaN();
}

// A value read from a table is never NaN (SQLite stores NaN as NULL), so NaN marks NULL.
bool GridRaster::NullMark(float value) {
    return std::isnan(value);
}

bool GridRaster::WindowOf(double xLow, double xHigh, double yLow, double yHigh, Window& window) {
    for (double bound : {xLow, xHigh, yLow, yHigh})
        if (!std::isfinite(bound)) return false;
    char sql[160];
    std::snprintf(sql, sizeof sql, "SELECT %.17g, %.17g, %.17g, %.17g", xLow, xHigh, yLow, yHigh);
    // One reader per thread: a connection is not shared between threads.
    thread_local LiteralReader reader;
    double values[4];
    if (!reader.Read(sql, values)) return false;
    window = Window{values[0], values[1], values[2], values[3]};
    return true;
}

bool GridRaster::Builder::InScanOrder() const {
    double last = -std::numeric_limits<double>::infinity();
    for (const Row& row : rows_) {
        if (!Pickable(row.x) || !Pickable(row.y)) continue;
        if (row.y < last) return false;
        last = row.y;
    }
    return true;
}

std::unique_ptr<GridRaster> GridRaster::Builder::FinishSortingByY() {
    auto byY = [](const Row& a, const Row& b) { return a.y < b.y; };
    // Tables written by the build are mostly in y order already.
    if (!std::is_sorted(rows_.begin(), rows_.end(), byY)) std::stable_sort(rows_.begin(), rows_.end(), byY);
    return Finish();
}

std::unique_ptr<GridRaster> GridRaster::Builder::Finish() {
    if (!InScanOrder()) return nullptr;
    std::unique_ptr<GridRaster> raster(new GridRaster);
    GridRaster& r = *raster;

    // Taken over and filtered in place: a copy of a million rows costs as much as the rest.
    std::vector<Row> rows;
    rows.swap(rows_);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const Row& row) { return !Pickable(row.x) || !Pickable(row.y); }),
               rows.end());
    if (rows.size() >= std::numeric_limits<uint32_t>::max()) return nullptr;

    r.xs = DistinctXs(rows);

    ReserveHuge(r.columns, rows.size());
    ReserveHuge(r.values, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (i == 0 || row.y != r.ys.back()) {
            r.ys.push_back(row.y);
            r.rowStart.push_back(static_cast<uint32_t>(i));
        }
        // Rows mostly go along x: the rank after the last one is tried before a search.
        const std::size_t next = r.columns.empty() ? 0 : r.columns.back() + 1;
        const std::size_t rank = next < r.xs.size() && r.xs[next] == row.x
                                     ? next
                                     : static_cast<std::size_t>(
                                           std::lower_bound(r.xs.begin(), r.xs.end(), row.x) - r.xs.begin());
        r.columns.push_back(static_cast<uint32_t>(rank));
        r.values.push_back(row.countIsNull ? NullValue() : static_cast<float>(row.count));
    }
    r.rowStart.push_back(static_cast<uint32_t>(rows.size()));
    r.ys.shrink_to_fit();
    r.rowStart.shrink_to_fit();

    r.rowKind.resize(r.ys.size());
    for (std::size_t row = 0; row < r.ys.size(); ++row) {
        const uint32_t begin = r.rowStart[row], end = r.rowStart[row + 1];
        bool complete = end - begin == r.xs.size(), sorted = true;
        for (uint32_t cell = begin; cell < end; ++cell) {
            if (r.columns[cell] != cell - begin) complete = false;
            if (cell > begin && r.columns[cell] <= r.columns[cell - 1]) sorted = false;
        }
        r.rowKind[row] = complete ? kCompleteRow : sorted ? kSortedRow : kOtherRow;
    }
    r.full = std::all_of(r.rowKind.begin(), r.rowKind.end(), [](uint8_t kind) { return kind == kCompleteRow; });
    if (r.full) {
        std::vector<uint32_t>().swap(r.rowStart);
        std::vector<uint8_t>().swap(r.rowKind);
        std::vector<uint32_t>().swap(r.columns);
    }

    if (r.MemoryBytes() > MemoryBound(rows.size())) return nullptr;
    return raster;
}

std::size_t GridRaster::MemoryBytes() const {
    return xs.size() * sizeof(double) + ys.size() * (sizeof(double) + sizeof(uint32_t) + sizeof(uint8_t)) +
           columns.size() * sizeof(uint32_t) + values.size() * sizeof(float);
}

long long GridRaster::CellAt(std::size_t row, uint32_t column) const {
    if (row >= ys.size() || column >= xs.size()) return -1;
    const std::size_t begin = RowBegin(row), end = RowEnd(row);
    switch (KindOf(row)) {
    case kCompleteRow:
        return static_cast<long long>(begin) + column;
    case kSortedRow: {
        const auto first = columns.begin() + begin, last = columns.begin() + end;
        const auto found = std::lower_bound(first, last, column);
        return found != last && *found == column ? found - columns.begin() : -1;
    }
    default:
        for (std::size_t cell = end; cell > begin; --cell)
            if (columns[cell - 1] == column) return static_cast<long long>(cell) - 1;
        return -1;
    }
}

bool GridRaster::RegularAxis(const std::vector<double>& axis, double cellSize) {
    // A reading a hair from the next one, or one that has two neighbours on a side, needs
    // the search.
    for (std::size_t i = 0; i + 1 < axis.size(); ++i) {
        const double here = Single(axis[i]);
        if (!OneCellBeyond(here, Single(axis[i + 1]), cellSize)) return false;
        if (i + 2 < axis.size() && OneCellBeyond(here, Single(axis[i + 2]), cellSize)) return false;
    }
    return true;
}

long long GridRaster::LastInRow(std::size_t row, std::size_t firstColumn, std::size_t endColumn) const {
    if (row >= ys.size() || firstColumn >= endColumn) return -1;
    const std::size_t begin = RowBegin(row), end = RowEnd(row);
    switch (KindOf(row)) {
    case kCompleteRow:
        return static_cast<long long>(begin + std::min(endColumn, xs.size())) - 1;
    case kSortedRow: {
        // Ascending ranks: the cells of the range are consecutive, the last one before endColumn.
        const auto first = columns.begin() + begin, last = columns.begin() + end;
        const auto past = std::lower_bound(first, last, static_cast<uint32_t>(endColumn));
        return past != first && *(past - 1) >= firstColumn ? (past - 1) - columns.begin() : -1;
    }
    default:
        for (std::size_t cell = end; cell > begin; --cell)
            if (columns[cell - 1] >= firstColumn && columns[cell - 1] < endColumn)
                return static_cast<long long>(cell) - 1;
        return -1;
    }
}

std::array<float, 4> GridRaster::ValuesOf(const long long (&cells)[4]) const {
    std::array<float, 4> neighbours{};
    for (int slot = 0; slot < 4; ++slot)
        neighbours[slot] = cells[slot] < 0 ? 0.0f : DerivedValue(static_cast<std::size_t>(cells[slot]));
    return neighbours;
}

std::array<float, 4> GridRaster::RankNeighbours(std::size_t row, std::size_t column) const {
    const uint32_t rank = static_cast<uint32_t>(column);
    const long long around[4] = {
        CellAt(row + 1, rank),                 // north: the next y
        CellAt(row, rank + 1),                 // east: the next x
        row > 0 ? CellAt(row - 1, rank) : -1,  // south
        rank > 0 ? CellAt(row, rank - 1) : -1,  // west
    };
    return ValuesOf(around);
}

std::array<float, 4> GridRaster::LatticeNeighbours(std::size_t row, std::size_t column, double cellSize) const {
    if (!(cellSize > 0) || !std::isfinite(cellSize)) {
        const long long none[4] = {-1, -1, -1, -1};
        return ValuesOf(none);
    }
    // The ranks [begin, end) of an axis whose readings pass a test that, once passed, stays
    // passed along the axis (single precision keeps the order, ties aside).
    struct Ranks {
        std::size_t begin, end;
    };
    auto firstPassing = [](const std::vector<double>& axis, auto&& passes) {
        std::size_t low = 0, high = axis.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (passes(Single(axis[middle]))) high = middle;
            else low = middle + 1;
        }
        return low;
    };
    // The ranks read as `at`; those one cell beyond it; those it lies one cell beyond. The
    // tests are OneCellBeyond's own, split at its two bounds.
    auto same = [&](const std::vector<double>& axis, double at) {
        return Ranks{firstPassing(axis, [at](double v) { return v >= at; }),
                     firstPassing(axis, [at](double v) { return v > at; })};
    };
    auto beyond = [&](const std::vector<double>& axis, double at) {
        return Ranks{firstPassing(axis, [&](double v) { return (v - at) / cellSize >= 0.5; }),
                     firstPassing(axis, [&](double v) { return (v - at) / cellSize >= 1.5; })};
    };
    auto before = [&](const std::vector<double>& axis, double at) {
        return Ranks{firstPassing(axis, [&](double v) { return (at - v) / cellSize < 1.5; }),
                     firstPassing(axis, [&](double v) { return (at - v) / cellSize < 0.5; })};
    };
    // The last cell walked in these rows and columns: cells are numbered in walk order.
    auto lastOf = [&](Ranks rows, Ranks columnRanks) {
        long long last = -1;
        for (std::size_t r = rows.begin; r < rows.end; ++r)
            last = std::max(last, LastInRow(r, columnRanks.begin, columnRanks.end));
        return last;
    };
    const double x = Single(xs[column]), y = Single(ys[row]);
    const Ranks sameRow = same(ys, y), sameColumn = same(xs, x);
    const long long around[4] = {
        lastOf(beyond(ys, y), sameColumn),
        lastOf(sameRow, beyond(xs, x)),
        lastOf(before(ys, y), sameColumn),
        lastOf(sameRow, before(xs, x)),
    };
    return ValuesOf(around);
}

std::size_t GridRaster::RowOf(std::size_t cell) const {
    if (full) return cell / xs.size();
    return static_cast<std::size_t>(std::upper_bound(rowStart.begin(), rowStart.end() - 1, cell) - rowStart.begin()) - 1;
}

std::array<float, 4> GridRaster::NeighboursOf(std::size_t cell, double cellSize) const {
    const std::size_t row = RowOf(cell);
    return LatticeNeighbours(row, ColumnOf(cell), cellSize);
}
