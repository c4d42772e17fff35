#include "data/Untrusted.h"
#include "support/Waits.h"

#include <signal.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "data/SqlReport.h"
#include "support/Log.h"

namespace {

std::atomic<bool> gStopEverything{false};
// The signal that stopped everything (0 when none did), for the program's exit status.
volatile sig_atomic_t gStopSignal = 0;

// SQLite's own heap, all connections together: generous for the largest plots (each index
// build keeps up to 256 MiB of written pages), and a ceiling for a file built to exhaust it.
const sqlite3_int64 kHeapLimitBytes = sqlite3_int64(3) << 30;
// Virtual machine steps between two looks at the stop flags: a few microseconds of work.
const int kStepsBetweenStopChecks = 1000;

const char* const kUptakeRowsTable = "tree_uptake";

const char* const kBookkeepingTables[] = {"_db_info", "_db_aggregations", "_db_indexes", "_db_index_sources"};

int StopRequested(void* data) {
    const ConnectionGuard* guard = static_cast<const ConnectionGuard*>(data);
    if (gStopEverything.load(std::memory_order_relaxed)) return 1;
    return guard->stop && guard->stop->load(std::memory_order_relaxed) ? 1 : 0;
}

bool IsSchemaTable(const char* name) {
    return name && (strcasecmp(name, "sqlite_master") == 0 || strcasecmp(name, "sqlite_schema") == 0 ||
                    strcasecmp(name, "sqlite_temp_master") == 0 || strcasecmp(name, "sqlite_sequence") == 0 ||
                    strncasecmp(name, "sqlite_stat", 11) == 0);
}

// Only the index tables, the bookkeeping tables and the schema rows SQLite writes for them
// may change; and only once the file is known to be sound, so that a damaged file is left
// exactly as it came. Everything the file defines itself (grid, stem, views, triggers, any
// other table) stays as it is.
int Authorize(void* data, int action, const char* first, const char* second, const char* database, const char*) {
    ConnectionGuard& guard = *static_cast<ConnectionGuard*>(data);
    const char* target = nullptr;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
        target = first;
        break;
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_ALTER_TABLE:
        target = second;
        break;
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_ANALYZE:
        Logf(LOG_ERROR, "Refused to change the schema of a dataset file (SQL action %d).", action);
        return SQLITE_DENY;
    default:
        // Reads, pragmas, transactions, functions, temporary objects, and the rebuild of a
        // new index's b-tree that CREATE INDEX asks for.
        return SQLITE_OK;
    }
    // Writes of the schema rows come only with the CREATE and DROP checked here on their own
    // (defensive mode refuses any other); table-valued pragmas report them while only reading.
    if (IsSchemaTable(target)) return SQLITE_OK;
    // Work that was told to stop writes nothing more.
    if (StopRequested(&guard)) {
        NoteFault(guard.connection, SQLITE_INTERRUPT);
        return SQLITE_DENY;
    }
    if (database && strcmp(database, "temp") == 0) return SQLITE_OK;
    if (guard.soundness) {
        const SoundnessCheck::Verdict verdict = guard.soundness->Await();
        if (verdict != SoundnessCheck::Verdict::Sound) {
            // The owner reports the file as damaged; one that could not be checked (locked,
            // or the check was stopped) is not written either.
            NoteFault(guard.connection, verdict == SoundnessCheck::Verdict::Damaged ? SQLITE_CORRUPT : SQLITE_BUSY);
            return SQLITE_DENY;
        }
    }
    // The one change allowed on a table of the file's own: an SQL index of this program's
    // naming on the long layout's rows, which reads a tree's rows without a scan.
    const bool ownIndexOnRows = (action == SQLITE_CREATE_INDEX || action == SQLITE_DROP_INDEX) && target &&
                                strcasecmp(target, kUptakeRowsTable) == 0 && first && strncasecmp(first, "_idx_", 5) == 0 &&
                                first[5] != '\0';
    if (!ownIndexOnRows && !IsOwnTableName(target)) {
        Logf(LOG_ERROR, "Refused to write to table \"%s\" of a dataset file: it is not a table this program made.",
             target ? target : "");
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator<(const FileKey& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

std::mutex gChecksGuard;
std::map<FileKey, std::weak_ptr<SoundnessCheck>>& Checks() {
    static std::map<FileKey, std::weak_ptr<SoundnessCheck>> checks;
    return checks;
}

// What a second signal does: the handler that was in place before (which may remove
// half-written files), or the default, ending the program.
struct sigaction gPreviousInterrupt;
struct sigaction gPreviousTerminate;

extern "C" void OnStopSignal(int signalNumber) {
    if (gStopSignal == 0) gStopSignal = signalNumber;
    if (!gStopEverything.exchange(true)) return;
    const struct sigaction& previous = signalNumber == SIGINT ? gPreviousInterrupt : gPreviousTerminate;
    sigaction(signalNumber, &previous, nullptr);
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

std::string LiteralFileName(const char* path) {
    const std::string name = path ? path : "";
    if (name.compare(0, 5, "file:") == 0) return "./" + name;
    return name;
}

bool IsOwnTableName(const char* name) {
    if (!name) return false;
    if (strncasecmp(name, "_idx_", 5) == 0 && name[5] != '\0') return true;
    for (const char* table : kBookkeepingTables)
        if (strcasecmp(name, table) == 0) return true;
    return false;
}

struct SoundnessCheck::State {
    std::string path;
    std::mutex mutex;
    std::condition_variable ended;
    Verdict verdict = Verdict::Unknown;
    bool running = false;
    sqlite3* checking = nullptr;  // while the check runs, so that it can be stopped

    Verdict Run() {
        sqlite3* handle = nullptr;
        Verdict result = Verdict::Unreadable;
        ConnectionGuard guard;
        if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            GuardConnection(handle, guard);
            sqlite3_busy_timeout(handle, CurrentWaits().busyTimeoutMs);
            {
                std::lock_guard<std::mutex> lock(mutex);
                checking = handle;
            }
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
                int code = sqlite3_step(statement);
                if (code == SQLITE_ROW) {
                    const unsigned char* first = sqlite3_column_text(statement, 0);
                    result = first && strcmp(reinterpret_cast<const char*>(first), "ok") == 0 ? Verdict::Sound
                                                                                              : Verdict::Damaged;
                    if (result == Verdict::Damaged)
                        Logf(LOG_ERROR, "The file's integrity check failed: %s", first ? (const char*)first : "");
                } else {
                    const int primary = code & 0xff;
                    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) result = Verdict::Damaged;
                }
            } else {
                const int primary = sqlite3_errcode(handle) & 0xff;
                if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) result = Verdict::Damaged;
            }
            sqlite3_finalize(statement);
            std::lock_guard<std::mutex> lock(mutex);
            checking = nullptr;
        }
        sqlite3_close_v2(handle);
        return result;
    }

    void Finish(Verdict result) {
        std::lock_guard<std::mutex> lock(mutex);
        // A stopped or locked check says nothing lasting: the next write asks again.
        verdict = result == Verdict::Unreadable ? Verdict::Unknown : result;
        running = false;
        ended.notify_all();
    }
};

SoundnessCheck::SoundnessCheck(std::string path) : state(std::make_shared<State>()) { state->path = std::move(path); }

SoundnessCheck::~SoundnessCheck() {
    // Nobody waits for a check still running: it ends at its next step and its thread,
    // holding the state, lets go of it.
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->checking) sqlite3_interrupt(state->checking);
}

std::shared_ptr<SoundnessCheck> SoundnessCheck::For(const char* path) {
    if (!path || !*path) return nullptr;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    const FileKey key{info.st_dev, info.st_ino};
    std::lock_guard<std::mutex> lock(gChecksGuard);
    auto found = Checks().find(key);
    if (found != Checks().end())
        if (std::shared_ptr<SoundnessCheck> shared = found->second.lock()) return shared;
    // Entries of closed files are dropped as new ones come, so the table stays small.
    for (auto entry = Checks().begin(); entry != Checks().end();)
        entry = entry->second.expired() ? Checks().erase(entry) : std::next(entry);
    std::shared_ptr<SoundnessCheck> made = std::make_shared<SoundnessCheck>(path);
    Checks()[key] = made;
    return made;
}

void SoundnessCheck::StartInBackground() {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->running || state->verdict != Verdict::Unknown) return;
    state->running = true;
    // Detached: the connection that started it may be gone before it ends (connections
    // are not always closed), and the first write waits on the verdict, not the thread.
    std::shared_ptr<State> checked = state;
    std::thread([checked] { checked->Finish(checked->Run()); }).detach();
}

SoundnessCheck::Verdict SoundnessCheck::Await() {
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->ended.wait(lock, [&] { return !state->running; });
        if (state->verdict != Verdict::Unknown) return state->verdict;
        state->running = true;
    }
    const Verdict result = state->Run();
    state->Finish(result);
    return result;
}

void StopEverything() { gStopEverything.store(true); }

bool EverythingStopped() { return gStopEverything.load(); }

int StopSignal() { return gStopSignal; }

void StopEverythingOnSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gPreviousInterrupt);
    sigaction(SIGTERM, &action, &gPreviousTerminate);
}

namespace {

// A transaction of work that was told to stop is rolled back, whatever its code does next:
// what it wrote may rest on reads the stop cut short.
int RefuseStoppedCommit(void* data) { return StopRequested(data); }

}  // namespace

void WatchStop(sqlite3* connection, ConnectionGuard& guard) {
    sqlite3_progress_handler(connection, kStepsBetweenStopChecks, StopRequested, &guard);
}

void GuardConnection(sqlite3* connection, ConnectionGuard& guard) {
    if (!connection) return;
    guard.connection = connection;
    static std::once_flag heapLimit;
    std::call_once(heapLimit, [] { sqlite3_hard_heap_limit64(kHeapLimitBytes); });

    // The file's schema is not trusted: its views and triggers may call no function with
    // side effects, the schema cannot be written through SQL, and its triggers never run
    // inside this program's writes.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_FKEY, 0, nullptr);
    sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, kLongestValueBytes);
    sqlite3_limit(connection, SQLITE_LIMIT_ATTACHED, 0);
    // A damaged page is an error when read, never a row of NULLs.
    sqlite3_exec(connection, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    WatchStop(connection, guard);
    sqlite3_commit_hook(connection, RefuseStoppedCommit, &guard);
    if (guard.origin == FileOrigin::Stranger) sqlite3_set_authorizer(connection, Authorize, &guard);
}
