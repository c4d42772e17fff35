#ifndef QUILLFEN_TESTS_FUZZ_FUZZFOLDER_H
#define QUILLFEN_TESTS_FUZZ_FUZZFOLDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The folder one fuzz input is worked in: made fresh under the temporary folder ($TMPDIR)
// and removed with everything in it when the object goes away, so that no run sees
// another's files and only a crash leaves one behind. (Quillfen's log files go to the working directory, as always: run the
// targets from a scratch folder, as scripts/fuzz.sh does.)
class FuzzFolder {
public:
    FuzzFolder();
    ~FuzzFolder();
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes the bytes as the named file and returns its path.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const;
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path;
};

// Stops the run as a finding (libFuzzer keeps the input) when the condition fails.
void Expect(bool condition, const char* what, const std::string& detail = "");

#endif
