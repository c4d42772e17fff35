#include <gtest/gtest.h>

#include "support/Waits.h"

// What QF_WAITS may say, and what is kept of it: only whole milliseconds in range, by name.
TEST(WaitsTest, ReadsNamedMillisecondsAndIgnoresTheRest) {
    struct Case {
        const char* text;
        int busy, progress, settle;
    };
    const Waits d;
    const Case cases[] = {
        {nullptr, d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},
        {"", d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},
        {"progressPoll=20,busyTimeout=1000", 1000, 20, d.canvasSettleMs},
        {",canvasSettle=5,,", d.busyTimeoutMs, d.progressPollMs, 5},
        {"progressPoll=20,progressPoll=30", d.busyTimeoutMs, 30, d.canvasSettleMs},  // the last one counts
        {"progresspoll=20", d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},  // names are exact
        {"progressPoll=0,busyTimeout=-5,canvasSettle=600001", d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},
        {"progressPoll=2x,busyTimeout=,canvasSettle", d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},
        {"busyTimeout=99999999999999999999", d.busyTimeoutMs, d.progressPollMs, d.canvasSettleMs},
        {"canvasSettle=600000", d.busyTimeoutMs, d.progressPollMs, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        const Waits waits = ParseWaits(c.text);
        EXPECT_EQ(waits.busyTimeoutMs, c.busy);
        EXPECT_EQ(waits.progressPollMs, c.progress);
        EXPECT_EQ(waits.canvasSettleMs, c.settle);
        EXPECT_EQ(waits.indexWritePollMs, d.indexWritePollMs);
    }
}
