#include "render/StemSql.h"

#include "data/SqlText.h"
#include "support/Utf8.h"

std::string StemNameUtf8(const wxString& name) {
    std::string text = Utf8(name);
    // SQL text ends at a NUL; no name read from a file holds one.
    for (char& c : text)
        if (c == '\0') c = '_';
    return text;
}

namespace {

// The names hold no NUL by now (StemNameUtf8), so the whole name is quoted.
std::string Quoted(const std::string& text, char quote) {
    return quote + QuoteDoubled(text.c_str(), quote) + quote;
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
