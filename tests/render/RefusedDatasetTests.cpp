// Files the tools refuse, each for its own reason: quillfen-export and quillfen-render say
// it in the same words, on one line with status 1, and leave the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

namespace {

// 30 x 30 cells and three trees: the grid spans many pages.
void WritePlot(const std::string& path) {
    RawExec(path,
            "CREATE TABLE grid (gridcell_id int, x_coord double, y_coord double, a double, b double, c double);"
            "CREATE TABLE stem (Tree text, Xrot0 double, Yrot0 double, Crown_d_m double, dbh double);"
            "INSERT INTO stem VALUES ('a', 5, 5, 2, 1), ('b', 100, 100, 2, 1), ('c', 200, 250, 2, 1);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899) "
            "INSERT INTO grid SELECT i, (i % 30) * 10, (i / 30) * 10, i % 7, (i % 5) * 0.5, 1 FROM n;");
}

long IndexTables(const std::string& path) {
    sqlite3* db = nullptr;
    long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name GLOB '_idx_*'", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Lines of the message, without the progress the renderer reports while it loads.
std::vector<std::string> MessageLines(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(err))
        if (!line.empty() && line.back() != '%') lines.push_back(line);
    return lines;
}

struct Case {
    const char* what;
    std::function<void(const std::string& file)> make;  // the dataset, alone in its folder
    const char* says;
    // Root writes any file: read-only cases run as an ordinary user.
    bool asUser = false;
    // Another connection keeps the file locked while the tool runs.
    bool locked = false;
    // A damage found only where the grid is read, after the bookkeeping tables were
    // written: then no index table may be stored.
    bool bookkept = false;
};

}  // namespace

TEST(RefusedDatasetTest, BothToolsTellEachReasonAndLeaveTheFileAsItWas) {
    const bool root = geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
    auto hotJournal = [](const std::string& file) {
        WritePlot(file);
        LeaveHotJournal(file, "UPDATE grid SET a = a + 1");
        chmod((file + "-journal").c_str(), 0666);
    };
    const std::vector<Case> cases = {
        {"hot journal beside a read-only file",
         [&](const std::string& file) {
             hotJournal(file);
             chmod(file.c_str(), 0444);
         },
         "The file cannot be opened: an interrupted write left its journal (plot.db-journal) beside it, and the file "
         "is read-only, so SQLite cannot undo that write. Make the file writable, then open it again.",
         true},
        {"hot journal in a read-only folder",
         [&](const std::string& file) {
             hotJournal(file);
             chmod(file.c_str(), 0666);
             chmod(file.substr(0, file.rfind('/')).c_str(), 0555);
         },
         "(plot.db-journal) beside it, and its folder is read-only, so SQLite cannot undo that write. Make the folder "
         "writable",
         true},
        {"a journal no write is using, beside a read-only file",
         [&](const std::string& file) {
             WritePlot(file);
             // As a write leaves it before its header is written: SQLite does not play it back.
             std::ofstream(file + "-journal", std::ios::binary) << std::string(512, '\0');
             chmod(file.c_str(), 0444);
         },
         "The index tables of the root grid could not be stored in the file: the file is read-only.", true},
        {"unknown schema format",
         [](const std::string& file) {
             WritePlot(file);
             PatchBytes(file, 44, std::string("\0\0\0\7", 4));
         },
         "The file was written by a newer or unknown version of SQLite (unsupported schema format 7), so it cannot be "
         "read."},
        {"newer file format",
         [](const std::string& file) {
             WritePlot(file);
             PatchBytes(file, 18, "\3\3");
         },
         "newer or unknown version of SQLite (unsupported file format 3)"},
        {"damaged schema page",
         [](const std::string& file) {
             WritePlot(file);
             PatchBytes(file, 100, "\x07");  // page 1 holds the schema: no b-tree page has this type
         },
         "The file is damaged: SQLite reports parts of it as malformed"},
        {"damaged grid page", [](const std::string& file) { WritePlot(file), DamageLastPage(file, "grid"); },
         "The file is damaged: SQLite reports parts of it as malformed", false, false, true},
        {"locked", WritePlot, "The file is locked by another program that is writing to it.", false, true},
    };
    TempDir folder;
    chmod(folder.Path().c_str(), 0755);
    const std::string run = folder.File("run");  // the tools' working folder, for their logs
    ASSERT_EQ(mkdir(run.c_str(), 0777), 0);
    chmod(run.c_str(), 0777);
    // The other user: a renderer that gets as far as drawing needs the display's key, which
    // is root's alone, so it gets a readable copy.
    std::vector<std::string> asUser = {"/usr/bin/env"};
    if (const char* key = std::getenv("XAUTHORITY")) {
        const std::string copy = folder.File("Xauthority");
        std::ofstream(copy, std::ios::binary) << ReadFile(key);
        chmod(copy.c_str(), 0644);
        asUser.push_back("XAUTHORITY=" + copy);
    }
    asUser.insert(asUser.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    int n = 0;
    for (const Case& c : cases) {
        for (const std::string tool : {"quillfen-export", "quillfen-render"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + tool);
            const std::string home = folder.File("case" + std::to_string(n++));
            ASSERT_EQ(mkdir(home.c_str(), 0777), 0);
            chmod(home.c_str(), 0777);
            const std::string file = home + "/plot.db";
            c.make(file);
            const std::string out = run + (tool == "quillfen-export" ? "/out.csv" : "/out.png");
            std::vector<std::string> command = {BuiltToolPath(tool), file, out};
            if (tool == "quillfen-render") command.insert(command.end(), {"--size", "60x60"});
            if (c.asUser && root) command.insert(command.begin(), asUser.begin(), asUser.end());

            const std::string bytes = ReadFile(file);
            const std::vector<std::string> names = FolderNames(home);
            // Taken after the file was read: closing any other descriptor of the file would
            // let go of the lock.
            sqlite3* holder = nullptr;
            if (c.locked) {
                ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            const ToolResult result =
                RunProgram(command[0], run, std::vector<std::string>(command.begin() + 1, command.end()));
            const std::vector<std::string> namesAfter = FolderNames(home);
            if (holder) {
                sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(holder);
            }
            chmod(home.c_str(), 0777);

            EXPECT_EQ(result.status, 1) << result.err;
            const std::vector<std::string> lines = MessageLines(result.err);
            ASSERT_EQ(lines.size(), 1u) << result.err;
            EXPECT_EQ(lines[0].rfind(tool + ": " + file + ": ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output for a refused file";
            EXPECT_EQ(namesAfter, names) << "nothing left beside the file, no journal";
            if (c.bookkept)
                EXPECT_EQ(IndexTables(file), 0);
            else
                EXPECT_TRUE(ReadFile(file) == bytes) << "a refused file is left byte for byte as it was";
        }
    }
}
