#ifndef QUILLFEN_DATA_ROWBODY_H
#define QUILLFEN_DATA_ROWBODY_H

// The bodies behind Row handles, shared by Row (which reads them) and Result (which fills
// them from a statement). Private to the data layer.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Column names live for the whole process, one copy per distinct name: a column list
// copied out of a Result (GetColumns) stays readable after the Result is gone, and the
// set only grows with the number of distinct column names in the schemas read.
const char* InternName(const char* name);

// Names, kinds and the by-name lookup of a Result's columns: built once per Result and
// shared by every Row copied from it, so copying a row only copies its values.
struct RowLayout {
    std::vector<const char*> names;
    std::vector<int> kinds;
    // Sorted by strcmp; for duplicated names only the last position is kept.
    std::vector<std::pair<const char*, int>> byName;
    // For each position, where a lookup of its name lands (a later duplicate wins).
    std::vector<int> resolved;

    void Finish() {
        std::vector<std::pair<const char*, int>> all;
        all.reserve(names.size());
        for (size_t i = 0; i < names.size(); ++i) all.emplace_back(names[i], static_cast<int>(i));
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return strcmp(a.first, b.first) < 0;
        });
        for (size_t i = 0; i < all.size(); ++i) {
            if (i + 1 < all.size() && strcmp(all[i].first, all[i + 1].first) == 0) continue;
            byName.push_back(all[i]);
        }
        resolved.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i) resolved[i] = Find(names[i]);
    }

    int Find(const char* name) const {
        if (!name) return -1;
        auto it = std::lower_bound(byName.begin(), byName.end(), name, [](const auto& entry, const char* key) {
            return strcmp(entry.first, key) < 0;
        });
        if (it == byName.end() || strcmp(it->first, name) != 0) return -1;
        return it->second;
    }
};

struct RowCell {
    union {
        int integer;
        float real;
        size_t textOffset;  // into the row's text store
    };
};

struct RowRef {
    std::shared_ptr<const RowLayout> layout;
    std::vector<RowCell> cells;
    std::string texts;  // every text value of the row, each NUL-terminated
    // Number texts handed out by GetText; node-based so earlier pointers stay valid.
    std::map<int, std::string> numberTexts;
    int columnCount = 0;
    int count = 1;

    int Position(const char* name) const { return layout ? layout->Find(name) : -1; }
    int PositionOfIndex(int index) const {
        if (index < 0 || index >= columnCount) return -1;
        return layout->resolved[static_cast<size_t>(index)];
    }
};

#endif
