/*
 * Runs SQL through a plain SQLite connection and damages a table by overwriting one byte of its
 * file.
 */
#include "tests/common/RawFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>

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
    // Pages are numbered from 1, so page n starts at byte (n - 1) * pageSize.
    const long root = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
    sqlite3_step(statement);
    const long pageSize = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    // Closed before the file is changed directly, so no open connection holds cached pages of it.
    sqlite3_close(db);
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    unsigned char header[12];
    std::fseek(file, (root - 1) * pageSize, SEEK_SET);
    ASSERT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
    // Type 5 marks an interior table page; only interior pages have the child pointer read next.
    ASSERT_EQ(header[0], 5) << "the table's root should be an interior page";
    // The right-most child's page number, stored big-endian in bytes 8 to 11: 0, 0, 1, 2 give page
    // 258.
    const long last = (header[8] << 24) | (header[9] << 16) | (header[10] << 8) | header[11];
    std::fseek(file, (last - 1) * pageSize, SEEK_SET);
    std::fputc(0x07, file);
    std::fclose(file);
}
