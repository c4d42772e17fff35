#include "data/common.h"

#include <cstdint>

int shash(const char* text) {
    // Unsigned arithmetic wraps like the 32-bit signed sum the stored names were made with,
    // without the undefined behaviour of signed overflow.
    uint32_t sum = 0;
    if (!text) return 0;
    for (uint32_t position = 1; *text; ++text, ++position)
        sum += position * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
    return static_cast<int32_t>(sum);
}
