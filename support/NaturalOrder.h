#ifndef QUILLFEN_SUPPORT_NATURALORDER_H
#define QUILLFEN_SUPPORT_NATURALORDER_H

#include <memory>
#include <string>

#include <wx/string.h>

// Orders names as people read them: runs of digits compare by their number ("T2" before
// "T10", "2" before "10"), a number before letters at the same place ("1A" before "A1"),
// letters by the Unicode root collation at its primary level, so case and accents aside
// ("apfel" beside "Äpfel", "Łódź" beside "lodz"). Names that still tie (only case, accents
// or leading zeros differ) fall back to their characters, so two different names never
// compare equal. Negative, zero or positive, like strcmp. Safe to call from any thread.
int CompareNaturally(const wxString& a, const wxString& b);
bool NaturallyBefore(const wxString& a, const wxString& b);

// Bytes whose memcmp order is CompareNaturally's order before its fallback to characters:
// for sorting a long list, made once per name instead of collating on every comparison.
std::string NaturalSortKey(const wxString& name);

// Whether a text appears in names, matched as CompareNaturally reads letters (case and
// accents aside, "apf" finds "Äpfel"), though digits as written. Made once per text, then
// asked of many names; one matcher belongs to one thread.
class NameMatcher {
public:
    explicit NameMatcher(const wxString& text);
    ~NameMatcher();
    NameMatcher(const NameMatcher&) = delete;
    NameMatcher& operator=(const NameMatcher&) = delete;

    // An empty text matches every name. Reads no further into the name than its first
    // searchedChars characters.
    bool Matches(const wxString& name, size_t searchedChars = wxString::npos);

private:
    struct Search;
    std::unique_ptr<Search> search;
};

// One-off form of NameMatcher.
bool NameMatches(const wxString& name, const wxString& text, size_t searchedChars = wxString::npos);

#endif
