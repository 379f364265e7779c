// How far the chroma of a frame spreads around its neutral value.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Samples every 4th pixel of every 4th row of u and then of v, leaving out a margin of a tenth of
// the size (at most 60) on the right and at the bottom. *spread becomes one more than the last
// level d of the histogram of |c - 128| whose running count still lies below percentile x samples,
// and is left alone when no level does. *offsetU and *offsetV become 128 less the mean of each
// plane's samples, 0 when the window is empty. u and v have one size.
void zrMeasureChromaSpread(const ZRGrayImage* u, const ZRGrayImage* v, int32_t* spread,
                           int32_t* offsetU, int32_t* offsetV, float percentile);

// The same for 10-bit planes around 512, without the offsets. Samples above 1023 count as 1023.
void zrMeasureChromaSpread_10Bit(const ZRGray16Image* u, const ZRGray16Image* v, int32_t* out,
                                 float fraction);

// Counts both bytes of every 16th pair of a buffer of pairsPerRow x rows interleaved chroma pairs.
// *spread becomes d + 1 for the widest band 128 - d to 128 + d (d from 1) whose count still lies
// below fraction x samples, and is left alone when none does.
void zrInterleavedChromaSpread(const uint8_t* chroma, int32_t pairsPerRow, int32_t rows,
                               int32_t* spread, float fraction);
