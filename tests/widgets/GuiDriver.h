#ifndef QUILLFEN_TESTS_WIDGETS_GUIDRIVER_H
#define QUILLFEN_TESTS_WIDGETS_GUIDRIVER_H

// Drives windows with real input under X (XTest through wxUIActionSimulator) and lets
// queued events arrive by running the event loop for a while.

#include <functional>

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

// Runs the event loop until done() holds or timeoutMs passed; returns done().
inline bool SpinUntil(const std::function<bool()>& done, long timeoutMs = 3000) {
    wxStopWatch watch;
    for (;;) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (done()) return true;
        if (watch.Time() > timeoutMs) return false;
        wxMilliSleep(5);
    }
}

// Runs the event loop for a fixed time (to let anything queued arrive).
inline void Spin(long ms) {
    SpinUntil([] { return false; }, ms);
}

// Waits until the window is on screen with its final size.
inline bool WaitShown(wxWindow* window) {
    return SpinUntil([window] { return window->IsShownOnScreen(); }) && (Spin(150), true);
}

class Mouse {
public:
    void MoveTo(wxWindow* window, int x, int y) {
        simulator.MouseMove(window->ClientToScreen(wxPoint(x, y)));
        Spin(40);
    }
    // Presses closer together than the double-click time would reach the window as a
    // double-click instead of a second press, so a press waits until that time has passed.
    void Press() {
        WaitPastDoubleClickTime();
        simulator.MouseDown();
        lastPress.Start();
        Spin(40);
    }
    void Release() {
        simulator.MouseUp();
        Spin(40);
    }
    void Click(wxWindow* window, int x, int y) {
        MoveTo(window, x, y);
        Press();
        Release();
    }
    void DoubleClick(wxWindow* window, int x, int y) {
        MoveTo(window, x, y);
        WaitPastDoubleClickTime();
        simulator.MouseDblClick();
        lastPress.Start();
        Spin(80);
    }
    // Press at one point, move to the other in one motion, release there.
    void Drag(wxWindow* window, int x0, int y0, int x1, int y1) {
        MoveTo(window, x0, y0);
        Press();
        MoveTo(window, x1, y1);
        Release();
    }

private:
    void WaitPastDoubleClickTime() {
        long waited = lastPress.Time();
        if (waited < 600) Spin(600 - waited);
    }

    wxUIActionSimulator simulator;
    wxStopWatch lastPress;
};

#endif
