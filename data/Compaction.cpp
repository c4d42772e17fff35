#include "data/Compaction.h"
#include "support/Waits.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "data/Database.h"
#include "data/OutputFile.h"
#include "data/SqlText.h"
#include "support/Log.h"

namespace {

// The name SQLite gives the copy VACUUM INTO builds.
const char kVacuumCopy[] = "vacuum_db";

// What the copy's statements may do: read the file, and build the copy (attached under its
// own file name). Nothing may be written into the file's tables through SQL.
int AuthorizeCopy(void* data, int action, const char* first, const char*, const char* database, const char*) {
    const std::string& copyPath = *static_cast<const std::string*>(data);
    switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_PRAGMA:
        return SQLITE_OK;
    case SQLITE_ATTACH:
        return first && copyPath == first ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_DETACH:
        return first && strcmp(first, kVacuumCopy) == 0 ? SQLITE_OK : SQLITE_DENY;
    default:
        return database && strcmp(database, kVacuumCopy) == 0 ? SQLITE_OK : SQLITE_DENY;
    }
}

std::string Reason(int code, const char* message) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "the file is locked by another program";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return "the file or its folder cannot be written";
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_INTERRUPT:
        return "it was stopped";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "the file is damaged";
    default:
        return std::string("SQLite said: ") + (message && *message ? message : sqlite3_errstr(code));
    }
}

// The hidden file the copy is built in, beside the dataset (where there is room for the
// dataset), removed with its journal when done.
class CopyFile {
public:
    explicit CopyFile(const std::string& dataset) {
        std::string pattern = FolderOf(dataset) + "/.qf-XXXXXX.compact";
        const int descriptor = mkstemps(&pattern[0], 8);
        if (descriptor < 0) return;
        close(descriptor);
        path = pattern;
    }
    ~CopyFile() {
        if (connection) sqlite3_close_v2(connection);
        if (path.empty()) return;
        unlink(path.c_str());
        unlink((path + "-journal").c_str());
    }
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    std::string path;  // "" when it could not be made
    sqlite3* connection = nullptr;
};

// The file's version as its connection's pager last saw it: it changes whenever anyone
// commits to the file.
unsigned DataVersion(sqlite3* connection) {
    unsigned version = 0;
    sqlite3_file_control(connection, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

std::string Copy(sqlite3* dataset, CopyFile& copy) {
    // The copy keeps the file's rowids: only VACUUM INTO does.
    const std::string into = "VACUUM INTO '" + QuoteDoubled(copy.path.c_str(), '\'') + "'";
    char* message = nullptr;
    const int code = sqlite3_exec(dataset, into.c_str(), nullptr, nullptr, &message);
    std::string reason;
    if (code != SQLITE_OK) {
        reason = Reason(code, message);
        Logf(LOG_ERROR, "The file could not be copied without its free pages: %s", message ? message : "");
    }
    sqlite3_free(message);
    return reason;
}

std::string Replace(sqlite3* dataset, CopyFile& copy, unsigned copiedVersion) {
    if (sqlite3_open_v2(copy.path.c_str(), &copy.connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Reason(sqlite3_errcode(copy.connection), sqlite3_errmsg(copy.connection));
    sqlite3_backup* backup = sqlite3_backup_init(dataset, "main", copy.connection, "main");
    if (!backup) return Reason(sqlite3_errcode(dataset), sqlite3_errmsg(dataset));
    // The first step copies nothing but takes the file's write lock: from here on nobody
    // else can commit. Whatever was committed since the copy was read would be lost, so
    // then nothing is replaced (finishing early rolls the step back).
    int code = sqlite3_backup_step(backup, 0);
    std::string reason;
    if (code != SQLITE_OK && code != SQLITE_DONE)
        reason = Reason(code, sqlite3_errmsg(dataset));
    else if (DataVersion(dataset) != copiedVersion)
        reason = "another program wrote to the file meanwhile";
    else if ((code = sqlite3_backup_step(backup, -1)) != SQLITE_DONE)
        reason = Reason(code, sqlite3_errmsg(dataset));
    sqlite3_backup_finish(backup);
    if (!reason.empty()) Logf(LOG_ERROR, "The file's pages were not replaced by its copy: %s", reason.c_str());
    return reason;
}

}  // namespace

std::string CompactDatasetFile(const std::string& path, const StopFlag& stop, const std::function<void()>& afterCopy) {
    const std::string file = LiteralFileName(path.c_str());
    // The same verdict the writes into the file wait for; a file refused there is not
    // rewritten here either.
    std::shared_ptr<SoundnessCheck> check = SoundnessCheck::For(file.c_str());
    if (!check) return "it is not a dataset file of its own";
    switch (check->Await()) {
    case SoundnessCheck::Verdict::Sound:
        break;
    case SoundnessCheck::Verdict::Damaged:
        return "the file is damaged";
    default:
        return "the file could not be checked (locked by another program?)";
    }
    CopyFile copy(file);
    if (copy.path.empty()) return "no room for a copy could be made beside it (the folder cannot be written)";

    sqlite3* handle = nullptr;
    std::string reason;
    ConnectionGuard guard;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        reason = Reason(handle ? sqlite3_errcode(handle) : SQLITE_CANTOPEN, handle ? sqlite3_errmsg(handle) : nullptr);
    } else if (sqlite3_db_readonly(handle, "main") == 1) {
        // SQLite opens a write-protected file for reading: no copy is worth making.
        reason = Reason(SQLITE_READONLY, nullptr);
    } else {
        guard.stop = stop ? stop : std::make_shared<std::atomic<bool>>(false);
        guard.soundness = check;
        GuardConnection(handle, guard);
        // In place of the rules for writes, which would refuse the copy's tables: this
        // connection writes into the file through no statement at all.
        sqlite3_set_authorizer(handle, AuthorizeCopy, &copy.path);
        // VACUUM INTO attaches its copy; the authorizer lets nothing else be attached.
        sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 1);
        sqlite3_busy_timeout(handle, CurrentWaits().busyTimeoutMs);
        reason = Copy(handle, copy);
        const unsigned copied = DataVersion(handle);
        if (reason.empty() && afterCopy) afterCopy();
        // The replacement is one step that is not cut short: a stop asked for by then
        // leaves the file as it is.
        if (reason.empty() && guard.stop->load()) reason = Reason(SQLITE_INTERRUPT, nullptr);
        if (reason.empty()) reason = Replace(handle, copy, copied);
        // A file in WAL mode takes the new pages into its log first.
        if (reason.empty()) sqlite3_exec(handle, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(handle);
    return reason;
}
