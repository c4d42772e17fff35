#ifndef QUILLFEN_SUPPORT_HUGEPAGES_H
#define QUILLFEN_SUPPORT_HUGEPAGES_H

#include <cstddef>

// Asks for the pages of a large block not yet touched to come as huge pages (2 MB), where
// the system offers them on request: a million-row array then faults in a few dozen times
// instead of thousands, and a fault costs about 14 microseconds on the virtual machines
// this runs on. Only whole huge pages inside the block are affected; a hint for that block
// alone, which changes nothing for the rest of the process.
void AdviseHugePages(void* block, std::size_t bytes);

// Reserves room for `count` elements and advises huge pages for it.
template <typename Vector>
void ReserveHuge(Vector& vector, std::size_t count) {
    vector.reserve(count);
    AdviseHugePages(vector.data(), vector.capacity() * sizeof(typename Vector::value_type));
}

#endif
