#ifndef QUILLFEN_RENDER_READOUTINDEX_H
#define QUILLFEN_RENDER_READOUTINDEX_H

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <wx/string.h>

// What the status bar reads under the pointer, held in memory so that a mouse move costs
// no query: every aggregated cell's total uptake and tree count, and every placed stem.
// Cells follow the layers' convention: a cell's stored corner (x, y) covers
// [x, x + cell) on each axis, so the readout names the block drawn under the pointer.
class ReadoutIndex {
public:
    struct CellRow {
        double x, y, value;
    };
    struct Stem {
        wxString name;
        double x, y;
    };
    struct CellValues {
        double uptake = 0;
        long trees = 0;
    };
    struct NearStem {
        wxString name;
        double distance = 0;
    };

    // cellSize is the view's cell spacing; 0 (no usable grid) leaves every point outside.
    ReadoutIndex(double cellSize, const std::vector<CellRow>& uptake, const std::vector<CellRow>& treeCounts,
                 std::vector<Stem> stems);

    // The cell under a world point: false outside the grid. A position inside the grid's
    // extent without a row of its own reads uptake 0 and 0 trees.
    bool CellAt(double x, double y, CellValues& values) const;
    // The nearest stem by a plain scan (a plot holds a few thousand stems at most, a scan
    // per mouse move costs microseconds); of equally near stems the first wins. False
    // without stems.
    bool NearestStem(double x, double y, NearStem& nearest) const;

    size_t CellCount() const { return cells.size(); }
    size_t StemCount() const { return stems.size(); }

private:
    using Key = std::pair<long long, long long>;
    // The cell index holding a world position; false when it is no number or out of range.
    bool KeyOf(double x, double y, bool rounded, Key& key) const;

    double cell;
    double originX = 0, originY = 0;
    Key lowest{0, 0}, highest{-1, -1};
    std::map<Key, CellValues> cells;
    std::vector<Stem> stems;
};

#endif
