/*
 * Replaces pixels of a grey plane by a blend with the range-weighted mean of their sparse
 * neighbours. The filters share one rectangle loop: its template arguments fix how neighbours are
 * read and how the blend rounds, and a rule object turns each block's weight into a limit and a
 * blend. The block-weight filter runs its interior in parallel row bands, then the frame with
 * clamped reads. Bands and strips need no order among themselves, since results never feed back
 * into src.
 */
#include "filters/luma/sparse_range_filter.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/work_split.h"
#include "filters/luma/neighbour_sets.h"
#include "filters/luma/plane_checks.h"
#include "filters/luma/range_rules.h"
#include "filters/luma/sparse_range_pixel.h"

namespace {

// Every neighbour lies within this many pixels.
constexpr int32_t kReach = 15;

// The rectangle is cut to the plane first, so strips may stick out or be empty. With kInside the
// neighbour reads are unchecked, and the caller must stay 15 pixels from each edge. One weight
// serves 8 columns: x 16 to 23 use entry 2.
template <ZRNeighbourReach Reach, ZRBlendRounding Rounding, class Rule>
void filterRect(const ZRGrayImage& src, ZRGrayImage& dst, const ZRBlockWeights& weights,
                ZRNeighbourSet set, Rule rule, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, src.width);
  y1 = std::min(y1, src.height);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* blockRow = weights.rowOf(y);
    uint8_t* out = dst.row(y);
    for (int32_t x = x0; x < x1; ++x) {
      out[x] = zrSparseRangePixel<uint8_t, Reach, Rounding>(src, x, y, set,
                                                            rule.at(weights.at(blockRow, x >> 3)));
    }
  }
}

}  // namespace

void zrExtraWeightFilterInterior(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* mask,
                                 int32_t mode, int32_t firstRow, int32_t endRow) {
  if (src->width < 2 * kReach + 1) return;
  filterRect<ZRNeighbourReach::kInside, ZRBlendRounding::kDown>(
      *src, *dst, ZRBlockWeights(mask), zrNeighbourSetForMode(mode), ZRBlockWeightRule{}, kReach,
      src->width - kReach, firstRow, endRow);
}

void zrExtraWeightFilterClamped(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* mask,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  filterRect<ZRNeighbourReach::kClamped, ZRBlendRounding::kDown>(
      *src, *dst, ZRBlockWeights(mask), kNeighbourOffsets24, ZRBlockWeightRule{}, x0, x1, y0, y1);
}

void zrExtraWeightBandBody(const ZRExtraWeightJob& job) {
  zrExtraWeightFilterInterior(job.src, job.dst, job.mask, 1, job.firstRow, job.endRow);
}

void zrSplitExtraWeightBands(int part, int parts, bool, ZRExtraWeightJob& job) {
  const int32_t end = job.endRow;
  // The share counts rows from 15 on, not from 0: with end 85 and 4 parts it is 70 / 4 = 17. The
  // max avoids a division by zero parts.
  const ZRSpan band = zrFixedShare(part, parts, {kReach, end}, (end - kReach) / std::max(parts, 1));
  job.firstRow = band.first;
  job.endRow = band.end;
}

void zrLuminanceFilterCPU_extraWeight(const ZRGrayImage* src, ZRGrayImage* dst, int32_t,
                                      const ZRGrayImage* mask, float, float, int32_t, int32_t,
                                      int32_t threads) {
  if (!zrDistinctPlanesOfOneSize("zrLuminanceFilterCPU_extraWeight", src, dst)) return;
  const int32_t width = src->width;
  const int32_t height = src->height;
  {
    const ZRProfileScope stage("zrLuminanceFilterCPU_extraWeight");
    if (height > 2 * kReach) {
      // The initialiser follows the struct's order, endRow before firstRow.
      zrRunParallelOrTemporary<zrExtraWeightBandBody, zrSplitExtraWeightBands>(
          ZRExtraWeightJob{src, dst, mask, height - kReach, kReach}, threads);
    }
  }
  const ZRProfileScope stage("zrLuminanceFilterCPU_extraWeight reunat c");
  // These strips also cover planes without an interior: at height 20 the first two take rows 0 to
  // 14 and 5 to 19, the shared rows getting equal values twice, and the side strips are empty.
  zrExtraWeightFilterClamped(src, dst, mask, 0, width, 0, kReach);
  zrExtraWeightFilterClamped(src, dst, mask, 0, width, height - kReach, height);
  zrExtraWeightFilterClamped(src, dst, mask, 0, kReach, kReach, height - kReach);
  zrExtraWeightFilterClamped(src, dst, mask, width - kReach, width, kReach, height - kReach);
}

void zrLuminanceFilterCPU(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* mask,
                          float strength, int32_t mode) {
  if (!zrDistinctPlanesOfOneSize("zrLuminanceFilterCPU", src, dst)) return;
  if (src->width < 2 * kReach + 1 || src->height < 2 * kReach + 1) return;
  filterRect<ZRNeighbourReach::kInside, ZRBlendRounding::kDown>(
      *src, *dst, ZRBlockWeights(mask), zrNeighbourSetForMode(mode), ZRStrengthRule(strength),
      kReach, src->width - kReach, kReach, src->height - kReach);
}

void zrLuminanceFilterCPUClamped(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* mask,
                                 float strength) {
  if (!zrDistinctPlanesOfOneSize("zrLuminanceFilterCPUClamped", src, dst)) return;
  filterRect<ZRNeighbourReach::kClamped, ZRBlendRounding::kNearest>(
      *src, *dst, ZRBlockWeights(mask), kNeighbourOffsets24_10Bit, ZRStrengthRule(strength), 0,
      src->width, 0, src->height);
}

int32_t zrDivideU8(int32_t numerator, int32_t denominator) {
  if (denominator <= 0 || numerator < 0) return 0;
  // Each step is the denominator shifted left by the bit, in 64 bits so that it cannot overflow.
  // For 1000 / 300, bit 1 takes 600 and bit 0 takes 300, giving 3 with 100 left over.
  const int64_t scaled = int64_t{denominator} << 7;
  int64_t rest = numerator;
  int32_t quotient = 0;
  for (int bit = 7; bit >= 0; --bit) {
    const int64_t step = scaled >> (7 - bit);
    if (rest >= step) {
      rest -= step;
      quotient |= 1 << bit;
    }
  }
  return quotient;
}
