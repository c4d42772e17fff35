#ifndef QUILLFEN_SUPPORT_UTF8_H
#define QUILLFEN_SUPPORT_UTF8_H

#include <string>

#include <wx/string.h>

// A toolkit string as UTF-8 bytes: the form names, paths and SQL take on their way to
// SQLite, the logs and the files, so that a name in any script stays that name and a path
// with accents opens that very file.
inline std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}

#endif
