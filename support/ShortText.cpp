#include "support/ShortText.h"

#include "support/Utf8.h"

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";
const char kReplacement[] = "\xEF\xBF\xBD";

bool Between(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Bytes of the well-formed character starting at text[0], or 0 when that byte begins none
// (the table of well-formed sequences of the Unicode standard: no overlong forms, no
// surrogates, nothing past U+10FFFF). Reads a byte only while the ones before it fit, so a
// terminating NUL, which no character continues with, is never passed.
size_t CharacterBytes(const unsigned char* text, size_t available) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (Between(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (Between(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (Between(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (available < length || !Between(text[1], low, high)) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!Between(text[i], 0x80, 0xBF)) return 0;
    return length;
}

// text holds size bytes, or ends at its first NUL when size is npos.
std::string ShortBytes(const char* text, size_t size, size_t maxChars) {
    const bool terminated = size == std::string::npos;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    auto atEnd = [&](size_t at) { return terminated ? bytes[at] == 0 : at >= size; };
    auto available = [&](size_t at) { return terminated ? size_t(4) : size - at; };
    auto advance = [&](size_t at) {
        const size_t length = CharacterBytes(bytes + at, available(at));
        return at + (length ? length : 1);
    };
    // Walk maxChars characters: a text that ends by then fits and stays as it is.
    size_t at = 0, cut = 0;
    for (size_t count = 0; count < maxChars && !atEnd(at); ++count) {
        at = advance(at);
        if (count + 2 == maxChars) cut = at;  // after maxChars - 1 characters
    }
    if (atEnd(at)) return terminated ? std::string(text) : std::string(text, size);
    if (maxChars == 0) return std::string();
    std::string shortened;
    shortened.reserve(cut + sizeof kEllipsis);
    for (size_t i = 0; i < cut;) {
        const size_t length = CharacterBytes(bytes + i, available(i));
        if (length) {
            shortened.append(text + i, length);
            i += length;
        } else {
            shortened += kReplacement;
            ++i;
        }
    }
    return shortened + kEllipsis;
}

}  // namespace

wxString ShortText(const wxString& text, size_t maxChars) {
    if (text.length() <= maxChars) return text;
    if (maxChars == 0) return wxString();
    size_t keep = maxChars - 1;
#if wxUSE_UNICODE_UTF16
    // Where a string holds UTF-16, a character past the basic plane takes two units.
    if (keep > 0) {
        const wchar_t last = text.wc_str()[keep - 1];
        if (last >= 0xD800 && last <= 0xDBFF) --keep;
    }
#endif
    return text.Left(keep) + wxUniChar(0x2026);
}

std::string ShortUtf8(const std::string& utf8, size_t maxChars) {
    return ShortBytes(utf8.data(), utf8.size(), maxChars);
}

std::string ShortUtf8(const char* utf8, size_t maxChars) {
    return utf8 ? ShortBytes(utf8, std::string::npos, maxChars) : std::string();
}

std::string ShortUtf8(const wxString& text, size_t maxChars) { return Utf8(ShortText(text, maxChars)); }
