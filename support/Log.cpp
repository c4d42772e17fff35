#include "support/Log.h"

#include <cstdio>
#include <ctime>

namespace {

struct LogTarget {
    int bit;
    const char* file;
    const char* tag;
};

// Order matters: a line for several targets goes to error, run, then console.
const LogTarget kTargets[] = {
    {LOG_ERROR, "error.log", "(error)"},
    {LOG_RUN, "run.log", "(run)"},
    {LOG_CONSOLE, "console.log", "(console)"},
};

}  // namespace

void Logf(int targets, const char* format, va_list args) {
    char stamp[100];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S]", &local);

    for (const LogTarget& target : kTargets) {
        if (!(targets & target.bit)) continue;
        // Each line is opened, written and closed on its own so a crash loses nothing
        // and no state is shared between threads.
        FILE* file = fopen(target.file, "a");
        if (!file) continue;
        fprintf(file, "%s %s ", stamp, target.tag);
        va_list copy;
        va_copy(copy, args);
        vfprintf(file, format, copy);
        va_end(copy);
        fputc('\n', file);
        fclose(file);
    }
}

void Logf(int targets, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Logf(targets, format, args);
    va_end(args);
}

void Logf(const char* format, va_list args) {
    Logf(LOG_CONSOLE, format, args);
}

void Logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Logf(LOG_CONSOLE, format, args);
    va_end(args);
}

void EraseLog(int targets) {
    // The console log is meant to accumulate across runs: bit 8 is deliberately ignored.
    if (targets & LOG_ERROR) {
        if (FILE* file = fopen("error.log", "w")) fclose(file);
    }
    if (targets & LOG_RUN) {
        if (FILE* file = fopen("run.log", "w")) fclose(file);
    }
}
