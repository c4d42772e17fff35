// The shared progress record: values, percentages and sharing across threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/ProgressMonitor.h"

// Tests a progress record that several ProgressMonitor handles can share. Copying or assigning a
// handle joins it to the same record, so target, progress, status and description changed through
// one are seen through the others. The tests start with single-handle values and rounding, go on
// to sharing and string lifetime, and end with handles copied, used and dropped on several threads
// at once.
TEST(ProgressMonitor, NewMonitorIsRunningAndEmpty) {
    ProgressMonitor monitor(0, 0);
    EXPECT_EQ(monitor.GetStatus(), ProgressRunning);
    EXPECT_EQ(monitor.GetTarget(), 0.0);
    EXPECT_EQ(monitor.GetProgress(), 0.0);
    EXPECT_EQ(monitor.GetPercentage(), 0);
    EXPECT_TRUE(monitor.GetDescription().IsEmpty());
}

// The quotient is cut towards zero, so 2 of 3 gives 66, not 67. A zero target yields 0 instead of
// a division, and values outside 0 to 100 pass through: 15 of 10 is 150.
TEST(ProgressMonitor, PercentageTruncatesAndIsNotLimited) {
    struct Case {
        double target, progress;
        int percentage;
    } cases[] = {{0, 5, 0}, {3, 1, 33}, {3, 2, 66}, {10, 15, 150}, {10, -1, -10}, {4, 4, 100}};
    for (const Case& c : cases) {
        ProgressMonitor monitor(c.target, c.progress);
        EXPECT_EQ(monitor.GetPercentage(), c.percentage) << c.progress << "/" << c.target;
    }
}

TEST(ProgressMonitor, StatusAcceptsOnlyKnownValues) {
    ProgressMonitor monitor(0, 0);
    monitor.SetStatus(5);
    EXPECT_EQ(monitor.GetStatus(), ProgressRunning);
    monitor.SetStatus(ProgressDone);
    EXPECT_EQ(monitor.GetStatus(), ProgressDone);
    // Rejected while the status is Done, which shows that an unknown value keeps the current
    // status instead of resetting it to Running.
    monitor.SetStatus(3);
    EXPECT_EQ(monitor.GetStatus(), ProgressDone);
}

TEST(ProgressMonitor, CopiesShareOneRecord) {
    ProgressMonitor first(0, 0);
    ProgressMonitor copy(first);
    copy.IncProgress(1);
    copy.IncProgress(1);
    copy.SetTarget(8);
    copy.IncTarget(2);
    EXPECT_EQ(first.GetProgress(), 2.0);
    EXPECT_EQ(first.GetTarget(), 10.0);

    ProgressMonitor other(5, 5);
    // Assignment leaves the record holding 5 and 5 and joins first's, so the next write through
    // other is visible in first.
    other = first;
    other.SetProgress(7);
    EXPECT_EQ(first.GetProgress(), 7.0);
    other = other;  // self-assignment changes nothing
    EXPECT_EQ(other.GetProgress(), 7.0);
}

TEST(ProgressMonitor, DescriptionStaysReadableAfterReplacement) {
    ProgressMonitor monitor(0, 0);
    // The text must not be used as a printf format, since "% s" in it would be read as a
    // conversion.
    monitor.SetDescription("Creating Uptake Index. 100% sure");
    OmniString read = monitor.GetDescription();
    monitor.SetDescription("Next step");
    EXPECT_STREQ(read.c_str(), "Creating Uptake Index. 100% sure");
    OmniString shared("shared %d", 1);
    monitor.SetDescription(shared);
    shared.Append(" more");  // no copy-on-write: the monitor sees the longer text
    EXPECT_STREQ(monitor.GetDescription().c_str(), "shared 1 more");
}

TEST(ProgressMonitor, CopiesReleasedOnManyThreadsFreeTheBodyOnce) {
    // Run under the sanitizers, a double free or a use after free shows up here.
    for (int round = 0; round < 50; ++round) {
        std::vector<std::thread> threads;
        {
            // The inner scope drops this handle while workers may still be running, so the last
            // release can happen on any of the threads.
            ProgressMonitor monitor(100, 0);
            for (int i = 0; i < 4; ++i) {
                threads.emplace_back([copy = ProgressMonitor(monitor)]() mutable {
                    for (int step = 0; step < 100; ++step) {
                        // Each step takes and drops another reference, so the count changes
                        // constantly on four threads.
                        ProgressMonitor local(copy);
                        local.IncProgress(1);
                        local.SetDescription("working");
                        (void)local.GetDescription();
                    }
                });
            }
        }
        // Joining is required before the vector goes away: destroying a joinable std::thread
        // terminates the program.
        for (std::thread& thread : threads) thread.join();
    }
    ProgressMonitor monitor(0, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&monitor] {
            // All threads use one handle here, so only the increment itself is tested: 4 times
            // 1000 must give 4000, and one lost update would show.
            for (int step = 0; step < 1000; ++step) monitor.IncProgress(1);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(monitor.GetProgress(), 4000.0);
}
