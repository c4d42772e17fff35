#ifndef QUILLFEN_MODEL_FIXEDDECIMAL_H
#define QUILLFEN_MODEL_FIXEDDECIMAL_H

#include <cstdint>
#include <string>

// Numbers written into index tables as six-decimal text ("%f"). Neighbouring cells are
// found by equality of such texts, so the fast index build works on the exact integer
// number of millionths that "%f" prints, without formatting and parsing every value.
struct Micros {
    int64_t value = 0;      // the printed number times 1 000 000
    bool negative = false;  // the text starts with '-' (also for "-0.000000")
};

// The largest magnitude the fast build handles exactly: below it, distinct six-decimal
// texts are distinct doubles and "%f" of a parsed text gives the text back.
constexpr double kExactFixedLimit = 1.0e8;

// "%f" rounding of v (round half to even on the exact binary value, as printf does).
// False for NaN, infinities and magnitudes from kExactFixedLimit up.
bool ToMicros(double v, Micros& micros);

// The "%f" text of a value given in millionths.
std::string MicrosText(const Micros& micros);
void MicrosText(const Micros& micros, char* buffer);  // buffer of at least 32 bytes

// The double nearest to the printed text (what a correctly rounding parser gives).
inline double MicrosToDouble(const Micros& micros) {
    const double magnitude = static_cast<double>(micros.value) / 1000000.0;
    return micros.negative && micros.value == 0 ? -0.0 : magnitude;
}

#endif
