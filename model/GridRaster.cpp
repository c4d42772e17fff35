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

    // Keep the stored neighbours only where the lattice does not give them.
    r.exceptional.assign((rows.size() + 63) / 64, 0);
    for (std::size_t row = 0; row < r.ys.size(); ++row) {
        for (std::size_t cell = r.RowBegin(row); cell < r.RowEnd(row); ++cell) {
            const std::array<float, 4>& stored = rows[cell].neighbours;
            if (r.DerivedNeighbours(cell, row) == stored) continue;
            r.exceptions.push_back(Exception{static_cast<uint32_t>(cell), stored});
            r.exceptional[cell / 64] |= uint64_t(1) << (cell % 64);
        }
        // Give up early rather than grow past the bound.
        if (r.exceptions.size() * sizeof(Exception) > MemoryBound(rows.size())) return nullptr;
    }
    r.exceptions.shrink_to_fit();
    if (r.MemoryBytes() > MemoryBound(rows.size())) return nullptr;
    return raster;
}

std::size_t GridRaster::MemoryBytes() const {
    return xs.size() * sizeof(double) + ys.size() * (sizeof(double) + sizeof(uint32_t) + sizeof(uint8_t)) +
           columns.size() * sizeof(uint32_t) + values.size() * sizeof(float) +
           exceptions.size() * sizeof(Exception) + exceptional.size() * sizeof(uint64_t);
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

std::array<float, 4> GridRaster::DerivedNeighbours(std::size_t cell, std::size_t row) const {
    const uint32_t column = ColumnOf(cell);
    const long long around[4] = {
        CellAt(row + 1, column),                                        // north: the next y
        CellAt(row, column + 1),                                        // east: the next x
        row > 0 ? CellAt(row - 1, column) : -1,                         // south
        column > 0 ? CellAt(row, column - 1) : -1,                      // west
    };
    std::array<float, 4> neighbours{};
    for (int slot = 0; slot < 4; ++slot)
        neighbours[slot] = around[slot] < 0 ? 0.0f : DerivedValue(static_cast<std::size_t>(around[slot]));
    return neighbours;
}

std::size_t GridRaster::RowOf(std::size_t cell) const {
    if (full) return cell / xs.size();
    return static_cast<std::size_t>(std::upper_bound(rowStart.begin(), rowStart.end() - 1, cell) - rowStart.begin()) - 1;
}

std::array<float, 4> GridRaster::ExceptionOf(std::size_t cell) const {
    const auto found = std::lower_bound(exceptions.begin(), exceptions.end(), cell,
                                        [](const Exception& e, std::size_t c) { return e.cell < c; });
    return found->neighbours;
}

std::array<float, 4> GridRaster::NeighboursOf(std::size_t cell) const {
    if (HasException(cell)) return ExceptionOf(cell);
    return DerivedNeighbours(cell, RowOf(cell));
}
