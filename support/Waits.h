#ifndef QUILLFEN_SUPPORT_WAITS_H
#define QUILLFEN_SUPPORT_WAITS_H

// How long the program waits for what it cannot hurry: another connection's lock, and the
// quiet time after a resize. The defaults suit a person at the screen. QF_WAITS, read once
// at first use, overrides them as a list of name=milliseconds pairs
// ("canvasSettle=30,busyTimeout=1000"); the test suite sets it so that no test waits
// seconds for a constant.
struct Waits {
    int busyTimeoutMs = 5000;     // a statement waits this long for another connection's lock
    int canvasSettleMs = 150;     // quiet time after a resize before the map is drawn again
};

// The settings of this process: the defaults, changed by QF_WAITS where it says so. A pair
// with an unknown name or a value that is not a whole number of milliseconds in 1..600000
// is ignored, with a line on stderr.
const Waits& CurrentWaits();

// Reads a QF_WAITS value into defaults; what CurrentWaits uses, here for tests.
Waits ParseWaits(const char* text, Waits defaults = Waits());

#endif
