#ifndef QUILLFEN_SUPPORT_NAMESEARCH_H
#define QUILLFEN_SUPPORT_NAMESEARCH_H

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

// NameMatcher over a fixed list of names, made once per list so that a keystroke searches
// 10^5 names in a few milliseconds: each name's first searchedChars characters are read
// once into their primary collation weights (the matcher's strength), one per character,
// and a text is then found by comparing numbers. A name (or text) whose characters do not
// map one to one onto weights (accents written as combining marks, letters that collate as
// two, ignorable characters, characters whose weight takes two elements) is asked of
// NameMatcher itself, so every answer is NameMatcher's. One search belongs to one thread.
class NameSearch {
public:
    NameSearch() = default;
    NameSearch(const std::vector<wxString>& names, size_t searchedChars);

    // The positions of the names that contain text, ascending; every name for an empty text.
    std::vector<int> Matching(const wxString& text) const;
    // How many names have elements of their own (the rest go through NameMatcher).
    size_t Quick() const { return quick; }

private:
    std::vector<wxString> names;  // cut to searchedChars
    std::vector<uint32_t> elements;  // every quick name's primary weights, one after another
    // Per name: its first element in elements and how many; a count of kSlow marks a name
    // asked of NameMatcher.
    std::vector<uint32_t> start, length;
    size_t quick = 0;
};

#endif
