#ifndef QUILLFEN_SUPPORT_OUTOFMEMORY_H
#define QUILLFEN_SUPPORT_OUTOFMEMORY_H

#include <cstdio>
#include <cstdlib>
#include <new>

// The system-wide answer to a checked allocation that fails: say so on standard output
// and end the process with status -1.
[[noreturn]] inline void OutOfMemory() {
    std::fputs("Out of memory!", stdout);
    std::fflush(stdout);
    std::exit(-1);
}

// A new, value-initialised body of a shared-body handle, or the end of the process.
template <typename Body>
Body* NewBody() {
    Body* body = new (std::nothrow) Body();
    if (!body) OutOfMemory();
    return body;
}

// malloc that never returns null (a zero-byte request gets one byte).
inline void* CheckedMalloc(std::size_t bytes) {
    void* memory = std::malloc(bytes ? bytes : 1);
    if (!memory) OutOfMemory();
    return memory;
}

#endif
