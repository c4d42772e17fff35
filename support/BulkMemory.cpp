#include "support/BulkMemory.h"

#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::mutex gScopeLock;
int gOpenScopes = 0;

#if defined(__GLIBC__)
// The allocator's documented defaults, restored when the last scope ends.
const int kDefaultMmapThreshold = 128 * 1024;
const int kDefaultTrimThreshold = 128 * 1024;
const int kDefaultTopPad = 128 * 1024;
// Largest blocks still served from the heap (the allocator accepts up to 32 MB here);
// freed memory kept up to 1 GB; the heap grows 64 MB at a time.
const int kBulkMmapThreshold = 32 * 1024 * 1024;
const int kBulkTrimThreshold = 1024 * 1024 * 1024;
const int kBulkTopPad = 64 * 1024 * 1024;
#endif

}  // namespace

BulkMemoryScope::BulkMemoryScope() {
    std::lock_guard<std::mutex> guard(gScopeLock);
    if (gOpenScopes++ > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kBulkMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kBulkTrimThreshold);
    mallopt(M_TOP_PAD, kBulkTopPad);
#endif
}

BulkMemoryScope::~BulkMemoryScope() {
    std::lock_guard<std::mutex> guard(gScopeLock);
    if (--gOpenScopes > 0) return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    malloc_trim(0);
#endif
}

void AdviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t huge = 2u << 20;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
    if (block && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
