#include "data/GatheredWrites.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

// A file layer over the platform's own that hands writes to the system in runs of up to
// 64 KiB. A large commit writes its pages in file order, one page per write, and the sorter
// that builds an index writes its runs a page at a time; on this kind of machine each write
// costs far more as a call than as data: a commit of 190 MB took some 48,000 calls.
//
// Nothing changes in what reaches the file or when it is known to be there:
// - the main database file's writes are gathered only while the connection holds the
//   exclusive lock, under which no other connection reads the file (a write-ahead log's
//   checkpoint writes under a shared lock, and so is never gathered); a temporary file
//   deleted on close (the sorter's runs, statement journals) no other connection can open;
// - a run is written out before anything can look at the file through this connection (a
//   read, its size, a truncation, a file control), before every sync, so that a commit's
//   pages are on disk exactly when they were before, before the lock is lowered and before
//   the file closes;
// - a run that cannot be written reports the failure on the call that flushes it. With
//   syncs on (the default, which the connections that use this layer keep), that is the
//   commit's sync at the latest, and the engine rolls the transaction back from its journal
//   as it would after a failed write.
// The rollback journal and every other file pass straight through.
namespace {

// The platform's layer takes at most 128 KiB less a byte per write.
constexpr int kRunCapacity = 64 << 10;
constexpr const char* kLayerName = "quillfen-gathered";

struct GatheredFile {
    sqlite3_file base;
    sqlite3_file* real;   // the platform's file, laid out right after this struct
    bool gathers;         // the main database file's writes are gathered under the exclusive lock
    bool isPrivate;       // a temporary file no other connection can open: always gathered
    int lock;             // the lock this connection holds on the file
    char* run;            // the writes not yet handed on, contiguous from runStart
    sqlite3_int64 runStart;
    int runLength;
};

sqlite3_vfs* platform = nullptr;

GatheredFile* Of(sqlite3_file* file) { return reinterpret_cast<GatheredFile*>(file); }

int Flush(GatheredFile* file) {
    if (file->runLength == 0) return SQLITE_OK;
    const int length = file->runLength;
    file->runLength = 0;
    return file->real->pMethods->xWrite(file->real, file->run, length, file->runStart);
}

// Writes out the pending run, then makes the platform's call; a run that cannot be written
// fails the call.
template <typename Call>
int FlushedThen(sqlite3_file* handle, Call call) {
    GatheredFile* file = Of(handle);
    const int flushed = Flush(file);
    return flushed != SQLITE_OK ? flushed : call(file->real);
}

int Close(sqlite3_file* handle) {
    GatheredFile* file = Of(handle);
    const int flushed = Flush(file);
    const int closed = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    std::free(file->run);
    file->run = nullptr;
    return flushed != SQLITE_OK ? flushed : closed;
}

int Read(sqlite3_file* handle, void* buffer, int amount, sqlite3_int64 offset) {
    return FlushedThen(handle, [&](sqlite3_file* real) { return real->pMethods->xRead(real, buffer, amount, offset); });
}

int Write(sqlite3_file* handle, const void* data, int amount, sqlite3_int64 offset) {
    GatheredFile* file = Of(handle);
    const bool gathering = file->isPrivate || (file->gathers && file->lock == SQLITE_LOCK_EXCLUSIVE);
    if (!gathering || amount >= kRunCapacity)
        return FlushedThen(handle, [&](sqlite3_file* real) { return real->pMethods->xWrite(real, data, amount, offset); });
    const bool continues = file->runLength > 0 && offset == file->runStart + file->runLength &&
                           file->runLength + amount <= kRunCapacity;
    if (!continues) {
        const int flushed = Flush(file);
        if (flushed != SQLITE_OK) return flushed;
        if (!file->run) {
            file->run = static_cast<char*>(std::malloc(kRunCapacity));
            if (!file->run) return file->real->pMethods->xWrite(file->real, data, amount, offset);
        }
        file->runStart = offset;
    }
    std::memcpy(file->run + file->runLength, data, static_cast<size_t>(amount));
    file->runLength += amount;
    return SQLITE_OK;
}

int Truncate(sqlite3_file* handle, sqlite3_int64 size) {
    return FlushedThen(handle, [&](sqlite3_file* real) { return real->pMethods->xTruncate(real, size); });
}

int Sync(sqlite3_file* handle, int flags) {
    return FlushedThen(handle, [&](sqlite3_file* real) { return real->pMethods->xSync(real, flags); });
}

int FileSize(sqlite3_file* handle, sqlite3_int64* size) {
    return FlushedThen(handle, [&](sqlite3_file* real) { return real->pMethods->xFileSize(real, size); });
}

int Lock(sqlite3_file* handle, int level) {
    GatheredFile* file = Of(handle);
    const int locked = file->real->pMethods->xLock(file->real, level);
    if (locked == SQLITE_OK && level > file->lock) file->lock = level;
    return locked;
}

int Unlock(sqlite3_file* handle, int level) {
    GatheredFile* file = Of(handle);
    return FlushedThen(handle, [&](sqlite3_file* real) {
        const int unlocked = real->pMethods->xUnlock(real, level);
        if (unlocked == SQLITE_OK && level < file->lock) file->lock = level;
        return unlocked;
    });
}

int CheckReservedLock(sqlite3_file* handle, int* reserved) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xCheckReservedLock(file->real, reserved);
}

int FileControl(sqlite3_file* handle, int operation, void* argument) {
    return FlushedThen(handle,
                       [&](sqlite3_file* real) { return real->pMethods->xFileControl(real, operation, argument); });
}

int SectorSize(sqlite3_file* handle) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xSectorSize(file->real);
}

int DeviceCharacteristics(sqlite3_file* handle) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xDeviceCharacteristics(file->real);
}

int ShmMap(sqlite3_file* handle, int region, int size, int extend, void volatile** mapped) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xShmMap(file->real, region, size, extend, mapped);
}

int ShmLock(sqlite3_file* handle, int offset, int count, int flags) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xShmLock(file->real, offset, count, flags);
}

void ShmBarrier(sqlite3_file* handle) {
    GatheredFile* file = Of(handle);
    file->real->pMethods->xShmBarrier(file->real);
}

int ShmUnmap(sqlite3_file* handle, int deleteFlag) {
    GatheredFile* file = Of(handle);
    return file->real->pMethods->xShmUnmap(file->real, deleteFlag);
}

// Version 2: shared memory for write-ahead logs passes through; memory-mapped reads are left
// out, so that every read goes through Read and sees the gathered writes.
const sqlite3_io_methods kMethods = {
    2,        Close,      Read,         Write,    Truncate,         Sync,       FileSize,
    Lock,     Unlock,     CheckReservedLock,      FileControl,      SectorSize, DeviceCharacteristics,
    ShmMap,   ShmLock,    ShmBarrier,   ShmUnmap, nullptr,          nullptr,
};

int Open(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* handle, int flags, int* outFlags) {
    GatheredFile* file = Of(handle);
    std::memset(file, 0, sizeof(GatheredFile));
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int opened = platform->xOpen(platform, name, file->real, flags, outFlags);
    if (opened != SQLITE_OK) return opened;
    file->gathers = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->isPrivate = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0 && (flags & SQLITE_OPEN_MAIN_DB) == 0;
    // A file the platform opened without methods has nothing to close.
    if (file->real->pMethods) file->base.pMethods = &kMethods;
    (void)layer;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDirectory) { return platform->xDelete(platform, name, syncDirectory); }
int Access(sqlite3_vfs*, const char* name, int flags, int* result) { return platform->xAccess(platform, name, flags, result); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) { return platform->xFullPathname(platform, name, size, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return platform->xDlOpen(platform, name); }
void DlError(sqlite3_vfs*, int size, char* message) { platform->xDlError(platform, size, message); }
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void) { return platform->xDlSym(platform, library, symbol); }
void DlClose(sqlite3_vfs*, void* library) { platform->xDlClose(platform, library); }
int Randomness(sqlite3_vfs*, int size, char* out) { return platform->xRandomness(platform, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return platform->xSleep(platform, microseconds); }
int CurrentTime(sqlite3_vfs*, double* now) { return platform->xCurrentTime(platform, now); }
int GetLastError(sqlite3_vfs*, int size, char* message) { return platform->xGetLastError(platform, size, message); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return platform->xCurrentTimeInt64(platform, now); }

sqlite3_vfs layer;

}  // namespace

const char* GatheredWritesLayer() {
    static std::once_flag registered;
    static bool available = false;
    std::call_once(registered, [] {
        platform = sqlite3_vfs_find(nullptr);
        if (!platform || platform->iVersion < 2) return;
        layer = sqlite3_vfs{};
        layer.iVersion = 2;
        layer.szOsFile = static_cast<int>(sizeof(GatheredFile)) + platform->szOsFile;
        layer.mxPathname = platform->mxPathname;
        layer.zName = kLayerName;
        layer.xOpen = Open;
        layer.xDelete = Delete;
        layer.xAccess = Access;
        layer.xFullPathname = FullPathname;
        layer.xDlOpen = DlOpen;
        layer.xDlError = DlError;
        layer.xDlSym = DlSym;
        layer.xDlClose = DlClose;
        layer.xRandomness = Randomness;
        layer.xSleep = Sleep;
        layer.xCurrentTime = CurrentTime;
        layer.xGetLastError = GetLastError;
        layer.xCurrentTimeInt64 = CurrentTimeInt64;
        available = sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
    });
    return available ? kLayerName : nullptr;
}
