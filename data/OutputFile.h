#ifndef QUILLFEN_DATA_OUTPUTFILE_H
#define QUILLFEN_DATA_OUTPUTFILE_H

#include <cstdio>
#include <functional>
#include <string>

// A new file that appears under its name only once it is complete. It is written under a
// short temporary name in the same folder (".qf-XXXXXX.part", so any name the file
// system accepts for the output works), created with the usual mode (0666 less the
// umask), synced with its folder, and published with link(), which never replaces a file
// that exists. Anything else removes the temporary file: failure, destruction, and, in a
// program that called RemovePartFilesOnSignals(), SIGINT, SIGTERM and SIGHUP.
class OutputFile {
public:
    explicit OutputFile(std::string outputPath);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Refuses an existing output and creates the temporary file. False with a one-line
    // Error() otherwise.
    bool Create();
    const std::string& TemporaryPath() const { return temporaryPath; }

    // Syncs the finished temporary file and gives it the output name. The caller has
    // closed everything it wrote through.
    bool Publish();

    const std::string& Error() const { return error; }

private:
    bool Fail(const std::string& message);
    void Discard();

    std::string outputPath;
    std::string folder;
    std::string temporaryPath;
    std::string error;
    int slot = -1;
    bool published = false;
};

// Writes a new file at path through `write`, which gets the open stream: published only when
// write returns true and every byte reached the disk, never over an existing file, nothing
// left behind otherwise. False with error set, by write or here ("cannot create PATH",
// "cannot write PATH (disk full?)").
bool WriteNewFile(const std::string& path, const std::function<bool(FILE* file, std::string& error)>& write,
                  std::string& error);

// Installs handlers that remove the temporary files of every OutputFile alive in the
// process and then end it as the signal would have. For command-line programs.
void RemovePartFilesOnSignals();

// The folder part of a path ("." for a bare file name).
std::string FolderOf(const std::string& path);

#endif
