#ifndef QUILLFEN_TOOLS_COMMON_INTERRUPTED_H
#define QUILLFEN_TOOLS_COMMON_INTERRUPTED_H

// Ctrl+C or SIGTERM while a tool works on a dataset: the running statement stops, its
// transaction rolls back, the output is discarded, and the tool ends with the status a shell
// gives a program ended by that signal (130 for SIGINT, 143 for SIGTERM), saying so.
// A second signal ends it at once.
#include <signal.h>

#include <cstdio>
#include <string>

#include "data/Untrusted.h"

const int kInterruptedStatus = 128 + SIGINT;
const int kTerminatedStatus = 128 + SIGTERM;

// Call after the tool's other signal handlers are in place (they run on the second signal).
inline void StopWorkOnSignals() { StopEverythingOnSignals(); }

// 128 + the signal that stopped the work.
inline int InterruptedStatus() { return StopSignal() == SIGTERM ? kTerminatedStatus : kInterruptedStatus; }

// Says the work was stopped and gives InterruptedStatus().
inline int InterruptedExit(const std::string& program) {
    std::fprintf(stderr, "%s: %s; the dataset was left as it was\n", program.c_str(),
                 StopSignal() == SIGTERM ? "terminated" : "interrupted");
    return InterruptedStatus();
}

// The status for a failure: InterruptedStatus(), with its own line, when a signal stopped
// the work (whatever failed then failed for it); otherwise prints message and gives 1.
inline int FailureStatus(const std::string& program, const std::string& message) {
    if (EverythingStopped()) return InterruptedExit(program);
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    return 1;
}

#endif
