#ifndef QUILLFEN_APP_PROGRESSWINDOW_H
#define QUILLFEN_APP_PROGRESSWINDOW_H

#include <memory>

#include <wx/dialog.h>
#include <wx/stopwatch.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "support/ProgressMonitor.h"

class wxBoxSizer;
class wxButton;
class wxGauge;
class wxPanel;
class wxStaticBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxWindowDisabler;

struct ProgressLink;

// Application-modal dialog shown while a worker thread runs a long operation. The shared
// monitor tells the window when it changes; the window then looks at it on the main thread,
// at most every kFollowIntervalMs, and closes itself when the monitor reports ProgressDone.
// No thread of its own: a change the worker makes reaches the screen through one queued
// call, and a burst of changes through one call per interval.
class ProgressWindow : public wxDialog {
public:
    // Ten looks a second: smooth to a person, and a worker reporting every row costs the main
    // thread no more than that.
    static constexpr int kFollowIntervalMs = 100;

    ProgressWindow(wxWindow* parent, bool showTime, bool canCancel);
    ~ProgressWindow() override;

    // Ends the application-modal state, then hands the window to the toolkit's deferred
    // destruction.
    bool Destroy() override;

    void Pulse(bool on);
    // Follows this monitor from now on (a monitor already done closes the window).
    void SetProgressMonitor(ProgressMonitor& monitor);
    ProgressMonitor GetProgressMonitor();
    void SetStatus(const wxString& text);
    void SetStatus(const char* text);
    void SetProgress(int percent);
    // Stops following the monitor: the window then changes and closes only when told.
    void Stop();
    bool IsRunning() const { return following; }

    void OnCancel(wxCommandEvent& event);

    // The time text for a given elapsed time (seconds) and gauge percentage:
    // "Elapsed Time: hh:mm:ss\nRemaining Time: ...".
    static wxString TimeText(long elapsed, int percent);
    // Only the remaining-time part of it ("calculating...", "about 2 minutes", ...).
    static wxString RemainingTimeText(long elapsed, int percent);

    // The controls, for callers that lay out or inspect the dialog (and for tests).
    wxGauge* GetGauge() const { return gauge; }
    wxStaticBox* GetGroupBox() const { return groupBox; }
    wxStaticText* GetStatusText() const { return statusText; }
    wxStaticText* GetTimeText() const { return timeText; }
    wxButton* GetCancelButton() const { return cancelButton; }
    // The percentage the gauge was last given (before it is clamped to the gauge's range).
    int GetShownPercent() const { return gaugeValue; }
    bool IsPulsing() const { return pulsing; }

private:
    friend struct ProgressLink;
    void BuildControls(bool canCancel);
    void OnPulseTimer(wxTimerEvent& event);
    void OnClockTimer(wxTimerEvent& event);
    void OnFollowTimer(wxTimerEvent& event);
    // A look at the monitor, queued by its listener: applied now, or once the interval since
    // the last look has passed.
    void Follow();
    void ApplyMonitor();
    void UpdateTimeText();
    void SetGaugeValue(int percent);
    // Lays the controls out again and sizes the dialog to show them all in full.
    void FitToContents();

    wxPanel* panel = nullptr;
    wxStaticBox* groupBox = nullptr;
    wxStaticText* statusText = nullptr;
    wxGauge* gauge = nullptr;
    wxStaticText* timeText = nullptr;
    wxButton* cancelButton = nullptr;
    wxBoxSizer* topSizer = nullptr;
    wxBoxSizer* panelSizer = nullptr;
    wxStaticBoxSizer* boxSizer = nullptr;

    ProgressMonitor monitor{0, 0};
    // What the monitor's listener, on the worker's thread, reaches the window through.
    std::shared_ptr<ProgressLink> link;
    bool following = true;
    bool showTime = false;
    bool pulsing = false;
    // What the gauge shows: the monitor's percentage as it came, before clamping.
    int gaugeValue = 0;
    bool gaugeHasValue = true;  // false while the gauge animates
    wxString statusLabel = "Please wait...";
    wxStopWatch clock;  // since the window opened
    long lastFollowMs = -kFollowIntervalMs;
    // Keeps every other top-level window disabled while the dialog is up.
    std::unique_ptr<wxWindowDisabler> modalState;
    wxTimer pulseTimer;   // the gauge's indeterminate animation while pulsing
    wxTimer clockTimer;   // the elapsed time, once a second, when it is shown
    wxTimer followTimer;  // the look held back by the interval

    wxDECLARE_EVENT_TABLE();
};

#endif
