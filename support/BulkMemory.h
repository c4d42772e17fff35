#ifndef QUILLFEN_SUPPORT_BULKMEMORY_H
#define QUILLFEN_SUPPORT_BULKMEMORY_H

#include <cstddef>

// While one exists, memory freed by the process is kept for reuse rather than handed back
// to the system at once, and large blocks come from the heap rather than from mappings of
// their own. A bulk build (index tables of a million rows) frees and allocates hundreds of
// megabytes in turn: its page cache, its index sorts, its row arrays. Given back and taken
// again, every page of that faults in anew, which on a virtual machine costs as much as
// the build's own work. When the last scope ends the allocator's usual settings return and
// what is left over is released.
//
// Scopes nest and may be opened on any thread; the setting is the whole process's.
class BulkMemoryScope {
public:
    BulkMemoryScope();
    ~BulkMemoryScope();
    BulkMemoryScope(const BulkMemoryScope&) = delete;
    BulkMemoryScope& operator=(const BulkMemoryScope&) = delete;
};

// Asks for the pages of a large block not yet touched to come as huge pages (2 MB), where
// the system offers them on request: a million-row array then faults in a few dozen times
// instead of thousands. Only whole huge pages inside the block are affected; a hint only.
void AdviseHugePages(void* block, std::size_t bytes);

// Reserves room for `count` elements and advises huge pages for it.
template <typename Vector>
void ReserveHuge(Vector& vector, std::size_t count) {
    vector.reserve(count);
    AdviseHugePages(vector.data(), vector.capacity() * sizeof(typename Vector::value_type));
}

#endif
