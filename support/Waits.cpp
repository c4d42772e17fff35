/*
 * Turns a comma-separated list of name=value pairs into wait times: each name is looked up in a
 * table of member pointers, and a field is overwritten only once its value has passed the range
 * check, so a rejected pair leaves the earlier value standing.
 */
#include "support/Waits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Field {
    const char* name;
    int Waits::*member;
};

// A wait can be set by name only if it has an entry here.
const Field kFields[] = {
    {"busyTimeout", &Waits::busyTimeoutMs},
    {"canvasSettle", &Waits::canvasSettleMs},
};

const int kLongestWaitMs = 600000;

bool ParseMilliseconds(const std::string& text, int& out) {
    // Six digits suffice for 600000 and keep the sum below from overflowing; "0000030" is refused
    // for its length.
    if (text.empty() || text.size() > 6) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kLongestWaitMs) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

Waits ParseWaits(const char* text, Waits waits) {
    if (!text) return waits;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma the count is npos, which takes all that is left.
        const std::string pair = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        // A pair without "=" gets an empty value, which ParseMilliseconds refuses, so it is
        // reported below.
        const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        bool used = false;
        for (const Field& field : kFields) {
            int milliseconds = 0;
            if (name == field.name && ParseMilliseconds(value, milliseconds)) {
                // The last valid pair for a name wins: "canvasSettle=30,canvasSettle=40" gives 40.
                waits.*field.member = milliseconds;
                used = true;
            }
        }
        if (!used) std::fprintf(stderr, "QF_WAITS: ignored \"%s\"\n", pair.c_str());
    }
    return waits;
}

// Threads that arrive together at first use wait for a single initialisation.
const Waits& CurrentWaits() {
    // Read once: the environment is not safe to read while other threads may change it.
    static const Waits waits = ParseWaits(std::getenv("QF_WAITS"));
    return waits;
}
