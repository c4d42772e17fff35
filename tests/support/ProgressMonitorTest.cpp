// The shared progress record: values, percentages and sharing across threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/ProgressMonitor.h"

// Tests a progress record whose copies share one body, and parts made by Range that report into a
// stretch of their parent. Single-threaded tests change the record through one handle and read it
// through another, so a copy that had its own values would show. The thread test drops copies and
// adds up steps from several threads, joining them before it reads the total. The last two tests
// separate what a part keeps for itself, its units and status, from what it shares with its
// parent.
TEST(ProgressMonitor, NewMonitorIsRunningAndEmpty) {
    ProgressMonitor monitor(0, 0);
    EXPECT_EQ(monitor.GetStatus(), ProgressRunning);
    EXPECT_EQ(monitor.GetTarget(), 0.0);
    EXPECT_EQ(monitor.GetProgress(), 0.0);
    EXPECT_EQ(monitor.GetPercentage(), 0);
    EXPECT_TRUE(monitor.GetDescription().IsEmpty());
}

TEST(ProgressMonitor, PercentageTruncatesAndIsNotLimited) {
    // A target of 0 gives 0 instead of a division; 2 of 3 is 66.67 and gives 66; 15 of 10 gives
    // 150, so nothing clamps the result to 0..100.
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
    // Tried again from ProgressDone, since a refused value must keep the current status, not fall
    // back to ProgressRunning.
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
    // Until here other has a record of its own, at 5 of 5; the assignment makes it join first's
    // record, so the 7 set next is read through first.
    other = first;
    other.SetProgress(7);
    EXPECT_EQ(first.GetProgress(), 7.0);
    other = other;  // self-assignment changes nothing
    EXPECT_EQ(other.GetProgress(), 7.0);
}

TEST(ProgressMonitor, DescriptionStaysReadableAfterReplacement) {
    ProgressMonitor monitor(0, 0);
    // The "% s" in this text would be a conversion to a printf-style formatter, so it must be
    // stored as plain characters.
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
        // Declared outside the block below, so the threads can outlive monitor and the last copy
        // to go may belong to any of them.
        std::vector<std::thread> threads;
        {
            ProgressMonitor monitor(100, 0);
            for (int i = 0; i < 4; ++i) {
                // The handle is copied here, before the thread starts; a captured reference would
                // dangle once the block ends.
                threads.emplace_back([copy = ProgressMonitor(monitor)]() mutable {
                    for (int step = 0; step < 100; ++step) {
                        ProgressMonitor local(copy);
                        local.IncProgress(1);
                        local.SetDescription("working");
                        (void)local.GetDescription();
                    }
                });
            }
        }
        for (std::thread& thread : threads) thread.join();
    }
    ProgressMonitor monitor(0, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&monitor] {
            // An unguarded read-add-write would lose steps here and end below 4 x 1000 = 4000.
            for (int step = 0; step < 1000; ++step) monitor.IncProgress(1);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(monitor.GetProgress(), 4000.0);
}

// A part reports into its range of the parent; parts nest, and a part reporting too much or
// too little stays inside its range.
TEST(ProgressMonitor, RangesScaleIntoTheirParent) {
    // The parent gets begin + (end - begin) x progress / target, with the fraction held to 0..1.
    // For "own target" that is 10 + 90 x 50 / 200 = 32.5; for "nested" the inner range covers
    // 75..100, and half of it is 87.5.
    struct Case {
        const char* what;
        double begin, end;         // the part's range in the parent (target 100)
        double innerBegin, innerEnd;  // a range inside the part (0..1 of it), or both 0
        double target;             // the innermost part's own target (-1: left at 1)
        double progress;           // reported by the innermost part
        double parentProgress;     // where it lands
    } const cases[] = {
        {"start of the range", 90, 100, 0, 0, -1, 0, 90},
        {"middle", 90, 100, 0, 0, -1, 0.5, 95},
        {"end", 0, 90, 0, 0, -1, 1, 90},
        {"own target", 10, 100, 0, 0, 200, 50, 32.5},
        {"too much stays in the range", 0, 10, 0, 0, -1, 3, 10},
        {"negative stays in the range", 20, 30, 0, 0, -1, -1, 20},
        {"no target counts as nothing done", 20, 30, 0, 0, 0, 0.5, 20},
        {"nested", 50, 100, 0.5, 1, -1, 0.5, 87.5},
        {"nested at its start", 0, 40, 0.25, 0.5, -1, 0, 10},
    };
    for (const Case& c : cases) {
        ProgressMonitor parent(100, 0);
        ProgressMonitor part = parent.Range(c.begin, c.end);
        // This overwrites the only handle to the outer part, so the inner one must keep the chain
        // up to the parent alive.
        if (c.innerBegin != 0 || c.innerEnd != 0) part = part.Range(c.innerBegin, c.innerEnd);
        if (c.target >= 0) part.SetTarget(c.target);
        part.SetProgress(c.progress);
        EXPECT_DOUBLE_EQ(parent.GetProgress(), c.parentProgress) << c.what;
        EXPECT_EQ(part.GetProgress(), c.progress) << c.what << ": the part keeps its own units";
    }
}

TEST(ProgressMonitor, APartSharesTextCancelAndListenerButNotItsEnd) {
    ProgressMonitor parent(100, 0);
    int heard = 0;
    parent.SetListener([&heard] { ++heard; });
    ProgressMonitor part = parent.Range(0, 50);
    part.SetDescription("Reading the grid");
    EXPECT_STREQ(parent.GetDescription().c_str(), "Reading the grid");
    part.IncProgress(0.5);
    part.IncProgress(0.5);
    EXPECT_DOUBLE_EQ(parent.GetProgress(), 50.0);
    // One call for the description and one for each of the two steps.
    EXPECT_EQ(heard, 3);
    part.SetStatus(ProgressDone);
    EXPECT_EQ(parent.GetStatus(), ProgressRunning) << "a part that is done ends nothing shown";
    parent.RequestCancel();
    EXPECT_TRUE(part.CancelRequested());
    EXPECT_EQ(part.GetCancelFlag(), parent.GetCancelFlag());
    parent.SetListener(nullptr);
    part.SetProgress(0);
    EXPECT_EQ(heard, 3) << "a part's end is no news; nothing is told after the listener went";
}
