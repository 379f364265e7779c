// Size-indexed kernel sets for the multi-scale separable blurs, and the disc masks of the disc
// filters. A set is two or three pairs of a row kernel and a column kernel; together the pairs act
// as one n x n kernel whose taps sum to S, the sum over the pairs of (row sum) x (column sum).
#pragma once

#include <cstdint>

// The largest kernel and disc.
inline constexpr int32_t kMaxBlurSize = 40;

// Sizes 1 to 20 (1 and 2 share a set); any other size gets a 21-tap set with S = 727,635. Each
// kernel has max(n, 2) taps. The second kernel is zero up to size 5.
void zrGetTwoPairKernels20(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                           int32_t* S);
// Sizes 1 to 40 (1 and 2 share a set); for any other size the outputs are left as they are.
void zrGetTwoPairKernels40(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                           int32_t* S);
// Sizes 1 to 20 (1 to 3 share a set), pairs (k1, k4), (k2, k5), (k3, k6), max(n, 3) taps; any
// other size gets a 21-tap set (set A's with S = 557,591). With reverse set, each kernel of the
// chosen set is reversed in place over its first min(n, taps) taps, in the shared table, so a
// second call with the flag restores it. No other thread may read the table meanwhile.
void zrGetThreePairKernelsA(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                            int16_t** k5, int16_t** k6, int32_t* S, int32_t reverse);
void zrGetThreePairKernelsB(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                            int16_t** k5, int16_t** k6, int32_t* S, int32_t reverse);

// A d x d mask of 1 inside the disc and 0 outside, row by row: cell (i, j) is 1 when
// (i - c)^2 + (j - c)^2 <= (d / 2)^2, c = (d - 1) / 2. Diameters 1 and 2 share the 2 x 2 mask of
// ones; diameters outside 1..40 get the mask of 21.
void zrGetDiscMask(int32_t d, const uint8_t** mask);
