/*
 * Sizes dots from how tightly the shown places lie, and thins labels so that the written ones do
 * not overlap. DotRadius turns the median found by TypicalSpacing into whole pixels. KeepLabels
 * walks the labels once, in order, and asks a BoxGrid of the boxes kept so far, which looks only
 * in the buckets a box covers instead of comparing it with every kept label.
 */
#include "render/StemDensity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/StemIndex.h"

double TypicalSpacing(const std::vector<PixelPlace>& shown) {
    if (shown.size() < 2) return std::numeric_limits<double>::infinity();
    std::vector<StemIndex::Point> points;
    points.reserve(shown.size());
    for (const PixelPlace& place : shown) points.push_back({place.x, place.y});
    const StemIndex index(std::move(points));
    // Rounded up, so the sample cannot exceed kSpacingSample: 10000 places give 14095 / 4096 = 3,
    // and every third place is measured against an index of them all.
    const std::size_t step = std::max<std::size_t>(1, (shown.size() + kSpacingSample - 1) / kSpacingSample);
    std::vector<double> spacings;
    for (std::size_t i = 0; i < shown.size(); i += step) {
        double squared = 0;
        if (index.Nearest(shown[i].x, shown[i].y, &squared, i, true) != StemIndex::kNone)
            spacings.push_back(std::sqrt(squared));
    }
    if (spacings.empty()) return std::numeric_limits<double>::infinity();
    // The upper median for an even count: of four spacings, the third smallest. nth_element is
    // enough, as only this position is read.
    auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    std::nth_element(spacings.begin(), middle, spacings.end());
    return *middle;
}

int DotRadius(const std::vector<PixelPlace>& shown, int fixedRadius, int minimumRadius) {
    const double spacing = TypicalSpacing(shown);
    if (!(spacing < 2.0 * fixedRadius)) return fixedRadius;  // also infinite or NaN
    // A spacing of 13.7 gives 6; one of 1.2 gives 0, which the default minimum lifts to 1.
    const int half = static_cast<int>(std::floor(spacing / 2));
    return std::min(fixedRadius, std::max(minimumRadius, half));
}

namespace {

// Kept boxes, each entered in every bucket it covers.
class BoxGrid {
public:
    explicit BoxGrid(int bucket) : size(std::max(bucket, 1)) {}
    void Add(const LabelBox& box) {
        const int id = static_cast<int>(boxes.size());
        boxes.push_back(box);
        ForBuckets(box, [&](long long key) { buckets[key].push_back(id); return true; });
    }
    bool Covers(double x, double y) const {
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        const double px = std::floor(x), py = std::floor(y);
        if (std::fabs(px) > 1e9 || std::fabs(py) > 1e9) return false;
        const LabelBox pixel{static_cast<int>(px), static_cast<int>(py), 1, 1};
        return Overlaps(pixel);
    }
    bool Overlaps(const LabelBox& box) const {
        bool found = false;
        // Boxes that share several buckets may be compared more than once, which does not change
        // the answer; the first hit ends the walk.
        ForBuckets(box, [&](long long key) {
            auto at = buckets.find(key);
            if (at == buckets.end()) return true;
            for (int id : at->second)
                if (Meet(boxes[static_cast<std::size_t>(id)], box)) {
                    found = true;
                    return false;
                }
            return true;
        });
        return found;
    }

private:
    static bool Meet(const LabelBox& a, const LabelBox& b) {
        const long long ax1 = static_cast<long long>(a.left) + a.width, ay1 = static_cast<long long>(a.top) + a.height;
        const long long bx1 = static_cast<long long>(b.left) + b.width, by1 = static_cast<long long>(b.top) + b.height;
        // Right and bottom edges are exclusive: boxes spanning 0 to 10 and 10 to 20 touch without
        // meeting.
        return a.left < bx1 && b.left < ax1 && a.top < by1 && b.top < ay1;
    }
    // Rounds down for negatives too, where plain division would fold -1 into bucket 0: with size
    // 64, -1 and -64 give -1, and -65 gives -2.
    long long Floor(long long v) const { return v >= 0 ? v / size : -((-v + size - 1) / size); }
    template <typename Visit>
    void ForBuckets(const LabelBox& box, Visit&& visit) const {
        // Ends at the last pixel inside, so a box at 0 of width 64 stays in bucket 0.
        const long long x0 = Floor(box.left), x1 = Floor(static_cast<long long>(box.left) + box.width - 1);
        const long long y0 = Floor(box.top), y1 = Floor(static_cast<long long>(box.top) + box.height - 1);
        for (long long by = y0; by <= y1; ++by)
            for (long long bx = x0; bx <= x1; ++bx)
                if (!visit(by * (1LL << 32) + bx)) return;
    }

    long long size;
    std::vector<LabelBox> boxes;
    std::unordered_map<long long, std::vector<int>> buckets;
};

}  // namespace

std::vector<bool> KeepLabels(std::size_t count, const std::function<PixelPlace(std::size_t)>& corner,
                             const std::function<LabelBox(std::size_t)>& measure) {
    std::vector<bool> kept(count, false);
    // Buckets about a short label's size; a long label spans a few.
    BoxGrid grid(64);
    for (std::size_t i = 0; i < count; ++i) {
        const PixelPlace at = corner(i);
        if (grid.Covers(at.x, at.y)) continue;
        const LabelBox box = measure(i);
        if (box.width <= 0 || box.height <= 0) {
            kept[i] = true;
            continue;
        }
        // A label left out reserves no room: if B overlaps A, and C overlaps only B, then A and C
        // are kept.
        if (grid.Overlaps(box)) continue;
        grid.Add(box);
        kept[i] = true;
    }
    return kept;
}
