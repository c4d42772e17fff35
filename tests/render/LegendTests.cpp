// The legend's steps agree with the colour the renderers give a value; the smooth gradient's
// share and colours; the legend picture holds exactly its colours, beside the map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/BlockGridDataRenderer.h"
#include "render/CloudGridDataRenderer.h"
#include "render/ColorRamps.h"
#include "render/GridDataRenderer.h"
#include "render/IsolineGridDataRenderer.h"
#include "render/Legend.h"
#include "render/LegendPicture.h"
#include "tests/common/Colours.h"

namespace {

// The entry whose values hold v (the last step includes its upper end), or -1.
int EntryHolding(const std::vector<LegendEntry>& entries, double v) {
    for (size_t k = 0; k < entries.size(); ++k) {
        const bool last = k + 1 == entries.size();
        // Steps are half-open, so a value on a shared bound belongs to the upper step: with steps
        // 2 wide from 0, 2.0 is in entry 1. Closing the last step keeps the maximum itself from
        // falling out. NaN fails both comparisons and ends as -1, as does a value outside the
        // steps or in a gap between them.
        if (v >= entries[k].low && (v < entries[k].high || (last && v <= entries[k].high))) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

// Every value of the grid falls in exactly the entry whose colour the block renderer gives it.
TEST(LegendSteps, BlockStepsHoldTheValuesBlockColorIndexGivesTheirColour) {
    // The negative minimum truncates towards zero: -3.5 gives base -3 and range trunc(9.2) = 9, so
    // values from -3.5 up to -3 lie below the base and must still land in an entry. In the 2.2 to
    // 4.9 case the range is trunc(2.9) = 2, which makes five steps of 0.4.
    struct Case {
        const char* what;
        double minimum, maximum;
        size_t colours;
    } cases[] = {
        {"the worked example", 0.4, 10.7, 5},
        {"a whole-number maximum", 0, 10, 5},
        {"a negative minimum", -3.5, 6.2, 4},
        {"more colours than whole numbers", 2.2, 4.9, 5},
        {"large totals", 1234.5, 987654.3, 7},
        {"one colour", 0.3, 8.8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The min keeps the end iterator inside kFixedRamp when a case asks for more colours than
        // it has. Seven colours are the five fixed ones followed by (50, 20, 30) and (60, 20, 30),
        // which differ because the red follows the current size.
        std::vector<wxColour> ramp(kFixedRamp.begin(), kFixedRamp.begin() + std::min(c.colours, kFixedRamp.size()));
        while (ramp.size() < c.colours) ramp.push_back(wxColour(10 * ramp.size(), 20, 30));
        const std::vector<LegendEntry> entries = BlockLegendEntries(ramp, c.minimum, c.maximum, false);
        // Guards the entries[k] lookups below, which take k from the ramp's size.
        ASSERT_EQ(entries.size(), ramp.size());
        // The renderer's base and range are both whole numbers: 0.4 and 10.7 give base 0 and range
        // trunc(10.7 - 0) = 10, so five colours make steps of 2. The 0.7 above the last whole
        // bound belongs to the last step.
        const double base = std::trunc(c.minimum), range = std::trunc(c.maximum - base);
        for (int i = 0; i <= 1000; ++i) {
            const double v = c.minimum + (c.maximum - c.minimum) * i / 1000.0;
            const int k = BlockColorIndex(v, base, range, static_cast<int>(ramp.size()));
            // A mismatch, including -1 for a value no entry holds, leaves the test here, before k
            // is used as an index and before up to a thousand more samples repeat the same
            // failure.
            ASSERT_EQ(EntryHolding(entries, v), k) << "value " << v;
            EXPECT_EQ(Name(entries[k].colour), Name(ramp[k]));
        }
    }
}

TEST(LegendSteps, LabelsSayWhichValuesOrWholeCountsAStepHolds) {
    struct Case {
        const char* what;
        double minimum, maximum;
        // True labels a step with the whole numbers inside it, false with its numeric bounds.
        // Counts 0 to 3 over five colours give bounds 0, 0.6, 1.2, 1.8, 2.4 and 3: no whole number
        // lies between 1.2 and 1.8, hence "none", and 3 is held because the last step is closed.
        bool counts;
        std::vector<std::string> labels;
    } cases[] = {
        {"uptake", 0.4, 10.7, false, {"0.0 – 2.0", "2.0 – 4.0", "4.0 – 6.0", "6.0 – 8.0", "8.0 – 10.7"}},
        {"tree counts one apiece", 0, 4, true, {"0", "1", "2", "3", "4"}},
        // Steps 0.6 wide: the third holds no whole count.
        {"tree counts with an empty step", 0, 3, true, {"0", "1", "none", "2", "3"}},
        {"tree counts two apiece", 1, 11, true, {"1 – 2", "3 – 4", "5 – 6", "7 – 8", "9 – 11"}},
        // A range below one whole unit: every cell takes the last colour, one entry.
        {"no whole range", 5.2, 5.9, false, {"5.2000 – 5.9000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The uptake labels start at the truncated base, 0.0 and not 0.4, but end at the true
        // maximum 10.7. For counts 1 to 11 the steps are 2 wide, and the closed end gives the last
        // one three counts, 9 to 11.
        const std::vector<LegendEntry> entries = BlockLegendEntries(kFixedRamp, c.minimum, c.maximum, c.counts);
        std::vector<std::string> labels;
        for (const LegendEntry& entry : entries) labels.push_back(entry.label.utf8_string());
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_TRUE(BlockLegendEntries({}, 0, 10, false).empty()) << "no colours, no steps";
    // Base 5 and range trunc(0.9) = 0 leave no width to divide among the colours, so the
    // five-colour ramp collapses to one entry.
    const std::vector<LegendEntry> single = BlockLegendEntries(kFixedRamp, 5.2, 5.9, false);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(Name(single[0].colour), Name(kFixedRamp.back())) << "the colour the blocks take";
}

// Isoline levels go by the value's whole part from 0 in steps of the range over the colours.
TEST(LegendSteps, IsolineLevelsHoldTheValuesOfTheirLevel) {
    // With 0 to 3.72 the step is 0.744, and the whole parts 0, 1, 2 and 3 give levels 0, 1, 2 and
    // 4. Level 3 holds no value, yet its entry must still be there for the indices to match the
    // colours.
    struct Case {
        double minimum, maximum;
    } cases[] = {{0, 10}, {0, 3.72}, {2, 47}, {0.5, 9.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " .. " + std::to_string(c.maximum));
        const std::vector<LegendEntry> entries = IsolineLegendEntries(kFixedRamp, c.minimum, c.maximum, false);
        ASSERT_EQ(entries.size(), kFixedRamp.size());
        const double step = (c.maximum - c.minimum) / kFixedRamp.size();
        for (int i = 0; i <= 400; ++i) {
            const double v = c.minimum + (c.maximum - c.minimum) * i / 400.0;
            // Truncation comes before the division: 2.9 over a step of 0.744 is level 2, where the
            // untruncated value would give 3. Levels count from 0 and not from the minimum, so in
            // 2 to 47 with a step of 9 the value 10 is level 1. The min is needed at the top,
            // where 47 / 9 would give level 5.
            const int level = std::min(static_cast<int>(kFixedRamp.size()) - 1, static_cast<int>(std::trunc(v) / step));
            EXPECT_EQ(EntryHolding(entries, v), level) << "value " << v;
        }
    }
    EXPECT_TRUE(IsolineLegendEntries(kFixedRamp, 4, 4, false).empty()) << "no step, no line, no level";
}

// The last case needs care in the arithmetic: 1e308 - -1e308 overflows a double to infinity, yet
// the share must come out as 0.5. With an infinite bound, a finite value takes the share of the
// opposite, finite end, and the bound itself keeps its own end. An empty range gives 1, in line
// with the stepped ramp's last colour.
TEST(SmoothGradient, ShareRunsFromMinimumToMaximumWithDegenerateRangesDecided) {
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        double value, minimum, maximum, share;
    } cases[] = {
        {"minimum", 2, 2, 10, 0},
        {"maximum", 10, 2, 10, 1},
        {"middle", 6, 2, 10, 0.5},
        {"below the range", 1, 2, 10, 0},
        {"above the range", 11, 2, 10, 1},
        {"maximum equal to minimum", 5, 5, 5, 1},
        {"an infinite maximum, finite value", 7, 0, inf, 0},
        {"an infinite maximum, infinite value", inf, 0, inf, 1},
        {"an infinite minimum, finite value", 7, -inf, 10, 1},
        {"an infinite minimum, infinite value", -inf, -inf, 10, 0},
        {"not a number", NAN, 0, 10, 0},
        {"a range of most of the doubles", 0, -1e308, 1e308, 0.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SmoothShare(c.value, c.minimum, c.maximum), c.share) << c.what;
}

TEST(SmoothGradient, ColoursReachBothEnds) {
    const wxColour low(10, 200, 30), high(250, 0, 31);
    EXPECT_EQ(Name(SmoothColour(low, high, 0)), Name(low));
    EXPECT_EQ(Name(SmoothColour(low, high, 1)), Name(high));
    EXPECT_EQ(Name(SmoothColour(low, high, 0.5)), Name(wxColour(130, 100, 31)));  // 30.5 rounds up
    // Shares outside 0 to 1 are held to the ends. Extrapolating -2 would put red at 10 - 2 * 240 =
    // -470, which is no channel value.
    EXPECT_EQ(Name(SmoothColour(low, high, -2)), Name(low));
    EXPECT_EQ(Name(SmoothColour(low, high, 7)), Name(high));
}

// Read back from the picture: every swatch is its entry's colour, the bar blends from the
// low colour at its top to the high colour at its bottom, and the map keeps its pixels.
TEST(LegendPicture, SwatchesAndBarHoldTheirColoursBesideTheMap) {
    Legend legend;
    legend.sections.push_back(SteppedSection("Total Nitrogen Uptake (blocks)", kUptakeUnit,
                                             BlockLegendEntries(kFixedRamp, 0.4, 10.7, false), 0.4, 10.7, false));
    const wxColour low(0, 0, 255), high(255, 255, 0);
    legend.sections.push_back(SmoothSection("# of Trees Drawing (blocks)", kTreesUnit, low, high, 0, 9, true));
    // As BesideMap lays it out beside the map below, 40 pixels tall.
    const LegendLayout layout = LayoutLegend(legend, 40);
    ASSERT_EQ(layout.swatches.size(), 2u);
    ASSERT_EQ(layout.swatches[0].size(), kFixedRamp.size());
    ASSERT_TRUE(layout.swatches[1].empty());
    const wxRect bar = layout.bars[1];
    ASSERT_GT(bar.GetHeight(), 50);

    wxImage map(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) map.SetRGB(x, y, 1 + x, 2 + y, 3);
    const wxImage both = BesideMap(map, legend);
    ASSERT_EQ(both.GetWidth(), 60 + layout.size.GetWidth());
    ASSERT_EQ(both.GetHeight(), std::max(40, layout.size.GetHeight()));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(Name(At(both, x, y)), Name(At(map, x, y)));
    for (size_t k = 0; k < kFixedRamp.size(); ++k) {
        const wxRect swatch = layout.swatches[0][k];
        for (const wxPoint& corner : {swatch.GetTopLeft(), swatch.GetBottomRight()})
            EXPECT_EQ(Name(At(both, 60 + corner.x, corner.y)), Name(kFixedRamp[k])) << "swatch " << k;
    }
    auto barRow = [&](int row) { return At(both, 60 + bar.GetLeft() + bar.GetWidth() / 2, bar.GetTop() + row); };
    EXPECT_EQ(Name(barRow(0)), Name(low));
    EXPECT_EQ(Name(barRow(bar.GetHeight() - 1)), Name(high));
    std::vector<std::string> shades;
    for (int row = 0; row < bar.GetHeight(); ++row)
        if (shades.empty() || shades.back() != Name(barRow(row))) shades.push_back(Name(barRow(row)));
    EXPECT_GT(shades.size(), 50u) << "a continuous bar, not a few steps";

    EXPECT_TRUE(SamePixels(BesideMap(map, Legend()), map)) << "no legend: the map alone";
}

// A legend taller than the map (a cloud entry for each of 60 selected trees) goes beside it
// in columns of the map's height, in order down each column and on to the next to the right,
// every swatch in its colour; a piece taller than the map gets a column of its own. On
// screen (no height given) it stays one column, which the legend panel scrolls.
TEST(LegendPicture, ALegendTallerThanTheMapRunsInColumnsOfTheMapsHeight) {
    Legend legend;
    legend.sections.push_back(SteppedSection("Total Nitrogen Uptake (blocks)", kUptakeUnit,
                                             BlockLegendEntries(kFixedRamp, 0.4, 10.7, false), 0.4, 10.7, false));
    LegendSection clouds;
    clouds.title = "Nitrogen Uptake (Cloud)";
    clouds.unit = kUptakeUnit;
    for (int i = 0; i < 60; ++i) {
        LegendEntry entry;
        entry.colour = wxColour(4 * i + 10, 255 - 3 * i, 100);
        entry.label = wxString::Format("T%d: 0.0%d - 1.%d", i, i, i);
        clouds.entries.push_back(entry);
    }
    legend.sections.push_back(clouds);
    legend.sections.push_back(SmoothSection("# of Trees Drawing (blocks)", kTreesUnit, wxColour(0, 0, 255),
                                            wxColour(255, 255, 0), 0, 9, true));

    const LegendLayout single = LayoutLegend(legend);
    EXPECT_GT(single.size.GetHeight(), 1300) << "one column on screen";

    struct Case {
        int mapHeight;
        bool fits;  // every piece is shorter than the map
    } cases[] = {{400, true}, {250, true}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapHeight);
        wxImage map(100, c.mapHeight);
        map.SetRGB(wxRect(0, 0, 100, c.mapHeight), 9, 9, 9);
        const wxImage both = BesideMap(map, legend);
        const LegendLayout layout = LayoutLegend(legend, c.mapHeight);
        ASSERT_EQ(both.GetWidth(), 100 + layout.size.GetWidth());
        if (c.fits) {
            EXPECT_EQ(both.GetHeight(), c.mapHeight);
            EXPECT_LE(layout.size.GetHeight(), c.mapHeight);
        } else {
            // The bar's section alone is taller than the map: the picture is as tall as it.
            EXPECT_EQ(both.GetHeight(), layout.size.GetHeight());
            EXPECT_GT(layout.size.GetHeight(), c.mapHeight);
            EXPECT_LT(layout.size.GetHeight(), 200);
        }
        // Down a column, then on in the next one, to the right of every swatch before.
        std::vector<wxRect> order;
        for (const std::vector<wxRect>& section : layout.swatches) order.insert(order.end(), section.begin(), section.end());
        ASSERT_EQ(order.size(), 65u);
        int columns = 1;
        for (size_t k = 1; k < order.size(); ++k) {
            const wxRect &before = order[k - 1], &now = order[k];
            if (now.GetLeft() == before.GetLeft()) {
                EXPECT_GT(now.GetTop(), before.GetBottom()) << "swatch " << k;
            } else {
                ++columns;
                EXPECT_GT(now.GetLeft(), before.GetRight()) << "swatch " << k;
            }
            EXPECT_LE(now.GetBottom(), layout.size.GetHeight()) << "swatch " << k;
        }
        EXPECT_GE(columns, single.size.GetHeight() / both.GetHeight());
        for (size_t s = 0; s < 2; ++s)
            for (size_t e = 0; e < layout.swatches[s].size(); ++e) {
                const wxPoint middle = layout.swatches[s][e].GetPosition() + wxSize(7, 7);
                ASSERT_EQ(Name(At(both, 100 + middle.x, middle.y)), Name(legend.sections[s].entries[e].colour))
                    << "section " << s << ", entry " << e;
            }
        const wxRect bar = layout.bars[2];
        ASSERT_FALSE(bar.IsEmpty());
        EXPECT_EQ(Name(At(both, 100 + bar.GetLeft() + 5, bar.GetTop())), Name(wxColour(0, 0, 255)));
        EXPECT_EQ(Name(At(both, 100 + bar.GetLeft() + 5, bar.GetBottom())), Name(wxColour(255, 255, 0)));
    }
}

// A ramp of many steps is a banded bar, its bands in the ramp's order.
TEST(LegendPicture, ManyStepsMakeABandedBar) {
    std::vector<wxColour> ramp;
    // Red runs from 10 to 205 and blue from 200 down to 44, which keeps the channels in range and
    // the 40 colours distinct.
    for (int i = 0; i < 40; ++i) ramp.push_back(wxColour(5 * i + 10, 100, 200 - 4 * i));
    Legend legend;
    legend.sections.push_back(
        SteppedSection("blocks", kUptakeUnit, BlockLegendEntries(ramp, 0, 400, false), 0, 400, false));
    // Five steps get swatches in the test above; forty must switch the section to a bar, which
    // LegendBarColour then samples by share.
    ASSERT_TRUE(legend.sections[0].bar);
    EXPECT_EQ(Name(LegendBarColour(legend.sections[0], 0)), Name(ramp.front()));
    EXPECT_EQ(Name(LegendBarColour(legend.sections[0], 1)), Name(ramp.back()));
    // Half of 40 bands falls on the bound between bands 19 and 20 and goes to the upper one, as in
    // the steps. Share 1 would index band 40 and so has to be held to 39.
    EXPECT_EQ(Name(LegendBarColour(legend.sections[0], 0.5)), Name(ramp[20]));
    const LegendLayout layout = LayoutLegend(legend);
    EXPECT_LT(layout.size.GetHeight(), 300) << "not one row per step";
}

// The smooth gradient drawn by the block and cloud renderers over ranges with and without
// width.
TEST(SmoothGradient, RenderersColourCellsByTheirShareIncludingDegenerateRanges) {
    const wxColour low(0, 0, 255), high(255, 255, 0);
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        double minimum, maximum;
        std::vector<IndexCell> cells;
        std::vector<wxColour> colours;  // of the cells, in order
    } cases[] = {
        {"ends and middle", 2, 10, {{0, 0, 2}, {10, 0, 6}, {20, 0, 10}}, {low, wxColour(128, 128, 128), high}},
        {"maximum equal to minimum", 5, 5, {{0, 0, 5}, {20, 0, 5}}, {high, high}},
        {"an infinite maximum", 0, inf, {{0, 0, 3}, {20, 0, 7}}, {low, low}},
    };
    for (const Case& c : cases)
        for (bool clouds : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (clouds ? ", clouds" : ", blocks"));
            ScratchDataset data;
            data.AddIndexTable("cells", c.cells);
            TableGrid grid(data.get(), "cells", 10, c.minimum, c.maximum);
            // 100 x 100 pixels over -5..45: 2 pixels a unit, cell i from x = 10 + 20 i.
            wxImage image;
            if (clouds) {
                CloudGridDataRenderer renderer(-5, -5, 35, 35, 100, 100);
                renderer.addColor(wxColour(255, 0, 0));
                renderer.setSmoothRamp(low, high);
                renderer.setDataset(data.get());
                image = Painted(renderer, &grid, 100, 100);
            } else {
                BlockGridDataRenderer renderer(-5, -5, 35, 35, 100, 100);
                for (const wxColour& step : kFixedRamp) renderer.addColor(step);
                renderer.setSmoothRamp(low, high);
                renderer.setDataset(data.get());
                image = Painted(renderer, &grid, 100, 100);
            }
            for (size_t i = 0; i < c.cells.size(); ++i) {
                const int left = static_cast<int>(2 * (c.cells[i].x + 5)), top = static_cast<int>(2 * (c.cells[i].y + 5));
                int drawn = 0;
                for (int y = top + 1; y < top + 19; ++y)
                    for (int x = left + 1; x < left + 19; ++x) {
                        if (IsBlack(image, x, y)) continue;
                        ASSERT_EQ(Name(At(image, x, y)), Name(c.colours[i])) << "cell " << i << " at " << x << ", " << y;
                        ++drawn;
                    }
                // A cloud has no share of an infinite maximum: no dots there.
                if (!(clouds && std::isinf(c.maximum))) {
                    EXPECT_GT(drawn, 0) << "cell " << i;
                }
            }
        }
}
