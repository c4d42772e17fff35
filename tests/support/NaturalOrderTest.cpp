// Natural order of stem names and the folded matching of the stem list's search field.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/NaturalOrder.h"

namespace {

wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

TEST(NaturalOrder, PairsComeInTheOrderPeopleExpect) {
    // Each first name sorts strictly before the second.
    const char* const pairs[][2] = {
        {"2", "10"},          {"T2", "T10"},         {"T9", "T10"},        {"T2a", "T10"},
        {"12A", "12B"},       {"12B", "13"},         {"2b", "10a"},        {"1A", "A1"},
        {"9", "A"},           {"A", "A1"},           {"A1", "A1a"},        {"T", "T1"},
        {"a01", "a1"},        {"a1", "a002"},        {"Plot 2 tree 9", "Plot 10 tree 1"},
        {"birke", "Buche"},   {"Apfel", "Äpfel"},    {"Äpfel", "Birke"},   {"Éa", "Eb"},
        {"T", "t"},           {"99999999999999999999", "100000000000000000000"},
        {"樹2", "樹10"},      {"🌲2", "🌲10"},       {"x", "🌲"},
    };
    for (const auto& pair : pairs) {
        const wxString first = U(pair[0]), second = U(pair[1]);
        EXPECT_LT(CompareNaturally(first, second), 0) << pair[0] << " before " << pair[1];
        EXPECT_GT(CompareNaturally(second, first), 0) << pair[1] << " after " << pair[0];
    }
    for (const char* same : {"", "T10", "Äpfel", "🌲"}) EXPECT_EQ(CompareNaturally(U(same), U(same)), 0) << same;
}

TEST(NaturalOrder, SortingAMixedListGivesOneOrder) {
    std::vector<wxString> names = {U("T10"), U("T2"), U("10"), U("2"), U("A1"), U("1A"),
                                   U("t2"), U("T02"), U("Ölbaum"), U("Obst"), U("Pappel")};
    std::sort(names.begin(), names.end(), NaturallyBefore);
    const std::vector<wxString> expected = {U("1A"), U("2"), U("10"), U("A1"), U("Obst"), U("Ölbaum"),
                                            U("Pappel"), U("T02"), U("T2"), U("t2"), U("T10")};
    EXPECT_EQ(names, expected);
}

TEST(NaturalOrder, SearchMatchesPartsOfNamesFoldedAndAnythingWhenEmpty) {
    struct Case {
        const char* name;
        const char* text;
        bool matches;
    } cases[] = {
        {"T10", "", true},       {"T10", "t1", true},    {"T10", "10", true},   {"T10", "T2", false},
        {"Äpfel", "apf", true},  {"apfel", "ÄPF", true}, {"Birke", "ä", false}, {"樹木 7", "木", true},
        {"🌲 tall", "🌲", true}, {"O'Brien", "'b", true}, {"a%b", "%", true},   {"ab", "%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatches(U(c.name), U(c.text)), c.matches) << c.name << " / " << c.text;
}

TEST(NaturalOrder, SearchLooksOnlyAtTheNamesFirstCharacters) {
    struct Case {
        const char* name;
        const char* text;
        size_t searched;
        bool matches;
    } cases[] = {
        {"abcdef", "bcd", 4, true},   {"abcdef", "abcd", 4, true}, {"abcdef", "cde", 4, false},
        {"abcdef", "abcde", 4, false}, {"abcdef", "", 0, true},    {"Äbcd", "AB", 2, true},
        {"ab", "ab", 2, true},         {"ab", "abc", 5, false},    {"abcdef", "ef", wxString::npos, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatches(U(c.name), U(c.text), c.searched), c.matches)
            << c.name << " / " << c.text << " in " << c.searched;
}
