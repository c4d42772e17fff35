#include "data/SqlReport.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/Database.h"
#include "data/Untrusted.h"
#include "support/Log.h"

namespace {

// The fault record of every open connection, by handle. Faults are rare, so the lookup on
// the failure path may take a lock; the hot paths never touch it.

std::mutex gFaultGuard;
// Built on first use. Callers hold gFaultGuard for as long as they use the map or an iterator into
// it.
std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>>& FaultRecords() {
    static std::unordered_map<sqlite3*, std::shared_ptr<FaultRecord>> records;
    return records;
}

unsigned FaultOf(sqlite3* connection, int code) {
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return FaultDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return FaultLocked;
    case SQLITE_READONLY:
        // Only the extended code tells a journal SQLite may not roll back from a refused write.
        if (code == SQLITE_READONLY_ROLLBACK || sqlite3_extended_errcode(connection) == SQLITE_READONLY_ROLLBACK)
            return FaultHotJournal;
        return FaultReadOnly;
    case SQLITE_INTERRUPT: return FaultStopped;
    case SQLITE_TOOBIG:
    case SQLITE_NOMEM: return FaultTooLarge;
    default: return 0;
    }
}

}  // namespace

void RegisterFaults(sqlite3* connection, std::shared_ptr<FaultRecord> record) {
    if (!connection || !record) return;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    // Registering a handle again replaces its earlier record.
    FaultRecords()[connection] = std::move(record);
}

void ForgetFaults(sqlite3* connection) {
    if (!connection) return;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    FaultRecords().erase(connection);
}

int NoteFault(sqlite3* connection, int code) {
    if (!connection) return code;
    const unsigned fault = FaultOf(connection, code);
    if (!fault) return code;
    std::lock_guard<std::mutex> lock(gFaultGuard);
    auto found = FaultRecords().find(connection);
    if (found != FaultRecords().end()) found->second->faults |= fault;
    return code;
}

void NoteStatementFault(sqlite3_stmt* statement, int code) {
    if (statement) NoteFault(sqlite3_db_handle(statement), code);
}

void LogCompileFailure(const char* sql, int code, const char* message) {
    Logf(LOG_ERROR, "Problem compiling SQL statement: %s (%d: %s)", sql ? sql : "", code, message ? message : "");
}

void LogStepFailure(int code, const char* message) {
    Logf(LOG_ERROR, "Error running SQL query. (%d: %s)", code, message ? message : "");
}

void ReportStepFailure(sqlite3_stmt* statement, int code) {
    NoteStatementFault(statement, code);
    // The message is the connection's latest, so no other SQLite work on that connection may come
    // between the failed step and this call.
    LogStepFailure(code, sqlite3_errmsg(sqlite3_db_handle(statement)));
}

// ---------------------------------------------------------------------------------
// Reasons for the user.

namespace {

const char* const kDamaged =
    "The file is damaged: SQLite reports parts of it as malformed (a damaged or truncated database), so what it "
    "holds cannot be shown reliably.";

std::string SystemReason(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

// The file SQLite works on: it follows symbolic links, and keeps its journal beside the
// file they lead to.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Writable(const std::string& path) {
    return access(path.c_str(), W_OK) == 0;
}

// The first bytes of an SQLite file: the header of its first page.
const size_t kHeaderSize = 100;

// Whether another program holds the write lock SQLite takes before its journal gets its
// first page (the reserved lock): that journal belongs to a write still going on.
bool WriteGoingOn(int file) {
    const off_t kReservedByte = 0x40000001;  // SQLite's pending byte and one
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedByte;
    lock.l_len = 1;
    return fcntl(file, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// A journal SQLite must play back before it reads the file: one beside a file nobody is
// writing now that does not start with a zero byte (or cannot be read to tell).
bool HasHotJournal(int file, const std::string& journal) {
    if (access(journal.c_str(), F_OK) != 0 || WriteGoingOn(file)) return false;
    const int descriptor = open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return true;
    unsigned char first = 0;
    const ssize_t length = read(descriptor, &first, 1);
    close(descriptor);
    return length == 1 && first != 0;
}

// The journal of an interrupted write, and what keeps SQLite from undoing that write with it:
// it writes the old pages back into the file, then deletes the journal from the folder.
std::string HotJournalReason(const std::string& file) {
    const std::string journal = file + "-journal";
    // Each part as the reason names it, and as the advice does.
    std::vector<std::pair<const char*, const char*>> readOnly;
    if (!Writable(file)) readOnly.emplace_back("the file", "the file");
    if (!Writable(journal)) readOnly.emplace_back("the journal", "the journal");
    if (!Writable(FolderOf(file))) readOnly.emplace_back("its folder", "the folder");
    if (readOnly.empty()) readOnly.emplace_back("the file or its folder", "them");  // as far as this process can tell
    std::string which, advice;
    for (size_t i = 0; i < readOnly.size(); ++i) {
        const char* joint = i == 0 ? "" : i + 1 == readOnly.size() ? " and " : ", ";
        which += joint + std::string(readOnly[i].first);
        advice += joint + std::string(readOnly[i].second);
    }
    return "The file cannot be opened: an interrupted write left its journal (" + NameOf(journal) +
           ") beside it, and " + which + (readOnly.size() == 1 ? " is" : " are") +
           " read-only, so SQLite cannot undo that write. Make " + advice + " writable, then open it again.";
}

std::string NewerFormatReason(const std::string& what) {
    return "The file was written by a newer or unknown version of SQLite (unsupported " + what +
           "), so it cannot be read.";
}

// What SQLite refuses in the header before it reads anything else, or "". A header that
// breaks the rules of every version is damage; a sound one may still name a format newer
// than this SQLite reads.
std::string HeaderReason(const unsigned char* header, size_t length) {
    if (length < kHeaderSize) return kDamaged;
    const unsigned pageSize = (header[16] << 8) | (header[17] << 16);  // 1 stands for 65536
    const bool powerOfTwo = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if (header[21] != 64 || header[22] != 32 || header[23] != 32 || !powerOfTwo || pageSize - header[20] < 480)
        return kDamaged;
    // Offset 18 is the write version: above 2, SQLite reads the file but will not write it.
    if (header[19] > 2) return NewerFormatReason("file format " + std::to_string(header[19]));
    // SQLite keeps only the low byte of the schema format number.
    if (header[47] > 4) return NewerFormatReason("schema format " + std::to_string(header[47]));
    return "";
}

}  // namespace

std::string DatasetFileReason(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "The file does not exist.";
        return "The file cannot be read (" + SystemReason(errno) + ").";
    }
    if (S_ISDIR(info.st_mode)) return "It is a folder, not a dataset file.";
    if (!S_ISREG(info.st_mode))
        return "It is not a regular file (a device, a pipe or a socket), so it cannot be a dataset.";
    // SQLite would take an empty file for a new database and write one into it.
    if (info.st_size == 0) return "The file is empty (0 bytes): it holds no dataset.";

    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) return "The file cannot be read (" + SystemReason(errno) + ").";
    unsigned char header[kHeaderSize];
    size_t length = 0;
    bool readFailed = false;
    while (length < sizeof header) {
        const ssize_t got = read(file, header + length, sizeof header - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            readFailed = got < 0;
            break;
        }
        length += static_cast<size_t>(got);
    }
    std::string reason;
    static const char kSqliteHeader[16] = "SQLite format 3";
    const std::string resolved = ResolvedPath(path);
    if (readFailed) {
        reason = "The file cannot be read.";
    } else if (length < sizeof kSqliteHeader || std::memcmp(header, kSqliteHeader, sizeof kSqliteHeader) != 0) {
        reason = "The file is not a dataset: it is not an SQLite database.";
    } else if (HasHotJournal(file, resolved + "-journal")) {
        // SQLite first writes the journal's pages back, header included: the header as it
        // stands now is not what it will read.
        const std::string journal = resolved + "-journal";
        if (!Writable(resolved) || !Writable(journal) || !Writable(FolderOf(resolved)))
            reason = HotJournalReason(resolved);
    } else {
        reason = HeaderReason(header, length);
    }
    close(file);
    return reason;
}

// Opens no descriptor of the file: closing one would let go of the locks this process's
// connections hold on it.
std::string DatasetFaultReason(unsigned faults, bool indexesMissing, const std::string& path) {
    const std::string file = ResolvedPath(path);
    if (faults & FaultStopped) return "Loading was cancelled; the file was left as it was.";
    if (faults & FaultHotJournal) return HotJournalReason(file);
    if (faults & FaultDamaged) return kDamaged;
    if (faults & FaultTooLarge)
        return "The file holds more than this program reads: a value longer than " +
               std::to_string(kLongestValueBytes) +
               " bytes, or work that outgrew the memory set aside for it (a view or query without end?).";
    if (faults & FaultLocked) {
        if (indexesMissing)
            return "The index tables of the root grid could not be stored in the file: it is locked by another "
                   "program that is writing to it. Try again when that program has finished.";
        return "The file is locked by another program that is writing to it. Try again when that program has "
               "finished.";
    }
    if (!indexesMissing) return "";
    if (!Writable(file))
        return "The index tables of the root grid could not be stored in the file: the file is read-only. Make it "
               "writable, then open it again.";
    if ((faults & FaultReadOnly) || !Writable(FolderOf(file)))
        return "The index tables of the root grid could not be stored in the file: its folder is read-only (SQLite "
               "keeps a journal file beside the file while it writes). Make the folder writable, then open it again.";
    return "The index tables of the root grid could not be stored in the file. Check that the file and its folder "
           "can be written, then open it again.";
}

std::string BothUptakeLayoutsReason() {
    return "The grid table has tree columns and the file also holds a tree_uptake table, so the uptake would be "
           "read twice; keep one of the two.";
}

std::string UptakeRowsColumnsReason() {
    return "The file's tree_uptake table lacks one of its columns gridcell_id, Tree and uptake, so its uptake "
           "cannot be read.";
}
