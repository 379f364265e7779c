// Moving interleaved byte pairs to and from two separate rows: the step under every chroma split,
// set and conversion. 16 pairs per vector step, the rest one by one.
#pragma once

#include <cstdint>

#include "base/simd.h"

// The first byte of each of `pairs` pairs to `first`, the second to `second`.
inline void zrSplitPairs(const uint8_t* pairsIn, uint8_t* first, uint8_t* second, int64_t pairs) {
  int64_t k = 0;
  for (; k + 16 <= pairs; k += 16) {
    const uint8x16x2_t lanes = zrLoadPairs(pairsIn + 2 * k);
    vst1q_u8(first + k, lanes.val[0]);
    vst1q_u8(second + k, lanes.val[1]);
  }
  for (; k < pairs; ++k) {
    first[k] = pairsIn[2 * k];
    second[k] = pairsIn[2 * k + 1];
  }
}

// first[k], second[k] as the k-th of `pairs` pairs.
inline void zrJoinPairs(const uint8_t* first, const uint8_t* second, uint8_t* pairsOut,
                        int64_t pairs) {
  int64_t k = 0;
  for (; k + 16 <= pairs; k += 16) {
    zrStorePairs(pairsOut + 2 * k, vld1q_u8(first + k), vld1q_u8(second + k));
  }
  for (; k < pairs; ++k) {
    pairsOut[2 * k] = first[k];
    pairsOut[2 * k + 1] = second[k];
  }
}
