#ifndef QUILLFEN_RENDER_STEMSQL_H
#define QUILLFEN_RENDER_STEMSQL_H

#include <string>

#include <wx/string.h>

// Stem names reach SQL only through these: as quoted literals or identifiers with their
// quote characters doubled, so any name selects its own rows and columns and nothing else.

// The name in UTF-8, every character kept (a NUL, which no column name holds, becomes '_').
std::string StemNameUtf8(const wxString& name);
// 'name' with every single quote doubled.
std::string SqlStringLiteral(const wxString& name);
// `name` with every back-quote doubled.
std::string SqlBackquotedName(const wxString& name);
// Source of a stem's own uptake grid. Its exact text names the stored index table.
std::string StemSourceQuery(const wxString& name);
// The condition term that selects one stem's rows of the stem table: Tree = '...'.
std::string StemNameTerm(const wxString& name);

#endif
