// The layer that hands a connection's writes on in runs: the file ends exactly as written
// page by page, other connections see each commit whole, and a write that fails still
// rolls the transaction back.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>

#include "data/GatheredWrites.h"
#include "tests/common/TempDir.h"

namespace {

struct Closer {
    void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection Open(const std::string& path, const char* layer) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer);
    return Connection(handle);
}

int Exec(sqlite3* handle, const std::string& sql) { return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr); }

std::string Text(sqlite3* handle, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    std::string text;
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        text = value ? reinterpret_cast<const char*>(value) : "";
    }
    sqlite3_finalize(statement);
    return text;
}

// Rows wide enough that one transaction spans hundreds of pages, with a cache small enough
// that the engine writes some of them out before the commit.
std::string Rows(int first, int last) {
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(last) + ") INSERT INTO t SELECT i, printf('%0300d', i * 7) FROM n;";
}

// The same work on one file: committed, spilled and rolled back, indexed, shrunk.
void Script(sqlite3* handle, const char* journalMode) {
    ASSERT_EQ(Exec(handle, std::string("PRAGMA journal_mode = ") + journalMode + "; PRAGMA cache_size = 10;"
                          "CREATE TABLE t (a INTEGER, b TEXT);"),
              SQLITE_OK);
    ASSERT_EQ(Exec(handle, "BEGIN;" + Rows(1, 8000) + "COMMIT;"), SQLITE_OK);
    ASSERT_EQ(Exec(handle, "BEGIN;" + Rows(8001, 11000) + "DELETE FROM t WHERE a % 3 = 0;"), SQLITE_OK);
    // Read back inside the transaction: pages written out early and read again.
    EXPECT_EQ(Text(handle, "SELECT count(*) || ' ' || sum(length(b)) FROM t"), "7334 2200200");
    ASSERT_EQ(Exec(handle, "ROLLBACK;"), SQLITE_OK);
    // Sorted in runs larger than the sorter keeps in memory: its own temporary files.
    ASSERT_EQ(Exec(handle, "BEGIN; CREATE INDEX t_b ON t (b DESC); DELETE FROM t WHERE a % 5 = 0; COMMIT;"), SQLITE_OK);
    ASSERT_EQ(Exec(handle, "PRAGMA wal_checkpoint(TRUNCATE); VACUUM;"), SQLITE_OK);
}

}  // namespace

TEST(GatheredWrites, LeaveTheFileAsWrittenPageByPage) {
    ASSERT_NE(GatheredWritesLayer(), nullptr);
    for (const char* journalMode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journalMode);
        TempDir dir;
        const std::string plainPath = dir.File("plain.db");
        const std::string gatheredPath = dir.File("gathered.db");
        {
            Connection plain = Open(plainPath, nullptr);
            Connection gathered = Open(gatheredPath, GatheredWritesLayer());
            Script(plain.get(), journalMode);
            Script(gathered.get(), journalMode);
            EXPECT_EQ(Text(gathered.get(), "PRAGMA integrity_check"), "ok");
        }
        const std::string plainBytes = ReadFile(plainPath);
        EXPECT_GT(plainBytes.size(), 400u * 1024u);
        EXPECT_TRUE(ReadFile(gatheredPath) == plainBytes);
    }
}

TEST(GatheredWrites, OtherConnectionsSeeEveryCommitWhole) {
    TempDir dir;
    const std::string path = dir.File("shared.db");
    Connection writer = Open(path, GatheredWritesLayer());
    Connection reader = Open(path, nullptr);
    ASSERT_EQ(Exec(writer.get(), "CREATE TABLE t (a INTEGER, b TEXT)"), SQLITE_OK);
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(Exec(writer.get(), "BEGIN;" + Rows(round * 1000 + 1, round * 1000 + 1000) + "COMMIT;"), SQLITE_OK);
        EXPECT_EQ(Text(reader.get(), "SELECT count(*) || ' ' || sum(length(b)) FROM t"),
                  std::to_string((round + 1) * 1000) + " " + std::to_string((round + 1) * 300000));
        EXPECT_EQ(Text(reader.get(), "PRAGMA quick_check"), "ok");
    }
}

// A file that may not grow past a limit: the commit fails when its pages go out, and the
// engine puts the file back as it was.
TEST(GatheredWrites, AFailedWriteRollsTheTransactionBack) {
    TempDir dir;
    const std::string path = dir.File("limited.db");
    {
        Connection setup = Open(path, nullptr);
        ASSERT_EQ(Exec(setup.get(), "CREATE TABLE t (a INTEGER, b TEXT);" + Rows(1, 100)), SQLITE_OK);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
        const rlimit limit{static_cast<rlim_t>(before.st_size + (256 << 10)),
                           static_cast<rlim_t>(before.st_size + (256 << 10))};
        setrlimit(RLIMIT_FSIZE, &limit);
        Connection writer = Open(path, GatheredWritesLayer());
        const int inserted = Exec(writer.get(), "BEGIN;" + Rows(101, 5000) + "COMMIT;");
        const bool rolledBack = sqlite3_get_autocommit(writer.get()) != 0 || Exec(writer.get(), "ROLLBACK") == SQLITE_OK;
        _exit(inserted != SQLITE_OK && rolledBack ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the commit past the limit did not fail";

    Connection check = Open(path, nullptr);
    EXPECT_EQ(Text(check.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Text(check.get(), "SELECT count(*) || ' ' || max(a) FROM t"), "100 100");
}
