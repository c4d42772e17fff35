/*
 * Builds SQL text in one heap buffer that stays NUL-terminated and is shared by copies of the
 * handle. SetQuery replaces the text and AppendQuery extends it, both enlarging the buffer when
 * the result does not fit. Without a body, changes are ignored and the text reads as empty.
 */
#include "data/Query.h"

#include <cstdio>
#include <cstring>

#include "support/OutOfMemory.h"

Query::Query() : ref(NewBody<QueryRef>()) {
    ref->capacity = 128;
    ref->text = static_cast<char*>(CheckedMalloc(128));
    ref->text[0] = '\0';
}

Query::Query(const char* format, ...) : Query() {
    va_list args;
    va_start(args, format);
    SetQuery(format, args);
    va_end(args);
}

void Query::SetQuery(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SetQuery(format, args);
    va_end(args);
}

// Formats straight into the buffer, so arguments must not point into this query's own text. With
// 128 bytes, 127 characters fit; 128 lead to a buffer of 129 and a second pass. A format error
// empties the text.
void Query::SetQuery(const char* format, va_list args) {
    if (!ref) return;
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        int needed = vsnprintf(ref->text, static_cast<size_t>(ref->capacity), format, attempt);
        va_end(attempt);
        if (needed < 0) {
            ref->text[0] = '\0';
            return;
        }
        if (needed < ref->capacity) return;
        free(ref->text);
        ref->text = static_cast<char*>(CheckedMalloc(static_cast<size_t>(needed) + 1));
        ref->capacity = needed + 1;
    }
}

void Query::AppendQuery(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendQuery(format, args);
    va_end(args);
}

// Formatting goes to a scratch buffer first, so arguments may point into the current text, and a
// format error leaves it unchanged. Adding 40 characters to 100 needs 141 bytes; a buffer of 128
// is then replaced by one of 282, leaving room for further appends.
void Query::AppendQuery(const char* format, va_list args) {
    if (!ref) return;
    va_list measure;
    va_copy(measure, args);
    int needed = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) return;
    char* scratch = static_cast<char*>(CheckedMalloc(static_cast<size_t>(needed) + 1));
    va_list formatting;
    va_copy(formatting, args);
    vsnprintf(scratch, static_cast<size_t>(needed) + 1, format, formatting);
    va_end(formatting);

    size_t current = strlen(ref->text);
    size_t total = current + strlen(scratch) + 1;
    if (static_cast<size_t>(ref->capacity) < total) {
        char* grown = static_cast<char*>(CheckedMalloc(total * 2));
        memcpy(grown, ref->text, current + 1);
        free(ref->text);
        ref->text = grown;
        ref->capacity = static_cast<int>(total * 2);
    }
    memcpy(ref->text + current, scratch, total - current);
    free(scratch);
}

const char* Query::GetQuery() const {
    return ref ? ref->text : "";
}

bool Query::IsEmpty() const {
    return !ref || ref->capacity == 0 || ref->text[0] == '\0';
}
