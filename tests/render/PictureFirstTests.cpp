// quillfen-render on a plot opened for the first time writes its picture from memory, then
// stores the index tables before it exits, in one transaction: a signal once the picture is
// on disk leaves the file either as it was or with every table stored, never in between.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>

#include <string>

#include <wx/filefn.h>
#include <wx/image.h>

#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"
#include "tools/gen/Generator.h"

namespace {

int IndexTables(const std::string& path) {
    sqlite3* db = nullptr;
    int tables = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB '_idx_*'",
                               -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            tables = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return tables;
}

}  // namespace

TEST(PictureFirst, ASignalOnceThePictureIsOnDiskLeavesTheFileAsItWasOrStored) {
    const std::string tool = BuiltToolPath("quillfen-render");
    if (!wxFileExists(tool)) GTEST_SKIP() << "quillfen-render is not built";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    TempDir folder;
    // Large enough that the store usually outlasts the picture by a good part of a second.
    GenOptions options;
    options.side = 400;
    options.trees = 20;
    const std::string plot = folder.File("plot.db");
    std::string error;
    ASSERT_TRUE(GeneratePlot(options, plot, error)) << error;
    const std::string before = ReadFile(plot);

    RunWatch watch;
    watch.limit = std::chrono::seconds(300);  // catches a hang only
    watch.interruptOnceExists = "out.png";
    const ToolResult run = RunProgramWatched(tool, folder.Path(), {plot, "out.png", "--size", "200x200"}, watch);
    ASSERT_FALSE(run.hung);
    ASSERT_TRUE(run.interrupted) << "the picture came before the end: " << run.err;
    EXPECT_TRUE(wxImage(folder.File("out.png"), wxBITMAP_TYPE_PNG).IsOk()) << "a whole picture";
    EXPECT_FALSE(wxFileExists(plot + "-journal"));
    if (run.status == 0) {
        // The signal came as the store had ended.
        EXPECT_EQ(IndexTables(plot), 2);
    } else {
        EXPECT_TRUE(run.status == 130 || run.signal == SIGINT) << run.status << ": " << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFile(plot) == before) << "the store rolled back";
    }
}
