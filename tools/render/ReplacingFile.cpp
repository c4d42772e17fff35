/*
 * Gives a picture a place to be written and moves it to its target in one step. OutputProblem is a
 * separate look at the paths, made beforehand. The constructor either settles on direct writing or
 * creates the temporary file; the caller then writes to WritePath() and calls Commit(). The
 * destructor reads the state these steps leave to decide whether a temporary file must go.
 */
#include "tools/render/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/OutputFile.h"

namespace {

bool StartsLikeSqlite(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char header[16];
    const size_t length = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // Fifteen characters and the closing zero fill the 16 bytes exactly, and the zero is compared
    // too. A shorter file cannot match.
    static const char kSqliteHeader[16] = "SQLite format 3";
    return length == sizeof header && std::memcmp(header, kSqliteHeader, sizeof header) == 0;
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string OutputProblem(const std::string& dataset, const std::string& output) {
    struct stat target;
    if (stat(output.c_str(), &target) != 0) return "";  // nothing there yet
    struct stat source;
    if (stat(dataset.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
        return output + ": is the dataset being read; choose another output file";
    if (S_ISDIR(target.st_mode)) return output + ": is a folder; give a file name for the picture";
    // The file type is tested first, because opening a pipe for reading could block until someone
    // writes to it.
    if (S_ISREG(target.st_mode) && StartsLikeSqlite(output))
        return output + ": is an SQLite database, not a picture; choose another output file";
    return "";
}

ReplacingFile::ReplacingFile(const std::string& requested) : target(requested) {
    struct stat existing;
    const bool exists = stat(requested.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        direct = true;
        writePath = requested;
        return;
    }
    // Through a symlink the picture goes where the link points, as a plain write would.
    if (exists) {
        char resolved[PATH_MAX];
        if (realpath(requested.c_str(), resolved)) target = resolved;
    }
    // The temporary file sits in the target's folder because rename() cannot move a file between
    // file systems.
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
    // mkstemp() puts the chosen name over the X characters, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        error = std::strerror(errno);
        return;
    }
    // The picture gets the permissions a plain write would give it.
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644; mkstemp() alone would leave the file private to its owner.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);
    close(descriptor);
    // Set only once the file exists, so an empty path marks failure for the caller, Commit() and
    // the destructor.
    writePath = name.data();
}

ReplacingFile::~ReplacingFile() {
    if (!direct && !committed && !writePath.empty()) unlink(writePath.c_str());
}

bool ReplacingFile::Commit() {
    if (direct) return committed = true;
    if (writePath.empty()) return false;
    // The caller wrote through its own handle, so the file is reopened to flush it. Renaming first
    // could leave an incomplete picture under the target's name after a crash.
    const int descriptor = open(writePath.c_str(), O_RDONLY);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
    // On failure committed stays false, so the destructor still removes the temporary file.
    if (rename(writePath.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return committed = true;
}
