#include "render/StemSql.h"

std::string StemNameUtf8(const wxString& name) {
    const wxScopedCharBuffer utf8 = name.utf8_str();
    std::string text(utf8.data() ? utf8.data() : "", utf8.length());
    // SQL text ends at a NUL; no name read from a file holds one.
    for (char& c : text)
        if (c == '\0') c = '_';
    return text;
}

namespace {

std::string Quoted(const std::string& text, char quote) {
    std::string quoted(1, quote);
    for (char c : text) {
        quoted.push_back(c);
        if (c == quote) quoted.push_back(quote);
    }
    quoted.push_back(quote);
    return quoted;
}

}  // namespace

std::string SqlStringLiteral(const wxString& name) {
    return Quoted(StemNameUtf8(name), '\'');
}

std::string SqlBackquotedName(const wxString& name) {
    return Quoted(StemNameUtf8(name), '`');
}

std::string StemSourceQuery(const wxString& name) {
    const std::string column = SqlBackquotedName(name);
    return "SELECT gridcell_id, x_coord, y_coord, " + column + " FROM grid WHERE " + column + " != 0";
}

std::string StemNameTerm(const wxString& name) {
    return "Tree = " + SqlStringLiteral(name);
}
