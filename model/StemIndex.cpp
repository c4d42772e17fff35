#include "model/StemIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// About one point per bucket; never more buckets than this many per point (a row of stems
// along one line would otherwise ask for a square grid of its length).
const double kBucketsPerPoint = 4;

bool Finite(const StemIndex::Point& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

// The bucket of a coordinate: floor((value - origin) / size), clamped to [0, count - 1].
long Clamped(double value, double origin, double size, long count) {
    const double cell = std::floor((value - origin) / size);
    if (!(cell > 0)) return 0;  // also NaN
    if (cell >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<long>(cell);
}

}  // namespace

StemIndex::StemIndex(std::vector<Point> all) : points(std::move(all)) {
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    std::size_t finite = 0;
    for (const Point& point : points) {
        if (!Finite(point)) continue;
        xLow = finite ? std::min(xLow, point.x) : point.x;
        xHigh = finite ? std::max(xHigh, point.x) : point.x;
        yLow = finite ? std::min(yLow, point.y) : point.y;
        yHigh = finite ? std::max(yHigh, point.y) : point.y;
        ++finite;
    }
    if (finite == 0) return;
    originX = xLow;
    originY = yLow;
    const double width = xHigh - xLow, height = yHigh - yLow, count = static_cast<double>(finite);
    // Extents beyond a double's range (stems at +-1e308) get one bucket: found by a scan.
    if (!std::isfinite(width) || !std::isfinite(height)) {
        size = std::numeric_limits<double>::max();
        columns = rows = 1;
    } else {
        const double longer = std::max(width, height);
        size = width > 0 && height > 0 ? std::sqrt(width * height / count) : longer / count;
        if (!(size > 0) || !std::isfinite(size)) size = longer > 0 ? longer : 1;
        const double limit = kBucketsPerPoint * count + 16;
        double across = 0, down = 0;
        for (;;) {
            across = std::floor(width / size) + 1;
            down = std::floor(height / size) + 1;
            if (across * down <= limit) break;
            size *= std::max(std::sqrt(across * down / limit), 1.0 + 1e-6);
        }
        columns = static_cast<long>(across);
        rows = static_cast<long>(down);
    }
    buckets.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!Finite(points[i])) continue;
        const long column = Clamped(points[i].x, originX, size, columns);
        const long row = Clamped(points[i].y, originY, size, rows);
        buckets[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)]
            .push_back(i);
    }
}

long StemIndex::Column(double x) const { return Clamped(x, originX, size, columns); }
long StemIndex::Row(double y) const { return Clamped(y, originY, size, rows); }

std::size_t StemIndex::Nearest(double x, double y, double* squared, std::size_t skip, bool skipZero) const {
    if (!std::isfinite(x) || !std::isfinite(y) || buckets.empty()) return kNone;
    std::size_t best = kNone;
    double bestSquared = 0;
    auto visit = [&](long column, long row) {
        for (std::size_t i : Bucket(column, row)) {
            if (i == skip) continue;
            const double dx = x - points[i].x, dy = y - points[i].y;
            const double distance = dx * dx + dy * dy;
            if (!std::isfinite(distance) || (skipZero && distance == 0)) continue;
            if (best == kNone || distance < bestSquared || (distance == bestSquared && i < best)) {
                best = i;
                bestSquared = distance;
            }
        }
    };
    const long c0 = Column(x), r0 = Row(y);
    const long rings = std::max(columns, rows);
    for (long k = 0; k <= rings; ++k) {
        const long cLow = c0 - k, cHigh = c0 + k, rLow = r0 - k, rHigh = r0 + k;
        for (long column = std::max(cLow, 0L); column <= std::min(cHigh, columns - 1); ++column) {
            if (rLow >= 0) visit(column, rLow);
            if (rHigh < rows && k > 0) visit(column, rHigh);
        }
        for (long row = std::max(rLow + 1, 0L); row <= std::min(rHigh - 1, rows - 1); ++row) {
            if (cLow >= 0 && k > 0) visit(cLow, row);
            if (cHigh < columns && k > 0 && cHigh != cLow) visit(cHigh, row);
        }
        // Every point not yet looked at lies beyond one of the unfinished sides of the
        // buckets looked at; once the nearest such side is farther than the best found
        // (with a margin for the rounding of the bucket of a point on a bucket's edge and
        // of the squares), none can be nearer or tie.
        double gap = std::numeric_limits<double>::infinity();
        bool done = true;
        auto side = [&](double distance) {
            done = false;
            gap = std::min(gap, distance);
        };
        if (cLow > 0) side(x - (originX + static_cast<double>(cLow) * size));
        if (cHigh < columns - 1) side(originX + static_cast<double>(cHigh + 1) * size - x);
        if (rLow > 0) side(y - (originY + static_cast<double>(rLow) * size));
        if (rHigh < rows - 1) side(originY + static_cast<double>(rHigh + 1) * size - y);
        if (done) break;
        gap -= 1e-9 * (std::fabs(x) + std::fabs(y) + std::fabs(originX) + std::fabs(originY) + size);
        if (best != kNone && gap > 0 && gap * gap * (1 - 1e-9) > bestSquared) break;
    }
    if (best != kNone && squared) *squared = bestSquared;
    return best;
}

std::vector<std::size_t> StemIndex::InBox(double xLow, double xHigh, double yLow, double yHigh) const {
    std::vector<std::size_t> found;
    if (buckets.empty() || std::isnan(xLow) || std::isnan(xHigh) || std::isnan(yLow) || std::isnan(yHigh) ||
        xLow > xHigh || yLow > yHigh)
        return found;
    // A bound outside the grid clamps to its edge bucket; the exact test below decides.
    const long cLow = Column(xLow), cHigh = xHigh == std::numeric_limits<double>::infinity() ? columns - 1 : Column(xHigh);
    const long rLow = Row(yLow), rHigh = yHigh == std::numeric_limits<double>::infinity() ? rows - 1 : Row(yHigh);
    for (long row = rLow; row <= rHigh; ++row)
        for (long column = cLow; column <= cHigh; ++column)
            for (std::size_t i : Bucket(column, row)) {
                const Point& point = points[i];
                if (point.x >= xLow && point.x <= xHigh && point.y >= yLow && point.y <= yHigh) found.push_back(i);
            }
    std::sort(found.begin(), found.end());
    return found;
}
