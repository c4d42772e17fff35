// The file jobs' threads: a job's result reaches the main thread once, after its thread is
// joined; a job still running when its owner goes is stopped (through its stop token, which
// sets the cancel flag the work watches) and joined, and its completion never runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <wx/weakref.h>

#include "app/FileJobs.h"
#include "app/ProgressWindow.h"
#include "tests/common/EventPump.h"
#include "tests/common/OwnerFrameTest.h"

namespace {

ProgressWindow* OpenProgressWindow() {
    for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext())
        if (ProgressWindow* progress = dynamic_cast<ProgressWindow*>(node->GetData()))
            if (!wxPendingDelete.Member(progress)) return progress;
    return nullptr;
}

using FileJobsTest = OwnerFrameTest;

}  // namespace

TEST_F(FileJobsTest, TheResultArrivesOnTheMainThreadAndTheWindowCloses) {
    struct Case {
        const char* what;
        std::string failure;  // what the work returns
        bool cancel;          // the work asks for a cancel of its own monitor first
        bool cancelled;       // what finish hears
    } const cases[] = {
        {"done", "", false, false},
        {"failed", "the disk is full", false, false},
        {"failed after a cancel", "it was stopped", true, true},
        {"done although a cancel came late", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileJobs jobs(owner);
        const std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> ranElsewhere{false};
        int finished = 0;
        std::string heard;
        bool heardCancelled = false;
        jobs.Start(
            "Working...",
            [&](ProgressMonitor& monitor) {
                ranElsewhere = std::this_thread::get_id() != mainThread;
                monitor.Range(0, 50).SetProgress(1);
                if (c.cancel) monitor.RequestCancel();
                return c.failure;
            },
            [&](const std::string& failure, bool cancelled) {
                ++finished;
                heard = failure;
                heardCancelled = cancelled;
                EXPECT_EQ(OpenProgressWindow(), nullptr) << "no message under the progress window";
            });
        EXPECT_TRUE(jobs.Running());
        ASSERT_TRUE(PumpUntil([&] { return finished > 0; }, kPumpTimeoutMs));
        EXPECT_TRUE(ranElsewhere);
        EXPECT_EQ(heard, c.failure);
        EXPECT_EQ(heardCancelled, c.cancelled);
        EXPECT_FALSE(jobs.Running());
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(owner->IsEnabled());
    }
}

TEST_F(FileJobsTest, AJobStillRunningWhenItsOwnerGoesIsStoppedAndJoined) {
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    bool finished = false;
    {
        FileJobs jobs(owner);
        jobs.Start(
            "Working...",
            [stopped](ProgressMonitor& monitor) {
                // Ends only when asked to, as an import fed without end does.
                while (!monitor.CancelRequested()) std::this_thread::yield();
                stopped->store(true);
                return std::string("it was stopped");
            },
            [&](const std::string&, bool) { finished = true; });
        ASSERT_NE(OpenProgressWindow(), nullptr);
    }
    EXPECT_TRUE(stopped->load()) << "the thread was joined after its stop";
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(finished) << "nothing is told to an owner that is gone";
}
