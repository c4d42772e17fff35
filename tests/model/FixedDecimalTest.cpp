/*
 * Checks the six-decimal conversion against the C library, using printf's %f as the reference.
 * Each accepted value must give the same text, and converting it back must give the same double as
 * parsing that text. Fixed edge cases and a seeded random sweep both go through one helper, while
 * a separate test covers values that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "model/FixedDecimal.h"

namespace {

void ExpectLikePrintf(double value) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%f", value);
    Micros micros;
    ASSERT_TRUE(ToMicros(value, micros)) << expected;
    EXPECT_EQ(MicrosText(micros), expected) << "value " << value;
    EXPECT_EQ(MicrosToDouble(micros), std::strtod(expected, nullptr)) << expected;
}

TEST(FixedDecimal, PrintsLikePrintfIncludingTiesAndSigns) {
    // Exact ties round to even; negative values that print as zero keep their sign.
    const double cases[] = {0.0,       -0.0,      0.0078125, 0.0234375, -0.0078125, 1.5,      0.1,
                            -1e-9,     4e-7,      5e-7,      6e-7,      -2.5e-7,    12345.678901,
                            99999999.9999994,     -99999999.9999996,    1.0 / 3.0,  2.0 / 3.0,
                            0.30000000000000004,  static_cast<double>(0.3f)};
    for (double value : cases) ExpectLikePrintf(value);

    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const int scale = static_cast<int>(random() % 12);
        // The 53 random bits give a fraction from 0 up to but not including 1, scaled by a power
        // of ten from -3 to 8.
        const double magnitude = std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, scale - 3);
        const double value = (random() & 1) ? -magnitude : magnitude;
        if (std::fabs(value) < kExactFixedLimit) ExpectLikePrintf(value);
        ExpectLikePrintf(static_cast<double>(static_cast<float>(value / 16)));
    }
}

TEST(FixedDecimal, RefusesWhatItCannotMatchExactly) {
    Micros micros;
    for (double value : {kExactFixedLimit, -2e9, double(INFINITY), -double(INFINITY), double(NAN)})
        EXPECT_FALSE(ToMicros(value, micros)) << value;
}

}  // namespace
