#ifndef QUILLFEN_TESTS_DATA_IMPORTFIXTURE_H
#define QUILLFEN_TESTS_DATA_IMPORTFIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/DatasetImport.h"
#include "tests/common/TempDir.h"
#include "tests/common/ToolRun.h"

// An import into out.db from files written into a fresh folder, which is also the working
// directory for the logs.
class ImportTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedWorkingDir cwd{dir.Path()};
    std::string out = dir.File("out.db");

    // Writes the file into the folder and returns its path.
    std::string Write(const std::string& name, const std::string& contents) {
        std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // The names in the folder, sorted.
    std::vector<std::string> Files() { return FolderNames(dir.Path()); }
    // Runs the importer: "" when it succeeds, otherwise its error.
    std::string Import(const std::string& grid, const std::string& stem, char separator = 0,
                       bool decimalComma = false) {
        DatasetImport import(grid, stem, out);
        import.SetSeparator(separator);
        import.SetDecimalComma(decimalComma);
        return import.Run() ? "" : import.Error();
    }
};

#endif
