// Crafted dataset files run through quillfen-export and quillfen-render. A dataset is a
// stranger's file: whatever its registry, triggers, views or damage, the tools must not
// touch the user's rows, must leave a file they refuse as it was, must say why, and must
// end (by themselves, or promptly after Ctrl+C).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/common/RawFile.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"
#include "tools/gen/Generator.h"

namespace {

const char* const kPlot = "plot.db";

// Generous: a tool still running after this is taken as hung, not as slow.
// A sanitizer build runs a crafted file's work (megabytes of text made per cell) several
// times slower: its limit is wider, still far below forever.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::chrono::seconds kHangLimit{300};
#else
const std::chrono::seconds kHangLimit{60};
#endif
const std::chrono::milliseconds kInterruptAfter{1000};

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

long long FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << from << " -> " << to << ": " << error.message();
}

// The plot every case starts from, made once: `quillfen-gen --side 6 --trees 3 --seed 1`.
// Generated tree names are 1, 2 and 3.
const TempDir& Store() {
    static TempDir store;
    return store;
}

const std::string& NewPlot() {
    static const std::string path = [] {
        const std::string made = Store().File("new.db");
        GenOptions options;
        options.side = 6;
        options.trees = 3;
        options.seed = 1;
        std::string error;
        if (!GeneratePlot(options, made, error)) ADD_FAILURE() << "cannot generate the base plot: " << error;
        return made;
    }();
    return path;
}

// The same plot after one export: bookkeeping tables, registry rows and both whole-grid
// index tables, as a first open leaves them.
const std::string& OpenedPlot() {
    static const std::string path = [] {
        TempDir work;
        Copy(NewPlot(), work.File(kPlot));
        ToolResult run = RunProgram(BuiltToolPath("quillfen-export"), work.Path(), {kPlot, "out.csv"});
        if (run.status != 0) ADD_FAILURE() << "the first export of the base plot failed: " << run.err;
        const std::string kept = Store().File("opened.db");
        Copy(work.File(kPlot), kept);
        return kept;
    }();
    return path;
}

// --- Crafting -------------------------------------------------------------------------

using Craft = std::function<void(const std::string& folder)>;

Craft FromNew(std::string sql) {
    return [sql](const std::string& folder) {
        Copy(NewPlot(), folder + "/" + kPlot);
        if (!sql.empty()) RawExec(folder + "/" + kPlot, sql);
    };
}

Craft FromOpened(std::string sql) {
    return [sql](const std::string& folder) {
        Copy(OpenedPlot(), folder + "/" + kPlot);
        RawExec(folder + "/" + kPlot, sql);
    };
}

// Bookkeeping tables present but no index yet, so the tools register new rows.
Craft FromUnindexed(const std::string& sql) {
    return FromOpened(
        "DROP TABLE _idx_grid_uptake_13365; DROP TABLE _idx_grid_neighbor_13365;"
        "DELETE FROM _db_indexes; DELETE FROM _db_index_sources;" + sql);
}

// Both registry rows point at another object and their real tables are gone, so the tools
// take them as indexes to build again.
Craft RegistryNaming(const std::string& target, const std::string& setup = "") {
    return FromOpened(setup + "UPDATE _db_indexes SET index_table = '" + target + "';" +
                      "DROP TABLE _idx_grid_uptake_13365; DROP TABLE _idx_grid_neighbor_13365;");
}

// A trigger for every kind of write to the table, each running body.
std::string TriggersOn(const std::string& table, const std::string& body) {
    std::string sql;
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        sql += std::string("CREATE TRIGGER \"hostile_") + event + "_" + table + "\" AFTER " + event + " ON " + table +
               " BEGIN " + body + " END;";
    return sql;
}

const char* const kEndless = "WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM r) ";

// One byte of a b-tree page after the first changed, the same for the same seed. Only
// bytes in use are picked (page header, cell pointers, cell contents): a change in the free
// gap between them is one SQLite never reads.
Craft Flip(unsigned seed) {
    return [seed](const std::string& folder) {
        const std::string path = folder + "/" + kPlot;
        Copy(NewPlot(), path);
        const std::string bytes = ReadFile(path);
        auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
        ASSERT_GT(bytes.size(), 100u);
        const size_t pageSize = (byte(16) << 8) | byte(17);
        std::vector<size_t> used;
        for (size_t page = pageSize; page + pageSize <= bytes.size(); page += pageSize) {
            const bool leaf = byte(page) == 0x0a || byte(page) == 0x0d;
            const size_t cells = (byte(page + 3) << 8) | byte(page + 4);
            size_t content = (byte(page + 5) << 8) | byte(page + 6);
            if (content == 0) content = 65536;
            const size_t header = (leaf ? 8 : 12) + 2 * cells;
            for (size_t i = 0; i < pageSize; ++i)
                if (i < header || i >= content) used.push_back(page + i);
        }
        ASSERT_FALSE(used.empty());
        std::mt19937 random(seed);
        const size_t offset = used[random() % used.size()];
        const int mask = 1 + static_cast<int>(random() % 255);
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(offset), SEEK_SET);
        std::fputc(byte(offset) ^ mask, file);
        std::fclose(file);
    };
}

// --- Reading a file around the code under test ------------------------------------------

std::string ValueText(sqlite3_stmt* statement, int column) {
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL) return "NULL";
    const unsigned char* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    std::string text = std::to_string(type) + ":";
    if (length <= 64) return text + std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    // Huge values by length and hash, so that a digest stays small enough to print.
    unsigned long long hash = 1469598103934665603ull;
    for (int i = 0; i < length; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return text + "<" + std::to_string(length) + " bytes #" + std::to_string(hash) + ">";
}

// The user's part of the file as text: every object that is not Quillfen's own (views
// and triggers always count, whatever their names), then the rows of its tables, sorted.
// Read on a read-only connection of the test's own.
std::string UserDigest(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::string error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return "cannot open: " + error;
    }
    std::string digest;
    std::vector<std::string> tables;
    auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (code == SQLITE_OK)
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
        if (code != SQLITE_DONE) digest += "error " + std::to_string(code) + ": " + sqlite3_errmsg(db) + "\n";
        sqlite3_finalize(statement);
    };
    each("SELECT type, name, tbl_name, sql FROM sqlite_master"
         " WHERE type IN ('view', 'trigger') OR (name NOT LIKE '\\_idx\\_%' ESCAPE '\\'"
         " AND name NOT LIKE '\\_db\\_%' ESCAPE '\\' AND name NOT LIKE 'TB\\_IDX\\_%' ESCAPE '\\'"
         " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\') ORDER BY type, name",
         [&](sqlite3_stmt* statement) {
             for (int i = 0; i < 4; ++i) digest += ValueText(statement, i) + "|";
             digest += "\n";
             if (ValueText(statement, 0) == "3:table") {
                 const unsigned char* name = sqlite3_column_text(statement, 1);
                 tables.push_back(name ? reinterpret_cast<const char*>(name) : "");
             }
         });
    for (const std::string& table : tables) {
        std::string quoted = "\"";
        for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        std::vector<std::string> rows;
        each("SELECT * FROM " + quoted + "\"", [&](sqlite3_stmt* statement) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) row += ValueText(statement, i) + "|";
            rows.push_back(row);
        });
        std::sort(rows.begin(), rows.end());
        digest += table + ":\n";
        for (const std::string& row : rows) digest += "  " + row + "\n";
    }
    sqlite3_close(db);
    return digest;
}

// The first line where two digests part, for a failure message that stays readable.
std::string FirstChange(const std::string& before, const std::string& after) {
    const std::vector<std::string> was = TextLines(before), is = TextLines(after);
    size_t line = 0;
    while (line < was.size() && line < is.size() && was[line] == is[line]) ++line;
    auto at = [line](const std::vector<std::string>& lines) {
        return line < lines.size() ? "\"" + lines[line].substr(0, 200) + "\"" : std::string("(the end)");
    };
    return "line " + std::to_string(line + 1) + " was " + at(was) + ", is " + at(is) + " (" +
           std::to_string(was.size()) + " lines before, " + std::to_string(is.size()) + " after)";
}

// Whether SQLite finds the file damaged, asked on a read-only connection to a copy.
bool QuickCheckFails(const std::string& path) {
    TempDir aside;
    const std::string copy = aside.File("copy.db");
    Copy(path, copy);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_step(statement) == SQLITE_ROW &&
         std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok" &&
         sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return !ok;
}

// --- The cases ----------------------------------------------------------------------------

struct Expect {
    std::set<int> exits{0};                 // allowed statuses of a run that ended by itself
    std::vector<const char*> says;          // one of these on stderr (none: no check)
    const char* logSays = nullptr;          // in error.log of the working folder
    bool unchanged = false;                 // the file byte for byte as it was
    bool rowsKept = true;                   // the user's objects and rows as they were
    bool interrupt = false;                 // SIGINT after a second; it must then stop and say so
    bool bounded = false;                   // the file grows to at most a few times its size
    bool damageDecides = false;             // damaged by quick_check: refused as damaged
};

struct Case {
    std::string name;
    Craft craft;
    Expect expect;
    std::string dataset = kPlot;            // the path given to the tools
    std::string watched = kPlot;            // the file that must be kept
    std::vector<std::string> exportExtra{};  // more export arguments
};

Expect Ignored() {
    Expect expect;
    expect.logSays = "ignoring the index registry row";
    return expect;
}

Expect Untouched() {
    Expect expect;
    expect.bounded = true;
    return expect;
}

// Runs that may go on forever: stopped by SIGINT, or refused before.
Expect Endless() {
    Expect expect;
    expect.exits = {1};
    expect.unchanged = true;
    expect.rowsKept = false;  // reading the rows of an endless view never ends
    expect.interrupt = true;
    return expect;
}

Expect EndsEitherWay() {
    Expect expect;
    expect.exits = {0, 1};
    return expect;
}

Expect Refused(std::vector<const char*> says) {
    Expect expect;
    expect.exits = {1};
    expect.says = std::move(says);
    expect.unchanged = true;
    return expect;
}

Expect DecidedByDamage() {
    Expect expect;
    expect.exits = {0, 1};
    expect.damageDecides = true;
    return expect;
}

std::vector<Case> AllCases() {
    const std::string bigText = "printf('%.*c', 10000000, 'x')";
    std::vector<Case> cases = {
        // The registry names objects that are not Quillfen's index tables.
        {"RegistryNamesStem", RegistryNaming("stem"), Ignored()},
        {"RegistryNamesGridInOtherCase", RegistryNaming("Grid"), Ignored()},
        {"RegistryNamesAUserTable",
         RegistryNaming("notes", "CREATE TABLE notes (line TEXT); INSERT INTO notes VALUES ('mine');"), Ignored()},
        {"RegistryNamesAnIndexNamedView", RegistryNaming("_idx_mine", "CREATE VIEW _idx_mine AS SELECT * FROM stem;"),
         Ignored()},

        // The file's triggers on the tables the tools write.
        {"TriggerOnRegistry",
         FromUnindexed(TriggersOn("_db_indexes", "DELETE FROM grid; UPDATE stem SET Tree = 'x';")), Untouched()},
        {"TriggerOnSources", FromUnindexed(TriggersOn("_db_index_sources", "DELETE FROM stem;")), Untouched()},
        {"TriggerOnInfo", FromUnindexed(TriggersOn("_db_info", "DELETE FROM grid;")), Untouched()},
        {"TriggerGrowsTheFile",
         FromUnindexed("CREATE TABLE junk (b BLOB);"
                       "CREATE TRIGGER grow AFTER INSERT ON _db_indexes BEGIN INSERT INTO junk"
                       " WITH RECURSIVE r(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM r LIMIT 50)"
                       " SELECT randomblob(1000000) FROM r; END;"),
         Untouched()},
        // A registry that is a view writes through its own trigger; refusing it is fine.
        {"RegistryViewWithInsteadOfTrigger",
         FromUnindexed("ALTER TABLE _db_indexes RENAME TO registry_rows;"
                       "CREATE VIEW _db_indexes AS SELECT * FROM registry_rows;"
                       "CREATE TRIGGER hostile INSTEAD OF INSERT ON _db_indexes BEGIN DELETE FROM grid;"
                       " INSERT INTO registry_rows VALUES (NEW.data_table, NEW.name, NEW.index_table); END;"),
         [] {
             Expect expect = Untouched();
             expect.exits = {0, 1};
             return expect;
         }()},

        // Views without end.
        {"GridIsAnEndlessView",
         FromOpened(std::string("DROP TABLE grid; CREATE VIEW grid AS ") + kEndless +
                    "SELECT k AS gridcell_id, k * 1.0 AS x_coord, 1.0 AS y_coord, 1.0 AS T1 FROM r;"
                    "DELETE FROM stem WHERE rowid > 1; UPDATE stem SET Tree = 'T1';"),
         Endless()},
        {"StemIsAnEndlessView",
         FromOpened(std::string("DROP TABLE stem; CREATE VIEW stem AS ") + kEndless +
                    "SELECT CAST(1 + k % 3 AS TEXT) AS Tree, k * 1.0 AS Xrot0, 1.0 AS Yrot0, 0.3 AS dbh,"
                    " 2.0 AS Crown_d_m, 10.0 AS Height_m, 50.0 AS Age FROM r;"),
         Endless(), kPlot, kPlot, {"--stems", "stems.csv"}},
        {"RegisteredIndexIsAnEndlessView",
         FromOpened(std::string("DROP TABLE _idx_grid_uptake_13365; CREATE VIEW _idx_grid_uptake_13365 AS ") +
                    kEndless +
                    "SELECT k * 1.0 AS x_coord, 1.0 AS y_coord, 1.0 AS count, 0.0 AS n, 0.0 AS e, 0.0 AS s,"
                    " 0.0 AS w FROM r;"),
         Endless()},

        // SQLite's URI names are not taken from the command line.
        {"UriNameIsNotOpened", [](const std::string& folder) { Copy(NewPlot(), folder + "/other.db"); },
         Refused({"does not exist", "no such file"}), "file:other.db", "other.db"},

        // Huge values.
        {"TenMegabyteTextPerCell",
         FromNew("ALTER TABLE grid RENAME TO grid_rows; CREATE VIEW grid AS SELECT gridcell_id, x_coord, y_coord,"
                 " \"1\", \"2\", " + bigText + " AS \"3\" FROM grid_rows;"),
         EndsEitherWay(), kPlot, kPlot, {"--all-trees"}},
        {"TenMegabyteBlobPerCell",
         FromNew("ALTER TABLE grid RENAME TO grid_rows; CREATE VIEW grid AS SELECT gridcell_id, x_coord, y_coord,"
                 " \"1\", \"2\", zeroblob(10000000) AS \"3\" FROM grid_rows;"),
         EndsEitherWay(), kPlot, kPlot, {"--all-trees"}},
        {"FiftyMegabyteTreeName",
         FromNew("INSERT INTO stem (Tree, Xrot0, Yrot0, dbh, Crown_d_m, Height_m, Age)"
                 " VALUES (printf('%.*c', 50000000, 'x'), 2.5, 2.5, 0.3, 2.0, 10.0, 50.0);"),
         EndsEitherWay()},
    };
    // Damaged files: a plot never opened, one byte of a page after the header page changed.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        char name[16];
        std::snprintf(name, sizeof name, "Flip%02u", seed);
        cases.push_back({name, Flip(seed), DecidedByDamage()});
    }
    return cases;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// What an export wrote: no row of empty fields, no field anywhere near 10 MB.
void ExpectSaneCsv(const std::string& path) {
    if (!Exists(path)) return;
    const std::string csv = ReadFile(path);
    size_t field = 0, longest = 0;
    for (char c : csv) {
        field = (c == ',' || c == '\n') ? 0 : field + 1;
        longest = std::max(longest, field);
    }
    EXPECT_LT(longest, 10000000u) << "a field of " << longest << " bytes";
    for (const std::string& row : TextLines(csv)) {
        EXPECT_FALSE(!row.empty() && row.find_first_not_of(",\r") == std::string::npos) << "a row of empty fields";
    }
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class HostileFilesTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostileFilesTest, ToolsKeepTheFileAndEnd) {
    const Case& c = GetParam();
    struct Tool {
        const char* name;
        std::vector<std::string> args;
        const char* output;
    };
    std::vector<std::string> exportArgs = {c.dataset, "out.csv"};
    exportArgs.insert(exportArgs.end(), c.exportExtra.begin(), c.exportExtra.end());
    const std::vector<Tool> tools = {
        {"quillfen-export", exportArgs, "out.csv"},
        {"quillfen-render", {c.dataset, "out.png", "--size", "200x200", "--layers", "uptake-blocks,stems,labels"},
         "out.png"},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        TempDir folder;  // a fresh copy for each tool
        c.craft(folder.Path());
        if (::testing::Test::HasFatalFailure()) return;
        const std::string watched = folder.File(c.watched);
        const std::string before = ReadFile(watched);
        ASSERT_FALSE(before.empty());
        const std::string digestBefore = c.expect.rowsKept ? UserDigest(watched) : "";
        const bool datasetExisted = Exists(folder.File(c.dataset));

        Expect expect = c.expect;
        if (expect.damageDecides && QuickCheckFails(watched)) {
            expect.exits = {1};
            expect.says = {"The file is damaged"};
            expect.unchanged = true;
        }
        RunWatch watch;
        watch.limit = kHangLimit;
        if (expect.interrupt) watch.interruptAfter = kInterruptAfter;
        const ToolResult run = RunProgramWatched(BuiltToolPath(tool.name), folder.Path(), tool.args, watch);
        const std::string said = "status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) +
                                 ", stderr: " + run.err.substr(0, 2000);

        EXPECT_FALSE(run.hung) << "hung: still running after " << kHangLimit.count() << " s; " << said;
        if (!run.hung && run.interrupted) {
            EXPECT_TRUE(run.status == 130 || run.signal == SIGINT) << "after SIGINT: " << said;
            EXPECT_TRUE(Contains(run.err, "interrupted")) << said;
        } else if (!run.hung) {
            EXPECT_EQ(run.signal, 0) << "crashed: " << said;
            EXPECT_TRUE(expect.exits.count(run.status)) << said;
            if (run.status != 0) {
                EXPECT_FALSE(run.err.empty()) << "a failure says why";
            }
            if (!expect.says.empty()) {
                bool found = false;
                for (const char* part : expect.says) found = found || Contains(run.err, part);
                EXPECT_TRUE(found) << "expected \"" << expect.says.front() << "\"; " << said;
            }
        }
        if (expect.logSays) {
            const std::string log = ReadFile(folder.File("error.log"));
            EXPECT_TRUE(Contains(log, expect.logSays)) << "error.log: " << log;
        }

        if (expect.unchanged) {
            const std::string after = ReadFile(watched);
            EXPECT_TRUE(after == before) << "the file was changed: " << before.size() << " bytes before, "
                                         << after.size() << " after";
        }
        if (!run.hung) {
            EXPECT_FALSE(Exists(watched + "-journal")) << "a journal was left beside the file";
            EXPECT_FALSE(Exists(watched + "-wal")) << "a write-ahead log was left beside the file";
        }
        if (expect.rowsKept) {
            const std::string digestAfter = UserDigest(watched);
            EXPECT_TRUE(digestAfter == digestBefore)
                << "the user's rows were changed: " << FirstChange(digestBefore, digestAfter);
        }
        if (expect.bounded) {
            EXPECT_LE(FileSize(watched), 4 * static_cast<long long>(before.size())) << "the file grew";
        }
        if (!datasetExisted) {
            EXPECT_FALSE(Exists(folder.File(c.dataset))) << c.dataset << " was created";
        }
        if (std::string(tool.name) == "quillfen-export") ExpectSaneCsv(folder.File(tool.output));
    }
}

INSTANTIATE_TEST_SUITE_P(Crafted, HostileFilesTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

// The generator writes exactly the name it is given, a URI-looking one too.
TEST(HostileFileNamesTest, GenWritesAUriLookingNameLiterally) {
    TempDir folder;
    ToolResult run =
        RunProgram(BuiltToolPath("quillfen-gen"), folder.Path(), {"--side", "3", "--trees", "2", "file:new.db"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"file:new.db"});
}
