/*
 * Waits here poll: PumpUntil runs a temporary event loop on the calling thread, and PumpFor and
 * DestroyAndWait are calls to it with their own conditions.
 */
#include "tests/common/EventPump.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    wxStopWatch watch;
    while (!done()) {
        // Checked only between rounds, so a slow handler can overrun the limit. A condition that
        // already holds succeeds even with a limit of 0.
        if (watch.Time() > timeoutMs) return false;
        while (loop.Pending()) loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        if (!done()) wxMilliSleep(5);
    }
    return true;
}

void PumpFor(int ms) { PumpUntil([] { return false; }, ms); }

bool DestroyAndWait(wxWindow* window) {
    if (!window) return true;  // a test that already destroyed its window
    wxWeakRef<wxWindow> gone(window);
    window->Destroy();
    return PumpUntil([&] { return !gone; }, kPumpTimeoutMs);
}

void ClickCheckBox(wxWindow* window, bool checked) {
    wxCheckBox* box = static_cast<wxCheckBox*>(window);
    // SetValue sends no event of its own, so the click is built and processed by hand before
    // returning.
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(checked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}
