#ifndef QUILLFEN_DATA_OMNISTRING_H
#define QUILLFEN_DATA_OMNISTRING_H

#include <atomic>
#include <cstdarg>
#include <vector>

#include "support/SharedBody.h"

class wxString;

// One appended piece: its characters without a terminating NUL.
struct StringChunk {
    char* data;
    int length;
    int size;
};

// Shared body of an OmniString. The count is atomic because copies of a progress
// description are let go on other threads than the one that made them.
struct OmniRef {
    std::vector<StringChunk*> chunks;
    char* buffer = nullptr;
    unsigned int capacity = 0;
    bool dirty = true;
    int length = 0;
    int size = 1;
    std::atomic<int> count{1};

    OmniRef() = default;
    OmniRef(const OmniRef&) = delete;
    OmniRef& operator=(const OmniRef&) = delete;
    ~OmniRef();
};

// Cheap-to-copy handle to a shared, growing text. Copies share the text: appending
// through one handle is seen through every other (no copy-on-write).
class OmniString {
public:
    OmniString();
    OmniString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    OmniString(const wxString& text);

    void Append(const char* text);
    void Append(const wxString& text);
    void Append(const OmniString& other);
    void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Appendf(const char* format, va_list args);

    const char* c_str() const;
    wxString wx_str() const;
    int toint() const;
    bool IsEmpty() const;
    int GetLength() const;
    void Build() const;

private:
    SharedBody<OmniRef> ref;
};

#endif
