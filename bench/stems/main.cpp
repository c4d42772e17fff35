// bench_stems [--stems N]: the viewer's work at a census plot's number of stems.
//  - a keystroke in the stem search: NameSearch over N names against the 50 ms target, with
//    the old per-name NameMatcher scan beside it;
//  - the search keys and the natural order, made once per dataset;
//  - the status bar's nearest stem: the grid of buckets against a scan of every stem;
//  - the plain dots' spacing rule over N stems on a 1200 x 900 view.
// Names are "T1" .. "TN" with every tenth a species name with an accent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/BenchSupport.h"
#include "model/StemIndex.h"
#include "render/StemDensity.h"
#include "support/NameSearch.h"
#include "support/NaturalOrder.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    long count = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--stems") == 0) count = std::max(1L, std::atol(argv[i + 1]));
    const size_t n = static_cast<size_t>(count);
    std::vector<wxString> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back(i % 10 == 9 ? wxString::Format(wxString::FromUTF8("Fagus s\xC3\xBC" "d %zu"), i + 1)
                                    : wxString::Format("T%zu", i + 1));
    std::printf("%zu stems\n", n);

    const double sortMs = MedianMilliseconds(3, [&] {
        std::vector<std::string> keys;
        keys.reserve(n);
        for (const wxString& name : names) keys.push_back(NaturalSortKey(name));
        std::sort(keys.begin(), keys.end());
    });
    NameSearch search;
    const double keysMs = MedianMilliseconds(3, [&] { search = NameSearch(names, 64); });
    std::printf("once per dataset: natural order %.1f ms, search keys %.1f ms (%zu of %zu names by key)\n", sortMs,
                keysMs, search.Quick(), n);

    std::printf("%-22s %12s %12s %14s %10s\n", "keystroke (text)", "matches", "search ms", "old scan ms", "target ms");
    for (const char* text : {"1", "12", "123", "t99", "fagus", "x"}) {
        size_t matches = 0;
        const double ms = MedianMilliseconds(5, [&] { matches = search.Matching(wxString::FromUTF8(text)).size(); });
        const double old = MedianMilliseconds(1, [&] {
            NameMatcher matcher(wxString::FromUTF8(text));
            size_t found = 0;
            for (const wxString& name : names) found += matcher.Matches(name, 64);
            if (found != matches) std::printf("  (the scan found %zu)\n", found);
        });
        std::printf("%-22s %12zu %12.2f %14.1f %10.0f\n", text, matches, ms, old, 50.0);
    }

    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(0, 1000), y(0, 500);
    std::vector<StemIndex::Point> stems;
    for (size_t i = 0; i < n; ++i) stems.push_back({x(random), y(random)});
    StemIndex index;
    const double buildMs = MedianMilliseconds(3, [&] { index = StemIndex(stems); });
    std::vector<StemIndex::Point> queries;
    for (int i = 0; i < 1000; ++i) queries.push_back({x(random), y(random)});
    size_t checksum = 0;
    const double gridUs = MedianMilliseconds(5, [&] {
        for (const StemIndex::Point& q : queries) checksum += index.Nearest(q.x, q.y);
    }) * 1000 / queries.size();
    const double scanUs = MedianMilliseconds(3, [&] {
        for (const StemIndex::Point& q : queries) {
            size_t best = 0;
            double bestSquared = INFINITY;
            for (size_t i = 0; i < stems.size(); ++i) {
                const double dx = q.x - stems[i].x, dy = q.y - stems[i].y, d = dx * dx + dy * dy;
                if (d < bestSquared) bestSquared = d, best = i;
            }
            checksum += best;
        }
    }) * 1000 / queries.size();
    std::printf("nearest stem (a mouse move): grid %.2f us, scan %.1f us; grid built once in %.1f ms (%zu)\n", gridUs,
                scanUs, buildMs, checksum % 10);

    std::vector<PixelPlace> shown;
    for (const StemIndex::Point& stem : stems) shown.push_back({stem.x * 1.2, stem.y * 1.8});
    int radius = 0;
    const double radiusMs = MedianMilliseconds(3, [&] { radius = DotRadius(shown); });
    std::printf("dot radius over %zu shown stems at 1200 x 900: %d px in %.1f ms\n", n, radius, radiusMs);
    return 0;
}
