// Cross-thread calls: posted calls run on the main thread, in order, and their results
// arrive through AsyncReturn.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "support/Synchro.h"
#include "tests/common/EventPump.h"

namespace {

// Tests handing work between threads. CallInMainThread queues a function for the event loop and
// returns an AsyncReturn that later holds its result, PostToMainThread queues without a result,
// and CallInNewThread starts a function on another thread. Queued calls run only while the test
// pumps the loop with PumpUntil, so each test posts first, pumps, then checks what the recorder
// saw. Arguments are passed as bare pointers to locals, which must outlive the calls.
pthread_t gMainThread;

struct Recorder {
    // Needs no lock because calls append to it on the main thread, the same one that reads it.
    std::vector<int> order;
    std::atomic<int> onMainThread{0};
};

struct Call {
    Recorder* recorder;
    int id;
};

void* RecordCall(void* argument) {
    Call* call = static_cast<Call*>(argument);
    call->recorder->order.push_back(call->id);
    if (pthread_equal(pthread_self(), gMainThread)) call->recorder->onMainThread++;
    // Call 2 returns null so that a null result can be told apart from one that has not arrived.
    return call->id == 2 ? nullptr : call;
}

struct PostingJob {
    Call calls[3];
    AsyncReturn* results[3] = {nullptr, nullptr, nullptr};
    std::atomic<bool> posted{false};
};

void* PostThree(void* argument) {
    PostingJob* job = static_cast<PostingJob*>(argument);
    for (int i = 0; i < 3; ++i) job->results[i] = CallInMainThread(RecordCall, &job->calls[i]);
    // Set last: once the main thread sees the flag, the three result pointers written before it
    // are visible too.
    job->posted = true;
    return nullptr;
}

struct SlowJob {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

void* SlowFunction(void* argument) {
    SlowJob* job = static_cast<SlowJob*>(argument);
    job->started = true;
    while (!job->release) usleep(1000);
    job->finished = true;
    return nullptr;
}

}  // namespace

TEST(Synchro, EventTypeAndDispatcherExistBeforeUse) {
    EXPECT_NE(CALL_EVT, wxEVT_NULL);
    ASSERT_NE(gDispatcher, nullptr);
    DispatchEvent event;
    EXPECT_EQ(event.GetEventType(), CALL_EVT);
    EXPECT_EQ(event.GetId(), 0);
    // Clone returns a new object owned by the caller. wxWidgets queues posted events as clones, so
    // the copy must keep its type to reach the handler.
    std::unique_ptr<wxEvent> clone(event.Clone());
    EXPECT_EQ(clone->GetEventType(), CALL_EVT);
    EXPECT_STREQ(wxString(event.GetClassInfo()->GetClassName()).utf8_str().data(), "DispatchEvent");
}

TEST(Synchro, CallsFromWorkerRunOnMainThreadInOrderWithResults) {
    gMainThread = pthread_self();
    Recorder recorder;
    PostingJob job;
    for (int i = 0; i < 3; ++i) job.calls[i] = Call{&recorder, i + 1};
    CallInNewThread(PostThree, &job);
    ASSERT_TRUE(PumpUntil([&] { return job.posted.load(); }, kPumpTimeoutMs));
    // Waiting for the third result is enough, since calls run in posting order and the first two
    // are then complete.
    ASSERT_TRUE(PumpUntil([&] { return job.results[2]->HasValue(); }, kPumpTimeoutMs));

    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recorder.onMainThread, 3);
    EXPECT_EQ(job.results[0]->GetValue(), &job.calls[0]);
    EXPECT_TRUE(job.results[1]->HasValue());
    EXPECT_EQ(job.results[1]->GetValue(), nullptr);  // a null result still counts as a value
    // The caller holds a reference to each result and gives it up once the values have been read.
    for (AsyncReturn* result : job.results) result->Release();
}

TEST(Synchro, ValueArrivesOnlyAfterTheCallRan) {
    gMainThread = pthread_self();
    Recorder recorder;
    Call call{&recorder, 7};
    // Posted from the main thread itself, the call is still queued and not run on the spot.
    AsyncReturn* result = CallInMainThread(RecordCall, &call);
    EXPECT_FALSE(result->HasValue());  // nothing runs until the loop dispatches
    EXPECT_TRUE(recorder.order.empty());
    ASSERT_TRUE(PumpUntil([&] { return result->HasValue(); }, kPumpTimeoutMs));
    EXPECT_EQ(result->GetValue(), &call);
    result->Release();
}

TEST(Synchro, ReleasingBeforeTheCallRunsIsSafe) {
    Recorder recorder;
    Call call{&recorder, 4};
    // Dropping the result at once must not cancel the call, so id 4 is recorded twice, once from
    // each way of posting.
    CallInMainThread(RecordCall, &call)->Release();
    PostToMainThread(RecordCall, &call);
    ASSERT_TRUE(PumpUntil([&] { return recorder.order.size() == 2; }, kPumpTimeoutMs));
    EXPECT_EQ(recorder.order, (std::vector<int>{4, 4}));
}

TEST(Synchro, NewThreadRunsConcurrentlyWithCaller) {
    SlowJob job;
    CallInNewThread(SlowFunction, &job);
    // Control is back while the function is still waiting for us.
    for (int i = 0; i < 5000 && !job.started; ++i) usleep(1000);
    EXPECT_TRUE(job.started);
    EXPECT_FALSE(job.finished);
    job.release = true;
    // The job lives on this stack, and setting finished is the thread's last use of it, so the
    // test waits for that before returning.
    for (int i = 0; i < 5000 && !job.finished; ++i) usleep(1000);
    EXPECT_TRUE(job.finished);
}
