#ifndef QUILLFEN_DATA_COMMON_H
#define QUILLFEN_DATA_COMMON_H

// Weighted byte sum that names stored index tables: sum of position (from 1) times the
// byte taken as signed char, wrapping as a 32-bit signed integer. Datasets on disk depend
// on this exact value.
int shash(const char* text);

#endif
