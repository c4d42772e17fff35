// A dataset file from a stranger, opened as quillfen-export opens it: the grid and stem
// tables read, the index tables built and stored, both exported as CSV, and the per-tree
// statistics worked out and written. The input is the bytes of the file. Needs no display.
//
// Beyond not crashing or hanging, a run checks that a refusal is one line.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "model/GridExport.h"
#include "model/TreeStats.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

// Whether the file's schema holds a view. A view may run for ever (an endless recursive
// query), which only a stop ends; those inputs are known and not what this target looks
// for. Triggers never run on the program's connections, so they stay in. A schema that
// cannot be read is no reason to skip: refusing it is the open path's job.
bool HasView(const std::string& path) {
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'view'", -1, &select,
                               nullptr) == SQLITE_OK)
            found = sqlite3_step(select) == SQLITE_ROW;
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder folder;
    const std::string dataset = folder.Write("x.db", data, size);
    if (HasView(dataset)) return -1;  // kept out of the corpus

    GridExport exporter(dataset, folder.File("grid.csv"));
    exporter.SetAllTrees(true);
    exporter.SetStemOutput(folder.File("stem.csv"));
    if (!exporter.Run()) {
        const std::string& error = exporter.Error();
        Expect(!error.empty(), "a reason for the refusal");
        Expect(error.find_first_of("\r\n") == std::string::npos, "a refusal in one line", error);
    }
    std::string error;
    if (!ExportTreeStats(dataset, folder.File("stats.csv"), ProgressMonitor(0, 0), error)) {
        Expect(!error.empty(), "a reason for the statistics' refusal");
        Expect(error.find_first_of("\r\n") == std::string::npos, "a statistics refusal in one line", error);
    }
    return 0;
}
