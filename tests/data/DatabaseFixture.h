#ifndef QUILLFEN_TESTS_DATA_DATABASEFIXTURE_H
#define QUILLFEN_TESTS_DATA_DATABASEFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "data/Database.h"
#include "tests/common/TempDir.h"

// A fresh database in its own folder, which is also the working directory for the logs.
class DatabaseTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir cwd{dir.Path()};
    Database db{dir.File("test.db").c_str()};

    std::string ErrorLog() { return ReadFile("error.log"); }
    std::string ConsoleLog() { return ReadFile("console.log"); }
};

#endif
