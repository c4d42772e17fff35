/*
 * Reads the cells of a copied row as text, integer or float, whatever kind the column has. The Row
 * getters turn a name or index into a cell position and pass it to TextAt, IntAt or FloatAt, which
 * convert according to the kind in the shared layout. A missing body or a negative position gives
 * empty text or zero instead of an error.
 */
#include "data/Result.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "data/RowBody.h"

// Orders by content rather than by address; neither pointer may be null.
bool ltstr::operator()(const char* a, const char* b) const {
    return strcmp(a, b) < 0;
}

// Equal names yield the same pointer. It stays valid as the set grows, because rehashing does not
// move the elements and nothing is erased. Null is stored as the empty name.
const char* InternName(const char* name) {
    static std::mutex guard;
    static std::unordered_set<std::string> names;
    std::lock_guard<std::mutex> lock(guard);
    return names.emplace(name ? name : "").first->c_str();
}

namespace {

// Numbers are formatted on first request and kept in the body, because the returned pointer needs
// storage that outlives this call. A position has one kind, so integers and floats can share the
// cache.
const char* TextAt(RowRef* ref, int position) {
    if (!ref || position < 0) return "";
    const RowCell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt: {
        auto found = ref->numberTexts.find(position);
        if (found == ref->numberTexts.end()) {
            char buffer[11];  // the decimal form is limited to ten characters
            snprintf(buffer, sizeof buffer, "%d", cell.integer);
            found = ref->numberTexts.emplace(position, buffer).first;
        }
        return found->second.c_str();
    }
    case ColumnFloat: {
        auto found = ref->numberTexts.find(position);
        if (found == ref->numberTexts.end()) {
            char buffer[64];
            // Always six decimals: 1.5 becomes "1.500000".
            snprintf(buffer, sizeof buffer, "%f", static_cast<double>(cell.real));
            found = ref->numberTexts.emplace(position, buffer).first;
        }
        return found->second.c_str();
    }
    case ColumnTextLegacy:
    case ColumnText:
        return ref->texts.c_str() + cell.textOffset;
    default:
        return "";
    }
}

// Text is read by atoi, so "12abc" gives 12 and "abc" gives 0.
int IntAt(const RowRef* ref, int position) {
    if (!ref || position < 0) return 0;
    const RowCell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt:
        return cell.integer;
    case ColumnFloat: {
        float value = cell.real;
        // Truncation toward zero; out-of-range values are clamped rather than undefined.
        if (!(value == value)) return 0;
        // As a float this limit rounds up to 2147483648. The next lower float is 2147483520, so
        // whatever passes fits an int. Below, 2.9 becomes 2 and -2.9 becomes -2.
        if (value >= 2147483647.0f) return 2147483647;
        if (value <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int>(value);
    }
    case ColumnTextLegacy:
    case ColumnText:
        return atoi(ref->texts.c_str() + cell.textOffset);
    default:
        return 0;
    }
}

float FloatAt(const RowRef* ref, int position) {
    if (!ref || position < 0) return 0.0f;
    const RowCell& cell = ref->cells[static_cast<size_t>(position)];
    switch (ref->layout->kinds[static_cast<size_t>(position)]) {
    case ColumnInt:
        // Exact only up to 16777216 in size; 16777217 comes back as 16777216.
        return static_cast<float>(cell.integer);
    case ColumnFloat:
        return cell.real;
    case ColumnTextLegacy:
    case ColumnText:
        return static_cast<float>(atof(ref->texts.c_str() + cell.textOffset));
    default:
        return 0.0f;
    }
}

}  // namespace

Row::Row() = default;
Row::Row(const Row& other) = default;
Row& Row::operator=(const Row& other) = default;
Row::~Row() = default;

int Row::NumColumns() const {
    return ref ? ref->columnCount : 0;
}

// The pointer belongs to the row's body, so the caller must keep a Row that shares it while using
// the text.
const char* Row::GetText(const char* name) const {
    return ref ? TextAt(ref.Get(), ref->Position(name)) : "";
}

// The index goes through PositionOfIndex() and is not used as a cell position directly.
const char* Row::GetText(int index) const {
    return ref ? TextAt(ref.Get(), ref->PositionOfIndex(index)) : "";
}

int Row::GetInt(const char* name) const {
    return ref ? IntAt(ref.Get(), ref->Position(name)) : 0;
}

int Row::GetInt(int index) const {
    return ref ? IntAt(ref.Get(), ref->PositionOfIndex(index)) : 0;
}

float Row::GetFloat(const char* name) const {
    return ref ? FloatAt(ref.Get(), ref->Position(name)) : 0.0f;
}

float Row::GetFloat(int index) const {
    return ref ? FloatAt(ref.Get(), ref->PositionOfIndex(index)) : 0.0f;
}
