// Prints vectors of the range filters while debugging: the name, " = ", each lane, a newline.
#pragma once

#include <cstdio>

#include "base/simd.h"

void zrDumpU8x16(uint8x16_t vector, const char* name, FILE* stream);
void zrDumpU8x8(uint8x8_t vector, const char* name, FILE* stream);
void zrDumpU16x8(uint16x8_t vector, const char* name, FILE* stream);
