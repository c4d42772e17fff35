#ifndef QUILLFEN_DATA_RESULT_H
#define QUILLFEN_DATA_RESULT_H

#include <vector>

#include "support/SharedBody.h"

struct sqlite3_stmt;

// Column kinds; the values are fixed.
enum {
    ColumnInt = 1,
    ColumnFloat = 2,
    ColumnTextLegacy = 3,  // read as text; never produced by Result
    ColumnText = 4,
};

// Result status codes; the values are fixed and callers test them.
enum {
    ResultEmpty = 2,
    ResultError = 3,
    ResultRows = 4,
    ResultNoRows = 5,
};

struct Column {
    const char* name;
    int kind;
    void* value;
};

struct ltstr {
    bool operator()(const char* a, const char* b) const;
};

// ---------------------------------------------------------------------------------
// A self-contained copy of one result row (shared-body handle).
struct RowRef;

class Row {
public:
    Row();
    Row(const Row& other);
    Row& operator=(const Row& other);
    virtual ~Row();

    int NumColumns() const;
    const char* GetText(const char* name) const;
    const char* GetText(int index) const;
    int GetInt(const char* name) const;
    int GetInt(int index) const;
    float GetFloat(const char* name) const;
    float GetFloat(int index) const;

private:
    friend class Result;
    SharedBody<RowRef> ref;
};

// ---------------------------------------------------------------------------------
// A cursor over the rows of one statement that knows its row count in advance
// (shared-body handle).
struct ResultRef;

class Result {
public:
    Result();
    Result(sqlite3_stmt* statement, int rows, int status);
    Result(const Result& other);
    Result& operator=(const Result& other);
    virtual ~Result();

    int GetStatus() const;
    int NumRows() const;
    int NumColumns() const;
    std::vector<Column> GetColumns() const;
    bool HasMore() const;
    Row Next();
    void Begin();
    void Delete();

private:
    friend class Database;
    // RunQuery hands over a statement already stepped onto its first row: the Result keeps
    // a copy of that row and steps once more, so neither a rewind nor (for a single row)
    // the advance count has to run the statement again.
    static Result FromFirstStep(sqlite3_stmt* statement, int status);
    // Whether the statement ended right after the first row (so the count is one).
    bool EndedAfterFirstRow() const;
    void SetRowCount(int rows);
    // For a count that failed: no rows to read, as if nothing had been stepped.
    void ForgetRows();
    void Describe();
    SharedBody<ResultRef> ref;
};

#endif
