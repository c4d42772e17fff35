#include "support/ProgressWindow.h"
#include "support/Waits.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "support/Log.h"
#include "support/Synchro.h"

namespace {
std::atomic<int> gPollingThreads{0};
const int kPulseTimerId = wxID_HIGHEST + 1;
// The indeterminate gauge only moves when it is pulsed again; this keeps it animated.
const int kPulseIntervalMs = 100;
const int kGaugeRange = 100;
// Pixels: a bar so short or thin that it looks like a line tells nothing.
const int kGaugeMinWidth = 300;
const int kGaugeMinHeight = 16;
// Space between the group box's frame and what it holds, so the frame crosses nothing.
const int kBoxPadding = 5;
}  // namespace

// Everything the polling thread reads or writes. Shared between the window and the thread,
// so whichever of them goes last frees it.
struct ProgressPollState {
    ProgressPollState() : monitor(0, 0) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&lock, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~ProgressPollState() { pthread_mutex_destroy(&lock); }
    ProgressPollState(const ProgressPollState&) = delete;
    ProgressPollState& operator=(const ProgressPollState&) = delete;

    bool IsRunning() {
        pthread_mutex_lock(&lock);
        bool result = alive != 0 && running;
        pthread_mutex_unlock(&lock);
        return result;
    }

    // Sleeps one polling interval (a second by default), or less when the window stops
    // polling or goes away.
    void SleepOneSecond() {
        std::unique_lock<std::mutex> guard(wakeMutex);
        wakeSignal.wait_for(guard, std::chrono::milliseconds(CurrentWaits().progressPollMs),
                            [this] { return wakeRequested; });
    }

    void Wake() {
        std::lock_guard<std::mutex> guard(wakeMutex);
        wakeRequested = true;
        wakeSignal.notify_all();
    }

    // Recursive: a function holding it may call another that takes it. Taken before the
    // monitor's own mutex, never after.
    pthread_mutex_t lock;
    ProgressMonitor monitor;
    bool showTime = false;
    time_t startTime = 0;
    bool pulsing = false;
    bool running = true;
    int alive = 1;
    // What the gauge shows, or is about to show once the main thread applies it; the value
    // is the monitor's percentage as it came, before clamping to the gauge's range.
    int gaugeValue = 0;
    bool gaugeHasValue = true;  // false while the gauge animates
    bool gaugeDirty = false;
    // The status text's label as last set (compared with each new description).
    std::string statusLabel = "Please wait...";
    bool statusDirty = false;

    // Main thread only: null once the window has been deleted, so calls queued for a window
    // that no longer exists are dropped.
    ProgressWindow* window = nullptr;

    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    bool wakeRequested = false;

    int passes = 0;             // polling passes completed
    bool pollingEnded = false;  // the polling thread has left its loop
};

namespace {

class StateLock {
public:
    explicit StateLock(ProgressPollState& state) : mutex(state.lock) { pthread_mutex_lock(&mutex); }
    ~StateLock() {
        if (locked) pthread_mutex_unlock(&mutex);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    void Unlock() {
        if (locked) pthread_mutex_unlock(&mutex);
        locked = false;
    }

private:
    pthread_mutex_t& mutex;
    bool locked = true;
};

struct WindowCall {
    std::shared_ptr<ProgressPollState> state;
    ThreadFunction function;
};

void* RunOnLiveWindow(void* record) {
    std::unique_ptr<WindowCall> call(static_cast<WindowCall*>(record));
    if (ProgressWindow* window = call->state->window) call->function(window);
    return nullptr;
}

// Queues function(window) for the main thread without waiting for it.
void PostToWindow(const std::shared_ptr<ProgressPollState>& state, ThreadFunction function) {
    PostToMainThread(RunOnLiveWindow, new WindowCall{state, function});
}

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

}  // namespace

wxBEGIN_EVENT_TABLE(ProgressWindow, wxDialog)
    EVT_BUTTON(wxID_ANY, ProgressWindow::OnCancel)
    EVT_TIMER(kPulseTimerId, ProgressWindow::OnPulseTimer)
wxEND_EVENT_TABLE()

ProgressWindow::ProgressWindow(wxWindow* parent, bool showTime, bool canCancel)
    : wxDialog(parent, wxID_ANY, "Progress", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxFRAME_FLOAT_ON_PARENT, "dialog"),
      state(std::make_shared<ProgressPollState>()),
      pulseTimer(this, kPulseTimerId) {
    state->window = this;
    state->showTime = showTime;
    Hide();
    BuildControls(canCancel);

    Layout();
    Fit();
    Centre(wxBOTH);
    Show();
    // The toolkit knows the group box's borders only once it is on screen; fitted before,
    // the box cut off the gauge. Fit again at the real sizes.
    FitToContents();
    // Application-modal without a nested loop: the caller goes on while the rest of the
    // application ignores input.
    modalState.reset(new wxWindowDisabler(this));

    state->startTime = time(nullptr);
    auto* handle = new std::shared_ptr<ProgressPollState>(state);
    if (!CallInNewThread(UpdateLoop, handle)) {
        // Without its polling thread the window does not close by itself; whoever runs the
        // operation closes it (the dataset load does, on success and failure).
        delete handle;
        Logf(LOG_ERROR, "The progress window's polling thread could not be started.");
    }
}

void ProgressWindow::BuildControls(bool canCancel) {
    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    groupBox = new wxStaticBox(panel, wxID_ANY, "Progress", wxDefaultPosition, wxDefaultSize, 0,
                               "groupBox");
    statusText = new wxStaticText(panel, wxID_ANY, "Please wait...", wxDefaultPosition,
                                  wxDefaultSize, 0, "staticText");
    gauge = new wxGauge(panel, wxID_ANY, kGaugeRange, wxDefaultPosition, wxDefaultSize,
                        wxGA_HORIZONTAL, wxDefaultValidator, "gauge");
    if (state->showTime)
        timeText = new wxStaticText(panel, wxID_ANY, "Stopped.", wxDefaultPosition, wxDefaultSize,
                                    0, "staticText");
    if (canCancel)
        cancelButton = new wxButton(panel, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "button");

    topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(panel, 1, wxEXPAND);

    panelSizer = new wxBoxSizer(wxVERTICAL);
    boxSizer = new wxStaticBoxSizer(groupBox, wxVERTICAL);
    panelSizer->Add(boxSizer, 1, wxEXPAND | wxALL, 10);
    if (cancelButton) {
        panelSizer->Add(cancelButton, 0, wxALIGN_RIGHT | wxRIGHT, 10);
        panelSizer->Add(10, 10);
    }
    boxSizer->Add(statusText, 0, wxLEFT | wxRIGHT | wxBOTTOM, kBoxPadding);
    // Wide enough to read, and never squeezed below its own height.
    gauge->SetMinSize(wxSize(kGaugeMinWidth, std::max(kGaugeMinHeight, gauge->GetBestSize().y)));
    boxSizer->Add(gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBoxPadding);
    if (timeText) boxSizer->Add(timeText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBoxPadding);

    panel->SetSizer(panelSizer);
    SetSizer(topSizer);
}

ProgressWindow::~ProgressWindow() {
    pulseTimer.Stop();
    modalState.reset();
    {
        StateLock guard(*state);
        state->window = nullptr;
        state->alive = 0;
        state->running = false;
    }
    state->Wake();
}

bool ProgressWindow::Destroy() {
    modalState.reset();
    pulseTimer.Stop();
    return wxDialog::Destroy();
}

void* ProgressWindow::Destroy(void* window) {
    ProgressWindow* self = static_cast<ProgressWindow*>(window);
    self->modalState.reset();
    self->Destroy();
    return nullptr;
}

void ProgressWindow::SetGaugeValue(int percent) {
    // The monitor may report more than 100 % or less than 0; the gauge only accepts its range.
    gauge->SetValue(std::min(std::max(percent, 0), gauge->GetRange()));
}

void ProgressWindow::Pulse(bool on) {
    StateLock guard(*state);
    if (on) {
        state->pulsing = true;
        state->gaugeHasValue = false;
        state->gaugeDirty = false;
        CB_Pulse(this);
        pulseTimer.Start(kPulseIntervalMs);
    } else {
        state->pulsing = false;
        state->gaugeValue = 0;
        state->gaugeHasValue = true;
        state->gaugeDirty = false;
        pulseTimer.Stop();
        SetGaugeValue(0);
    }
}

void* ProgressWindow::CB_Pulse(void* window) {
    static_cast<ProgressWindow*>(window)->gauge->Pulse();
    return nullptr;
}

void ProgressWindow::OnPulseTimer(wxTimerEvent&) {
    StateLock guard(*state);
    if (state->pulsing && !state->gaugeHasValue)
        CB_Pulse(this);
    else
        pulseTimer.Stop();
}

void ProgressWindow::SetProgressMonitor(ProgressMonitor& monitor) {
    StateLock guard(*state);
    state->monitor = monitor;
}

ProgressMonitor ProgressWindow::GetProgressMonitor() {
    StateLock guard(*state);
    return state->monitor;
}

void ProgressWindow::SetStatus(const wxString& text) {
    StateLock guard(*state);
    state->statusLabel = std::string(text.utf8_str());
    state->statusDirty = false;
    statusText->SetLabelText(text);
    Layout();
}

void ProgressWindow::SetStatus(const char* text) { SetStatus(wxString::FromUTF8(text ? text : "")); }

void ProgressWindow::SetProgress(int percent) {
    StateLock guard(*state);
    state->gaugeValue = percent;
    state->gaugeHasValue = true;
    state->gaugeDirty = false;
    if (percent > 0) state->pulsing = false;
    SetGaugeValue(percent);
}

void ProgressWindow::Stop() {
    {
        StateLock guard(*state);
        state->running = false;
    }
    state->Wake();
}

bool ProgressWindow::IsRunning() { return state->IsRunning(); }

int ProgressWindow::GetShownPercent() {
    StateLock guard(*state);
    return state->gaugeValue;
}

int ProgressWindow::GetPollPasses() {
    StateLock guard(*state);
    return state->passes;
}

bool ProgressWindow::HasStoppedPolling() {
    StateLock guard(*state);
    return state->pollingEnded;
}

int ProgressWindow::PollingThreads() { return gPollingThreads; }

bool ProgressWindow::IsPulsing() {
    StateLock guard(*state);
    return state->pulsing;
}

void ProgressWindow::OnCancel(wxCommandEvent&) {
    // The work stops at its next statement and rolls back; the window closes when it has.
    ProgressMonitor monitor = GetProgressMonitor();
    if (monitor.GetStatus() != ProgressRunning) return;
    monitor.RequestCancel();
    if (cancelButton) cancelButton->Disable();
    SetStatus("Cancelling...");
}

void* ProgressWindow::UpdateLoop(void* stateHandle) {
    // The constructor hands the thread its own reference to the shared state.
    std::shared_ptr<ProgressPollState> state;
    {
        std::unique_ptr<std::shared_ptr<ProgressPollState>> handle(
            static_cast<std::shared_ptr<ProgressPollState>*>(stateHandle));
        state = *handle;
    }
    // Counted while the loop runs, and the state marked when it ends, whichever way.
    struct PollingThread {
        explicit PollingThread(ProgressPollState& state) : state(state) { ++gPollingThreads; }
        ~PollingThread() {
            {
                StateLock guard(state);
                state.pollingEnded = true;
            }
            --gPollingThreads;
        }
        ProgressPollState& state;
    } polling(*state);
    while (state->IsRunning()) {
        StateLock guard(*state);
        ProgressMonitor& monitor = state->monitor;
        if (monitor.GetStatus() == ProgressDone) {
            guard.Unlock();
            PostToWindow(state, Destroy);
            return nullptr;
        }

        // The first real progress ends the animation; while pulsing, 0 % leaves it alone.
        int percent = monitor.GetPercentage();
        if (percent > 0 || !state->pulsing) {
            if (!state->gaugeHasValue || percent != state->gaugeValue) {
                state->gaugeValue = percent;
                state->gaugeHasValue = true;
                state->gaugeDirty = true;
            }
            if (percent > 0) state->pulsing = false;
        }

        OmniString description = monitor.GetDescription();
        std::string descriptionText = description.c_str() ? description.c_str() : "";
        if (!descriptionText.empty() && descriptionText != state->statusLabel) {
            state->statusLabel = descriptionText;
            state->statusDirty = true;
        }

        if (state->gaugeDirty || state->statusDirty) PostToWindow(state, ApplyPolledValues);
        if (state->showTime) PostToWindow(state, TimerUpdate);
        ++state->passes;
        guard.Unlock();
        state->SleepOneSecond();
    }
    return nullptr;
}

void ProgressWindow::FitToContents() {
    panel->Layout();
    Layout();
    Fit();
}

void* ProgressWindow::ApplyPolledValues(void* window) {
    ProgressWindow* self = static_cast<ProgressWindow*>(window);
    ProgressPollState& state = *self->state;
    StateLock guard(state);
    if (state.gaugeDirty) {
        state.gaugeDirty = false;
        if (state.gaugeHasValue) self->SetGaugeValue(state.gaugeValue);
    }
    if (state.statusDirty) {
        state.statusDirty = false;
        self->statusText->SetLabelText(FromUtf8(state.statusLabel));
        self->FitToContents();
    }
    return nullptr;
}

void* ProgressWindow::TimerUpdate(void* window) {
    ProgressWindow* self = static_cast<ProgressWindow*>(window);
    ProgressPollState& state = *self->state;
    StateLock guard(state);
    if (!self->timeText) return nullptr;
    long elapsed = static_cast<long>(time(nullptr) - state.startTime);
    self->timeText->SetLabel(TimeText(elapsed, state.gaugeValue));
    self->Fit();
    return nullptr;
}

wxString ProgressWindow::RemainingTimeText(long elapsed, int percent) {
    if (percent == 0 || elapsed < 5) return "calculating...";
    long remaining = static_cast<long>(static_cast<double>(elapsed) / percent * (100 - percent));
    if (remaining < 0) return "calculating...";
    if (remaining < 60) return "less than a minute";

    long hours = remaining / 3600;
    long minutes = remaining / 60 - 60 * hours;
    long seconds = remaining - 3600 * hours - 60 * minutes;
    char text[64];
    if (hours == 0) {
        snprintf(text, sizeof text, "about %ld minutes", minutes + (seconds >= 30 ? 1 : 0));
    } else {
        if (minutes >= 30) ++hours;
        if (hours == 1)
            snprintf(text, sizeof text, "about one hour");
        else
            snprintf(text, sizeof text, "about %ld hours", hours);
    }
    return wxString::FromUTF8(text);
}

wxString ProgressWindow::TimeText(long elapsed, int percent) {
    // A clock set back during the run must not print negative times.
    long shown = std::max(elapsed, 0L);
    long hours = shown / 3600;
    long minutes = shown / 60 - 60 * hours;
    long seconds = shown - 3600 * hours - 60 * minutes;
    char clock[80];
    snprintf(clock, sizeof clock, "%02ld:%02ld:%02ld", hours, minutes, seconds);
    return wxString("Elapsed Time: ") + wxString::FromUTF8(clock) +
           wxString("\nRemaining Time: ") + RemainingTimeText(elapsed, percent);
}
