/*
 * Makes a uniquely named temporary folder for one fuzz input, holds the files of that run and
 * deletes it at the end. A folder that cannot be made or an input that cannot be written ends in
 * Expect, which aborts. Destructors do not run then, so the folder stays on disk.
 */
#include "tests/fuzz/FuzzFolder.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

FuzzFolder::FuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillfen-fuzz-XXXXXX").string();
    Expect(mkdtemp(pattern.data()) != nullptr, "a temporary folder", pattern);
    path = pattern;
}

FuzzFolder::~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string FuzzFolder::Write(const std::string& name, const uint8_t* data, size_t size) const {
    const std::string file = File(name);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // stream's state below.
    out.close();
    Expect(static_cast<bool>(out), "the input can be written", file);
    return file;
}

std::vector<std::string> FuzzFolder::Names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Expect(bool condition, const char* what, const std::string& detail) {
    if (condition) return;
    fprintf(stderr, "quillfen fuzz: expected %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}
