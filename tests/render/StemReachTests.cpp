// A click picks the stem a scan of every stem's dot would pick, in every orientation of
// the view and with stems stacked on one pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/ReadoutIndex.h"
#include "render/ViewTransform.h"

namespace {

std::size_t ScanWithinReach(const std::vector<ReadoutIndex::Stem>& stems, const ViewTransform& view, double x,
                            double y, double reach) {
    std::size_t nearest = ReadoutIndex::kNone;
    double best = reach;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const double px = std::trunc(view.PixelX(stems[i].x)), py = std::trunc(view.PixelY(stems[i].y));
        const double distance = std::hypot(px - x, py - y);
        if (distance <= best && (nearest == ReadoutIndex::kNone || distance < best)) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace

TEST(StemReachTest, ClickPicksWhatAScanPicks) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ReadoutIndex::Stem> stems;
    for (int i = 0; i < 4000; ++i) {
        // Half on whole decimetres, so that many stems share a pixel and ties are common.
        double x = 200 * unit(random), y = 100 * unit(random);
        if (i % 2) x = std::round(x * 10) / 10, y = std::round(y * 10) / 10;
        stems.push_back({wxString::Format("s%d", i), x, y});
    }
    stems.push_back({"unplaced", NAN, 4});
    const ReadoutIndex index(1.0, {}, {}, stems);
    struct View {
        double xmin, ymin, xmax, ymax;
        int width, height;
        ViewOptions options;
    } views[] = {
        {0, 0, 199, 99, 800, 600, {false, false}},
        {0, 0, 199, 99, 800, 600, {true, true}},
        {50, 20, 60, 30, 1200, 900, {true, false}},     // zoomed in
        {-500, -500, 700, 600, 300, 200, {false, true}},  // far out: stems crowd
    };
    for (const View& v : views) {
        const ViewTransform view(v.xmin, v.ymin, v.xmax, v.ymax, v.width, v.height, 1.0, v.options);
        ASSERT_TRUE(view.Ok());
        for (int i = 0; i < 1500; ++i) {
            const int x = static_cast<int>(unit(random) * v.width), y = static_cast<int>(unit(random) * v.height);
            ASSERT_EQ(index.StemWithinReach(view, x, y, 10), ScanWithinReach(stems, view, x, y, 10))
                << x << ", " << y << " north up " << v.options.northUp;
        }
    }
}
