#ifndef QUILLFEN_RENDER_READOUTINDEX_H
#define QUILLFEN_RENDER_READOUTINDEX_H

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "model/StemIndex.h"

class GridRaster;
class ViewTransform;

// What the status bar reads under the pointer, held in memory so that a mouse move costs
// no query: every aggregated cell's total uptake and tree count, and every placed stem.
// A grid held as a raster in memory is looked up there; one that is not is read into a
// map of its own. Cells follow the layers' convention: a cell's stored corner (x, y)
// covers [x, x + cell) on each axis, so the readout names the block drawn under the pointer.
class ReadoutIndex {
public:
    struct CellRow {
        double x, y, value;
    };
    // One grid's cells: its raster (borrowed; it must outlive the index), or its rows.
    struct CellSource {
        const GridRaster* raster = nullptr;
        std::vector<CellRow> rows;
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
    ReadoutIndex(double cellSize, CellSource uptake, CellSource treeCounts, std::vector<Stem> stems);

    // The cell under a world point: false outside the grid. A position inside the grid's
    // extent without a row of its own reads uptake 0 and 0 trees.
    bool CellAt(double x, double y, CellValues& values) const;
    // The nearest stem, through a grid of buckets over the stems (a census plot holds
    // 10^5 and more: a scan per mouse move would be felt); of equally near stems the first
    // in the stem table wins, as in a scan. False without stems.
    bool NearestStem(double x, double y, NearStem& nearest) const;
    // The position in Stems() of the stem whose dot's pixel (its place through view,
    // truncated, as the stem layers draw it) is nearest to pixel (x, y) within reach
    // pixels; of equally near stems the first in the stem table. kNone when none is.
    std::size_t StemWithinReach(const ViewTransform& view, double x, double y, double reach) const;
    static constexpr std::size_t kNone = StemIndex::kNone;
    // Positions in Stems() of the stems with xLow <= x <= xHigh and yLow <= y <= yHigh, in
    // the stem table's order.
    std::vector<std::size_t> StemsInBox(double xLow, double xHigh, double yLow, double yHigh) const {
        return stemIndex.InBox(xLow, xHigh, yLow, yHigh);
    }

    // The uptake grid's cells.
    size_t CellCount() const { return cellCount; }
    size_t StemCount() const { return stems.size(); }
    // Every placed stem, in the stem table's order (a click picks from them).
    const std::vector<Stem>& Stems() const { return stems; }
    // The rasters the index looks cells up in (null for a grid read into the index).
    const GridRaster* UptakeRaster() const { return uptake.raster; }
    const GridRaster* TreeCountRaster() const { return treeCounts.raster; }

private:
    using Key = std::pair<long long, long long>;
    struct Layer {
        const GridRaster* raster = nullptr;
        std::map<Key, double> values;  // without a raster
    };
    // The cell index holding a world position; false when it is no number or out of range.
    bool KeyOf(double x, double y, bool rounded, Key& key) const;
    void Fill(Layer& layer, const CellSource& source);
    // The value of the cell holding (x, y); 0 for a position without a cell.
    double ValueAt(const Layer& layer, double x, double y) const;

    double cell;
    double originX = 0, originY = 0;
    Key lowest{0, 0}, highest{-1, -1};
    bool anyCell = false;
    size_t cellCount = 0;
    Layer uptake, treeCounts;
    std::vector<Stem> stems;
    StemIndex stemIndex;  // over stems, in their order
};

#endif
