/*
 * Holds a picture as packed 32-bit pixels and turns it into vector outlines. FillRect writes
 * colours packed by RasterValue into the pixel array. TraceRegions then scans it row by row,
 * collects directed boundary edges for each value, sorts them and chains them head to tail into
 * closed loops. FillRaster shifts those loops by the offset and hands each value's loops to
 * FillLoops in one call, with the colour unpacked again. A value of 0 counts as empty throughout
 * and gets no outline.
 */
#include "render/RegionOutline.h"

#include <algorithm>
#include <unordered_map>

// A negative size becomes 0, giving a raster without pixels. The pixel count has to use
// this->width and this->height, since the bare names are the unclamped parameters.
ColourRaster::ColourRaster(int width, int height)
    : width(width > 0 ? width : 0), height(height > 0 ? height : 0),
      pixels(static_cast<size_t>(this->width) * this->height, 0u) {}

// The top byte is set on every colour so that black packs to 0xFF000000 and stays distinct from
// the empty value 0. Red 255, green 128, blue 0 gives 0xFFFF8000.
uint32_t RasterValue(const PaintColour& colour) {
    return 0xFF000000u | (static_cast<uint32_t>(colour.red) << 16) | (static_cast<uint32_t>(colour.green) << 8) |
           colour.blue;
}

PaintColour RasterColour(uint32_t value) {
    PaintColour colour;
    colour.red = static_cast<unsigned char>((value >> 16) & 0xff);
    colour.green = static_cast<unsigned char>((value >> 8) & 0xff);
    colour.blue = static_cast<unsigned char>(value & 0xff);
    return colour;
}

void ColourRaster::FillRect(int x, int y, int w, int h, const PaintColour& colour) {
    // The sums are taken in 64 bits so that x + w cannot overflow an int. With width 10, x = -3
    // and w = 5 fill columns 0 and 1; a zero or negative w or h leaves nothing to fill.
    const long long x0 = std::max(0LL, static_cast<long long>(x));
    const long long y0 = std::max(0LL, static_cast<long long>(y));
    const long long x1 = std::min(static_cast<long long>(width), static_cast<long long>(x) + w);
    const long long y1 = std::min(static_cast<long long>(height), static_cast<long long>(y) + h);
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t value = RasterValue(colour);
    for (long long row = y0; row < y1; ++row)
        std::fill(pixels.begin() + row * width + x0, pixels.begin() + row * width + x1, value);
}

bool ColourRaster::Empty() const {
    return std::all_of(pixels.begin(), pixels.end(), [](uint32_t v) { return v == 0; });
}

namespace {

// A directed boundary edge between two lattice vertices (key = y * (width + 1) + x), the
// region on its right in y-down coordinates.
struct Edge {
    uint32_t slot;  // which value's region it bounds
    uint64_t from, to;
};

}  // namespace

std::vector<TracedRegions> TraceRegions(const ColourRaster& raster) {
    std::vector<TracedRegions> result;
    const int w = raster.width, h = raster.height;
    if (w == 0 || h == 0) return result;
    std::unordered_map<uint32_t, uint32_t> slotOf;
    // A slot is the value's position in result, handed out at its first pixel, so the same number
    // serves later as sort key and as index for storing loops.
    auto slot = [&](uint32_t value) {
        auto found = slotOf.find(value);
        if (found != slotOf.end()) return found->second;
        const uint32_t s = static_cast<uint32_t>(result.size());
        slotOf.emplace(value, s);
        result.push_back({value, {}});
        return s;
    };
    // Vertices run from 0 to w inclusive, hence w + 1 keys per row. With w = 4 the vertex (3, 2)
    // has key 2 * 5 + 3 = 13, which point() splits back by remainder and quotient.
    const uint64_t stride = static_cast<uint64_t>(w) + 1;
    auto key = [&](long long x, long long y) { return static_cast<uint64_t>(y) * stride + static_cast<uint64_t>(x); };
    // Positions outside the raster read as empty, so regions touching the border get their edges
    // there as well and their loops close.
    auto at = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return raster.pixels[static_cast<size_t>(y) * w + x];
    };

    std::vector<Edge> edges;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            const uint32_t v = at(x, y);
            if (v == 0) {
                ++x;
                continue;
            }
            const uint32_t s = slot(v);
            // Runs along the row: the top edges run left to right, the bottom ones right to
            // left, each as one segment while the pixel beyond stays another value.
            int x1 = x;
            while (x1 < w && at(x1, y) == v) ++x1;
            // For a run over columns 0 to 4 with the same value above column 2 only, this adds the
            // top edges 0 to 2 and 3 to 5.
            for (int i = x; i < x1;) {
                if (at(i, y - 1) == v) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < x1 && at(j, y - 1) != v) ++j;
                edges.push_back({s, key(i, y), key(j, y)});
                i = j;
            }
            for (int i = x; i < x1;) {
                if (at(i, y + 1) == v) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < x1 && at(j, y + 1) != v) ++j;
                edges.push_back({s, key(j, y + 1), key(i, y + 1)});
                i = j;
            }
            // The run's ends: down on the right, up on the left.
            edges.push_back({s, key(x1, y), key(x1, y + 1)});
            edges.push_back({s, key(x, y + 1), key(x, y)});
            x = x1;
        }
    }

    // findNext searches by binary search with this same ordering; the two comparisons must stay
    // alike.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.from < b.from;
    });
    std::vector<char> used(edges.size(), 0);
    auto point = [&](uint64_t k) {
        return PaintPoint{static_cast<double>(k % stride), static_cast<double>(k / stride)};
    };
    auto findNext = [&](uint32_t s, uint64_t from) -> size_t {
        Edge probe{s, from, 0};
        auto it = std::lower_bound(edges.begin(), edges.end(), probe, [](const Edge& a, const Edge& b) {
            return a.slot != b.slot ? a.slot < b.slot : a.from < b.from;
        });
        // Two edges of one value leave the same vertex where its pixels meet only at a corner.
        // Taking whichever is unused is enough, as the even-odd fill comes out the same for either
        // pairing.
        for (; it != edges.end() && it->slot == s && it->from == from; ++it) {
            const size_t index = static_cast<size_t>(it - edges.begin());
            if (!used[index]) return index;
        }
        return edges.size();
    };
    // Each edge is used once. Within a value as many edges enter a vertex as leave it, so a walk
    // can run out of edges only back at its starting vertex.
    for (size_t start = 0; start < edges.size(); ++start) {
        if (used[start]) continue;
        std::vector<PaintPoint> loop;
        size_t current = start;
        while (current < edges.size() && !used[current]) {
            used[current] = 1;
            PaintPoint p = point(edges[current].from);
            // Consecutive segments along one line make one segment.
            if (loop.size() >= 2) {
                const PaintPoint& a = loop[loop.size() - 2];
                const PaintPoint& b = loop.back();
                // Vertical edges are one pixel long, so a side from (1, 0) to (1, 3) arrives as
                // three edges; moving the last point along keeps only its ends.
                if ((a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y)) loop.back() = p;
                else loop.push_back(p);
            } else {
                loop.push_back(p);
            }
            current = findNext(edges[current].slot, edges[current].to);
        }
        // The closing point may sit on the line between its neighbours.
        while (loop.size() >= 3) {
            const PaintPoint& a = loop[loop.size() - 2];
            const PaintPoint& b = loop.back();
            const PaintPoint& c = loop.front();
            if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) loop.pop_back();
            else break;
        }
        if (loop.size() >= 3) {
            const PaintPoint& a = loop.back();
            const PaintPoint& b = loop[0];
            const PaintPoint& c = loop[1];
            if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) loop.erase(loop.begin());
        }
        if (loop.size() >= 3) result[edges[start].slot].loops.push_back(std::move(loop));
    }
    return result;
}

void PaintRaster(Painter& painter, const ColourRaster& raster, double x, double y) {
    painter.FillRaster(raster, x, y);
}

void Painter::FillRaster(const ColourRaster& raster, double x, double y) {
    Painter& painter = *this;
    // The loops belong to this call's own result, so they can be shifted in place without touching
    // the raster.
    for (TracedRegions& region : TraceRegions(raster)) {
        if (x != 0 || y != 0)
            for (auto& loop : region.loops)
                for (PaintPoint& p : loop) p.x += x, p.y += y;
        painter.FillLoops(region.loops, RasterColour(region.value));
    }
}
