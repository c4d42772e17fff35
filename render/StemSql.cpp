#include "render/StemSql.h"

std::string StemNameAscii(const wxString& name) {
    std::string ascii;
    ascii.reserve(name.length());
    for (wxString::const_iterator it = name.begin(); it != name.end(); ++it) {
        const wxUniChar::value_type code = (*it).GetValue();
        ascii.push_back(code == 0 || code >= 128 ? '_' : static_cast<char>(code));
    }
    return ascii;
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
    return Quoted(StemNameAscii(name), '\'');
}

std::string SqlBackquotedName(const wxString& name) {
    return Quoted(StemNameAscii(name), '`');
}

std::string StemSourceQuery(const wxString& name) {
    const std::string column = SqlBackquotedName(name);
    return "SELECT gridcell_id, x_coord, y_coord, " + column + " FROM grid WHERE " + column + " != 0";
}

std::string StemNameTerm(const wxString& name) {
    return "Tree = " + SqlStringLiteral(name);
}
