#include "support/NaturalOrder.h"

#include <cstring>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString ToIcu(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.ToUTF8();
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.length())));
}

// The root collation at primary strength; numeric for sorting, not for searching, where
// "1" must find the "1" in "T10".
std::unique_ptr<icu::Collator> MakeCollator(bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::PRIMARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

// Opening a collator reads ICU's data; a clone is cheap. A collator is not to be shared
// between threads while used, so each thread clones its own from one made once.
const icu::Collator* Prototype(bool numeric) {
    static const std::unique_ptr<icu::Collator> sorting = MakeCollator(true);
    static const std::unique_ptr<icu::Collator> searching = MakeCollator(false);
    return numeric ? sorting.get() : searching.get();
}

icu::Collator* ThreadCollator(bool numeric) {
    thread_local std::unique_ptr<icu::Collator> sorting, searching;
    std::unique_ptr<icu::Collator>& own = numeric ? sorting : searching;
    if (!own) {
        const icu::Collator* prototype = Prototype(numeric);
        if (prototype) own.reset(prototype->clone());
    }
    return own.get();
}

}  // namespace

int CompareNaturally(const wxString& a, const wxString& b) {
    if (icu::Collator* collator = ThreadCollator(true)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = collator->compare(ToIcu(a), ToIcu(b), status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
    }
    // Equal as read: the characters decide, so that the order is total.
    return a.compare(b);
}

bool NaturallyBefore(const wxString& a, const wxString& b) { return CompareNaturally(a, b) < 0; }

std::string NaturalSortKey(const wxString& name) {
    icu::Collator* collator = ThreadCollator(true);
    if (!collator) return std::string();
    const icu::UnicodeString text = ToIcu(name);
    std::string key(64, '\0');
    int32_t length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(&key[0]), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(length));
        length = collator->getSortKey(text, reinterpret_cast<uint8_t*>(&key[0]), length);
    }
    // The key ends in a zero byte that every key has; dropping it keeps a key that is a
    // prefix of another before it.
    key.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return key;
}

struct NameMatcher::Search {
    icu::UnicodeString pattern;
    std::unique_ptr<icu::StringSearch> searcher;
};

NameMatcher::NameMatcher(const wxString& text) : search(new Search) {
    search->pattern = ToIcu(text);
    if (search->pattern.isEmpty()) return;
    const icu::Collator* prototype = Prototype(false);
    if (!prototype) return;
    // StringSearch does not take ownership of the collator it is given as RuleBasedCollator;
    // it clones nothing, so the thread's own collator serves.
    auto* collator = dynamic_cast<icu::RuleBasedCollator*>(ThreadCollator(false));
    if (!collator) return;
    UErrorCode status = U_ZERO_ERROR;
    // A placeholder text: StringSearch refuses an empty one.
    static const icu::UnicodeString placeholder(static_cast<UChar>(0x20));
    search->searcher.reset(new icu::StringSearch(search->pattern, placeholder, collator, nullptr, status));
    if (U_FAILURE(status)) search->searcher.reset();
}

NameMatcher::~NameMatcher() = default;

bool NameMatcher::Matches(const wxString& name, size_t searchedChars) {
    if (search->pattern.isEmpty()) return true;
    const wxString searched = name.length() > searchedChars ? name.Left(searchedChars) : name;
    if (searched.empty()) return false;
    const icu::UnicodeString text = ToIcu(searched);
    if (!search->searcher) return text.indexOf(search->pattern) >= 0;
    UErrorCode status = U_ZERO_ERROR;
    search->searcher->setText(text, status);
    if (U_FAILURE(status)) return false;
    const int32_t found = search->searcher->first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

bool NameMatches(const wxString& name, const wxString& text, size_t searchedChars) {
    return NameMatcher(text).Matches(name, searchedChars);
}
