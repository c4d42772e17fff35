/*
 * Output is built under a temporary name in the target folder and gets its real name only at the
 * end. Create reserves that name, the caller fills the file and closes it, and Publish syncs and
 * links it. Failures go through Fail, which discards the temporary file, and the destructor does
 * the same for an object never published. A fixed table of paths, shared by the process, lets the
 * signal handler find the files still in progress.
 */
#include "data/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace {

// Temporary files a signal handler may have to remove: plain buffers and flags, since a
// handler may touch nothing else.
const int kSlots = 16;
char gPartPaths[kSlots][PATH_MAX];
volatile sig_atomic_t gPartInUse[kSlots];
std::mutex gSlotLock;

// Returns -1 for a path that does not fit its buffer with the NUL; the output then goes ahead
// without a slot.
int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard<std::mutex> lock(gSlotLock);
    for (int i = 0; i < kSlots; ++i) {
        if (gPartInUse[i]) continue;
        memcpy(gPartPaths[i], path.c_str(), path.size() + 1);
        // Set only after the path is copied, so the handler does not take a half-written buffer
        // for a path in use.
        gPartInUse[i] = 1;
        return i;
    }
    return -1;  // more outputs at once than slots: only the signal clean-up misses them
}

void ReleaseSlot(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(gSlotLock);
    gPartInUse[slot] = 0;
}

void RemovePartFilesAndDie(int signalNumber) {
    for (int i = 0; i < kSlots; ++i)
        if (gPartInUse[i]) unlink(gPartPaths[i]);
    // The signal stays blocked while its handler runs, so the raised one is delivered on return,
    // and the default action then ends the process with the usual signal status.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

bool PathExists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link also counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

bool SyncPath(const std::string& path, bool folder) {
    int descriptor = open(path.c_str(), O_RDONLY | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0) return false;
    bool ok = fsync(descriptor) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    close(descriptor);
    return ok;
}

}  // namespace

// "/a/b.db" gives "/a", "/b.db" gives "/" and "b.db" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void RemovePartFilesOnSignals() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = RemovePartFilesAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

// The folder is computed from the member, since the parameter has been moved from by then; this
// relies on outputPath being declared before folder.
OutputFile::OutputFile(std::string output) : outputPath(std::move(output)), folder(FolderOf(outputPath)) {}

OutputFile::~OutputFile() {
    if (!published) Discard();
}

// Keeps the first message if called again. Callers build the text from errno before the unlinks in
// Discard can change it.
bool OutputFile::Fail(const std::string& message) {
    if (error.empty()) error = message;
    Discard();
    return false;
}

// Can be repeated: the path and slot are reset, so the destructor finds nothing left to do after a
// Fail.
void OutputFile::Discard() {
    if (!temporaryPath.empty()) {
        unlink(temporaryPath.c_str());
        unlink((temporaryPath + "-journal").c_str());
    }
    ReleaseSlot(slot);
    slot = -1;
    temporaryPath.clear();
}

bool OutputFile::Create() {
    if (outputPath.empty()) return Fail("no output file named");
    if (PathExists(outputPath)) return Fail(outputPath + " already exists; it is never overwritten");
    std::random_device seed;
    std::mt19937 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".qf-";
        // sizeof counts the terminating NUL, so 62 characters remain to pick from.
        for (int i = 0; i < 6; ++i) name.push_back(letters[random() % (sizeof letters - 1)]);
        std::string candidate = (folder == "/" ? "" : folder) + "/" + name + ".part";
        // Claimed before it exists, so a signal between the two cannot leave it behind.
        slot = ClaimSlot(candidate);
        // O_EXCL makes the open fail on a name already taken; only that failure leads to another
        // attempt.
        int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            temporaryPath = candidate;
            return true;
        }
        int cause = errno;
        ReleaseSlot(slot);
        slot = -1;
        if (cause != EEXIST) return Fail("cannot write in " + folder + ": " + strerror(cause));
    }
    return Fail("cannot find a free temporary name in " + folder);
}

bool OutputFile::Publish() {
    if (temporaryPath.empty()) return Fail("nothing to publish");
    // The contents are synced before the output name exists, so that name does not appear ahead of
    // its data.
    if (!SyncPath(temporaryPath, false)) return Fail("cannot write " + outputPath + " to disk: " + strerror(errno));
    SyncPath(folder, true);
    // link() refuses to replace a file that appeared meanwhile; rename() would not.
    if (link(temporaryPath.c_str(), outputPath.c_str()) == 0) {
        unlink(temporaryPath.c_str());
    } else {
        int cause = errno;
        if (cause == EEXIST || PathExists(outputPath))
            return Fail(outputPath + " already exists; it is never overwritten");
        if (cause != EPERM && cause != ENOTSUP && cause != ENOSYS && cause != EXDEV)
            return Fail("cannot create " + outputPath + ": " + strerror(cause));
        // File systems without hard links: the check above is the best left to do.
        if (rename(temporaryPath.c_str(), outputPath.c_str()) != 0)
            return Fail("cannot create " + outputPath + ": " + strerror(errno));
    }
    published = true;
    ReleaseSlot(slot);
    slot = -1;
    // With the path cleared, a second Publish fails with "nothing to publish" and a later Discard
    // unlinks nothing.
    temporaryPath.clear();
    SyncPath(folder, true);
    return true;
}

// Each early return leaves the removal of the temporary file to the destructor of output. The
// callback must leave the stream open, because it is closed here even when the callback fails.
bool WriteNewFile(const std::string& path, const std::function<bool(FILE* file, std::string& error)>& write,
                  std::string& error) {
    OutputFile output(path);
    if (!output.Create()) {
        error = output.Error().empty() ? "cannot create " + path : output.Error();
        return false;
    }
    FILE* file = fopen(output.TemporaryPath().c_str(), "wb");
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = write(file, error);
    bool flushed = !ferror(file);
    // fclose stands first so that it runs even after a stream error; it also writes out the last
    // buffered bytes, where a full disk may first show.
    flushed = fclose(file) == 0 && flushed;
    if (!wrote) {
        if (error.empty()) error = "cannot write " + path + " (disk full?)";
        return false;
    }
    if (!flushed) {
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    if (!output.Publish()) {
        error = output.Error();
        return false;
    }
    return true;
}
