#ifndef QUILLFEN_DATA_SQLTEXT_H
#define QUILLFEN_DATA_SQLTEXT_H

#include <string>

// Helpers for writing outside values into SQL text so that they can never change what a
// statement does.

// The text with every double quote doubled, for use between double quotes.
inline std::string QuoteDoubled(const char* text, char quote = '"') {
    std::string quoted;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == quote) quoted.push_back(quote);
        quoted.push_back(*c);
    }
    return quoted;
}

// Always a double-quoted identifier.
inline std::string QuotedIdentifier(const char* name) {
    return "\"" + QuoteDoubled(name) + "\"";
}
inline std::string QuotedIdentifier(const std::string& name) {
    return QuotedIdentifier(name.c_str());
}

// Plain names are written as they are, so the stored schema text keeps its usual form;
// anything else (a minus sign, a blank, a quote) is quoted so it names exactly one table.
inline std::string TableIdentifier(const char* name) {
    bool plain = name && *name && !(*name >= '0' && *name <= '9');
    for (const char* c = name ? name : ""; plain && *c; ++c)
        plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    return plain ? std::string(name) : QuotedIdentifier(name);
}

#endif
