#include "render/ReadoutIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/GridRaster.h"
#include "render/ViewTransform.h"

namespace {

// Far beyond any plot, well inside what a long long holds.
const double kLargestIndex = 1e15;

// A position this share of a cell before a cell's corner is in that cell: corners read back
// in single precision lie a hair off their lattice (a cell of 0.1 at 9.95 is 9.94999981),
// and a position computed from the edge the block is drawn at must not fall short of it.
// A binary fraction, as LatticePixel's: positions with a few decimals never lie exactly
// that far from a corner.
const double kHair = 1.0 / 1024;

// Calls visit(x, y, value) for every cell of a source.
template <typename Visit>
void EachCell(const ReadoutIndex::CellSource& source, Visit&& visit) {
    if (source.raster) {
        const double huge = std::numeric_limits<double>::max();
        source.raster->ForEach(GridRaster::Window{-huge, huge, -huge, huge},
                               [&](double x, double y, double value, std::size_t) { visit(x, y, value); });
        return;
    }
    for (const ReadoutIndex::CellRow& row : source.rows) visit(row.x, row.y, row.value);
}

}  // namespace

ReadoutIndex::ReadoutIndex(double cellSize, CellSource uptakeCells, CellSource treeCountCells,
                           std::vector<Stem> allStems)
    : cell(std::isfinite(cellSize) && cellSize > 0 ? cellSize : 0), stems(std::move(allStems)) {
    std::vector<StemIndex::Point> places;
    places.reserve(stems.size());
    for (const Stem& stem : stems) places.push_back({stem.x, stem.y});
    stemIndex = StemIndex(std::move(places));
    if (cell <= 0) return;
    // The grid's extent, in cells counted from the lowest stored corner; corners are
    // rounded to the nearest step, since they were read back in single precision.
    for (const CellSource* source : {&uptakeCells, &treeCountCells})
        EachCell(*source, [this](double x, double y, double) {
            if (!std::isfinite(x) || !std::isfinite(y)) return;
            originX = anyCell ? std::min(originX, x) : x;
            originY = anyCell ? std::min(originY, y) : y;
            anyCell = true;
        });
    if (!anyCell) return;
    bool first = true;
    for (const CellSource* source : {&uptakeCells, &treeCountCells})
        EachCell(*source, [&](double x, double y, double) {
            Key key;
            if (!KeyOf(x, y, true, key)) return;
            if (first) lowest = highest = key;
            first = false;
            lowest = Key(std::min(lowest.first, key.first), std::min(lowest.second, key.second));
            highest = Key(std::max(highest.first, key.first), std::max(highest.second, key.second));
        });
    Fill(uptake, uptakeCells);
    Fill(treeCounts, treeCountCells);
    cellCount = uptake.raster ? uptake.raster->CellCount() : uptake.values.size();
}

void ReadoutIndex::Fill(Layer& layer, const CellSource& source) {
    layer.raster = source.raster;
    if (layer.raster) return;
    Key key;
    for (const CellRow& row : source.rows)
        if (KeyOf(row.x, row.y, true, key)) layer.values[key] = row.value;
}

bool ReadoutIndex::KeyOf(double x, double y, bool rounded, Key& key) const {
    double i = (x - originX) / cell, j = (y - originY) / cell;
    // A pointer exactly on a cell's far edge belongs to the next cell, as the block does.
    i = rounded ? std::round(i) : std::floor(i + kHair);
    j = rounded ? std::round(j) : std::floor(j + kHair);
    if (!std::isfinite(i) || !std::isfinite(j) || std::fabs(i) > kLargestIndex || std::fabs(j) > kLargestIndex)
        return false;
    key = Key(static_cast<long long>(i), static_cast<long long>(j));
    return true;
}

double ReadoutIndex::ValueAt(const Layer& layer, double x, double y) const {
    if (layer.raster) {
        // The cell whose corner lies in (x - cell, x] on both axes, moved on by a hair; of
        // duplicates the last one walked, which is the one drawn on top.
        double value = 0;
        const double inf = std::numeric_limits<double>::infinity();
        const double xEdge = x + kHair * cell, yEdge = y + kHair * cell;
        layer.raster->ForEach(
            GridRaster::Window{xEdge - cell, std::nextafter(xEdge, inf), yEdge - cell, std::nextafter(yEdge, inf)},
            [&value](double, double, double found, std::size_t) { value = found; });
        return value;
    }
    Key key;
    if (!KeyOf(x, y, false, key)) return 0;
    auto found = layer.values.find(key);
    return found == layer.values.end() ? 0 : found->second;
}

bool ReadoutIndex::CellAt(double x, double y, CellValues& values) const {
    Key key;
    if (!anyCell || !KeyOf(x, y, false, key)) return false;
    if (key.first < lowest.first || key.first > highest.first || key.second < lowest.second ||
        key.second > highest.second)
        return false;
    values.uptake = ValueAt(uptake, x, y);
    const double trees = ValueAt(treeCounts, x, y);
    values.trees = std::isfinite(trees) ? std::lround(trees) : 0;
    return true;
}

bool ReadoutIndex::NearestStem(double x, double y, NearStem& nearest) const {
    double squared = 0;
    const std::size_t best = stemIndex.Nearest(x, y, &squared);
    if (best == StemIndex::kNone) return false;
    nearest.name = stems[best].name;
    nearest.distance = std::sqrt(squared);
    return true;
}

std::size_t ReadoutIndex::StemWithinReach(const ViewTransform& view, double x, double y, double reach) const {
    if (!view.Ok() || !(reach >= 0)) return kNone;
    // Only the stems in the world box around the reach are measured: a stem beyond it is
    // more than the reach away on one axis (the box has two pixels to spare for the
    // truncation and the rounding of the way back).
    const double margin = reach + 2;
    const double x0 = view.WorldX(x - margin), x1 = view.WorldX(x + margin);
    const double y0 = view.WorldY(y - margin), y1 = view.WorldY(y + margin);
    std::size_t nearest = kNone;
    double best = reach;
    for (std::size_t at : StemsInBox(std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1))) {
        const double px = std::trunc(view.PixelX(stems[at].x)), py = std::trunc(view.PixelY(stems[at].y));
        const double distance = std::hypot(px - x, py - y);
        if (distance <= best && (nearest == kNone || distance < best)) {
            nearest = at;
            best = distance;
        }
    }
    return nearest;
}
