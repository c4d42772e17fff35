#ifndef QUILLFEN_SUPPORT_PROGRESSWINDOW_H
#define QUILLFEN_SUPPORT_PROGRESSWINDOW_H

#include <memory>

#include <wx/dialog.h>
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

struct ProgressPollState;

// Application-modal dialog shown while a worker thread runs a long operation. A polling
// thread reads the shared monitor once per second and hands every change of the controls
// to the main thread; the dialog closes itself when the monitor reports ProgressDone.
//
// The window and its polling thread share their state through a reference-counted body,
// so deleting the window early (or at shutdown) never leaves the thread or a queued
// main-thread call pointing at freed memory.
class ProgressWindow : public wxDialog {
public:
    ProgressWindow(wxWindow* parent, bool showTime, bool canCancel);
    ~ProgressWindow() override;

    // Ends the application-modal state, then hands the window to the toolkit's deferred
    // destruction.
    bool Destroy() override;

    void Pulse(bool on);
    void SetProgressMonitor(ProgressMonitor& monitor);
    ProgressMonitor GetProgressMonitor();
    void SetStatus(const wxString& text);
    void SetStatus(const char* text);
    void SetProgress(int percent);
    void Stop();
    bool IsRunning();

    // Callables for CallInMainThread; each takes the window.
    static void* Destroy(void* window);
    static void* CB_Pulse(void* window);
    static void* TimerUpdate(void* window);
    // The polling thread's body (CallInNewThread). It takes a heap-allocated
    // std::shared_ptr<ProgressPollState>* (not the window) and deletes it: the thread keeps
    // its own reference to the state it shares with the window.
    static void* UpdateLoop(void* stateHandle);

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
    int GetShownPercent();
    bool IsPulsing();
    // Polling passes completed so far, whether this window's polling thread has ended, and
    // how many polling threads of any window are running: what a caller (or a test) waits
    // for instead of guessing how long a pass takes.
    int GetPollPasses();
    bool HasStoppedPolling();
    static int PollingThreads();

private:
    void BuildControls(bool canCancel);
    void OnPulseTimer(wxTimerEvent& event);
    // Main-thread half of one polling pass: applies the gauge value and status text the
    // polling thread decided on.
    static void* ApplyPolledValues(void* window);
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

    // Monitor, flags, start time and lock live here, shared with the polling thread.
    std::shared_ptr<ProgressPollState> state;
    // Keeps every other top-level window disabled while the dialog is up.
    std::unique_ptr<wxWindowDisabler> modalState;
    // Drives the gauge's indeterminate animation while pulsing.
    wxTimer pulseTimer;

    wxDECLARE_EVENT_TABLE();
};

#endif
