#ifndef QUILLFEN_DATA_QUERY_H
#define QUILLFEN_DATA_QUERY_H

#include <cstdarg>
#include <cstdlib>

#include "support/SharedBody.h"

// The text of a Query: a NUL-terminated buffer of `capacity` bytes.
struct QueryRef {
    char* text = nullptr;
    int capacity = 0;
    int count = 1;

    QueryRef() = default;
    QueryRef(const QueryRef&) = delete;
    QueryRef& operator=(const QueryRef&) = delete;
    ~QueryRef() { std::free(text); }
};

// SQL text with printf-style formatting (shared-body handle: copies share one text).
class Query {
public:
    Query();
    Query(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual ~Query() = default;

    void SetQuery(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetQuery(const char* format, va_list args);
    void AppendQuery(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendQuery(const char* format, va_list args);
    const char* GetQuery() const;
    bool IsEmpty() const;

private:
    SharedBody<QueryRef> ref;
};

#endif
