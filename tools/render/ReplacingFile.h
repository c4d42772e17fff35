#ifndef QUILLFEN_TOOLS_RENDER_REPLACINGFILE_H
#define QUILLFEN_TOOLS_RENDER_REPLACINGFILE_H

#include <string>

// Why output must not be written over, or "" when it may: it is the dataset being read (the
// same file by device and inode, however it is named or linked), a folder, or an SQLite
// database. Looks only; writes nothing.
std::string OutputProblem(const std::string& dataset, const std::string& output);

// Where a picture is written so that the target only ever holds a whole picture. Unlike the
// importer's OutputFile, which never replaces a file, a picture replaces the one before it:
// it goes to a fresh file beside the target, renamed over it by Commit(). A render that fails or is stopped before
// that leaves the target as it was; the destructor removes the fresh file unless committed.
// A target that is a device or a pipe is written directly (it cannot be renamed over).
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // "" when no file could be made beside the target; error then says why.
    const std::string& WritePath() const { return writePath; }
    const std::string& Error() const { return error; }

    // Flushes the written file to disk and puts it in the target's place.
    bool Commit();

private:
    std::string target;
    std::string writePath;
    std::string error;
    bool direct = false;
    bool committed = false;
};

#endif
