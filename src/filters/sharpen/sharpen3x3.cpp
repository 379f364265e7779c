/*
 * Sharpens a plane with a fixed 3 x 3 kernel, blended with the original by a weight taken from the
 * strength. The entry point checks the planes, copies those too small to filter, and otherwise
 * runs the row loop directly or as row bands on the pool. Within a row, NEON handles groups of
 * eight pixels and a scalar routine the first pixel and the tail. Bands write their own rows of
 * dst but read a source row past each end, so src must not change meanwhile.
 */
#include "filters/sharpen/sharpen3x3.h"

#include <algorithm>
#include <utility>

#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"

namespace {

constexpr int kLanes = 8;

// A beyond this keeps every product inside 32 bits; the engine's strengths give at most 21.
constexpr int32_t kMaxBlendWeight = 1 << 16;

// Truncates: strength 0 gives 2.56, so 2, and strength 10 gives 15.36, so 15.
int32_t blendWeight(float strength) {
  const float scaled = (0.02f + strength * 0.01f) * 128.0f;
  return std::clamp(zrTruncToInt(scaled), -kMaxBlendWeight, kMaxBlendWeight);
}

struct RowTriple {
  const uint8_t* above;
  const uint8_t* centre;
  const uint8_t* below;
};

// The kernel's weights add up to 1 and the blend weights to 128, so a flat area comes out
// unchanged. Centre 100 among neighbours of 90 with weightA 15 gives 1300 - 720 - 360 = 220, then
// (113 x 100 + 15 x 220) >> 7 = 114.
int32_t sharpenPixel(const RowTriple& rows, int x, int width, int32_t weightA, int32_t weightB) {
  const int left = x > 0 ? x - 1 : 0;
  const int right = x < width - 1 ? x + 1 : width - 1;
  const int32_t centre = rows.centre[x];
  const int32_t edges = rows.centre[left] + rows.centre[right] + rows.above[x] + rows.below[x];
  const int32_t diagonals =
      rows.above[left] + rows.above[right] + rows.below[left] + rows.below[right];
  const int32_t sharpened = 13 * centre - 2 * edges - diagonals;
  return std::clamp((weightB * centre + weightA * sharpened) >> 7, 0, 255);
}

void sharpenRow(const RowTriple& rows, uint8_t* out, int width, int32_t weightA, int32_t weightB) {
  // A group would read the column left of this one, so it takes the scalar path, which repeats the
  // edge.
  out[0] = static_cast<uint8_t>(sharpenPixel(rows, 0, width, weightA, weightB));
  const int32x4_t a = vdupq_n_s32(weightA);
  const int32x4_t b = vdupq_n_s32(weightB);
  int x = 1;
  // A group reads one column either side of itself, all inside the row.
  for (; x + kLanes < width; x += kLanes) {
    const auto column = [&](int offset) {
      const int16x8_t vertical = vreinterpretq_s16_u16(vaddq_u16(
          zrLoadWidened(rows.above + x + offset), zrLoadWidened(rows.below + x + offset)));
      const int16x8_t centre = vreinterpretq_s16_u16(zrLoadWidened(rows.centre + x + offset));
      return std::pair{vertical, centre};
    };
    const auto [verticalLeft, centreLeft] = column(-1);
    const auto [vertical, centre] = column(0);
    const auto [verticalRight, centreRight] = column(1);
    // 13 c - 2 (left + right + above + below) - (the four diagonals)
    const int16x8_t edges = vaddq_s16(vaddq_s16(centreLeft, centreRight), vertical);
    const int16x8_t diagonals = vaddq_s16(verticalLeft, verticalRight);
    // Stays between -3060 and 3315, so 16 bits are enough; products with the weights may not fit,
    // hence the 32-bit blend.
    const int16x8_t sharpened =
        vsubq_s16(vsubq_s16(vmulq_n_s16(centre, 13), vshlq_n_s16(edges, 1)), diagonals);
    const auto blend = [&](int32x4_t c, int32x4_t l) {
      return vaddq_s32(vmulq_s32(b, c), vmulq_s32(a, l));
    };
    const int16x8_t blended = zrNarrowToInt16(blend(zrWidenLow(centre), zrWidenLow(sharpened)),
                                              blend(zrWidenHigh(centre), zrWidenHigh(sharpened)));
    zrStoreNarrowed(out + x, vshrq_n_s16(blended, 7));
  }
  for (; x < width; ++x)
    out[x] = static_cast<uint8_t>(sharpenPixel(rows, x, width, weightA, weightB));
}

}  // namespace

void zrSharpen3x3Rows(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int endRow,
                      float strength) {
  const int width = src->width;
  const int height = src->height;
  const int32_t weightA = blendWeight(strength);
  const int32_t weightB = 128 - weightA;
  for (int y = std::max(firstRow, 0); y < std::min(endRow, height); ++y) {
    // Rows mirror about the edge row without repeating it.
    const int above = y > 0 ? y - 1 : 1;
    // The mirror needs at least two rows, which zrSharpen3x3_13 ensures by copying lower planes
    // instead.
    const int below = y < height - 1 ? y + 1 : height - 2;
    const RowTriple rows{src->row(above), src->row(y), src->row(below)};
    // Rows of dst are taken as packed at src's width, without padding.
    sharpenRow(rows, dst->data + static_cast<ptrdiff_t>(y) * width, width, weightA, weightB);
  }
}

void zrSharpen3x3Band(ZRSharpen3x3Job* job) {
  zrSharpen3x3Rows(job->src, job->dst, job->firstRow, job->endRow, job->strength);
}

// The bounds come from the plane's height, not from the job's own range, so a job for some of the
// rows would still be split over the whole plane.
int zrSplitSharpenRows(int part, int parts, int, ZRSharpen3x3Job* copy) {
  const int32_t height = copy->src->height;
  const ZRSpan rows = zrProportionalShare(part, parts, {0, height});
  copy->firstRow = rows.first;
  copy->endRow = rows.end;
  return 0;
}

void zrSharpen3x3_13(const ZRGrayImage* src, ZRGrayImage* dst, float strength, int threads) {
  if (!zrCheckPlanePair(src, dst, "zrSharpen3x3_13")) return;
  if (src->width < 8 || src->height < 2) {
    zrCopyPlane(src, dst);
    return;
  }
  if (threads <= 1) {
    zrSharpen3x3Rows(src, dst, 0, src->height, strength);
    return;
  }
  zrRunJob<zrSharpen3x3Band, zrSplitSharpenRows>(
      ZRSharpen3x3Job{src, dst, 0, src->height, strength}, threads);
}
