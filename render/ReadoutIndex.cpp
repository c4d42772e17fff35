#include "render/ReadoutIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any plot, well inside what a long long holds.
const double kLargestIndex = 1e15;

}  // namespace

ReadoutIndex::ReadoutIndex(double cellSize, const std::vector<CellRow>& uptake,
                           const std::vector<CellRow>& treeCounts, std::vector<Stem> allStems)
    : cell(std::isfinite(cellSize) && cellSize > 0 ? cellSize : 0), stems(std::move(allStems)) {
    if (cell <= 0) return;
    // Cells are keyed by their position counted from the lowest stored corner; corners are
    // rounded to the nearest step, since they were read back in single precision.
    bool any = false;
    for (const std::vector<CellRow>* rows : {&uptake, &treeCounts})
        for (const CellRow& row : *rows) {
            if (!std::isfinite(row.x) || !std::isfinite(row.y)) continue;
            originX = any ? std::min(originX, row.x) : row.x;
            originY = any ? std::min(originY, row.y) : row.y;
            any = true;
        }
    if (!any) return;
    Key key;
    for (const CellRow& row : uptake)
        if (KeyOf(row.x, row.y, true, key)) cells[key].uptake = row.value;
    for (const CellRow& row : treeCounts)
        if (KeyOf(row.x, row.y, true, key))
            cells[key].trees = std::isfinite(row.value) ? std::lround(row.value) : 0;
    if (cells.empty()) return;
    lowest = highest = cells.begin()->first;
    for (const auto& entry : cells) {
        lowest.first = std::min(lowest.first, entry.first.first);
        lowest.second = std::min(lowest.second, entry.first.second);
        highest.first = std::max(highest.first, entry.first.first);
        highest.second = std::max(highest.second, entry.first.second);
    }
}

bool ReadoutIndex::KeyOf(double x, double y, bool rounded, Key& key) const {
    double i = (x - originX) / cell, j = (y - originY) / cell;
    // A pointer exactly on a cell's far edge belongs to the next cell, as the block does;
    // a hair of tolerance keeps a position computed from that edge from falling short.
    i = rounded ? std::round(i) : std::floor(i + 1e-9);
    j = rounded ? std::round(j) : std::floor(j + 1e-9);
    if (!std::isfinite(i) || !std::isfinite(j) || std::fabs(i) > kLargestIndex || std::fabs(j) > kLargestIndex)
        return false;
    key = Key(static_cast<long long>(i), static_cast<long long>(j));
    return true;
}

bool ReadoutIndex::CellAt(double x, double y, CellValues& values) const {
    Key key;
    if (cells.empty() || !KeyOf(x, y, false, key)) return false;
    if (key.first < lowest.first || key.first > highest.first || key.second < lowest.second ||
        key.second > highest.second)
        return false;
    auto found = cells.find(key);
    values = found == cells.end() ? CellValues() : found->second;
    return true;
}

bool ReadoutIndex::NearestStem(double x, double y, NearStem& nearest) const {
    const Stem* best = nullptr;
    double bestSquared = 0;
    for (const Stem& stem : stems) {
        const double dx = x - stem.x, dy = y - stem.y;
        const double squared = dx * dx + dy * dy;
        if (!std::isfinite(squared)) continue;
        if (!best || squared < bestSquared) {
            best = &stem;
            bestSquared = squared;
        }
    }
    if (!best) return false;
    nearest.name = best->name;
    nearest.distance = std::sqrt(bestSquared);
    return true;
}
