#ifndef QUILLFEN_MODEL_GRIDRASTER_H
#define QUILLFEN_MODEL_GRIDRASTER_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/Lattice.h"
#include "support/HugePages.h"

// The rows of one grid's index table held in memory, so that every grid layer can be drawn
// at any window without walking the table through SQL.
//
// What the layers are drawn from must stay exactly what the SQL walk hands them. The walk
// ("SELECT * FROM (idx) WHERE x > A AND x < B AND y > C AND y < D"; the cloud form adds a
// condition on count, the isoline form reads a wider window and marks the cells of this
// one in a column of its own) runs one index range scan, so its rows
// come in one fixed order, whatever the window, and a window only picks some of them. The
// raster therefore keeps the rows in the order of that scan and picks by the same open
// bounds, compared with the stored double coordinates, the bounds parsed as SQLite parses
// the walk's "%.17g" texts (see WindowOf). Values are kept as the walk reads them: single
// precision, a NULL count marked apart. The scan the schema gives today goes along y (the
// y index: y, then row id), which the layout below relies on; a table whose scan goes
// otherwise is not held as a raster (ReadIndexRaster) and is drawn through SQL.
//
// Layout: cells in scan order, grouped by y (a row per distinct y); per cell its value and
// the rank of its x among the distinct x: 8 bytes a cell plus a little per distinct x and
// y. A full lattice (every row one cell per x, in x order) keeps only the values: 4 bytes.
// A table that would need more than kMaxBytesPerCell is not held (Finish gives null).
//
// The four neighbours the isolines need are found on the grid's lattice (model/Lattice.h),
// not read from the table's n, e, s, w: those were matched by stepping the coordinates by
// the grid size in floating point, which misses most neighbours when the cell size is not
// exact in binary (0.1, 0.3, ...). Where every distinct x and y has the next one as its only
// neighbour, a cell's neighbours are the cells one rank away, found without any search.
//
// Everything that must change together with this: the walk texts in render/GridCellWalk.cpp,
// render/*GridDataRenderer.cpp and render/ViewTransform.cpp (VisibleCellsCondition), the
// index schema in model/AggregateIndex.cpp, the isolines' SQL walk, which finds the
// neighbours by the same rule on its own, by coordinates (render/IsolineGridDataRenderer.cpp;
// its text is also checked in model/IndexRaster.cpp), and tests/render/RasterIdentityTests.cpp,
// which draws every grid layer both ways and compares every pixel.
class GridRaster {
public:
    // The memory bound: this much a cell, plus a fixed allowance that only the smallest
    // tables (a handful of cells, each with its own x and y) come near.
    static constexpr std::size_t kMaxBytesPerCell = 16;
    static constexpr std::size_t kFixedAllowance = 1024;
    static std::size_t MemoryBound(std::size_t cells) { return kMaxBytesPerCell * cells + kFixedAllowance; }

    // Slots of the neighbour values, in the index table's column order.
    enum Neighbour { North, East, South, West };

    // One index row as read from the table (or as the build writes it).
    struct Row {
        double x = 0, y = 0;
        double count = 0;          // the stored count
        bool countIsNull = false;  // a NULL count (a NaN total): read as 0, never passes a comparison
    };

    // Collects rows in scan order (for today's schema: ascending y, then row id), then
    // builds the raster. Rows whose coordinates no window can pick (not finite, or at the
    // largest double) may be left out or added: they are dropped.
    class Builder {
    public:
        void Reserve(std::size_t rows) { ReserveHuge(rows_, rows); }
        void Add(const Row& row) { rows_.push_back(row); }
        // False when the rows are not in ascending y (the raster cannot reproduce their order).
        bool InScanOrder() const;
        // Null when the rows are not in scan order or the raster would exceed its memory bound.
        std::unique_ptr<GridRaster> Finish();
        // For rows added in row id order where the walks scan an index on y alone (which
        // gives ascending y, then row id): sorts them stably by y first, then Finish.
        std::unique_ptr<GridRaster> FinishSortingByY();

    private:
        std::vector<Row> rows_;
    };

    // The open bounds of a walk: a cell is picked when xLow < x < xHigh and yLow < y < yHigh.
    struct Window {
        double xLow, xHigh, yLow, yHigh;
    };
    // The window of the walk whose condition prints these bounds with "%.17g": each one as
    // SQLite parses that text (which now and then differs from the C library in the last
    // bit). False when a bound is not finite: the walk's text then does not run at all.
    static bool WindowOf(double xLow, double xHigh, double yLow, double yHigh, Window& window);

    // Calls visit(x, y, value, cell) for every cell of the window in scan order; x and y in
    // single precision as the walk reads them, value in single precision (0 for a NULL
    // count, as the walk reads it); cell identifies the cell for IsNull and NeighboursOf.
    template <typename Visit>
    void ForEach(const Window& window, Visit&& visit) const;
    // As ForEach, with what the isolines need of each cell as well:
    // visit(x, y, value, isNull, neighbours), neighbours as NeighboursOf gives them on the
    // lattice of this cell size. A cell whose four neighbours equal its value draws no line
    // and may be left out. A full lattice whose distinct x and y are regular (see above) is
    // walked without looking anything up: the isolines look at every cell of the window.
    template <typename Visit>
    void ForEachWithNeighbours(const Window& window, double cellSize, Visit&& visit) const;

    bool IsNull(std::size_t cell) const { return NullMark(values[cell]); }
    // The counts of a cell's four neighbours n, e, s, w on the lattice of this cell size, in
    // single precision. The north neighbour of the cell read at (x, y) is a cell read at
    // (x, y') with y' one cell beyond y (OneCellBeyond(y, y')), the east one a cell at (x', y)
    // with x' one cell beyond x, the south and west ones likewise the other way; of several,
    // the last one walked. A neighbour passes on its count when that
    // is finite (a NULL or infinite count passes 0), and no neighbour gives 0.
    std::array<float, 4> NeighboursOf(std::size_t cell, double cellSize) const;

    std::size_t CellCount() const { return values.size(); }
    std::size_t MemoryBytes() const;

private:
    GridRaster() = default;

    static float NullValue();
    static bool NullMark(float value);
    static double Single(double value) { return static_cast<double>(static_cast<float>(value)); }
    // The value a neighbour passes on: a finite count; a NULL or infinite one passes 0.
    float DerivedValue(std::size_t cell) const {
        const float value = values[cell];
        return std::isfinite(value) ? value : 0.0f;
    }
    // The cell of the given row at the given x rank (the last one when several), or -1.
    long long CellAt(std::size_t row, uint32_t column) const;
    // Whether every distinct coordinate of the axis reads above the one before and has the
    // next one, alone, one cell beyond it: then neighbours are one rank away.
    static bool RegularAxis(const std::vector<double>& axis, double cellSize);
    // The last cell walked in the row among x ranks [firstColumn, endColumn), or -1.
    long long LastInRow(std::size_t row, std::size_t firstColumn, std::size_t endColumn) const;
    // The values the four cells pass on (-1: no cell, 0).
    std::array<float, 4> ValuesOf(const long long (&cells)[4]) const;
    // The neighbours by rank, for a raster whose two axes are regular.
    std::array<float, 4> RankNeighbours(std::size_t row, std::size_t column) const;
    // The neighbours searched on the lattice, for any raster.
    std::array<float, 4> LatticeNeighbours(std::size_t row, std::size_t column,
                                           double cellSize) const;
    // The walk behind ForEach: visit(x, y, value, cell, row, column) for every cell of the
    // window in scan order, value in single precision as stored (NaN for NULL).
    template <typename Visit>
    void ForEachCell(const Window& window, Visit&& visit) const;
    std::size_t RowOf(std::size_t cell) const;
    uint32_t ColumnOf(std::size_t cell) const {
        return full ? static_cast<uint32_t>(cell % xs.size()) : columns[cell];
    }
    std::size_t RowBegin(std::size_t row) const { return full ? row * xs.size() : rowStart[row]; }
    std::size_t RowEnd(std::size_t row) const { return full ? (row + 1) * xs.size() : rowStart[row + 1]; }
    uint8_t KindOf(std::size_t row) const { return full ? 0 : rowKind[row]; }

    std::vector<double> xs;            // distinct x, ascending
    std::vector<double> ys;            // distinct y, ascending; one row each
    bool full = false;                 // a full lattice: the three below are left empty
    std::vector<uint32_t> rowStart;    // first cell of each row, and the cell count at the end
    std::vector<uint8_t> rowKind;      // how a cell is found by x within a row (RowKind)
    std::vector<uint32_t> columns;     // per cell: rank of its x in xs
    std::vector<float> values;         // per cell: single-precision count, NullValue() for NULL
};

template <typename Visit>
void GridRaster::ForEachCell(const Window& window, Visit&& visit) const {
    // Strict bounds, as the walk's condition: the first x and y above the low bound, the
    // last below the high one.
    auto above = [](const std::vector<double>& sorted, double bound) {
        std::size_t low = 0, high = sorted.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (sorted[middle] > bound) high = middle;
            else low = middle + 1;
        }
        return low;
    };
    auto below = [](const std::vector<double>& sorted, double bound) {
        std::size_t low = 0, high = sorted.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (sorted[middle] < bound) low = middle + 1;
            else high = middle;
        }
        return low;
    };
    const std::size_t firstRow = above(ys, window.yLow), endRow = below(ys, window.yHigh);
    const std::size_t firstColumn = above(xs, window.xLow), endColumn = below(xs, window.xHigh);
    if (firstColumn >= endColumn) return;
    for (std::size_t row = firstRow; row < endRow; ++row) {
        const double y = Single(ys[row]);
        const std::size_t begin = RowBegin(row);
        if (KindOf(row) == 0) {  // one cell per x, in x order: the window's cells are consecutive
            for (std::size_t column = firstColumn; column < endColumn; ++column)
                visit(Single(xs[column]), y, values[begin + column], begin + column, row, column);
            continue;
        }
        for (std::size_t cell = begin, end = RowEnd(row); cell < end; ++cell) {
            const uint32_t column = columns[cell];
            if (column < firstColumn || column >= endColumn) continue;
            visit(Single(xs[column]), y, values[cell], cell, row, column);
        }
    }
}

template <typename Visit>
void GridRaster::ForEach(const Window& window, Visit&& visit) const {
    ForEachCell(window, [&](double x, double y, float value, std::size_t cell, std::size_t, std::size_t) {
        visit(x, y, NullMark(value) ? 0.0 : static_cast<double>(value), cell);
    });
}

template <typename Visit>
void GridRaster::ForEachWithNeighbours(const Window& window, double cellSize, Visit&& visit) const {
    const std::size_t columnCount = xs.size(), rowCount = ys.size();
    const bool regular = RegularAxis(xs, cellSize) && RegularAxis(ys, cellSize);
    ForEachCell(window, [&](double x, double y, float value, std::size_t cell, std::size_t row, std::size_t column) {
        const bool isNull = NullMark(value);
        const double read = isNull ? 0.0 : static_cast<double>(value);
        if (!regular) {
            visit(x, y, read, isNull, LatticeNeighbours(row, column, cellSize));
        } else if (full) {
            // Most of a plot is flat: an inner cell equal to the four cells around it is
            // passed over before anything else is worked out.
            if (row > 0 && row + 1 < rowCount && column > 0 && column + 1 < columnCount &&
                values[cell - 1] == value && values[cell + 1] == value && values[cell - columnCount] == value &&
                values[cell + columnCount] == value)
                return;
            // The lattice's neighbours are the cells one row or one column away.
            const std::array<float, 4> around = {
                row + 1 < rowCount ? DerivedValue(cell + columnCount) : 0.0f,
                column + 1 < columnCount ? DerivedValue(cell + 1) : 0.0f,
                row > 0 ? DerivedValue(cell - columnCount) : 0.0f,
                column > 0 ? DerivedValue(cell - 1) : 0.0f,
            };
            visit(x, y, read, isNull, around);
        } else {
            visit(x, y, read, isNull, RankNeighbours(row, column));
        }
    });
}

#endif
