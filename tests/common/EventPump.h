#ifndef QUILLFEN_TESTS_COMMON_EVENTPUMP_H
#define QUILLFEN_TESTS_COMMON_EVENTPUMP_H

#include <functional>

class wxButton;
class wxWindow;

// A generous limit for waits on a loaded machine; reaching it fails the test.
const int kPumpTimeoutMs = 30000;

// Runs the toolkit's event handling (queued cross-thread calls, idle-time deletions of
// windows) on the test's main thread until done() is true or timeoutMs have passed.
// Returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event handling for a fixed time.
void PumpFor(int ms);
// Destroys a top-level window (and the windows it owns) and runs the event handling until
// it is gone. Returns false when it is still there after kPumpTimeoutMs.
bool DestroyAndWait(wxWindow* window);

// Sends a check-box click (after setting its value) from the check box.
void ClickCheckBox(wxWindow* checkBox, bool checked);

#endif
