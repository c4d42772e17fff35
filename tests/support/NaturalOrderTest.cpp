// Natural order of stem names and the folded matching of the stem list's search field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/NaturalOrder.h"

namespace {

// Pins down how stem names are ordered and searched, and that the functions involved agree with
// each other. CompareNaturally and NaturallyBefore give the order, NaturalSortKey gives a folded
// key for the same order, and NameMatches and NameMatcher look for a text inside a name. Names
// with equal keys are still told apart by their exact spelling, so different names keep a fixed
// order while a search finds either. The last test runs sorting and searching on several threads
// at once.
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
        {"T", "t"},           {"Äpfel 3", "apfel 20"}, {"apfel 20", "Birke"},
        {"99999999999999999999", "100000000000000000000"},
        {"樹2", "樹10"},      {"🌲2", "🌲10"},       {"🌲", "x"},  // symbols before letters
    };
    for (const auto& pair : pairs) {
        const wxString first = U(pair[0]), second = U(pair[1]);
        EXPECT_LT(CompareNaturally(first, second), 0) << pair[0] << " before " << pair[1];
        // The reverse must hold as well, because std::sort needs an ordering that never puts both
        // names first.
        EXPECT_GT(CompareNaturally(second, first), 0) << pair[1] << " after " << pair[0];
    }
    for (const char* same : {"", "T10", "Äpfel", "🌲"}) EXPECT_EQ(CompareNaturally(U(same), U(same)), 0) << same;
}

TEST(NaturalOrder, SortingAMixedListGivesOneOrder) {
    std::vector<wxString> names = {U("T10"), U("T2"), U("10"), U("2"), U("A1"), U("1A"),
                                   U("t2"), U("T02"), U("Ölbaum"), U("Obst"), U("Pappel")};
    std::sort(names.begin(), names.end(), NaturallyBefore);
    // std::sort isn't stable, so this exact result depends on no two different names comparing
    // equal. "T02", "T2" and "t2" share the number 2 and come out in spelling order, all before
    // "T10".
    const std::vector<wxString> expected = {U("1A"), U("2"), U("10"), U("A1"), U("Obst"), U("Ölbaum"),
                                            U("Pappel"), U("T02"), U("T2"), U("t2"), U("T10")};
    EXPECT_EQ(names, expected);
}

// The text may sit anywhere in the name and is taken literally: "%" is found in "a%b" but isn't a
// wildcard that would match "ab".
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
        // A match must end within this many characters of the name: in "abcdef" at 4, "bcd" ends
        // on the fourth and counts, while "cde" ends on the fifth and doesn't. Characters are
        // counted, not UTF-8 bytes, so "Äb" fits in 2. A limit past the end of the name is
        // allowed, and an empty text matches even at 0.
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

// Each row: names that read alike (case and accents aside, and number forms alike) sort side
// by side and find each other, while the last name in the row sorts after them.
TEST(NaturalOrder, ScriptsFoldAndSortAsTheirReadersExpect) {
    struct Case {
        const char* script;
        const char* name;
        const char* alike;
        const char* later;  // sorts after both
    } cases[] = {
        {"Polish", "Łódź 2", "lodz 2", "lodz 10"},
        {"Polish", "Źdźbło", "ZDZBLO", "zdzbloa"},
        {"Czech", "Český", "cesky", "Česky 1"},
        {"Czech", "Říha", "riha", "rihb"},
        {"Turkish", "İzmir", "izmir", "izmirs"},
        {"Turkish", "Şükrü Ağaç", "sukru agac", "sukru agad"},
        {"Greek", "Άλφα", "ΑΛΦΑ", "βήτα"},
        {"Greek", "σοφός", "ΣΟΦΟΣ", "ΣΟΦΟΣ 1"},
        {"Cyrillic", "Ёлка 2", "елка 2", "ЕЛКА 10"},
        {"Cyrillic", "Дуб", "дуб", "Дубы"},
        {"CJK", "森 Ｔ２", "森 t2", "森 T10"},
        {"CJK", "キ", "き", "く"},
        {"CJK", "Ｔ２", "T2", "T10"},
        {"README", "Äpfel 3", "apfel 3", "apfel 20"},
    };
    for (const Case& c : cases) {
        const wxString name = U(c.name), alike = U(c.alike), later = U(c.later);
        const std::string where = std::string(c.script) + ": " + c.name + " / " + c.alike + " / " + c.later;
        // Equal keys are what make the two names neighbours in a sorted list.
        EXPECT_EQ(NaturalSortKey(name), NaturalSortKey(alike)) << where;
        EXPECT_NE(CompareNaturally(name, alike), 0) << where;  // still two names
        EXPECT_LT(CompareNaturally(name, later), 0) << where;
        EXPECT_LT(CompareNaturally(alike, later), 0) << where;
        // The key alone must also place the later name, number values included: "lodz 2" sorts
        // before "lodz 10" although "1" comes before "2" as text.
        EXPECT_LT(NaturalSortKey(alike), NaturalSortKey(later)) << where;
        // Both directions are needed, since folding has to apply to the name and to the search
        // text alike.
        EXPECT_TRUE(NameMatches(name, alike)) << where;
        EXPECT_TRUE(NameMatches(alike, name)) << where;
    }
}

// Folding can change a name's length, as when "ß" is found by "ss". Digits are matched as
// characters here, not by value, so "1" finds "T10", and spaces count, so "t 1" doesn't. "Işık"
// isn't found by "isik": the dotless ı stays a letter of its own.
TEST(NaturalOrder, SearchAcrossScripts) {
    struct Case {
        const char* name;
        const char* text;
        bool matches;
    } cases[] = {
        {"Äpfel 3", "apf", true},     {"Łódź 7", "lodz", true},   {"Kraków", "KRAKOW", true},
        {"Český Krumlov", "cesky k", true}, {"İstanbul 4", "istan", true}, {"Işık", "isik", false},
        {"Ağaç", "AGA", true},        {"Άλφα 2", "αλφ", true},    {"Ёлка", "елк", true},
        {"Дуб 12", "Б 1", true},      {"樹木 7", "木 7", true},   {"ツリー", "つり", true},
        {"T10", "1", true},           {"T10", "t 1", false},      {"Straße", "strasse", true},
        {"e\xCC\x81tude", "étude", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatches(U(c.name), U(c.text)), c.matches) << c.name << " / " << c.text;
}

// Anyone sorting by stored keys must get the order CompareNaturally gives, so every pair is tried
// in both directions, each name with itself included.
TEST(NaturalOrder, SortKeysOrderAsTheComparisonDoes) {
    const std::vector<wxString> names = {U("T10"), U("T2"), U("10"), U("2"), U("A1"), U("1A"), U("12B"), U("12A"),
                                         U("13"), U("Äpfel 3"), U("apfel 20"), U("Łódź"), U("lodz 1"), U("Дуб"),
                                         U("樹"), U("🌲"), U(""), U("a01"), U("a002")};
    for (const wxString& a : names)
        for (const wxString& b : names) {
            // Only the signs of these two results are comparable; their sizes carry no meaning.
            const int byKey = NaturalSortKey(a).compare(NaturalSortKey(b));
            const int compared = CompareNaturally(a, b);
            // Equal keys leave the decision to the plain string comparison, so a sort by key needs
            // that second step to give the same order.
            if (byKey != 0) EXPECT_EQ(byKey < 0, compared < 0) << a.ToUTF8().data() << " / " << b.ToUTF8().data();
            else EXPECT_EQ(a.compare(b) < 0, compared < 0) << a.ToUTF8().data() << " / " << b.ToUTF8().data();
        }
}

// Each thread sorts its own copy and writes only its own slot in found, while names is only read,
// so the test itself needs no lock. Any clash would have to come from state shared inside the
// functions called.
TEST(NaturalOrder, ThreadsSortAndSearchAtOnceWithTheSameResults) {
    const std::vector<wxString> names = {U("T10"), U("Łódź 2"), U("lodz 10"), U("Äpfel 3"), U("T2"), U("Ёлка")};
    std::vector<wxString> expected = names;
    std::sort(expected.begin(), expected.end(), NaturallyBefore);
    // Both vectors get their full size before the threads start, because growing them later would
    // invalidate the elements in use.
    std::vector<std::vector<wxString>> sorted(4, names);
    std::vector<int> found(sorted.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < sorted.size(); ++t)
        threads.emplace_back([&, t] {
            std::sort(sorted[t].begin(), sorted[t].end(), NaturallyBefore);
            NameMatcher matcher(U("LOD"));
            for (const wxString& name : names) found[t] += matcher.Matches(name) ? 1 : 0;
        });
    // All threads must finish before their results are read, and a std::thread destroyed while
    // still joinable ends the program.
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < sorted.size(); ++t) {
        EXPECT_EQ(sorted[t], expected) << "thread " << t;
        // "LOD" is found in "Łódź 2" and "lodz 10" only.
        EXPECT_EQ(found[t], 2) << "thread " << t;
    }
}
