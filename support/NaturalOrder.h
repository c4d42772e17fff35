#ifndef QUILLFEN_SUPPORT_NATURALORDER_H
#define QUILLFEN_SUPPORT_NATURALORDER_H

#include <wx/string.h>

// Orders names as people read them: runs of digits compare by their number ("T2" before
// "T10", "2" before "10"), a number before letters at the same place ("1A" before "A1"),
// letters without regard to case or accents ("apfel" before "Äpfel" before "Birke"). Names
// that still tie (only case, accents or leading zeros differ) fall back to their characters,
// so two different names never compare equal.
// Negative, zero or positive, like strcmp.
int CompareNaturally(const wxString& a, const wxString& b);
bool NaturallyBefore(const wxString& a, const wxString& b);

// The name reduced for matching: lower case, Latin accents dropped ("Ä" -> "a").
wxString FoldForMatching(const wxString& name);
// Whether the text appears in the name's first searchedChars characters, matched folded;
// an empty text matches every name. Reads no further into the name than that.
bool NameMatches(const wxString& name, const wxString& text, size_t searchedChars = wxString::npos);

#endif
