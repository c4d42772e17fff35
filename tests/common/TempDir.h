#ifndef QUILLFEN_TESTS_TEMPDIR_H
#define QUILLFEN_TESTS_TEMPDIR_H

#include <string>

// A fresh folder under the system's temporary folder, removed with its contents when the
// object goes away. Tests that write datasets or log files work inside one.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Changes the working directory for the lifetime of the object (log files are written
// into the working directory) and changes it back afterwards.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const std::string& dir);
    ~ScopedWorkingDir();
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
    std::string previous;
};

// Whole contents of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);

#endif
