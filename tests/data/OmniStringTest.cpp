// The shared string builder and the index-name hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "data/OmniString.h"
#include "data/common.h"

// A string without text still reads as "" and as the number 0, so callers need no test for
// emptiness first.
TEST(OmniString, EmptyAndFormattedTexts) {
    OmniString empty;
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.toint(), 0);

    // The number is read from the joined text: "5" and "7" give 57, not 5 or 12.
    OmniString number("%d", 5);
    number.Append("7");
    EXPECT_STREQ(number.c_str(), "57");
    EXPECT_EQ(number.toint(), 57);
    EXPECT_EQ(number.GetLength(), 2);

    OmniString percent("%s", "100% of %d");  // arguments are copied, not formatted again
    percent.Appendf(" and %.2f", 1.5);
    EXPECT_STREQ(percent.c_str(), "100% of %d and 1.50");
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    OmniString spaced("  42abc");
    EXPECT_EQ(spaced.toint(), 42);
}

// Copying and assigning both bind to the same text, so an append through one object shows in the
// others. Code that needs an independent text cannot get it by copying the object.
TEST(OmniString, CopiesShareTheText) {
    OmniString first("abc");
    OmniString copy(first);
    copy.Append("def");
    EXPECT_STREQ(first.c_str(), "abcdef");

    OmniString assigned("x");
    assigned = first;
    assigned.Appendf("%d", 1);
    EXPECT_STREQ(first.c_str(), "abcdef1");
    // Self-assignment must not let go of the shared text before taking it again.
    assigned = assigned;
    EXPECT_STREQ(assigned.c_str(), "abcdef1");
}

TEST(OmniString, BuildsOnlyWhenDirtyAndGrowsWhenNeeded) {
    OmniString text("abcd");
    const char* first = text.c_str();
    // Comparing two char pointers with EXPECT_EQ compares addresses, not characters, so this fails
    // if the second call builds its text in another place.
    EXPECT_EQ(text.c_str(), first);  // no append in between: same buffer, no rebuild
    text.Append("");
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_STREQ(text.c_str(), "abcd");
    text.Append("e");  // the buffer was filled exactly: reading needs a larger one
    EXPECT_STREQ(text.c_str(), "abcde");
    // Far more than one growth step: the 5 characters so far and 1000 new ones must give a length
    // of 1005.
    std::string longer(1000, 'z');
    text.Append(longer.c_str());
    EXPECT_EQ(std::string(text.c_str()), "abcde" + longer);
    EXPECT_EQ(text.GetLength(), 1005);
}

// Appending takes the other string's text as it is at that moment, unlike a copy, which goes on
// sharing. The later "cd" therefore reaches the source but not the target.
TEST(OmniString, AppendingOtherStringsTakesASnapshot) {
    OmniString source("ab");
    OmniString target("<");
    target.Append(source);
    source.Append("cd");
    target.Append(">");
    EXPECT_STREQ(target.c_str(), "<ab>");
    // The source must be read in full before it grows, otherwise the append would chase its own
    // end. "abcd" becomes eight characters.
    source.Append(source);  // appending itself doubles the text
    EXPECT_STREQ(source.c_str(), "abcdabcd");
}

TEST(OmniString, ToolkitStringsAsAscii) {
    OmniString text(wxString("grid"));
    text.Append(wxString(" table"));
    EXPECT_STREQ(text.c_str(), "grid table");
    EXPECT_EQ(text.wx_str(), wxString("grid table"));
}

// The hash adds up each byte times its position, counted from 1: "abc" gives 97 + 2 * 98 + 3 * 99
// = 590. Signed bytes matter for the last case: 0xE9 counts as -23, so the sum is 97 - 46 = 51.
TEST(Shash, MatchesStoredIndexNames) {
    struct Case {
        const char* text;
        int hash;
    } cases[] = {
        {"", 0},
        {"abc", 590},
        {"SELECT * FROM grid", 13365},
        {"a\xE9", 97 + 2 * -23},  // bytes above 0x7F count as negative
    };
    for (const Case& c : cases) EXPECT_EQ(shash(c.text), c.hash) << c.text;
}

// The sum is 126 * 2450035000 = 308704410000, far beyond 32 bits. Its low 32 bits are 3761731984,
// which read as a signed number is -533235312. The test adds in 64 bits and narrows at the end, so
// it does not itself overflow.
TEST(Shash, WrapsAsThirtyTwoBitSignedSum) {
    std::string text(70000, '~');
    int64_t sum = 0;
    for (int64_t i = 1; i <= 70000; ++i) sum += i * '~';
    EXPECT_EQ(shash(text.c_str()), static_cast<int32_t>(static_cast<uint32_t>(sum)));
}

TEST(OmniString, WideTextGoesInAndComesOutAsUtf8) {
    // The texts hold characters of two, three and four UTF-8 bytes and plain ASCII. The four-byte
    // one lies beyond U+FFFF, where a 16-bit wide character would need a surrogate pair.
    const char* const utf8[] = {"F\xC3\xB6hre", "\xE6\x9D\xBE\xE6\xA0\x91", "\xF0\x9F\x8C\xB2 Tanne", "plain"};
    for (const char* text : utf8) {
        OmniString built;
        built.Append(wxString::FromUTF8(text));
        EXPECT_STREQ(built.c_str(), text);
        EXPECT_EQ(built.wx_str(), wxString::FromUTF8(text));
    }
}
