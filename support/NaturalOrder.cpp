#include "support/NaturalOrder.h"

#include <algorithm>

namespace {

// Base letters of U+00C0 to U+00FF, lower case; '\0' where the character is no letter with
// an accent (the multiplication and division signs), 's' for the sharp s.
const char kLatin1Base[] = "aaaaaaaceeeeiiii"   // C0-CF
                           "dnooooo\0ouuuuyts"   // D0-DF
                           "aaaaaaaceeeeiiii"   // E0-EF
                           "dnooooo\0ouuuuyty";  // F0-FF

wxUniChar Folded(wxUniChar c) {
    const unsigned long code = c.GetValue();
    if (code < 0x80) return (code >= 'A' && code <= 'Z') ? wxUniChar(code + ('a' - 'A')) : c;
    if (code >= 0xC0 && code <= 0xFF && kLatin1Base[code - 0xC0] != '\0')
        return wxUniChar(static_cast<unsigned char>(kLatin1Base[code - 0xC0]));
    // Other scripts: their own lower case, as the toolkit knows it.
    return wxString(c).Lower()[0];
}

bool IsDigit(wxUniChar c) { return c.GetValue() >= '0' && c.GetValue() <= '9'; }

}  // namespace

wxString FoldForMatching(const wxString& name) {
    wxString folded;
    folded.reserve(name.length());
    for (wxUniChar c : name) folded += Folded(c);
    return folded;
}

bool NameMatches(const wxString& name, const wxString& text, size_t searchedChars) {
    if (text.empty()) return true;
    // Folding keeps every character one character, so a longer text cannot be found.
    if (text.length() > std::min(name.length(), searchedChars)) return false;
    const wxString searched = name.length() > searchedChars ? name.Left(searchedChars) : name;
    return FoldForMatching(searched).Find(FoldForMatching(text)) != wxNOT_FOUND;
}

int CompareNaturally(const wxString& a, const wxString& b) {
    const size_t na = a.length(), nb = b.length();
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
        const bool digitA = IsDigit(a[i]), digitB = IsDigit(b[j]);
        if (digitA && digitB) {
            // Compare the numbers without converting them: any length fits.
            size_t endA = i, endB = j;
            while (endA < na && IsDigit(a[endA])) ++endA;
            while (endB < nb && IsDigit(b[endB])) ++endB;
            size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const size_t lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            for (size_t k = 0; k < lengthA; ++k)
                if (a[startA + k] != b[startB + k]) return a[startA + k] < b[startB + k] ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (digitA != digitB) return digitA ? -1 : 1;  // numbers before letters
        const wxUniChar fa = Folded(a[i]), fb = Folded(b[j]);
        if (fa != fb) return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na || j < nb) return i < na ? 1 : -1;  // a name before its own continuations
    // Equal as read: the characters decide, so that the order is total.
    return a.compare(b);
}

bool NaturallyBefore(const wxString& a, const wxString& b) { return CompareNaturally(a, b) < 0; }
