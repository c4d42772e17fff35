// The stem list's search, made once per list, answers as NameMatcher answers name by name:
// for plain names (read as numbers) and for every script, mark and odd character that
// sends a name back to NameMatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NameSearch.h"
#include "support/NaturalOrder.h"

namespace {

// Holds NameSearch, which is built once over a whole list, to the answers of NameMatcher, which
// takes one name at a time. The first test runs every text over a mixed list and compares the
// indexes found by both. The second uses a large list of plain names, where the expected counts
// can be worked out by hand.
wxString U(const char* text) { return wxString::FromUTF8(text); }

const char* const kNames[] = {
    "T10", "T2", "t1", "10", "1A", "A1", "Äpfel 3", "apfel", "Birke", "樹木 7", "🌲 tall", "O'Brien", "a%b", "ab",
    "Łódź 7", "Kraków", "Český Krumlov", "İstanbul 4", "Işık", "Ağaç", "Άλφα 2", "Ёлка", "Дуб 12", "ツリー",
    "Straße", "e\xCC\x81tude", "étude", "ﬁr", "Æble", "a\tb", "x\xE2\x80\x8By", "", " ", "T 1", "0010", "Ｔ２",
    "abcdef", "ss", "ß",
};
const char* const kTexts[] = {
    "", "1", "10", "t1", "T2", "t 1", "apf", "ÄPF", "ä", "木", "木 7", "🌲", "'b", "%", "lodz", "KRAKOW", "cesky k",
    "istan", "isik", "AGA", "αλφ", "елк", "Б 1", "つり", "strasse", "ss", "s", "étude", "e", "fi", "ae", "xy",
    "\xCC\x81", " ", "T", "0", "２", "bcd", "abcde", "ef", "b",
};

}  // namespace

TEST(NameSearchTest, AnswersAsTheMatcherDoesNameByName) {
    std::vector<wxString> names;
    for (const char* name : kNames) names.push_back(U(name));
    // The short limit changes answers: "abcde" and "ef" are in "abcdef" at 64 characters but not
    // within its first 4, while "bcd" is found at both.
    for (size_t searched : {size_t(4), size_t(64)}) {
        const NameSearch search(names, searched);
        // With 39 names, at least 20 must take the quick path; otherwise the comparison below
        // would say little about it.
        EXPECT_GT(search.Quick(), names.size() / 2) << "plain names need no matcher";
        for (const char* text : kTexts) {
            NameMatcher matcher(U(text));
            std::vector<int> expected;
            for (size_t i = 0; i < names.size(); ++i)
                if (matcher.Matches(names[i], searched)) expected.push_back(static_cast<int>(i));
            // Vector equality checks order too: indexes must come back ascending, without
            // duplicates.
            EXPECT_EQ(search.Matching(U(text)), expected) << "\"" << text << "\" in " << searched;
        }
    }
}

TEST(NameSearchTest, PlainNamesAreSearchedByTheirKeys) {
    std::vector<wxString> names;
    for (int i = 0; i < 2000; ++i) names.push_back(wxString::Format("T%d", i));
    const NameSearch search(names, 64);
    // Every name here must be quick, so the counts below test the key search alone.
    EXPECT_EQ(search.Quick(), names.size());
    const std::vector<int> found = search.Matching("t19");
    // T19, T190..T199, T1900..T1999
    EXPECT_EQ(found.size(), 1u + 10u + 100u);
    EXPECT_EQ(search.Matching("").size(), names.size());
    EXPECT_TRUE(search.Matching("x").empty());
}
