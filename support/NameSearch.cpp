/*
 * Finds the names that contain a text, ignoring case and accents. The constructor turns names into
 * primary collation weights, kept end to end in one shared array, and Matching turns the text into
 * weights the same way and looks for that run of numbers. Where a name or the text has no
 * one-to-one weights, NameMatcher decides instead, so the weights are a shortcut beside it.
 */
#include "support/NameSearch.h"

#include <algorithm>
#include <memory>

#include <unicode/coleitr.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include "support/NaturalOrder.h"

namespace {

// Stands in a name's length to say that it has no stored weights.
const uint32_t kSlow = 0xFFFFFFFFu;

icu::UnicodeString ToIcu(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.length())));
}

// The collator NameMatcher searches with: the root collation at primary strength, digits
// as written.
std::unique_ptr<icu::RuleBasedCollator> SearchCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::PRIMARY);
    // Numeric collation would weigh a run of digits as one number, and "2" would no longer be
    // found inside "12".
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_OFF, status);
    if (U_FAILURE(status)) return nullptr;
    std::unique_ptr<icu::RuleBasedCollator> rules(dynamic_cast<icu::RuleBasedCollator*>(collator.get()));
    // Ownership passes over only when the cast succeeds; after a failed cast the first pointer
    // still frees the collator.
    if (rules) collator.release();
    return rules;
}

// A text's primary weights, one per character; false when its characters and elements do
// not pair off one to one (then only NameMatcher answers for it).
bool PrimaryWeights(icu::RuleBasedCollator& collator, const icu::UnicodeString& text, std::vector<uint32_t>& out) {
    out.clear();
    if (text.isEmpty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::CollationElementIterator> walk(collator.createCollationElementIterator(text));
    if (!walk) return false;
    int32_t offset = 0;
    for (;;) {
        const int32_t element = walk->next(status);
        if (U_FAILURE(status)) return false;
        if (element == icu::CollationElementIterator::NULLORDER) break;
        const int32_t primary = icu::CollationElementIterator::primaryOrder(element);
        // The offset stays put when one character yields several elements, as "ß" does with its
        // two s weights.
        const bool sameCharacter = walk->getOffset() <= offset;
        // A precomposed letter's accent: a further element of the same character that
        // the primary strength ignores ("ü" reads as "u").
        if (primary == 0 && sameCharacter && !out.empty()) continue;
        // An ignorable character, a second weight for one character, a continuation: not
        // a one-to-one text.
        if (primary == 0 || sameCharacter || (element & 0xC0) == 0xC0) return false;
        offset = walk->getOffset();
        out.push_back(static_cast<uint32_t>(primary));
    }
    // Two characters sharing one element leave fewer weights than code points, which is refused
    // here. Code points are counted, so a surrogate pair is one character, while the offset is in
    // UTF-16 units.
    return out.size() == static_cast<size_t>(text.countChar32()) && offset == text.length();
}

}  // namespace

NameSearch::NameSearch(const std::vector<wxString>& all, size_t searchedChars) {
    names.reserve(all.size());
    start.assign(all.size(), 0);
    length.assign(all.size(), kSlow);
    std::unique_ptr<icu::RuleBasedCollator> collator = SearchCollator();
    std::vector<uint32_t> weights;
    for (size_t i = 0; i < all.size(); ++i) {
        // Text past the cut is not searched on either path, as both work from the shortened name.
        names.push_back(all[i].length() > searchedChars ? all[i].Left(searchedChars) : all[i]);
        // A name skipped here keeps kSlow as its length; without a collator that holds for all of
        // them.
        if (!collator || !PrimaryWeights(*collator, ToIcu(names.back()), weights)) continue;
        // Names of 2 and 3 weights start at 0 and 2.
        start[i] = static_cast<uint32_t>(elements.size());
        length[i] = static_cast<uint32_t>(weights.size());
        elements.insert(elements.end(), weights.begin(), weights.end());
        ++quick;
    }
    elements.shrink_to_fit();
}

std::vector<int> NameSearch::Matching(const wxString& text) const {
    std::vector<int> found;
    found.reserve(names.size());
    // Empty text matches every name; it has to be settled here because PrimaryWeights refuses it.
    if (text.empty()) {
        for (size_t i = 0; i < names.size(); ++i) found.push_back(static_cast<int>(i));
        return found;
    }
    NameMatcher matcher(text);
    // Must be set up as in the constructor, or the pattern's weights would not compare with the
    // stored ones.
    std::unique_ptr<icu::RuleBasedCollator> collator = SearchCollator();
    std::vector<uint32_t> pattern;
    const bool quickText = collator && PrimaryWeights(*collator, ToIcu(text), pattern);
    for (size_t i = 0; i < names.size(); ++i) {
        bool matches = false;
        if (!quickText || length[i] == kSlow) {
            matches = matcher.Matches(names[i]);
        } else if (length[i] >= pattern.size()) {
            // The pattern holds at least one weight here, so a hit cannot be mistaken for the end
            // of the range.
            const uint32_t* begin = elements.data() + start[i];
            matches = std::search(begin, begin + length[i], pattern.begin(), pattern.end()) != begin + length[i];
        }
        if (matches) found.push_back(static_cast<int>(i));
    }
    return found;
}
