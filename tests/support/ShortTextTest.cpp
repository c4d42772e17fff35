// Cutting names and texts for showing: whole characters only, an ellipsis, and a text that
// fits left exactly as it is.
#include <gtest/gtest.h>

#include <string>

#include "support/ShortText.h"

namespace {

const std::string kDots = "\xE2\x80\xA6";  // …

wxString U(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// Whether bytes are well-formed UTF-8, by the toolkit's own decoder.
bool WellFormed(const std::string& bytes) { return bytes.empty() || !U(bytes).empty(); }

struct Case {
    const char* what;
    std::string text;
    size_t maxChars;
    std::string shown;
};

const Case kCases[] = {
    {"empty", "", 5, ""},
    {"empty with no room", "", 0, ""},
    {"ASCII shorter", "T12", 5, "T12"},
    {"ASCII exact fit", "abcde", 5, "abcde"},
    {"ASCII one over", "abcdef", 5, "abcd" + kDots},
    {"ASCII long", std::string(100000, 'W'), 5, "WWWW" + kDots},
    {"room for the ellipsis only", "ab", 1, kDots},
    {"no room at all", "ab", 0, ""},
    // Two-, three- and four-byte characters on both sides of the cut.
    {"two-byte exact fit", "\xC3\xA4\xC3\xB6\xC3\xBC", 3, "\xC3\xA4\xC3\xB6\xC3\xBC"},
    {"two-byte at the cut", "a\xC3\xA4\xC3\xB6\xC3\xBC", 3, "a\xC3\xA4" + kDots},
    {"three-byte at the cut", "ab\xE6\xA8\xB9\xE6\xA8\xB9z", 4, "ab\xE6\xA8\xB9" + kDots},
    {"four-byte at the cut", "\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2", 2, "\xF0\x9F\x8C\xB2" + kDots},
    {"four-byte exact fit", "x\xF0\x9F\x8C\xB2", 2, "x\xF0\x9F\x8C\xB2"},
};

}  // namespace

TEST(ShortText, CutsAtWholeCharactersWithAnEllipsis) {
    for (const Case& c : kCases) {
        const std::string bytes = ShortUtf8(c.text, c.maxChars);
        EXPECT_EQ(bytes, c.shown) << c.what;
        EXPECT_TRUE(WellFormed(bytes)) << c.what;
        EXPECT_EQ(ShortUtf8(c.text.c_str(), c.maxChars), c.shown) << c.what << " (terminated)";
        // The toolkit string is cut at the same characters.
        const wxString shown = ShortText(U(c.text), c.maxChars);
        EXPECT_EQ(shown, U(c.shown)) << c.what << " (wxString)";
        EXPECT_LE(shown.length(), c.maxChars) << c.what;
        EXPECT_EQ(ShortUtf8(U(c.text), c.maxChars), c.shown) << c.what << " (wxString to UTF-8)";
    }
}

TEST(ShortText, AFittingTextComesBackAsItIsAndACutOneIsWellFormed) {
    // Bytes that form no character: kept as they are while the text fits, replaced by
    // U+FFFD once the text is cut, so the cut never yields invalid UTF-8.
    const struct {
        const char* what;
        std::string text;
        std::string cut;  // at 3 characters
    } cases[] = {
        {"stray continuation byte", "a\x80zz", "a\xEF\xBF\xBD" + kDots},
        {"overlong form", "\xC0\xAF\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" + kDots},
        {"surrogate", "\xED\xA0\x80zz", "\xEF\xBF\xBD\xEF\xBF\xBD" + kDots},
        {"cut-off three-byte character", "a\xE6\xA8zz", "a\xEF\xBF\xBD" + kDots},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortUtf8(c.text, 10), c.text) << c.what;
        const std::string cut = ShortUtf8(c.text, 3);
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_TRUE(WellFormed(cut)) << c.what;
    }
    // A NUL ends a terminated text; in a sized one it is a character like any other.
    EXPECT_EQ(ShortUtf8("ab\xE6", 5), "ab\xE6");
    EXPECT_EQ(ShortUtf8(std::string("ab\0cd", 5), 3), std::string("ab", 2) + kDots);
    EXPECT_EQ(ShortUtf8(static_cast<const char*>(nullptr), 3), "");
}
