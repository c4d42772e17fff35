// The spreadsheet importer (quillfen-import and the viewer's File > Import CSV) on hostile
// CSV files. The input is the grid file, optionally followed by a 0x1E byte and the stem
// file, and optionally by another 0x1E and one byte of options: bits 0-1 the separator
// (detected, comma, semicolon, tab), bit 2 decimal commas in comma-separated files.
// Without a stem file a small valid one is used, so plain grid CSVs make a corpus.
//
// Beyond not crashing, a run checks what the importer promises: a refusal is one line of
// UTF-8 and leaves no file behind; a success leaves exactly the dataset, with the
// required columns where the viewer looks for them.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/DatasetImport.h"
#include "data/DecimalText.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

const uint8_t kPartMark = 0x1E;
const char kStem[] = "Tree,Xrot0,Yrot0,dbh\nT1,1,2,30\nT2,3,4,\n";

// The column names of a table of the dataset, empty when it cannot be read.
std::vector<std::string> ColumnNames(sqlite3* db, const char* table) {
    std::vector<std::string> names;
    sqlite3_stmt* select = nullptr;
    std::string sql = std::string("SELECT * FROM ") + table + " LIMIT 0";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK)
        for (int i = 0; i < sqlite3_column_count(select); ++i) names.push_back(sqlite3_column_name(select, i));
    sqlite3_finalize(select);
    return names;
}

std::string QuickCheck(sqlite3* db) {
    sqlite3_stmt* check = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    return answer;
}

void CheckDataset(const std::string& path) {
    sqlite3* db = nullptr;
    Expect(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "the dataset opens", path);
    Expect(QuickCheck(db) == "ok", "a sound dataset file");
    const std::vector<std::string> grid = ColumnNames(db, "grid");
    Expect(grid.size() >= 3 && grid[0] == "gridcell_id" && grid[1] == "x_coord" && grid[2] == "y_coord",
           "gridcell_id, x_coord and y_coord first in grid");
    const std::vector<std::string> stem = ColumnNames(db, "stem");
    for (const char* required : {"Tree", "Xrot0", "Yrot0"}) {
        bool found = false;
        for (const std::string& name : stem) found = found || name == required;
        Expect(found, "the required columns in stem", required);
    }
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* gridEnd = static_cast<const uint8_t*>(memchr(data, kPartMark, size));
    if (!gridEnd) gridEnd = end;
    const uint8_t* stemBegin = gridEnd == end ? nullptr : gridEnd + 1;
    const uint8_t* stemEnd =
        stemBegin ? static_cast<const uint8_t*>(memchr(stemBegin, kPartMark, static_cast<size_t>(end - stemBegin))) : nullptr;
    if (stemBegin && !stemEnd) stemEnd = end;
    const uint8_t options = stemEnd && stemEnd + 1 < end ? stemEnd[1] : 0;

    FuzzFolder folder;
    const std::string grid = folder.Write("grid.csv", data, static_cast<size_t>(gridEnd - data));
    const std::string stem =
        stemBegin ? folder.Write("stem.csv", stemBegin, static_cast<size_t>(stemEnd - stemBegin))
                  : folder.Write("stem.csv", reinterpret_cast<const uint8_t*>(kStem), sizeof kStem - 1);
    const std::string out = folder.File("out.db");

    DatasetImport import(grid, stem, out);
    const char separators[] = {0, ',', ';', '\t'};
    import.SetSeparator(separators[options & 3]);
    import.SetDecimalComma((options & 4) != 0);
    std::string lastStep;
    import.SetProgress([&lastStep](const char* step, double fraction) {
        Expect(fraction >= 0.0 && fraction <= 1.0, "progress between 0 and 1", step);
        Expect(lastStep != "stem" || std::string(step) == "stem", "the stem step after the grid step", step);
        lastStep = step;
    });

    const std::vector<std::string> inputs = {"grid.csv", "stem.csv"};
    if (import.Run()) {
        Expect(folder.Names() == std::vector<std::string>{"grid.csv", "out.db", "stem.csv"},
               "only the dataset beside the inputs");
        CheckDataset(out);
    } else {
        const std::string& error = import.Error();
        Expect(!error.empty(), "a reason for the refusal");
        Expect(error.find_first_of("\r\n") == std::string::npos, "a refusal in one line", error);
        Expect(IsValidUtf8(error), "a refusal in UTF-8", error);
        Expect(folder.Names() == inputs, "nothing left behind by a refusal", error);
    }
    return 0;
}
