#include "app/ProgressWindow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {
const int kPulseTimerId = wxID_HIGHEST + 1;
const int kClockTimerId = wxID_HIGHEST + 2;
const int kFollowTimerId = wxID_HIGHEST + 3;
// The indeterminate gauge only moves when it is pulsed again; this keeps it animated.
const int kPulseIntervalMs = 100;
const int kClockIntervalMs = 1000;
const int kGaugeRange = 100;
// Pixels: a bar so short or thin that it looks like a line tells nothing.
const int kGaugeMinWidth = 300;
const int kGaugeMinHeight = 16;
// Space between the group box's frame and what it holds, so the frame crosses nothing.
const int kBoxPadding = 5;
}  // namespace

// Shared by the window and its monitor's listener. The window clears `window` in its
// destructor under the mutex, so a worker never queues a call for a window being deleted;
// `queued` keeps at most one look waiting on the main thread.
struct ProgressLink {
    std::mutex mutex;
    ProgressWindow* window = nullptr;
    bool queued = false;

    void Changed() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!window || queued) return;
        queued = true;
        window->CallAfter([window = window] { window->Follow(); });
    }
};

wxBEGIN_EVENT_TABLE(ProgressWindow, wxDialog)
    EVT_BUTTON(wxID_ANY, ProgressWindow::OnCancel)
    EVT_TIMER(kPulseTimerId, ProgressWindow::OnPulseTimer)
    EVT_TIMER(kClockTimerId, ProgressWindow::OnClockTimer)
    EVT_TIMER(kFollowTimerId, ProgressWindow::OnFollowTimer)
wxEND_EVENT_TABLE()

ProgressWindow::ProgressWindow(wxWindow* parent, bool showTime, bool canCancel)
    : wxDialog(parent, wxID_ANY, "Progress", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxFRAME_FLOAT_ON_PARENT, "dialog"),
      link(std::make_shared<ProgressLink>()),
      showTime(showTime),
      pulseTimer(this, kPulseTimerId),
      clockTimer(this, kClockTimerId),
      followTimer(this, kFollowTimerId) {
    link->window = this;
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
    clock.Start();
    if (showTime) {
        UpdateTimeText();
        clockTimer.Start(kClockIntervalMs);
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
    if (showTime)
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
    clockTimer.Stop();
    followTimer.Stop();
    modalState.reset();
    {
        // From here on no worker queues a call for this window; calls already queued go
        // with the window's event handler.
        std::lock_guard<std::mutex> lock(link->mutex);
        link->window = nullptr;
    }
    monitor.SetListener(nullptr);
}

bool ProgressWindow::Destroy() {
    modalState.reset();
    pulseTimer.Stop();
    clockTimer.Stop();
    followTimer.Stop();
    following = false;
    return wxDialog::Destroy();
}

void ProgressWindow::SetGaugeValue(int percent) {
    // The monitor may report more than 100 % or less than 0; the gauge only accepts its range.
    gauge->SetValue(std::min(std::max(percent, 0), gauge->GetRange()));
}

void ProgressWindow::Pulse(bool on) {
    if (on) {
        pulsing = true;
        gaugeHasValue = false;
        gauge->Pulse();
        pulseTimer.Start(kPulseIntervalMs);
    } else {
        pulsing = false;
        gaugeValue = 0;
        gaugeHasValue = true;
        pulseTimer.Stop();
        SetGaugeValue(0);
    }
}

void ProgressWindow::OnPulseTimer(wxTimerEvent&) {
    if (pulsing && !gaugeHasValue)
        gauge->Pulse();
    else
        pulseTimer.Stop();
}

void ProgressWindow::OnClockTimer(wxTimerEvent&) { UpdateTimeText(); }

void ProgressWindow::OnFollowTimer(wxTimerEvent&) { Follow(); }

void ProgressWindow::SetProgressMonitor(ProgressMonitor& followed) {
    monitor.SetListener(nullptr);
    monitor = followed;
    std::weak_ptr<ProgressLink> weak = link;
    monitor.SetListener([weak] {
        if (std::shared_ptr<ProgressLink> shared = weak.lock()) shared->Changed();
    });
    // The first look, also for a monitor that changed (or ended) before it was followed.
    link->Changed();
}

ProgressMonitor ProgressWindow::GetProgressMonitor() { return monitor; }

void ProgressWindow::SetStatus(const wxString& text) {
    statusLabel = text;
    statusText->SetLabelText(text);
    Layout();
}

void ProgressWindow::SetStatus(const char* text) { SetStatus(wxString::FromUTF8(text ? text : "")); }

void ProgressWindow::SetProgress(int percent) {
    gaugeValue = percent;
    gaugeHasValue = true;
    if (percent > 0) pulsing = false;
    SetGaugeValue(percent);
}

void ProgressWindow::Stop() {
    following = false;
    followTimer.Stop();
}

void ProgressWindow::OnCancel(wxCommandEvent&) {
    // The work stops at its next statement and rolls back; the window closes when it has.
    if (monitor.GetStatus() != ProgressRunning) return;
    monitor.RequestCancel();
    if (cancelButton) cancelButton->Disable();
    SetStatus("Cancelling...");
}

void ProgressWindow::Follow() {
    if (!following) return;
    const long since = clock.Time() - lastFollowMs;
    if (since < kFollowIntervalMs) {
        // Held back; the look stays queued (the listener queues no other) until the timer.
        if (!followTimer.IsRunning()) followTimer.StartOnce(static_cast<int>(kFollowIntervalMs - since));
        return;
    }
    {
        // Cleared before the monitor is read: a change from now on queues the next look.
        std::lock_guard<std::mutex> lock(link->mutex);
        link->queued = false;
    }
    lastFollowMs = clock.Time();
    ApplyMonitor();
}

void ProgressWindow::ApplyMonitor() {
    if (monitor.GetStatus() == ProgressDone) {
        Destroy();
        return;
    }
    // The first real progress ends the animation; while pulsing, 0 % leaves it alone. A
    // cancel asked for keeps its own text until the window closes.
    const int percent = monitor.GetPercentage();
    if (percent > 0 || !pulsing) {
        if (!gaugeHasValue || percent != gaugeValue) {
            gaugeValue = percent;
            gaugeHasValue = true;
            SetGaugeValue(percent);
        }
        if (percent > 0) pulsing = false;
    }
    if (showTime) UpdateTimeText();
    if (monitor.CancelRequested()) return;
    const OmniString description = monitor.GetDescription();
    const wxString text = wxString::FromUTF8(description.c_str() ? description.c_str() : "");
    if (!text.empty() && text != statusLabel) {
        statusLabel = text;
        statusText->SetLabelText(text);
        FitToContents();
    }
}

void ProgressWindow::UpdateTimeText() {
    if (!timeText) return;
    timeText->SetLabel(TimeText(clock.Time() / 1000, gaugeValue));
    Fit();
}

void ProgressWindow::FitToContents() {
    panel->Layout();
    Layout();
    Fit();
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
