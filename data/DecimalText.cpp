/*
 * Converts between cell text and doubles without consulting the process locale, and turns raw
 * bytes into UTF-8. Parsing copies the accepted characters into a normalised string with '.' as
 * its mark and leaves the conversion to from_chars; whole numbers take the same path and are then
 * narrowed. On the text side, one invalid sequence makes the whole string be read as Windows-1252,
 * and message quoting runs that conversion first so that it can count characters. The functions
 * share no mutable state.
 */
#include "data/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Windows-1252 in 0x80-0x9F; the rest of the upper half is Latin-1.
const unsigned short kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Handles code points up to 0xFFFF, which covers whatever a Windows-1252 byte maps to, so there is
// no four-byte form. The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned int code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

// value is written only on success, so what the caller put there survives a refusal.
bool ParseDecimal(const std::string& text, bool decimalComma, double& value) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return false;
    size_t end = text.find_last_not_of(' ') + 1;

    std::string plain;  // the number with '.' as its mark, for from_chars
    size_t i = begin;
    if (text[i] == '+' || text[i] == '-') {
        // from_chars accepts no leading plus, so only a minus is copied.
        if (text[i] == '-') plain.push_back('-');
        ++i;
    }
    int digits = 0;
    bool mark = false;
    for (; i < end; ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            ++digits;
            plain.push_back(c);
        } else if ((c == '.' || (decimalComma && c == ',')) && !mark) {
            mark = true;
            plain.push_back('.');
        } else {
            // A second mark also ends the scan and is then refused as leftover text: with
            // decimalComma, "1.234,5" stops at the comma.
            break;
        }
    }
    if (digits == 0) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
        int exponentDigits = 0;
        for (; i < end && IsDigit(text[i]); ++i, ++exponentDigits) plain.push_back(text[i]);
        if (exponentDigits == 0) return false;
    }
    if (i != end) return false;

    const char* first = plain.c_str();
    if (*first == '-' && plain.size() > 1 && plain[1] == '.') {
        // from_chars wants a digit before the mark: "-.5" becomes "-0.5".
        plain.insert(1, "0");
        // The insert may have moved the string's buffer, so the pointer is taken again.
        first = plain.c_str();
    } else if (*first == '.') {
        plain.insert(0, "0");
        first = plain.c_str();
    }
    double parsed = 0;
    std::from_chars_result result = std::from_chars(first, first + plain.size(), parsed);
    // A number such as 1e999 is refused here as out of range.
    if (result.ec != std::errc() || result.ptr != first + plain.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool ParseWholeNumber(const std::string& text, bool decimalComma, long long& value) {
    double real = 0;
    if (!ParseDecimal(text, decimalComma, real)) return false;
    // Spreadsheets like to write whole numbers as 12.0; beyond 2^53 a double is no longer exact.
    if (real != std::floor(real) || std::fabs(real) > 9007199254740992.0) return false;
    // The bound above keeps this cast within long long; "1e3" arrives here as 1000.
    value = static_cast<long long>(real);
    return true;
}

std::string FormatDecimal(double value) {
    char buffer[64];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so the end pointer gives the length.
    return std::string(buffer, result.ptr);
}

bool IsValidUtf8(const std::string& text) {
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int follow = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + follow, so a sequence cut short by the end of the
        // text is refused before it is read.
        if (i + static_cast<size_t>(follow) >= n) return false;
        for (int k = 1; k <= follow; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const unsigned int kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong spellings, surrogates and values past the end of Unicode: C0 80 decodes
        // to 0, below the 0x80 a two-byte form must reach.
        if (code < kSmallest[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<size_t>(follow) + 1;
    }
    return true;
}

std::string ToUtf8(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    // Each byte is one character here: 0xE4 becomes C3 A4.
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) out.push_back(c);
        else if (byte < 0xA0) AppendUtf8(out, kCp1252High[byte - 0x80]);
        else AppendUtf8(out, byte);
    }
    return out;
}

std::string CutForMessage(const std::string& raw, size_t maxCharacters) {
    const std::string text = ToUtf8(raw);  // a message is UTF-8 whatever the file held
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool startsCharacter = (c & 0xC0) != 0x80;
        // Testing before counting returns a text of exactly maxCharacters whole, and the cut falls
        // between characters, not within one. An escape such as \x1F counts as one character.
        if (startsCharacter && characters == maxCharacters) return out + "...";
        if (startsCharacter) ++characters;
        if (c < 0x20 || c == 0x7F) {
            // Keeps the message on one line and shows what is really there.
            char escaped[8];
            if (c == '\n') snprintf(escaped, sizeof escaped, "\\n");
            else if (c == '\r') snprintf(escaped, sizeof escaped, "\\r");
            else if (c == '\t') snprintf(escaped, sizeof escaped, "\\t");
            else snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}
