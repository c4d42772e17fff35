#include <gtest/gtest.h>

#include "support/Waits.h"

// What QF_WAITS may say, and what is kept of it: only whole milliseconds in range, by name.
TEST(WaitsTest, ReadsNamedMillisecondsAndIgnoresTheRest) {
    struct Case {
        const char* text;
        int busy, settle;
    };
    const Waits d;
    const Case cases[] = {
        {nullptr, d.busyTimeoutMs, d.canvasSettleMs},
        {"", d.busyTimeoutMs, d.canvasSettleMs},
        {"canvasSettle=20,busyTimeout=1000", 1000, 20},
        {",canvasSettle=5,,", d.busyTimeoutMs, 5},
        {"canvasSettle=20,canvasSettle=30", d.busyTimeoutMs, 30},  // the last one counts
        {"canvassettle=20", d.busyTimeoutMs, d.canvasSettleMs},  // names are exact
        {"progressPoll=20", d.busyTimeoutMs, d.canvasSettleMs},  // no such wait any more
        {"canvasSettle=0,busyTimeout=-5", d.busyTimeoutMs, d.canvasSettleMs},
        {"canvasSettle=600001", d.busyTimeoutMs, d.canvasSettleMs},
        {"canvasSettle=2x,busyTimeout=,canvasSettle", d.busyTimeoutMs, d.canvasSettleMs},
        {"busyTimeout=99999999999999999999", d.busyTimeoutMs, d.canvasSettleMs},
        {"canvasSettle=600000", d.busyTimeoutMs, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        const Waits waits = ParseWaits(c.text);
        EXPECT_EQ(waits.busyTimeoutMs, c.busy);
        EXPECT_EQ(waits.canvasSettleMs, c.settle);
    }
}
