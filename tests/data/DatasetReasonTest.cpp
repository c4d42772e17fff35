// The reasons a dataset file is refused, as the viewer and the tools tell them: what the
// header and a journal beside the file say before SQLite opens it, and the faults a
// connection meets.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "data/Database.h"
#include "data/SqlReport.h"
#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"

namespace {

// A table spanning many pages, so that a change to it spills out of a small cache.
void WriteTable(const std::string& path) {
    RawExec(path, "CREATE TABLE t (a int, b text);"
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                  "INSERT INTO t SELECT i, printf('row %08d', i) FROM n;");
}

// Whether SQLite itself reads the file's schema.
bool SqliteReads(const std::string& path) {
    sqlite3* db = nullptr;
    bool reads = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        reads = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return reads;
}

}  // namespace

// Each header the check refuses, SQLite refuses too, and each it lets through SQLite reads:
// the check only tells the reason before SQLite could touch the file.
TEST(DatasetReasonTest, TheHeaderAndAJournalAreJudgedAsSqliteJudgesThem) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> edit;
        const char* says;  // "" for a file SQLite may open
    } cases[] = {
        {"a sound file", [](const std::string&) {}, ""},
        {"a journal SQLite can play back", [](const std::string& path) { LeaveHotJournal(path, "DELETE FROM t"); }, ""},
        {"schema format 5", [](const std::string& path) { PatchBytes(path, 44, std::string("\0\0\0\5", 4)); },
         "The file was written by a newer or unknown version of SQLite (unsupported schema format 5), so it cannot "
         "be read."},
        {"schema format 256, whose low byte alone SQLite reads",
         [](const std::string& path) { PatchBytes(path, 44, std::string("\0\0\1\0", 4)); }, ""},
        {"read version 3", [](const std::string& path) { PatchBytes(path, 18, "\1\3"); },
         "newer or unknown version of SQLite (unsupported file format 3)"},
        {"write version 3, which SQLite reads", [](const std::string& path) { PatchBytes(path, 18, "\3\1"); }, ""},
        {"a page size of 1000", [](const std::string& path) { PatchBytes(path, 16, "\x03\xe8"); },
         "The file is damaged: "},
        {"a header cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 60), 0); },
         "The file is damaged: "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("plot" + std::to_string(n++) + ".db");
        WriteTable(path);
        c.edit(path);
        const std::string reason = DatasetFileReason(path);
        if (*c.says) {
            EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        } else {
            EXPECT_EQ(reason, "");
        }
        EXPECT_EQ(SqliteReads(path), reason.empty());
    }
}

// A journal SQLite may not play back (here on a read-only connection, as root may write
// any file) is recorded as such, and told with the journal's name.
TEST(DatasetReasonTest, AJournalThatCannotBePlayedBackIsTheFault) {
    TempDir dir;
    const std::string path = dir.File("plot.db");
    WriteTable(path);
    LeaveHotJournal(path, "DELETE FROM t");
    const std::string bytes = ReadFile(path);
    Database database(path.c_str());
    {
        ReadOnlyConnection companion(database);
        ASSERT_TRUE(companion.Ok());
        Statement all(companion.GetHandle(), "SELECT * FROM t");
        EXPECT_FALSE(all.Ok());
    }
    EXPECT_EQ(database.GetFaults(), static_cast<unsigned>(FaultHotJournal));
    const std::string reason = DatasetFaultReason(database.GetFaults(), false, path);
    EXPECT_NE(reason.find("an interrupted write left its journal (plot.db-journal) beside it"), std::string::npos)
        << reason;
    database.Close();
    EXPECT_TRUE(ReadFile(path) == bytes);
}
