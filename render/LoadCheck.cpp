#include "render/LoadCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/filename.h>

#include "data/Database.h"
#include "support/Utf8.h"

namespace {

wxString SystemReason(int error) {
    char buffer[256];
    return wxString::FromUTF8(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace

wxString DatasetFileProblem(const wxString& path) {
    const std::string file = Utf8(path);
    struct stat info;
    if (stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "The file does not exist.";
        return wxString::Format("The file cannot be read (%s).", SystemReason(errno));
    }
    if (S_ISDIR(info.st_mode)) return "It is a folder, not a dataset file.";
    if (!S_ISREG(info.st_mode))
        return "It is not a regular file (a device, a pipe or a socket), so it cannot be a dataset.";
    // SQLite would take an empty file for a new database and write one into it.
    if (info.st_size == 0) return "The file is empty (0 bytes): it holds no dataset.";

    FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) return wxString::Format("The file cannot be read (%s).", SystemReason(errno));
    char header[16];
    const size_t length = std::fread(header, 1, sizeof header, stream);
    const bool readFailed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (readFailed) return "The file cannot be read.";
    static const char kSqliteHeader[16] = "SQLite format 3";
    if (length < sizeof header || std::memcmp(header, kSqliteHeader, sizeof header) != 0)
        return "The file is not a dataset: it is not an SQLite database.";
    return wxString();
}

wxString DatasetFaultProblem(unsigned faults, bool indexesMissing, const wxString& path) {
    if (faults & FaultStopped) return "Loading was cancelled; the file was left as it was.";
    if (faults & FaultDamaged)
        return "The file is damaged: SQLite reports parts of it as malformed (a damaged or "
               "truncated database), so what it holds cannot be shown reliably.";
    if (faults & FaultTooLarge)
        return wxString::Format("The file holds more than this program reads: a value longer than %d bytes, or "
                                "work that outgrew the memory set aside for it (a view or query without bound?).",
                                kLongestValueBytes);
    if (faults & FaultLocked) {
        if (indexesMissing)
            return "The index tables of the root grid could not be stored in the file: it is "
                   "locked by another program that is writing to it. Try again when that "
                   "program has finished.";
        return "The file is locked by another program that is writing to it. Try again when "
               "that program has finished.";
    }
    if (indexesMissing) {
        const std::string file = Utf8(path);
        if (access(file.c_str(), W_OK) != 0)
            return "The index tables of the root grid could not be stored in the file: the "
                   "file is read-only. Make it writable, then open it again.";
        const std::string folder = Utf8(wxFileName(path).GetPath());
        if ((faults & FaultReadOnly) || access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
            return "The index tables of the root grid could not be stored in the file: its "
                   "folder is read-only (SQLite keeps a journal file beside the file while it "
                   "writes). Make the folder writable, then open it again.";
        return "The index tables of the root grid could not be stored in the file. Check that "
               "the file and its folder can be written, then open it again.";
    }
    return wxString();
}
