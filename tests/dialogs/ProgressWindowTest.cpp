// The progress window follows a monitor updated from a worker thread (told by the monitor,
// with no thread of its own), closes itself when the monitor is done and keeps the rest of
// the application out while it is up.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "support/ProgressMonitor.h"
#include "app/ProgressWindow.h"
#include "tests/common/EventPump.h"
#include "tests/common/OwnerFrameTest.h"
#include "tests/common/ModalDriver.h"

namespace {

// Waits until every call queued for the main thread before this one has run.
bool MainThreadCallsRun() {
    // Static, so the queued call needs no capture. If the wait times out, the call may still run
    // after this function has returned, and a reference to a local variable would then dangle.
    static bool ran;
    ran = false;
    // Queued calls run in the order they were posted, so once this one has run, those posted
    // earlier have run as well.
    wxTheApp->CallAfter([] { ran = true; });
    return PumpUntil([] { return ran; }, kPumpTimeoutMs);
}

// Applies a change to the monitor from another thread, as the loading worker does.
void OnWorker(const std::function<void()>& change) {
    std::thread worker(change);
    // Joining means the change is complete on return, but the main thread has handled no events
    // meanwhile. What the monitor queued for the window is still waiting until the test pumps.
    worker.join();
}

using ProgressWindowTest = OwnerFrameTest;

TEST_F(ProgressWindowTest, FollowsWorkerMonitorAndClosesWhenDone) {
    ProgressMonitor monitor(0, 0);
    // With both flags off the window has neither a time text nor a Cancel button, and their
    // getters return null.
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    window->Pulse(true);
    window->SetProgressMonitor(monitor);
    // The window deletes itself when the work is done, so its end is observed through this
    // reference and not through the raw pointer.
    wxWeakRef<wxDialog> alive(window);

    EXPECT_EQ(nullptr, window->GetTimeText());
    EXPECT_EQ(nullptr, window->GetCancelButton());
    EXPECT_EQ("Please wait...", window->GetStatusText()->GetLabelText());
    EXPECT_TRUE(window->IsShown());
    EXPECT_FALSE(owner->IsEnabled()) << "the rest of the application must ignore input";

    ProgressMonitor shared = window->GetProgressMonitor();
    // The lambda holds a copy of the monitor, yet the change reaches the window: copies share one
    // state. It is mutable because the captured copy would otherwise be const.
    OnWorker([monitor]() mutable { monitor.SetDescription("Reading stems"); });
    ASSERT_TRUE(PumpUntil([&] { return window->GetStatusText()->GetLabelText() == "Reading stems"; },
                          3000));
    EXPECT_TRUE(window->IsPulsing()) << "0 % leaves the animation alone";

    OnWorker([monitor]() mutable {
        // 5 of 10 gives the 50 awaited below. Between the two calls the progress is still 0, so
        // setting the target first causes no false percentage.
        monitor.SetTarget(10);
        monitor.SetProgress(5);
    });
    ASSERT_TRUE(PumpUntil([&] { return window->GetGauge()->GetValue() == 50; }, 3000));
    EXPECT_FALSE(window->IsPulsing()) << "the first real progress ends the animation";
    EXPECT_EQ("Reading stems", window->GetStatusText()->GetLabelText());

    // More than 100 % reaches the window unchanged; the gauge itself stays in its range.
    OnWorker([monitor]() mutable { monitor.SetProgress(15); });
    // 15 of 10 is 150 %, which the window reports as it is, while its gauge stops at 100.
    ASSERT_TRUE(PumpUntil([&] { return window->GetShownPercent() == 150; }, 3000));
    ASSERT_TRUE(MainThreadCallsRun());
    EXPECT_EQ(100, window->GetGauge()->GetValue());

    OnWorker([monitor]() mutable { monitor.SetDescription("Creating Uptake Index."); });
    ASSERT_TRUE(PumpUntil(
        [&] { return window->GetStatusText()->GetLabelText() == "Creating Uptake Index."; }, 3000));

    OnWorker([monitor]() mutable { monitor.SetStatus(ProgressDone); });
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 3000)) << "the window must close once done";
    EXPECT_TRUE(owner->IsEnabled()) << "closing ends the application-modal state";
    // Read from a copy taken earlier, since the window and its own monitor are gone by now.
    EXPECT_EQ(ProgressDone, shared.GetStatus());
}

TEST_F(ProgressWindowTest, EmptyDescriptionKeepsStatusText) {
    ProgressMonitor monitor(0, 0);
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    window->SetProgressMonitor(monitor);
    wxWeakRef<wxDialog> alive(window);
    window->SetStatus("Starting");
    // A change the window has seen, made after the status was set.
    OnWorker([monitor]() mutable {
        monitor.SetTarget(4);
        monitor.SetProgress(1);
    });
    // 1 of 4 is 25 %. Waiting for the gauge proves that the window has looked at the monitor, so
    // the status text had its chance to be overwritten by the empty description.
    ASSERT_TRUE(PumpUntil([&] { return window->GetGauge()->GetValue() == 25; }, kPumpTimeoutMs));
    EXPECT_EQ("Starting", window->GetStatusText()->GetLabelText());
    monitor.SetStatus(ProgressDone);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 3000));
}

// A worker reporting every row: the window takes a look at most every interval, and the
// last value still arrives.
TEST_F(ProgressWindowTest, ABurstOfChangesEndsInTheLastValue) {
    // The target is 1000, so the last row, 770, is 77 %. Values in between may be skipped, but a
    // look must follow the final change or the wait below times out.
    ProgressMonitor monitor(1000, 0);
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    window->SetProgressMonitor(monitor);
    wxWeakRef<wxDialog> alive(window);
    OnWorker([monitor]() mutable {
        for (int row = 1; row <= 770; ++row) monitor.SetProgress(row);
    });
    ASSERT_TRUE(PumpUntil([&] { return window->GetShownPercent() == 77; }, kPumpTimeoutMs));
    monitor.SetStatus(ProgressDone);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 3000));
}

TEST_F(ProgressWindowTest, MonitorDoneBeforeFirstPollClosesAtOnce) {
    ProgressMonitor monitor(0, 0);
    monitor.SetStatus(ProgressDone);
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    // Taken before the monitor is attached, because a monitor that is already done may start the
    // closing right there.
    wxWeakRef<wxDialog> alive(window);
    window->SetProgressMonitor(monitor);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 3000));
    EXPECT_TRUE(owner->IsEnabled());
}

TEST_F(ProgressWindowTest, TimeTextAndCancelButton) {
    ProgressMonitor monitor(0, 0);
    ProgressWindow* window = new ProgressWindow(owner, true, true);
    window->SetProgressMonitor(monitor);
    wxWeakRef<wxDialog> alive(window);
    ASSERT_NE(nullptr, window->GetTimeText());
    ASSERT_NE(nullptr, window->GetCancelButton());

    // The label reads "Stopped." until the first time text replaces it, so the wait ends with a
    // text that can be examined.
    ASSERT_TRUE(PumpUntil([&] { return window->GetTimeText()->GetLabel() != "Stopped."; }, 3000));
    wxString text = window->GetTimeText()->GetLabel();
    // The last digit of the seconds is left open, so the check holds for anything under ten
    // seconds on a slow machine. At 0 % there is nothing to estimate from, hence "calculating".
    EXPECT_TRUE(text.StartsWith("Elapsed Time: 00:00:0")) << text;
    EXPECT_TRUE(text.EndsWith("\nRemaining Time: calculating...")) << text;

    PressButton(window->GetCancelButton());
    ASSERT_TRUE(MainThreadCallsRun());
    ASSERT_TRUE(alive) << "Cancel asks; the work closes the window";
    // Cancel leaves a request in the monitor for the worker to notice. The window stays up, keeps
    // running and still blocks the owner, and its button is disabled so the request is made once.
    // It closes when the status becomes done.
    EXPECT_TRUE(monitor.CancelRequested());
    EXPECT_FALSE(window->GetCancelButton()->IsEnabled());
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(owner->IsEnabled());

    monitor.SetStatus(ProgressDone);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 3000));
}

TEST_F(ProgressWindowTest, StopEndsFollowingWithoutClosing) {
    ProgressMonitor monitor(0, 0);
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    window->SetProgressMonitor(monitor);
    wxWeakRef<wxDialog> alive(window);
    window->Stop();
    EXPECT_FALSE(window->IsRunning());
    monitor.SetStatus(ProgressDone);
    // Longer than the interval that may hold a look back.
    wxStopWatch watch;
    // The result is ignored on purpose: this only keeps events flowing for three intervals, enough
    // for a delayed look to show itself if stopping had not ended it.
    PumpUntil([&] { return watch.Time() > 3 * ProgressWindow::kFollowIntervalMs; }, kPumpTimeoutMs);
    ASSERT_TRUE(MainThreadCallsRun());
    ASSERT_TRUE(alive) << "a stopped window no longer closes itself";
    // After Stop nothing else closes the window, so the test must destroy it, which also gives the
    // owner its input back.
    window->Destroy();
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 1000));
    EXPECT_TRUE(owner->IsEnabled());
}

// At shutdown the toolkit may delete the window while its worker still reports and while a
// look for it waits in the queue; neither may touch the deleted window.
TEST_F(ProgressWindowTest, DeletedWhileALookIsQueued) {
    ProgressMonitor monitor(0, 0);
    monitor.SetDescription("Working");
    ProgressWindow* window = new ProgressWindow(owner, true, false);
    window->SetProgressMonitor(monitor);
    ASSERT_TRUE(PumpUntil([&] { return window->GetStatusText()->GetLabelText() == "Working"; },
                          3000));
    // Queued while nobody handles events.
    OnWorker([monitor]() mutable { monitor.SetDescription("Still working"); });
    // Deleted directly, with no events handled since the worker's change, so the queued call is
    // certain to be pending. Destroy would delay the deletion and let the call run first.
    delete window;
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_TRUE(MainThreadCallsRun()) << "the queued look went with the window";
    // The monitor outlives the window. Reporting progress and completion now must find no
    // listener, and the wait below gives a stray call the chance to run.
    OnWorker([monitor]() mutable {
        monitor.SetProgress(1);
        monitor.SetStatus(ProgressDone);
    });
    EXPECT_TRUE(MainThreadCallsRun()) << "a worker reporting after the window went reaches nothing";
}

TEST(ProgressTimeText, ElapsedAndRemainingTime) {
    struct Case {
        // In seconds. A negative value is shown as 00:00:00, and hours may grow past two digits.
        long elapsed;
        int percent;
        const char* expected;
    };
    // The remaining time is elapsed * (100 - percent) / percent, rounded to the nearest unit. 100
    // s at 4 % leaves 2400 s, 40 minutes; at 2 % it leaves 4900 s, about one hour; 60 s at 1 %
    // leaves 5940 s or 1.65 hours, shown as 2. The first seconds, 0 % and percentages outside the
    // range give no estimate, while 100 % leaves nothing and reads as less than a minute.
    const Case cases[] = {
        {0, 0, "Elapsed Time: 00:00:00\nRemaining Time: calculating..."},
        {3, 50, "Elapsed Time: 00:00:03\nRemaining Time: calculating..."},
        {4, 90, "Elapsed Time: 00:00:04\nRemaining Time: calculating..."},
        {600, 0, "Elapsed Time: 00:10:00\nRemaining Time: calculating..."},
        {30, 50, "Elapsed Time: 00:00:30\nRemaining Time: less than a minute"},
        {120, 50, "Elapsed Time: 00:02:00\nRemaining Time: about 2 minutes"},
        {90, 50, "Elapsed Time: 00:01:30\nRemaining Time: about 2 minutes"},
        {60, 50, "Elapsed Time: 00:01:00\nRemaining Time: about 1 minutes"},
        {100, 4, "Elapsed Time: 00:01:40\nRemaining Time: about 40 minutes"},
        {100, 2, "Elapsed Time: 00:01:40\nRemaining Time: about one hour"},
        {54, 1, "Elapsed Time: 00:00:54\nRemaining Time: about one hour"},
        {60, 1, "Elapsed Time: 00:01:00\nRemaining Time: about 2 hours"},
        {3 * 3600, 25, "Elapsed Time: 03:00:00\nRemaining Time: about 9 hours"},
        {10, 150, "Elapsed Time: 00:00:10\nRemaining Time: calculating..."},
        {10, -10, "Elapsed Time: 00:00:10\nRemaining Time: calculating..."},
        {10, 100, "Elapsed Time: 00:00:10\nRemaining Time: less than a minute"},
        {99 * 3600 + 59 * 60 + 59, 99, "Elapsed Time: 99:59:59\nRemaining Time: about one hour"},
        {100 * 3600, 50, "Elapsed Time: 100:00:00\nRemaining Time: about 100 hours"},
        {-5, 50, "Elapsed Time: 00:00:00\nRemaining Time: calculating..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ProgressWindow::TimeText(c.elapsed, c.percent).ToStdString())
            << "elapsed " << c.elapsed << " at " << c.percent << " %";
}

}  // namespace

namespace {

// Every control lies wholly inside the dialog's client area, and each text has room for
// its whole label.
void ExpectEverythingVisible(ProgressWindow* window) {
    wxRect client(wxPoint(0, 0), window->GetClientSize());
    wxWindow* controls[] = {window->GetStatusText(), window->GetGauge()};
    for (wxWindow* control : controls) {
        // Converted through screen coordinates because a control may sit inside another one, and
        // its own position would then be relative to that parent and not to the dialog.
        wxRect rect(window->ScreenToClient(control->GetScreenPosition()), control->GetSize());
        EXPECT_TRUE(client.Contains(rect)) << control->GetClassInfo()->GetClassName() << " at " << rect.x << ","
                                           << rect.y << " " << rect.width << "x" << rect.height << " in "
                                           << client.width << "x" << client.height;
    }
    // The best size is what the label needs, so a smaller width would cut the text off.
    EXPECT_GE(window->GetStatusText()->GetSize().x, window->GetStatusText()->GetBestSize().x);
    EXPECT_GE(window->GetGauge()->GetSize().x, 200) << "a gauge one can read";
    EXPECT_GE(window->GetGauge()->GetSize().y, 10) << "a bar, not a line";
    // The group box's frame runs around the gauge, not across it.
    wxRect box = window->GetGroupBox()->GetScreenRect(), gauge = window->GetGauge()->GetScreenRect();
    // GetBottom and GetRight name the last pixel inside a rectangle, so these comparisons keep at
    // least one pixel between the gauge and the box's outermost line.
    EXPECT_LT(gauge.GetBottom(), box.GetBottom() - 1);
    EXPECT_GT(gauge.GetLeft(), box.GetLeft() + 1);
    EXPECT_LT(gauge.GetRight(), box.GetRight() - 1);
}

TEST_F(ProgressWindowTest, ShowsItsTextsAndGaugeInFull) {
    ProgressMonitor monitor(0, 0);
    ProgressWindow* window = new ProgressWindow(owner, false, false);
    window->SetProgressMonitor(monitor);
    wxWeakRef<wxDialog> alive(window);
    // Sizes are measured only once the window is on screen, since the layout may not be final
    // before that.
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }, kPumpTimeoutMs));
    ExpectEverythingVisible(window);

    // The new text and the new fit arrive in one call on the main thread.
    OnWorker([monitor]() mutable { monitor.SetDescription("Creating Neighborhood Count Index..."); });
    ASSERT_TRUE(PumpUntil(
        [&] { return window->GetStatusText()->GetLabelText() == "Creating Neighborhood Count Index..."; },
        kPumpTimeoutMs));
    // Checked again with the longer text: the window must have grown with it and not clipped the
    // label or pushed the gauge out.
    ExpectEverythingVisible(window);

    OnWorker([monitor]() mutable { monitor.SetStatus(ProgressDone); });
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, kPumpTimeoutMs));
}

}  // namespace
