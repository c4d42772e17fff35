#ifndef QUILLFEN_RENDER_STEMDENSITY_H
#define QUILLFEN_RENDER_STEMDENSITY_H

#include <cstddef>
#include <functional>
#include <vector>

// How the stem layers stay readable where stems crowd the screen. Pure functions of the
// stems' places on the bitmap (pixels, not truncated), so that every drawing backend can
// apply them.

struct PixelPlace {
    double x, y;
};

// The plain dots' radius in pixels: min(fixedRadius, max(minimumRadius, floor(s / 2))),
// where s is the typical spacing of the stems on the screen, the median over the shown
// stems of the distance from each to its nearest neighbour at another place (stems on one
// spot count as one; at most kSpacingSample stems, spread evenly over the list, are
// measured). While stems lie a dot's width apart or more, the fixed radius holds exactly;
// closer, neighbouring dots just touch instead of covering the map, down to the minimum.
// Fewer than two places keep the fixed radius.
const int kFixedDotRadius = 10;
const int kMinimumDotRadius = 1;
const std::size_t kSpacingSample = 4096;
double TypicalSpacing(const std::vector<PixelPlace>& shown);
int DotRadius(const std::vector<PixelPlace>& shown, int fixedRadius = kFixedDotRadius,
              int minimumRadius = kMinimumDotRadius);

// A label's box on the bitmap: [left, left + width) x [top, top + height).
struct LabelBox {
    int left, top, width, height;
};

// Which labels to write, given in order of precedence: each is kept unless its box shares a
// pixel with a label kept before it. measure(i) gives label i's box; it is asked only for
// labels whose top-left pixel (corner(i)) no kept box covers: every label takes at least
// that pixel, so the others are left out unmeasured, and 10^5 crowded names cost a few
// hundred measurements. Pass no empty labels (they take no room and are simply written).
std::vector<bool> KeepLabels(std::size_t count, const std::function<PixelPlace(std::size_t)>& corner,
                             const std::function<LabelBox(std::size_t)>& measure);

#endif
