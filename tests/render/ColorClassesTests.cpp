// The class rules of the stepped ramps (equal intervals, quantiles, logarithmic) on sets of
// values, their legend, and what the plot's blocks show under each rule and a reversed ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Database.h"
#include "prefs/Preferences.h"
#include "render/ColorClasses.h"
#include "render/GridDataRenderer.h"
#include "render/Legend.h"
#include "render/RenderHelper.h"
#include "tests/common/Colours.h"
#include "tests/common/InsertRow.h"
#include "tests/render/OpenedPlot.h"
#include "tests/render/RenderTestSupport.h"

namespace {

const double kInf = HUGE_VAL;

struct Probe {
    double value;
    int colour;
};

struct RuleCase {
    const char* what;
    ClassRule rule;
    std::vector<double> values;  // the cells drawn (0 and NaN are left out by the rule)
    ClassRule ruleInUse;
    std::vector<Probe> probes;  // of five colours
};

std::vector<RuleCase> RuleCases() {
    return {
        {"quantiles of ten values, two a colour", ClassRule::Quantile, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         ClassRule::Quantile, {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 2}, {8, 3}, {9, 4}, {10, 4}}},
        {"quantiles keep ties together in the colour of their first cell", ClassRule::Quantile, {1, 1, 1, 1, 2},
         ClassRule::Quantile, {{1, 0}, {2, 4}}},
        {"quantiles of a single value: the last colour, as equal intervals give", ClassRule::Quantile, {7},
         ClassRule::Quantile, {{7, 4}}},
        {"quantiles of cells all equal", ClassRule::Quantile, {3, 3, 3, 3}, ClassRule::Quantile, {{3, 4}}},
        {"quantiles of two values", ClassRule::Quantile, {1, 9}, ClassRule::Quantile, {{1, 0}, {9, 2}}},
        {"quantiles leave the undrawn zeros out", ClassRule::Quantile, {0, 0, 0, 0, 1, 2, 3, 4, 5},
         ClassRule::Quantile, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}},
        {"quantiles with infinities at both ends", ClassRule::Quantile, {1, kInf, -kInf, 3, 2},
         ClassRule::Quantile, {{-kInf, 0}, {1, 1}, {2, 2}, {3, 3}, {kInf, 4}}},
        {"quantiles of negative values", ClassRule::Quantile, {-1, -2, -3, -4, -5}, ClassRule::Quantile,
         {{-5, 0}, {-4, 1}, {-3, 2}, {-2, 3}, {-1, 4}, {NAN, 0}}},
        {"log: one colour a decade", ClassRule::Log, {1, 10, 100, 1000, 10000, 100000}, ClassRule::Log,
         {{1, 0}, {9.99, 0}, {10, 1}, {100, 2}, {999, 2}, {1000, 3}, {10000, 4}, {100000, 4}}},
        {"log across 0: negatives and zeros with the smallest positive values", ClassRule::Log,
         {-3, 0, 0, 1, 10, 100, 1000, 100000}, ClassRule::Log, {{-3, 0}, {-kInf, 0}, {1, 0}, {10, 1}, {100000, 4}}},
        {"log of a single positive value", ClassRule::Log, {-2, 0, 4, 4}, ClassRule::Log, {{-2, 0}, {4, 4}}},
        {"log with infinities", ClassRule::Log, {1, 100000, kInf, -kInf}, ClassRule::Log,
         {{-kInf, 0}, {1, 0}, {100000, 4}, {kInf, 4}}},
        {"log without a positive value falls back to equal intervals", ClassRule::Log, {-5, -1}, ClassRule::Equal,
         {{-5, 0}, {-1, 4}}},
        {"no values at all: equal intervals", ClassRule::Quantile, {0, 0}, ClassRule::Equal, {{-5, 0}, {-1, 4}}},
        {"equal intervals ignore the values", ClassRule::Equal, {1, 1, 1, 100}, ClassRule::Equal,
         {{-5, 0}, {-4, 1}, {-1, 4}}},
    };
}

// The grid range the rules fall back on.
const double kMinimum = -5, kMaximum = -1;

}  // namespace

TEST(ColorClasses, EachRuleGivesTheColoursItPromises) {
    for (const RuleCase& c : RuleCases()) {
        SCOPED_TRACE(c.what);
        const ColorClasses classes = ColorClasses::FromValues(c.rule, c.values, kMinimum, kMaximum, 5);
        EXPECT_EQ(classes.Rule(), c.ruleInUse);
        for (const Probe& probe : c.probes) EXPECT_EQ(classes.IndexOf(probe.value), probe.colour) << probe.value;
        if (classes.Rule() == ClassRule::Equal) {
            for (double v : {-5.0, -3.0, -1.0, 0.5})
                EXPECT_EQ(classes.IndexOf(v), BlockColorIndex(v, -5, 4, 5)) << "today's rule, unchanged";
        }
    }
    EXPECT_EQ(ColorClasses().IndexOf(1), -1) << "no colours";
    EXPECT_EQ(ColorClasses::FromValues(ClassRule::Quantile, {1, 2}, 1, 2, 0).IndexOf(1), -1);
}

// A value's quantile colour is floor(colours * cells below it / cells), on sets full of ties.
TEST(ColorClasses, QuantileColoursFollowTheShareOfCellsBelow) {
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int colours : {1, 2, 3, 5, 7, 24}) {
        for (size_t cells : {3u, 10u, 97u, 1000u}) {
            std::vector<double> values;
            for (size_t i = 0; i < cells; ++i) values.push_back(static_cast<double>((next() >> 16) % 13) - 3);
            const ColorClasses classes = ColorClasses::FromValues(ClassRule::Quantile, values, -3, 9, colours);
            std::vector<double> drawn;
            for (double v : values)
                if (v != 0) drawn.push_back(v);
            for (double v : drawn) {
                size_t below = 0;
                for (double w : drawn) below += w < v;
                bool allEqual = true;
                for (double w : drawn) allEqual = allEqual && w == drawn.front();
                const int expected = allEqual ? colours - 1 : static_cast<int>(colours * below / drawn.size());
                ASSERT_EQ(classes.IndexOf(v), expected) << v << " of " << cells << " cells, " << colours << " colours";
            }
        }
    }
}

// The legend's steps hold exactly the values each colour is given, and a quantile colour no
// cell takes reads "none".
TEST(ColorClasses, LegendStepsHoldTheValuesOfTheirColour) {
    const std::vector<wxColour> ramp = kFixedRamp;
    for (const RuleCase& c : RuleCases()) {
        SCOPED_TRACE(c.what);
        const ColorClasses classes = ColorClasses::FromValues(c.rule, c.values, kMinimum, kMaximum, 5);
        if (classes.Rule() == ClassRule::Equal) continue;  // BlockLegendEntries, tested on its own
        const std::vector<LegendEntry> entries = ClassLegendEntries(ramp, classes, kMinimum, kMaximum, false);
        ASSERT_EQ(entries.size(), ramp.size());
        std::vector<bool> taken(entries.size(), false);
        for (double v : c.values) {
            if (v == 0) continue;
            const int k = classes.IndexOf(v);
            const LegendEntry& entry = entries[static_cast<size_t>(k)];
            taken[static_cast<size_t>(k)] = true;
            EXPECT_EQ(Name(entry.colour), Name(ramp[static_cast<size_t>(k)]));
            EXPECT_NE(entry.label, "none") << v;
            EXPECT_LE(entry.low, v) << "colour " << k;
            const bool lastTaken = classes.ClassBounds(k).closed;
            if (lastTaken) {
                EXPECT_LE(v, entry.high) << "colour " << k;
            } else {
                EXPECT_LT(v, entry.high) << "colour " << k;
            }
        }
        // Quantile colours hold the cells their bounds come from; logarithmic bounds are
        // shown whether or not a cell falls between them, as equal intervals are.
        if (c.rule == ClassRule::Quantile) {
            for (size_t k = 0; k < entries.size(); ++k)
                if (!taken[k]) {
                    EXPECT_EQ(entries[k].label, "none") << "colour " << k;
                }
        }
    }
    // Steps of a decade each read in their own decimals, none as 0.
    const ColorClasses decades =
        ColorClasses::FromValues(ClassRule::Log, {0.001, 0.01, 0.1, 1, 10, 100}, 0.001, 100, 5);
    std::vector<std::string> labels;
    for (const LegendEntry& entry : ClassLegendEntries(ramp, decades, 0.001, 100, false))
        labels.push_back(entry.label.utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"0.0010 \u2013 0.0100", "0.010 \u2013 0.100", "0.10 \u2013 1.00",
                                                "1.0 \u2013 10.0", "10 \u2013 100"}));
    // Tree counts read as the whole numbers each step holds.
    labels.clear();
    const ColorClasses counts = ColorClasses::FromValues(ClassRule::Quantile, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 9, 5);
    for (const LegendEntry& entry : ClassLegendEntries(ramp, counts, 1, 9, true))
        labels.push_back(entry.label.utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2 \u2013 3", "4 \u2013 5", "6 \u2013 7", "8 \u2013 9"}));
}

namespace {

// 5 x 5 cells 10 apart over 0..40 and one tree "a" whose uptake rises steeply by column:
// 1, 2, 4, 100, 1000. Equal intervals give the first four columns one colour.
void WriteSkewedPlot(const std::string& path) {
    Database database(path.c_str());
    database.RunQueries("CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double)");
    database.RunQueries("CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double)");
    Transaction transaction(database);
    Statement cell(database, "INSERT INTO grid VALUES (?, ?, ?, ?)");
    const double columns[] = {1, 2, 4, 100, 1000};
    int id = 1;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) InsertRow(cell, id++, 10.0 * i, 10.0 * j, columns[i]);
    database.RunQueries("INSERT INTO stem VALUES ('a', 20, 20, 1, 0.1)");
    transaction.Commit();
    database.Close();
}

class SkewedPlotTest : public OpenedPlotTest {
protected:
    void SetUp() override { OpenPlot("skewed.db", WriteSkewedPlot); }
};

}  // namespace

// The plot's uptake blocks in the colour of each column's class (500 x 500 pixels, column i
// at 100 i), and the legend's step of that colour holding the column's value.
TEST_F(SkewedPlotTest, BlocksAndLegendFollowTheClassRuleAndTheRampsDirection) {
    const double values[] = {1, 2, 4, 100, 1000};
    struct Case {
        ClassRule rule;
        bool reverse;
        int byColumn[5];  // colour of the fixed ramp, before reversing
    } cases[] = {
        {ClassRule::Equal, false, {0, 0, 0, 0, 4}},
        {ClassRule::Quantile, false, {0, 1, 2, 3, 4}},
        // Bounds at 10^0.6, 10^1.2, 10^1.8, 10^2.4.
        {ClassRule::Log, false, {0, 0, 1, 3, 4}},
        {ClassRule::Quantile, true, {0, 1, 2, 3, 4}},
        {ClassRule::Equal, true, {0, 0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ClassRuleName(c.rule)) + (c.reverse ? ", reversed" : ""));
        gPrefs->SetClassRule(c.rule);
        gPrefs->SetReverseRamp(c.reverse);
        std::vector<wxColour> ramp = kFixedRamp;
        if (c.reverse) ramp.assign(kFixedRamp.rbegin(), kFixedRamp.rend());
        EXPECT_EQ(Name(RenderHelper::BuildColorRamp().front()), Name(ramp.front()));
        const wxImage image = Pixels(helper->getbitmap(1, 500, 500));
        const Legend legend = helper->getLegend(1, 0, {});
        ASSERT_EQ(legend.sections.size(), 1u);
        const std::vector<LegendEntry>& entries = legend.sections[0].entries;
        ASSERT_EQ(entries.size(), 5u);
        for (int column = 0; column < 5; ++column) {
            const wxColour expected = ramp[static_cast<size_t>(c.byColumn[column])];
            EXPECT_EQ(Name(At(image, 100 * column + 50, 250)), Name(expected)) << "column " << column;
            const LegendEntry& entry = entries[static_cast<size_t>(c.byColumn[column])];
            EXPECT_EQ(Name(entry.colour), Name(expected));
            EXPECT_LE(entry.low, values[column]);
            EXPECT_GE(entry.high, values[column]);
        }
    }
}

// Reversing runs the smooth gradient from the high colour to the low one, in the blocks and
// in the legend's bar.
TEST_F(SkewedPlotTest, ReversingSwapsTheEndsOfTheSmoothGradient) {
    gPrefs->SetUseCustomColors(true);
    gPrefs->SetSmoothGradient(true);
    gPrefs->SetLowColor(Rgba{0, 0, 255});
    gPrefs->SetHighColor(Rgba{255, 255, 0});
    gPrefs->SetReverseRamp(true);
    const wxImage image = Pixels(helper->getbitmap(1, 500, 500));
    EXPECT_EQ(Name(At(image, 50, 250)), Name(wxColour(255, 255, 0))) << "the smallest value";
    EXPECT_EQ(Name(At(image, 450, 250)), Name(wxColour(0, 0, 255))) << "the largest value";
    const Legend legend = helper->getLegend(1, 0, {});
    ASSERT_EQ(legend.sections.size(), 1u);
    EXPECT_EQ(Name(legend.sections[0].barLow), Name(wxColour(255, 255, 0)));
    EXPECT_EQ(Name(legend.sections[0].barHigh), Name(wxColour(0, 0, 255)));
}
