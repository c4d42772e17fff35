#ifndef QUILLFEN_MODEL_STEMINDEX_H
#define QUILLFEN_MODEL_STEMINDEX_H

#include <cstddef>
#include <vector>

// A uniform grid of buckets over a set of points (stems in world units, or their places on
// the screen), so that the nearest point and the points in a box are found by looking at a
// few buckets instead of every point. Results are those of a plain scan of the points in
// their given order: the same squared distance (dx * dx + dy * dy), the same skipping of
// points whose distance is no finite number, the same winner of a tie (the lowest index).
// Points with a coordinate that is no finite number are never found.
class StemIndex {
public:
    struct Point {
        double x, y;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    StemIndex() = default;
    explicit StemIndex(std::vector<Point> points);

    std::size_t Size() const { return points.size(); }
    const Point& At(std::size_t index) const { return points[index]; }

    // The index of the point nearest to (x, y), its squared distance in squared; kNone when
    // no point has a finite distance. skip (when not kNone) is left out, and with skipZero
    // so is every point lying exactly on (x, y): a point's nearest other place.
    std::size_t Nearest(double x, double y, double* squared = nullptr, std::size_t skip = kNone,
                        bool skipZero = false) const;
    // Every point with xLow <= x <= xHigh and yLow <= y <= yHigh (both finite), in
    // ascending index order.
    std::vector<std::size_t> InBox(double xLow, double xHigh, double yLow, double yHigh) const;

private:
    // The bucket column and row of a coordinate, clamped to the grid.
    long Column(double x) const;
    long Row(double y) const;
    const std::vector<std::size_t>& Bucket(long column, long row) const {
        return buckets[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                       static_cast<std::size_t>(column)];
    }

    std::vector<Point> points;
    double originX = 0, originY = 0;
    double size = 1;  // of a bucket, on both axes
    long columns = 0, rows = 0;
    // Each bucket's points in ascending index order.
    std::vector<std::vector<std::size_t>> buckets;
};

#endif
