/*
 * Rounds a double to a sign and a whole number of millionths, and prints such a pair as
 * six-decimal text, using integer arithmetic once the double is split. The sign travels apart from
 * the number, so a negative zero survives both steps.
 */
#include "model/FixedDecimal.h"

#include <cmath>

bool ToMicros(double v, Micros& micros) {
    if (!std::isfinite(v) || std::fabs(v) >= kExactFixedLimit) return false;
    // -1e-9 rounds to 0 but must still print as -0.000000, and an integer cannot hold that sign.
    micros.negative = std::signbit(v);
    if (v == 0.0) {
        micros.value = 0;
        return true;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(v), &exponent);  // v = fraction * 2^exponent
    // A 53-bit mantissa times 1000000 stays below 2^73, so the product is exact. For 0.5 the
    // mantissa is 2^52 and the shift 53, which gives 500000.
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;  // v = mantissa / 2^shift
    unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
    uint64_t rounded;
    if (shift <= 0) {
        rounded = static_cast<uint64_t>(scaled << -shift);  // |v| < 1e8 keeps this small
    } else if (shift >= 120) {
        rounded = 0;  // far below half a millionth
    } else {
        const unsigned __int128 quotient = scaled >> shift;
        const unsigned __int128 remainder = scaled - (quotient << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        rounded = static_cast<uint64_t>(quotient);
        // A tie goes to the even neighbour: 0.0078125 is 7812.5 millionths and becomes 7812.
        if (remainder > half || (remainder == half && (rounded & 1u))) ++rounded;
    }
    micros.value = micros.negative ? -static_cast<int64_t>(rounded) : static_cast<int64_t>(rounded);
    return true;
}

void MicrosText(const Micros& micros, char* buffer) {
    // Written by hand: index builds format millions of these.
    uint64_t magnitude =
        micros.value < 0 ? static_cast<uint64_t>(-micros.value) : static_cast<uint64_t>(micros.value);
    char digits[24];
    int count = 0;
    // Digits come lowest first, padded to seven: 1234 is stored as 4321000 and read backwards as
    // 0.001234.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude > 0 || count < 7);  // at least one digit before the six decimals
    char* out = buffer;
    if (micros.negative) *out++ = '-';
    for (int i = count - 1; i >= 6; --i) *out++ = digits[i];
    *out++ = '.';
    for (int i = 5; i >= 0; --i) *out++ = digits[i];
    *out = '\0';
}

std::string MicrosText(const Micros& micros) {
    char buffer[32];
    MicrosText(micros, buffer);
    return buffer;
}
