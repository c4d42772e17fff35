/*
 * Keeps a growing text as a list of copied pieces and joins them only when somebody reads it.
 * Appends of every kind end in AppendPiece, which adds a chunk and marks the shared body dirty;
 * c_str() then has Build() join the chunks into one buffer, which serves until the next append.
 * The body's size stays one ahead of its length, for the closing NUL.
 */
#include "data/OmniString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <wx/string.h>

#include "support/OutOfMemory.h"

namespace {

// The text may point into the body's own joined buffer: it is copied into a new chunk, and that
// buffer is only marked out of date here.
void AppendPiece(OmniRef* ref, const char* text, size_t length) {
    StringChunk* chunk = static_cast<StringChunk*>(CheckedMalloc(sizeof(StringChunk)));
    chunk->data = static_cast<char*>(CheckedMalloc(length));
    if (length) memcpy(chunk->data, text, length);
    chunk->length = static_cast<int>(length);
    chunk->size = static_cast<int>(length);
    ref->chunks.push_back(chunk);
    ref->length += chunk->length;
    ref->size += chunk->size;
    ref->dirty = true;
}

}  // namespace

OmniString::OmniString() : ref(NewBody<OmniRef>()) {}

OmniString::OmniString(const char* format, ...) : ref(NewBody<OmniRef>()) {
    va_list args;
    va_start(args, format);
    Appendf(format, args);
    va_end(args);
}

OmniString::OmniString(const wxString& text) : ref(NewBody<OmniRef>()) {
    Append(text);
}

OmniRef::~OmniRef() {
    for (StringChunk* chunk : chunks) {
        free(chunk->data);
        free(chunk);
    }
    free(buffer);
}

void OmniString::Append(const char* text) {
    if (!text) text = "";
    AppendPiece(ref.Get(), text, strlen(text));
}

void OmniString::Append(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    const char* data = utf8.data();
    AppendPiece(ref.Get(), data ? data : "", data ? strlen(data) : 0);
}

void OmniString::Append(const OmniString& other) {
    // Snapshot of other's text now; also right when other shares this body.
    const char* text = other.c_str();
    AppendPiece(ref.Get(), text, static_cast<size_t>(other.GetLength()));
}

void OmniString::Appendf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Appendf(format, args);
    va_end(args);
}

// Each pass reads its own copy of args, since vsnprintf uses a va_list up. "%d" with 42 measures
// 2, so scratch takes 3 bytes and a piece of 2 is appended. A format error appends an empty piece.
void OmniString::Appendf(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int needed = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) needed = 0;
    char* scratch = static_cast<char*>(malloc(static_cast<size_t>(needed) + 1));
    if (!scratch) OutOfMemory();
    va_list format_args;
    va_copy(format_args, args);
    vsnprintf(scratch, static_cast<size_t>(needed) + 1, format, format_args);
    va_end(format_args);
    scratch[needed] = '\0';
    AppendPiece(ref.Get(), scratch, static_cast<size_t>(needed));
    free(scratch);
}

// Const, yet it may replace the shared buffer: a pointer from c_str() holds only until text is
// added and read again. After "ab" and "cde" the length is 5 and the size 6, so the pieces go to
// offsets 0 and 2 and the NUL to 5.
void OmniString::Build() const {
    if (static_cast<unsigned int>(ref->size) > ref->capacity) {
        free(ref->buffer);
        ref->buffer = static_cast<char*>(CheckedMalloc(static_cast<size_t>(ref->size)));
        ref->capacity = static_cast<unsigned int>(ref->size);
    }
    if (ref->length == 0) {
        ref->buffer[0] = '\0';
    } else {
        size_t offset = 0;
        for (const StringChunk* chunk : ref->chunks) {
            if (chunk->size) memcpy(ref->buffer + offset, chunk->data, static_cast<size_t>(chunk->size));
            offset += static_cast<size_t>(chunk->length);
        }
        ref->buffer[offset] = '\0';
    }
    ref->dirty = false;
}

const char* OmniString::c_str() const {
    if (ref->dirty) Build();
    return ref->buffer;
}

wxString OmniString::wx_str() const {
    return wxString::FromUTF8(c_str());
}

int OmniString::toint() const {
    return atoi(c_str());
}

bool OmniString::IsEmpty() const {
    return ref->length == 0;
}

// Counts bytes, not characters, and needs no Build().
int OmniString::GetLength() const {
    return ref->length;
}
