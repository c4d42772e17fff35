#include "tests/common/CountedSleeps.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<long long> gRequestedMicroseconds{0};
std::atomic<bool> gCounting{false};
sqlite3_vfs* gReal = nullptr;
// Connections opened through it may outlive the counting: it stays registered, passing
// sleeps on to the real layer once counting stops.
sqlite3_vfs gCounted;

int CountedSleep(sqlite3_vfs*, int microseconds) {
    if (!gCounting.load()) return gReal->xSleep(gReal, microseconds);
    gRequestedMicroseconds += microseconds;
    return microseconds;
}

}  // namespace

CountedSleeps::CountedSleeps() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        gReal = sqlite3_vfs_find(nullptr);
        gCounted = *gReal;  // the real layer's methods and data, which do not depend on its address
        gCounted.zName = "counted-sleeps";
        gCounted.pNext = nullptr;
        gCounted.xSleep = CountedSleep;
    });
    gRequestedMicroseconds = 0;
    gCounting = true;
    sqlite3_vfs_register(&gCounted, 1);
}

CountedSleeps::~CountedSleeps() {
    gCounting = false;
    sqlite3_vfs_register(gReal, 1);
}

long long CountedSleeps::RequestedMilliseconds() const { return gRequestedMicroseconds.load() / 1000; }
