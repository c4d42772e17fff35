#ifndef QUILLFEN_TESTS_COMMON_INSERTROW_H
#define QUILLFEN_TESTS_COMMON_INSERTROW_H

#include <string>

#include "data/Statement.h"

// Fixture writers insert many rows through one prepared statement: InsertRow binds the
// values to its parameters in order (text as text, whole numbers as integers, the rest as
// doubles), runs it once and resets it for the next row.
namespace insert_row_detail {
inline void Bind(Statement& statement, int position, const char* text) { statement.BindText(position, text); }
inline void Bind(Statement& statement, int position, const std::string& text) {
    statement.BindText(position, text.c_str());
}
inline void Bind(Statement& statement, int position, int value) { statement.BindInt(position, value); }
inline void Bind(Statement& statement, int position, double value) { statement.BindDouble(position, value); }
}  // namespace insert_row_detail

template <typename... Values>
void InsertRow(Statement& statement, const Values&... values) {
    int position = 1;
    (insert_row_detail::Bind(statement, position++, values), ...);
    statement.Step();
    statement.Reset();
}

#endif
