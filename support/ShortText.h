#ifndef QUILLFEN_SUPPORT_SHORTTEXT_H
#define QUILLFEN_SUPPORT_SHORTTEXT_H

#include <cstddef>
#include <string>

#include <wx/string.h>

// A tree name or text read from a dataset may be up to a megabyte long. Laid out, measured
// or listed whole, one such name costs the map, the list or the status bar seconds and
// gigabytes, so wherever a text is only shown it is cut first. Where it is a key (SQL, the
// selection, the colours, a search by exact name, the CSV export) the whole text is used.

// Characters of a name on the map, in the legend, the status bar and a message box.
const size_t kShownNameChars = 80;
// In the inspector and in log lines, which are there to tell long names apart.
const size_t kDetailedNameChars = 256;
// A failure reason or notice in a message box (it may quote a name or an SQL message).
const size_t kMessageChars = 600;

// The text itself when it has at most maxChars characters (code points); otherwise its
// first maxChars - 1 characters and an ellipsis "…", so never more than maxChars. The cut
// falls between whole characters (never inside a UTF-16 surrogate pair).
wxString ShortText(const wxString& text, size_t maxChars = kShownNameChars);

// The same for UTF-8 bytes, counted in characters: a text that fits comes back byte for
// byte; a cut one is always well-formed UTF-8 (a character's bytes are never split, and a
// byte that belongs to no well-formed character is kept as U+FFFD). Reads no further into
// the text than the cut.
std::string ShortUtf8(const std::string& utf8, size_t maxChars = kDetailedNameChars);
std::string ShortUtf8(const char* utf8, size_t maxChars = kDetailedNameChars);

// ShortText as UTF-8 bytes, for a log line quoting a name.
std::string ShortUtf8(const wxString& text, size_t maxChars = kDetailedNameChars);

#endif
