/*
 * Ties a temporary folder and a change of working directory to the lifetime of objects, and reads
 * whole files back.
 */
#include "tests/common/TempDir.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillfen-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    path = made ? made : pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failures without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) previous = buffer;
    // An empty previous tells the destructor there is nothing to undo.
    if (chdir(dir.c_str()) != 0) previous.clear();
}

ScopedWorkingDir::~ScopedWorkingDir() {
    if (!previous.empty() && chdir(previous.c_str()) != 0) {
        // Nothing sensible to do in a destructor; the next test starts from wherever it is.
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}
