// The owner of an open dataset's background work, without a window: a thread that cannot be
// started is a failed load, deliveries for an owner that is gone are dropped, and destroying
// the owner stops a background write that has not committed, leaving the file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/OpenDataset.h"
#include "render/RenderHelper.h"
#include "support/ProgressMonitor.h"
#include "tests/common/NamedPlot.h"
#include "tests/common/TempDir.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The calls the owner hands to "the main thread", run when the test says.
struct Queue {
    std::mutex mutex;
    std::condition_variable added;
    std::vector<std::function<void()>> calls;
    OpenDataset::Delivery Delivery() {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(std::move(call));
            added.notify_all();
        };
    }
    // Waits (not for ever) until count calls are queued.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return added.wait_for(lock, std::chrono::seconds(60), [&] { return calls.size() >= count; });
    }
    void RunAll() {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(calls);
        }
        for (auto& call : taken) call();
    }
};

class OpenDatasetTest : public ::testing::Test {
protected:
    std::string Plot() {
        const std::string path = folder.File("plot.db");
        WriteNamedPlot(path, {"Oak", "Ash", "Elm", "Yew", "Fir"});
        return path;
    }
    TempDir folder;
};

TEST_F(OpenDatasetTest, AThreadThatCannotStartIsAFailedLoadDeliveredOnce) {
    Queue queue;
    OpenDataset::Options options;
    options.deliver = queue.Delivery();
    options.startThread = [](std::jthread&, std::function<void(std::stop_token)>) { return false; };
    OpenDataset owner(options);
    ProgressMonitor monitor(0, 0);
    int done = 0;
    owner.Load(wxString::FromUTF8(Plot()), monitor, [&done] { ++done; });
    ASSERT_TRUE(queue.WaitFor(1));
    queue.RunAll();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(owner.Loaded());
    EXPECT_EQ(owner.Helper(), nullptr);
    EXPECT_NE(owner.Failure().find("could not be started"), wxString::npos);
    EXPECT_FALSE(owner.Cancelled());
    EXPECT_EQ(monitor.GetStatus(), ProgressDone) << "a progress window bound to it closes";
}

TEST_F(OpenDatasetTest, ACompletionQueuedForAnOwnerThatIsGoneIsDropped) {
    Queue queue;
    OpenDataset::Options options;
    options.deliver = queue.Delivery();
    options.rows = RenderHelper::TreeRows::NotAhead;
    int done = 0;
    {
        OpenDataset owner(options);
        owner.Load(wxString::FromUTF8(Plot()), ProgressMonitor(0, 0), [&done] { ++done; });
        ASSERT_TRUE(queue.WaitFor(1));
    }
    queue.RunAll();
    EXPECT_EQ(done, 0);
}

TEST_F(OpenDatasetTest, DestroyingTheOwnerStopsItsBackgroundWriteAndTheFileStaysAsItWas) {
    const std::string path = Plot();
    const std::string bytes = FileBytes(path);
    Queue queue;
    struct Held {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool holding = false, stopped = false;
    };
    auto held = std::make_shared<Held>();
    OpenDataset::Options options;
    options.deliver = queue.Delivery();
    options.indexWriteStarts = [held](Database&, std::stop_token stop) {
        std::unique_lock<std::mutex> lock(held->mutex);
        held->holding = true;
        held->changed.notify_all();
        // Not for ever: an owner that did not stop the write would otherwise hang here.
        held->changed.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; });
        held->stopped = stop.stop_requested();
    };
    int moved = 0;
    options.indexWriteMoved = [&moved] { ++moved; };
    {
        OpenDataset owner(options);
        bool done = false;
        owner.Load(wxString::FromUTF8(path), ProgressMonitor(0, 0), [&done] { done = true; });
        ASSERT_TRUE(queue.WaitFor(1));
        queue.RunAll();
        ASSERT_TRUE(done);
        ASSERT_TRUE(owner.Loaded()) << owner.Failure().utf8_str();
        std::unique_lock<std::mutex> lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->holding; }));
    }
    EXPECT_TRUE(held->stopped);
    EXPECT_TRUE(FileBytes(path) == bytes) << "the file changed";
    // The write's end was queued, but for an owner that is gone.
    queue.RunAll();
    EXPECT_EQ(moved, 0);
}

}  // namespace
