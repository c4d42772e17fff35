// Named colour ramps: their stops, sampling between stops and the stepped ramps built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/ColorRamps.h"

TEST(ColorRamps, PresetsAreFoundByNameAndNoneHoldsTheTransparencyKey) {
    for (const char* name : {"blue-red", "viridis", "cividis", "grey"}) {
        const RampPreset* preset = FindRampPreset(name);
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(preset, nullptr) << name;
        EXPECT_GE(preset->stops.size(), 2u) << name;
        // Only pure black is refused, so a stop with a single nonzero channel passes.
        for (const wxColour& stop : preset->stops)
            EXPECT_FALSE(stop.Red() == 0 && stop.Green() == 0 && stop.Blue() == 0) << name;
    }
    EXPECT_EQ(FindRampPreset("Viridis"), nullptr) << "names are matched exactly";
    EXPECT_EQ(FindRampPreset(""), nullptr);
    // The default must stay first in the list; the names are compared as text, not as pointers.
    EXPECT_STREQ(RampPresets().front().name, kDefaultRampPreset);
}

TEST(ColorRamps, SamplingRunsStraightBetweenStopsWithBothEndsIncluded) {
    // Three stops sit at t = 0, 0.5 and 1. Green rises and then falls, so blending only the two
    // ends would fail: t = 0.25 is halfway from the first stop to the second, giving (50, 100,
    // 25).
    const std::vector<wxColour> stops = {wxColour(0, 0, 0), wxColour(100, 200, 50), wxColour(200, 0, 250)};
    struct Case {
        double t;
        wxColour expected;
    } cases[] = {
        {0.0, wxColour(0, 0, 0)},
        {0.25, wxColour(50, 100, 25)},
        {0.5, wxColour(100, 200, 50)},
        {0.75, wxColour(150, 100, 150)},
        {1.0, wxColour(200, 0, 250)},
        {-3.0, wxColour(0, 0, 0)},
        {7.0, wxColour(200, 0, 250)},
        {std::numeric_limits<double>::quiet_NaN(), wxColour(0, 0, 0)},
    };
    // Values of t outside 0 to 1 take the nearer end, and NaN takes the first stop.
    for (const Case& c : cases) EXPECT_EQ(SampleRamp(stops, c.t), c.expected) << c.t;
    EXPECT_EQ(SampleRamp({wxColour(7, 8, 9)}, 0.6), wxColour(7, 8, 9)) << "one stop";
    EXPECT_FALSE(SampleRamp({}, 0.5).IsOk()) << "no stops";
}

TEST(ColorRamps, SteppedRampsSpanTheWholePreset) {
    const RampPreset& builtIn = *FindRampPreset("blue-red");
    // Equality also pins this preset to exactly five stops.
    EXPECT_EQ(SteppedRamp(builtIn, 5), builtIn.stops) << "the built-in ramp is its own five steps";
    const RampPreset& grey = *FindRampPreset("grey");
    std::vector<wxColour> three = SteppedRamp(grey, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], wxColour(240, 240, 240));
    // Halfway between the ends: (240 + 30) / 2 = 135.
    EXPECT_EQ(three[1], wxColour(135, 135, 135));
    EXPECT_EQ(three[2], wxColour(30, 30, 30));
    // A single step takes the ramp's start, not its middle.
    EXPECT_EQ(SteppedRamp(grey, 1), std::vector<wxColour>{wxColour(240, 240, 240)});
    EXPECT_TRUE(SteppedRamp(grey, 0).empty());
}
