#ifndef QUILLFEN_TOOLS_COMMON_INTERRUPTED_H
#define QUILLFEN_TOOLS_COMMON_INTERRUPTED_H

// Ctrl+C (or SIGTERM) while a tool works on a dataset: the running statement stops, its
// transaction rolls back, and the tool ends with status 130 saying so, its output discarded.
// A second signal ends it at once.
#include <cstdio>
#include <string>

#include "data/Untrusted.h"

const int kInterruptedStatus = 130;

// Call after the tool's other signal handlers are in place (they run on the second signal).
inline void StopWorkOnSignals() { StopEverythingOnSignals(); }

// The status for a failure: kInterruptedStatus, with its own line, when a signal stopped
// the work (whatever failed then failed for it); otherwise prints message and gives 1.
inline int FailureStatus(const std::string& program, const std::string& message) {
    if (EverythingStopped()) {
        std::fprintf(stderr, "%s: interrupted; the dataset was left as it was\n", program.c_str());
        return kInterruptedStatus;
    }
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    return 1;
}

#endif
