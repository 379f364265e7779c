/*
 * Takes a tile through a forward wavelet transform, thresholds the coefficients and runs the same
 * steps backwards. zrWaveletDenoiseTile drives it: decimatedLevel splits the whole tile,
 * zrAtrousDecompose spreads its top-left quadrant over the scratch planes, and after
 * zrThresholdCoefficients the reconstruction retraces both in reverse order. Each lifting step
 * changes one set of rows by a term computed from the other set, so the inverse can recompute that
 * term and take it off again. Both directions must therefore round and wrap identically, in vector
 * and scalar code alike.
 */
#include "filters/sharpen/wavelet_transform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/simd.h"

namespace {

constexpr int kLanes = 8;

// Keeps the low 16 bits, so 40000 becomes -25536. Wrapping rather than saturating is what lets an
// addition be undone by a subtraction.
int16_t wrap16(int32_t value) { return static_cast<int16_t>(value); }

// (c x (int16)(a + b)) >> 9, truncated to 16 bits.
int16_t term(int32_t c, int16_t a, int16_t b) { return wrap16(c * wrap16(a + b) >> 9); }

// ((2 c) x a) >> 9 for the one neighbour at a block's edge.
int16_t edgeTerm(int32_t c, int16_t a) { return wrap16(2 * c * a >> 9); }

// Matches term() lane by lane: the sum wraps at 16 bits, the product is shifted in 32 bits and the
// narrowing drops the upper half. A saturating or rounding variant would make the result depend on
// whether a column falls in the vector loop or the tail.
int16x8_t vectorTerm(int32_t c, int16x8_t a, int16x8_t b) {
  const int16x8_t sum = vaddq_s16(a, b);
  const int32x4_t low = vshrq_n_s32(vmulq_n_s32(zrWidenLow(sum), c), 9);
  const int32x4_t high = vshrq_n_s32(vmulq_n_s32(zrWidenHigh(sum), c), 9);
  return vcombine_s16(vmovn_s32(low), vmovn_s32(high));
}

// target -= t(c; a, b) (or +=) along a row of `count` samples.
void liftRow(int16_t* target, const int16_t* a, const int16_t* b, int32_t c, int count,
             bool subtract) {
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const int16x8_t t = vectorTerm(c, vld1q_s16(a + i), vld1q_s16(b + i));
    const int16x8_t v = vld1q_s16(target + i);
    vst1q_s16(target + i, subtract ? vsubq_s16(v, t) : vaddq_s16(v, t));
  }
  for (; i < count; ++i) {
    const int16_t t = term(c, a[i], b[i]);
    target[i] = wrap16(subtract ? target[i] - t : target[i] + t);
  }
}

void liftEdgeRow(int16_t* target, const int16_t* a, int32_t c, int count, bool subtract) {
  for (int i = 0; i < count; ++i) {
    const int16_t t = edgeTerm(c, a[i]);
    target[i] = wrap16(subtract ? target[i] - t : target[i] + t);
  }
}

// The forward or inverse decimated level over the s x s block at the start of the tile.
void decimatedLevel(int16_t* tile, int16_t* work, int s, int direction, const int32_t* coeffs) {
  // There is one transpose and no second one to undo it, so the forward pass leaves its
  // coefficients transposed. The inverse, running the same sequence, undoes the last pass first,
  // transposes back and then undoes the first pass. The low-low band is the top-left quadrant
  // either way.
  zrLift97Vertical(tile, work, s, direction, coeffs);
  for (int r = 0; r < s; ++r) {
    for (int c = 0; c < s; ++c) tile[c * s + r] = work[r * s + c];
  }
  std::memcpy(work, tile, sizeof(int16_t) * s * s);
  zrLift97Vertical(work, tile, s, direction, coeffs);
}

void transposeInPlace(int16_t* plane, int m, int16_t* temp) { zrTransposeBlock16(plane, m, temp); }

}  // namespace

// A constant column of 100 shows the arithmetic. The first predict gives 100 - (812 x 200 >> 9) =
// -217 in the high rows, the first update 100 + 22 = 122 in the low rows; the second pair ends at
// -1 and 121. No scaling step follows, so low values keep a gain of about 1.23.
void zrLift97Vertical(int16_t* src, int16_t* dst, int n, int direction, const int32_t* coeffs) {
  const int half = n / 2;
  if (direction == 1) {
    for (int k = 0; k < half; ++k) {
      std::memcpy(dst + k * n, src + 2 * k * n, sizeof(int16_t) * n);
      std::memcpy(dst + (half + k) * n, src + (2 * k + 1) * n, sizeof(int16_t) * n);
    }
  }
  int16_t* base = direction == 1 ? dst : src;
  const auto low = [&](int k) { return base + k * n; };
  const auto high = [&](int k) { return base + (half + k) * n; };
  // The last high row has no low row below it and the first low row no high row above it, so each
  // counts its one neighbour twice.
  const auto predict = [&](int32_t c, bool subtract) {
    for (int k = 0; k + 1 < half; ++k) liftRow(high(k), low(k), low(k + 1), c, n, subtract);
    liftEdgeRow(high(half - 1), low(half - 1), c, n, subtract);
  };
  const auto update = [&](int32_t c, bool subtract) {
    liftEdgeRow(low(0), high(0), c, n, subtract);
    for (int k = 1; k < half; ++k) liftRow(low(k), high(k - 1), high(k), c, n, subtract);
  };
  if (direction == 1) {
    for (int pair = 0; pair < 2; ++pair) {
      predict(coeffs[2 * pair], true);
      update(coeffs[2 * pair + 1], false);
    }
    return;
  }
  // The steps are undone in the opposite order with opposite signs, each seeing the neighbour rows
  // exactly as the forward step did. This overwrites src.
  for (int pair = 1; pair >= 0; --pair) {
    update(coeffs[2 * pair + 1], true);
    predict(coeffs[2 * pair], false);
  }
  for (int k = 0; k < half; ++k) {
    std::memcpy(dst + 2 * k * n, low(k), sizeof(int16_t) * n);
    std::memcpy(dst + (2 * k + 1) * n, high(k), sizeof(int16_t) * n);
  }
}

// For m = 8 and dilation 4, right is 4, 5, 6, 7, 6, 5, 4, 3 and left is 4, 3, 2, 1, 0, 1, 2, 3.
// The dilation must not exceed m - 1, or the mirrored indices leave the plane.
void zrAtrousIndexTables(int m, int dilation, int32_t* right, int32_t* left) {
  for (int i = 0; i < m; ++i) {
    right[i] = i + dilation < m - 1 ? i + dilation : 2 * (m - 1) - (i + dilation);
    left[i] = std::abs(i - dilation);
  }
}

void zrAtrousSplit(int16_t* planes, int m, const ZRAtrousPlanes* which, const int32_t* right,
                   const int32_t* left, const int32_t* coeffs) {
  const int size = m * m;
  int16_t* source = planes + which->first * size;
  int16_t* low = planes + which->second * size;
  int16_t* high = planes + which->third * size;
  // Low may be the source plane itself, but high must be a different one. Both begin as full
  // copies, since no rows are dropped at these levels.
  if (low != source) std::memcpy(low, source, sizeof(int16_t) * size);
  std::memcpy(high, source, sizeof(int16_t) * size);
  for (int pair = 0; pair < 2; ++pair) {
    for (int i = 0; i < m; ++i) {
      liftRow(high + i * m, low + right[i] * m, low + left[i] * m, coeffs[2 * pair], m, true);
    }
    for (int i = 0; i < m; ++i) {
      liftRow(low + i * m, high + right[i] * m, high + left[i] * m, coeffs[2 * pair + 1], m, false);
    }
  }
}

// Each branch alone holds enough to rebuild the source, so untouched coefficients give two equal
// copies and an exact mean. After thresholding they differ, and 101 and 104 average to 102.
// Working on copies lets the output replace an input plane.
void zrAtrousMerge(int16_t* planes, int m, const ZRAtrousPlanes* which, const int32_t* right,
                   const int32_t* left, int16_t* workHigh, int16_t* workLow,
                   const int32_t* coeffs) {
  const int size = m * m;
  std::memcpy(workHigh, planes + which->second * size, sizeof(int16_t) * size);
  std::memcpy(workLow, planes + which->first * size, sizeof(int16_t) * size);
  for (int pair = 1; pair >= 0; --pair) {
    for (int i = 0; i < m; ++i) {
      liftRow(workLow + i * m, workHigh + right[i] * m, workHigh + left[i] * m,
              coeffs[2 * pair + 1], m, true);
    }
    for (int i = 0; i < m; ++i) {
      liftRow(workHigh + i * m, workLow + right[i] * m, workLow + left[i] * m, coeffs[2 * pair], m,
              false);
    }
  }
  int16_t* output = planes + which->third * size;
  for (int i = 0; i < size; ++i) output[i] = wrap16((int32_t{workLow[i]} + workHigh[i]) >> 1);
}

void zrAtrousDecompose(const int16_t* tile, int m, const int32_t* levels, int levelCount,
                       ZRWaveletScratch* scratch, const int32_t* coeffs, int tileStride,
                       int undecimatedLevels) {
  int16_t* planes = scratch->planes;
  for (int r = 0; r < m; ++r)
    std::memcpy(planes + r * m, tile + r * tileStride, sizeof(int16_t) * m);
  const int firstUndecimated = levelCount - undecimatedLevels;
  // With levels 3, 2, 1, 0 and three undecimated ones, the passes use dilations 1, 2 and 4 and
  // store their details in planes 5 and 6, then 3 and 4, then 1 and 2. Plane 0 carries the
  // remaining low band from pass to pass and is left transposed after each.
  for (int q = firstUndecimated; q < levelCount; ++q) {
    const int level = levels[q];
    const int dilation = 1 << (levels[firstUndecimated] - level);
    const int plane = 2 * (level - levels[levelCount - 1]);
    zrAtrousIndexTables(m, dilation, scratch->right, scratch->left);
    const ZRAtrousPlanes down{0, 0, plane + 1};
    zrAtrousSplit(planes, m, &down, scratch->right, scratch->left, coeffs);
    transposeInPlace(planes, m, scratch->workTile);
    const ZRAtrousPlanes across{0, 0, plane + 2};
    zrAtrousSplit(planes, m, &across, scratch->right, scratch->left, coeffs);
  }
}

void zrAtrousReconstruct(ZRWaveletScratch* scratch, int16_t* tile, int m, const int32_t* levels,
                         int undecimatedLevels, const int32_t* coeffs, int tileStride) {
  int16_t* planes = scratch->planes;
  // The reversed list 0, 1, 2, 3 visits dilations 4, 2 and 1, finding the same detail planes as
  // the decomposition. Within a level the across split is merged before the down split, with the
  // transpose between them, because it was made last.
  for (int q = 0; q < undecimatedLevels; ++q) {
    const int level = levels[q];
    const int dilation = 1 << (levels[undecimatedLevels - 1] - level);
    const int plane = 2 * (level - levels[0]);
    zrAtrousIndexTables(m, dilation, scratch->right, scratch->left);
    const ZRAtrousPlanes across{0, plane + 2, 0};
    zrAtrousMerge(planes, m, &across, scratch->right, scratch->left, scratch->workTile,
                  scratch->workBand, coeffs);
    transposeInPlace(planes, m, scratch->workTile);
    const ZRAtrousPlanes down{0, plane + 1, 0};
    zrAtrousMerge(planes, m, &down, scratch->right, scratch->left, scratch->workTile,
                  scratch->workBand, coeffs);
  }
  for (int r = 0; r < m; ++r)
    std::memcpy(tile + r * tileStride, planes + r * m, sizeof(int16_t) * m);
}

// With a threshold of 25, 20 and 25 become 0. A value of 40 becomes 15 under 'S', 40 under 'H', 28
// under 'R' and 52 under 'O'; -40 mirrors these.
void zrThresholdCoefficients(int16_t* values, int count, int mode, int16_t threshold) {
  if (mode != 'H' && mode != 'S' && mode != 'R' && mode != 'O') return;
  const int16_t shift = mode == 'S'   ? threshold
                        : mode == 'H' ? int16_t{0}
                                      : static_cast<int16_t>(threshold >> 1);
  // 'O' pushes outward, the others pull inward.
  const int16x8_t inward = vdupq_n_s16(mode == 'O' ? static_cast<int16_t>(-shift) : shift);
  const int16x8_t limit = vdupq_n_s16(threshold);
  const int16x8_t zero = vdupq_n_s16(0);
  for (int i = 0; i + kLanes <= count; i += kLanes) {
    const int16x8_t x = vld1q_s16(values + i);
    const uint16x8_t small = vcleq_s16(vabsq_s16(x), limit);
    const uint16x8_t positive = vcgtq_s16(x, zero);
    const int16x8_t moved = vbslq_s16(positive, vsubq_s16(x, inward), vaddq_s16(x, inward));
    vst1q_s16(values + i, vbslq_s16(small, zero, moved));
  }
}

void zrTransposeBlock16(int16_t* block, int n, int16_t* temp) {
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) temp[c * n + r] = block[r * n + c];
  }
  std::memcpy(block, temp, sizeof(int16_t) * n * n);
}

void zrWaveletDenoiseTile(int16_t* tile, int n, int mode, int threshold, ZRWaveletScratch* scratch,
                          int32_t* levels, int levelCount, const int32_t* coeffs,
                          int undecimatedLevels) {
  const int decimated = levelCount - undecimatedLevels;
  // Exactly one decimated level is supported, and its block must be the whole tile, since
  // decimatedLevel treats rows as packed s apart.
  if (decimated != 1 || undecimatedLevels < 0 || (2 << levels[0]) != n) return;
  const int m = n >> decimated;
  if (m % kLanes != 0) return;
  decimatedLevel(tile, scratch->workTile, n, 1, coeffs);
  zrAtrousDecompose(tile, m, levels, levelCount, scratch, coeffs, n, undecimatedLevels);

  const auto t = static_cast<int16_t>(threshold);
  for (int r = 0; r < n; ++r) {
    // The top-left quadrant is rebuilt from the planes; the rest are the decimated details.
    if (r < m) {
      zrThresholdCoefficients(tile + r * n + m, n - m, mode, t);
    } else {
      zrThresholdCoefficients(tile + r * n, n, mode, t);
    }
  }
  // Covers plane 0, the remaining low band, as well as the two detail planes of each undecimated
  // level: 7 planes of 64 values for a 16 x 16 tile.
  zrThresholdCoefficients(scratch->planes, (2 * undecimatedLevels + 1) * m * m, mode, t);

  // Reconstruction runs from the coarsest level back, and the decimated entry, now last, supplies
  // the block size below.
  std::reverse(levels, levels + levelCount);
  zrAtrousReconstruct(scratch, tile, m, levels, undecimatedLevels, coeffs, n);
  decimatedLevel(tile, scratch->workTile, 2 << levels[levelCount - 1], -1, coeffs);
  std::reverse(levels, levels + levelCount);

  // Thresholding can push rebuilt samples past either end of the range, so they are limited before
  // the caller uses them.
  for (int i = 0; i < n * n; ++i) tile[i] = std::clamp<int16_t>(tile[i], 0, 1023);
}
