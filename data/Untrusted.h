#ifndef QUILLFEN_DATA_UNTRUSTED_H
#define QUILLFEN_DATA_UNTRUSTED_H

// The rules every connection to a dataset file keeps, since such a file may come from
// anyone: SQLite's defensive settings, no triggers of the file's own, limits on what one
// value or the heap may take, writes only into tables this program names as its own and
// only once the file is known to be sound, and a way to stop any statement.

#include <atomic>
#include <memory>
#include <string>

struct sqlite3;

// Who made the file a connection opens.
enum class FileOrigin {
    Stranger,     // a dataset from anywhere: every rule applies
    CreatedHere,  // a file this program is creating (import, generator): it writes its own grid and stem
};

// Whether SQLite would read this name as a URI ("file:..."): such a name is opened by its
// literal meaning instead, as a relative path.
std::string LiteralFileName(const char* path);

// The longest text or blob a dataset may hand over in one value, in bytes.
const int kLongestValueBytes = 1000000;

// Whether a table name follows this program's own naming rule: the index tables
// ("_idx_...") and the bookkeeping tables. SQL names ignore case.
bool IsOwnTableName(const char* name);

// The verdict on a file's soundness that every connection to it in this process shares,
// asked before the first write. The check (PRAGMA quick_check on a read-only connection of
// its own) can be started early on a thread of its own, so that it runs while the file is
// read; otherwise it runs when the first write is prepared.
class SoundnessCheck {
public:
    enum class Verdict { Unknown, Sound, Damaged, Unreadable };

    // The check of the file at path (shared while anyone holds it); null for a name that
    // is no file of its own (in memory, temporary).
    static std::shared_ptr<SoundnessCheck> For(const char* path);
    ~SoundnessCheck();
    SoundnessCheck(const SoundnessCheck&) = delete;
    SoundnessCheck& operator=(const SoundnessCheck&) = delete;

    void StartInBackground();
    // Waits for the check (running it here when nobody started it).
    Verdict Await();

    struct State;
    explicit SoundnessCheck(std::string path);

private:
    // Shared with a check running in the background, which may outlast this object.
    std::shared_ptr<State> state;
};

// A flag that stops every statement of the connections that watch it, within a fraction
// of a second (through SQLite's progress handler): the statement fails as interrupted and
// its transaction rolls back.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Stops every statement of every connection of the process; safe to call from a signal
// handler. The command-line tools call it on SIGINT and SIGTERM.
void StopEverything();
bool EverythingStopped();
// The signal whose handler called StopEverything (SIGINT, SIGTERM), or 0.
int StopSignal();
// Installs the SIGINT/SIGTERM handlers that call StopEverything (a second signal ends the
// program at once, as usual).
void StopEverythingOnSignals();

// What one connection watches and is allowed: set up by GuardConnection, kept alive by the
// connection's owner while the connection is open.
struct ConnectionGuard {
    FileOrigin origin = FileOrigin::Stranger;
    StopFlag stop;
    std::shared_ptr<SoundnessCheck> soundness;
    sqlite3* connection = nullptr;
};

// Applies the rules to a freshly opened connection (guard must outlive it).
void GuardConnection(sqlite3* connection, ConnectionGuard& guard);
// The progress handler GuardConnection installs, for code that puts its own in place for a
// while and then gives it back.
void WatchStop(sqlite3* connection, ConnectionGuard& guard);

#endif
