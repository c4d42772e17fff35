// The stems' grid of buckets finds what a scan of every stem finds: the same nearest stem
// (ties to the first), the same stems in a box, on random sets shaped as plots are and as
// they should not be.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/StemIndex.h"

namespace {

using Points = std::vector<StemIndex::Point>;

// The reference answer by brute force. The strict comparison keeps the first of equally near
// stems, and the first usable stem is taken whatever best held before. With no usable stem it
// returns kNone and leaves best untouched.
std::size_t ScanNearest(const Points& points, double x, double y, std::size_t skip, bool skipZero, double& best) {
    std::size_t found = StemIndex::kNone;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == skip) continue;
        const double dx = x - points[i].x, dy = y - points[i].y;
        const double squared = dx * dx + dy * dy;
        // NaN, infinite coordinates and overflowing squares all end here: a dx of 1e300 is finite,
        // but its square is not.
        if (!std::isfinite(squared) || (skipZero && squared == 0)) continue;
        if (found == StemIndex::kNone || squared < best) {
            found = i;
            best = squared;
        }
    }
    return found;
}

// A plain function pointer is enough because the layouts capture nothing; one that needs more
// randomness draws it from the generator passed in.
struct Layout {
    const char* name;
    int count;
    // Builds a point from uniform numbers in [0, 1).
    StemIndex::Point (*place)(double u, double v, std::mt19937& random);
};

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const Layout kLayouts[] = {
    {"a census plot", 3000, [](double u, double v, std::mt19937&) { return StemIndex::Point{1000 * u, 500 * v}; }},
    // Stems on a few whole metres: many exact ties and stems on one spot.
    {"stems on whole metres", 800,
     [](double u, double v, std::mt19937&) { return StemIndex::Point{std::floor(8 * u), std::floor(6 * v)}; }},
    {"one line of stems", 500, [](double u, double, std::mt19937&) { return StemIndex::Point{u * 50, 7}; }},
    {"one spot", 50, [](double, double, std::mt19937&) { return StemIndex::Point{3, 3}; }},
    {"clusters far apart", 1000,
     [](double u, double v, std::mt19937& random) {
         // Two unit-sized clusters a million apart leave nearly all of the area between them
         // empty.
         const double shift = random() % 2 ? 1e6 : 0;
         return StemIndex::Point{shift + u, shift + v};
     }},
    {"odd coordinates among plain ones", 600,
     [](double u, double v, std::mt19937& random) {
         // About a third of the stems are odd. Those of cases 2 and 3 are finite, so a box can
         // still hold them, and a query on exactly the same spot has distance 0 even though other
         // distances overflow.
         switch (random() % 12) {
             case 0: return StemIndex::Point{kNan, v};
             case 1: return StemIndex::Point{u, kInf};
             case 2: return StemIndex::Point{1e300 * (u - 0.5), v};  // squares overflow
             case 3: return StemIndex::Point{-1.7e308, 1.7e308};
             default: return StemIndex::Point{100 * u, 100 * v};
         }
     }},
};

// Draws u before v in separate initialisers, since the order of two draws written as call
// arguments would be unspecified.
Points Make(const Layout& layout, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    Points points;
    for (int i = 0; i < layout.count; ++i) {
        const double u = unit(random), v = unit(random);
        points.push_back(layout.place(u, v, random));
    }
    return points;
}

}  // namespace

TEST(StemIndexTest, NearestIsTheScansNearest) {
    // The fixed seed repeats the same sequence on each run. All layouts share the generator, so
    // adding or reordering one changes the points of those after it.
    std::mt19937 random(29);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Points points = Make(layout, random);
        const StemIndex index(points);
        // Reaches past the edges on both sides: 1.2 gives x = 1200 on the census plot, whose stems
        // end below 1000.
        std::uniform_real_distribution<double> around(-0.2, 1.2);
        // Queries at random, on the stems themselves (ties, zero distances) and far away.
        std::vector<StemIndex::Point> queries;
        for (int i = 0; i < 300; ++i) queries.push_back(layout.place(around(random), around(random), random));
        for (std::size_t i = 0; i < points.size(); i += 7) queries.push_back(points[i]);
        queries.push_back({-1e9, 4e9});
        // This query and the next have no finite distance to any stem, so both searches must give
        // kNone.
        queries.push_back({kNan, 0});
        queries.push_back({1e200, 0});
        for (const StemIndex::Point& q : queries) {
            for (bool skipZero : {false, true}) {
                // The second round combines both filters: stem 0 is left out by index, and stems
                // on the query's own spot by their zero distance.
                const std::size_t skip = skipZero ? 0 : StemIndex::kNone;
                // Starts at -1, which no squared distance can be, so a result that is never
                // written fails the comparison below.
                double expectedSquared = 0, squared = -1;
                const std::size_t expected = ScanNearest(points, q.x, q.y, skip, skipZero, expectedSquared);
                const std::size_t found = index.Nearest(q.x, q.y, &squared, skip, skipZero);
                ASSERT_EQ(found, expected) << q.x << ", " << q.y;
                if (found != StemIndex::kNone) {
                    // Compared exactly, so the index has to arrive at the same double as the scan,
                    // without a rounding difference.
                    EXPECT_EQ(squared, expectedSquared);
                }
            }
        }
    }
}

TEST(StemIndexTest, BoxHoldsTheScansStemsInOrder) {
    std::mt19937 random(7);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Points points = Make(layout, random);
        const StemIndex index(points);
        std::uniform_real_distribution<double> around(-0.2, 1.2);
        for (int i = 0; i < 200; ++i) {
            // Corners come from the layout itself, so box edges often fall right on stems; on "one
            // spot" the box shrinks to the point (3, 3).
            StemIndex::Point a = layout.place(around(random), around(random), random);
            StemIndex::Point b = layout.place(around(random), around(random), random);
            if (i == 0) a = {-kInf, -kInf}, b = {kInf, kInf};  // everything placed
            // With a NaN in a.x both bounds become NaN and the box is empty; with it in b.x both
            // become a.x, as the comparisons are false and the first argument is returned.
            const double xLow = std::min(a.x, b.x), xHigh = std::max(a.x, b.x);
            const double yLow = std::min(a.y, b.y), yHigh = std::max(a.y, b.y);
            std::vector<std::size_t> expected;
            // Edges count as inside, and positions are collected in ascending order, which the
            // index must return too. The finite check matters for the unbounded box, where an
            // infinite coordinate would pass the comparisons.
            for (std::size_t p = 0; p < points.size(); ++p)
                if (std::isfinite(points[p].x) && std::isfinite(points[p].y) && points[p].x >= xLow && points[p].x <= xHigh && points[p].y >= yLow && points[p].y <= yHigh)
                    expected.push_back(p);
            ASSERT_EQ(index.InBox(xLow, xHigh, yLow, yHigh), expected) << i;
        }
    }
}

// Covers no stems at all and stems that each lack a finite x; even the unbounded box must leave
// the latter out.
TEST(StemIndexTest, EmptyAndUnplacedSetsFindNothing) {
    for (const Points& points : {Points{}, Points{{kNan, 1}, {kInf, 2}}}) {
        const StemIndex index(points);
        EXPECT_EQ(index.Nearest(1, 2), StemIndex::kNone);
        EXPECT_TRUE(index.InBox(-kInf, kInf, -kInf, kInf).empty());
    }
}
