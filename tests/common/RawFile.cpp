/*
 * Builds fixtures that need a file in a state SQLite would not leave behind by itself. Each
 * function opens what it needs and closes it again, so nothing is shared between calls but the
 * file on disk. Where both ways in are used, SQLite comes first, to find a page or run a change,
 * and raw bytes are written only after its connection is closed.
 */
#include "tests/common/RawFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>

#include "tests/common/TempDir.h"

void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void DamageLastPage(const std::string& path, const char* table) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const long root = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
    sqlite3_step(statement);
    const long pageSize = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    unsigned char header[12];
    // Pages are numbered from 1, so a root of 3 with pages of 4096 bytes starts at byte 8192.
    std::fseek(file, (root - 1) * pageSize, SEEK_SET);
    ASSERT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
    ASSERT_EQ(header[0], 5) << "the table's root should be an interior page";
    // An interior page keeps its right-most child's page number in bytes 8 to 11, high byte first:
    // 0, 0, 1, 2 means page 258. A leaf has no such field, hence the check on the type above.
    const long last = (header[8] << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
    std::fseek(file, (last - 1) * pageSize, SEEK_SET);
    std::fputc(0x07, file);
    std::fclose(file);
}

void PatchBytes(const std::string& path, long offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << path;
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

void LeaveHotJournal(const std::string& path, const std::string& change) {
    const std::string journal = path + "-journal";
    std::string fileBytes, journalBytes;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // A small cache spills the change into the file before the commit, as a large
        // write does; the journal is synced, header and all, before the first spill.
        const std::string write = "PRAGMA cache_size = 2; BEGIN; " + change;
        ASSERT_EQ(sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Both files have to be read while the transaction is open, since the rollback puts the
        // old pages back and ends the journal's use.
        fileBytes = ReadFile(path);
        journalBytes = ReadFile(journal);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ASSERT_FALSE(journalBytes.empty());
    ASSERT_NE(journalBytes[0], '\0') << "the journal should be one SQLite plays back";
    // Written back only after the connection is closed; the next one to open the file finds the
    // journal and plays it back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << fileBytes;
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << journalBytes;
}
