#ifndef QUILLFEN_SUPPORT_LOG_H
#define QUILLFEN_SUPPORT_LOG_H

#include <cstdarg>

// Log targets; callers combine them. Every other bit is ignored.
enum {
    LOG_ERROR = 2,    // "error.log"
    LOG_RUN = 4,      // "run.log"
    LOG_CONSOLE = 8,  // "console.log"
};

// Appends one time-stamped, tagged line to every selected log file in the working
// directory. Each call opens, writes and closes the files, so it is safe from any thread.
void Logf(int targets, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Logf(int targets, const char* format, va_list args);
void Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Logf(const char* format, va_list args);

// Empties "error.log" (bit 2) and "run.log" (bit 4); "console.log" is never emptied.
void EraseLog(int targets);

#endif
