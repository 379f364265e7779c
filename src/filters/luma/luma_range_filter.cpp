/*
 * Smooths a luma plane in three steps: a vector kernel filters the interior, a scalar filter does
 * the frame, and a blend mixes the result with the source by strength and optional weights. The
 * first two read only src and write dst. The blend reads dst as well and overwrites it, so it must
 * come last and touch each pixel once. Kernel and blend can run in row bands, but a job's endRow
 * is inclusive for the kernel and exclusive for the blend.
 */
#include "filters/luma/luma_range_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "filters/luma/frame_range_filter.h"
#include "filters/luma/scaled_blend.h"
#include "filters/luma/window_range_filter.h"

namespace {

// In the frame filter a neighbour 10 away from the pixel weighs 20, and one 30 or more away weighs
// nothing. The limit is also the pixel's own weight there, so it must stay above 0 to keep the
// divisor from being zero.
constexpr int32_t kLimit = 30;
constexpr int32_t kMinWidth = 32;
// Two frame strips of four rows and at least one interior row between them.
constexpr int32_t kMinHeight = 9;
// Rows and columns of the frame that the kernel does not reach.
constexpr int32_t kFrameRows = 4;
constexpr int32_t kFrameColumns = 6;

// The frame's 14 samples around the shifted column, by row offset; the pixel itself comes on top.
constexpr std::array<ZRFrameTap, 14> kFrameTaps = {{{-4, -2},
                                                    {-4, 2},
                                                    {-2, -4},
                                                    {-2, 0},
                                                    {-2, 4},
                                                    {0, -6},
                                                    {0, -1},
                                                    {0, 1},
                                                    {0, 6},
                                                    {2, -4},
                                                    {2, 0},
                                                    {2, 4},
                                                    {4, -2},
                                                    {4, 2}}};

// Maps strength 0 to 10 onto a share of 0 to 128, rounded down: 3 gives 38 and 5 gives 64.
int32_t uniformBlend(int32_t strength) {
  return static_cast<int32_t>(static_cast<float>(strength) / 10.0f * 128.0f);
}

// dst = (b dst + (128 - b) src) >> 7 over the row's whole groups of eight; b is given per group.
template <class BlendAt>
void blendRow(const uint8_t* src, uint8_t* dst, int32_t width, const BlendAt& blendAt) {
  const uint16x8_t full = vdupq_n_u16(128);
  for (int32_t x = 0; x + 8 <= width; x += 8) {
    const uint16x8_t share = blendAt(x);
    // A share must not exceed 128, or full - share wraps around. Within that range the sum is at
    // most 128 * 255 = 32,640 and fits 16 bits. With share 64, a filtered 100 and a source 103
    // give 12,992 >> 7 = 101.
    const uint16x8_t mixed = vmlaq_u16(vmulq_u16(share, zrLoadWidened(dst + x)),
                                       vsubq_u16(full, share), zrLoadWidened(src + x));
    zrStoreNarrowed(dst + x, vreinterpretq_s16_u16(vshrq_n_u16(mixed, 7)));
  }
}

// The fixed-scale blends: one weight byte per `scale` x `scale` pixels.
template <int32_t Scale>
void blendWeightsFixed(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                       const ZRGrayImage* weights, int32_t strength) {
  const int32_t width = src->width;
  const int32_t base = uniformBlend(strength);
  // The weight plane's own width is not consulted: its rows must lie width / Scale bytes apart.
  const int32_t weightStride = width / Scale;
  const int32_t groups = (end - first) / Scale;
  for (int32_t group = 0; group < groups; ++group) {
    // first must be a multiple of Scale, or the weight rows would be out of step with the pixel
    // rows. For Scale 4, first = 8 starts at weight row 2.
    const uint8_t* weightRow =
        weights->data + static_cast<ptrdiff_t>(first / Scale + group) * weightStride;
    for (int32_t i = 0; i < Scale; ++i) {
      const int32_t y = first + group * Scale + i;
      blendRow(src->row(y), dst->row(y), width, [&](int32_t x) {
        uint16_t shares[8];
        for (int32_t lane = 0; lane < 8; ++lane) {
          // At strength 5 the base is 64, so a weight of 4 gives 116 and a weight of 5 is capped
          // from 129 to 128. For Scale 4, the group at x = 8 takes lanes 0 to 3 from weight 2 and
          // lanes 4 to 7 from weight 3.
          shares[lane] =
              static_cast<uint16_t>(std::min(128, base + 13 * weightRow[(x + lane) / Scale]));
        }
        return vld1q_u16(shares);
      });
    }
  }
}

void blendBand(const ZRLumaFilterJob& job) {
  const ZRGrayImage* src = job.src;
  const ZRGrayImage* weights =
      job.weights && job.weights->data && job.weights->width > 0 && job.weights->height > 0
          ? job.weights
          : nullptr;
  if (!weights) {
    zrLumaBlendUniform(src, job.dst, job.firstRow, job.endRow, job.strength);
    return;
  }
  // The larger of the two ratios picks the path, and only exact 1, 2 and 4 take the fixed ones:
  // 1920 x 1080 with 480 x 270 weights gives 4. The check above for empty weights keeps the
  // divisors from being zero.
  const float scale =
      std::max(static_cast<float>(src->width) / static_cast<float>(weights->width),
               static_cast<float>(src->height) / static_cast<float>(weights->height));
  if (scale == 1.0f) {
    zrLumaBlendWeights1x(src, job.dst, job.firstRow, job.endRow, weights, job.strength);
  } else if (scale == 2.0f) {
    zrLumaBlendWeights2x(src, job.dst, job.firstRow, job.endRow, weights, job.strength);
  } else if (scale == 4.0f) {
    zrLumaBlendWeights4x(src, job.dst, job.firstRow, job.endRow, weights, job.strength);
  } else {
    zrLumaBlendWeightsScaled(src, job.dst, weights, 0, src->width, job.firstRow, job.endRow,
                             job.strength);
  }
}

}  // namespace

// The first column the frame filter takes on the right. It never lies past the kernel's end, so no
// gap is left, but it can lie before it. At width 46 both are 22; at width 48 the kernel writes up
// to column 37 and the frame still starts at 22. Below 46 the frame filter redoes everything from
// column 6.
int32_t zrLumaRightFrameStart(int32_t width) {
  return width < 46 ? kFrameColumns : ((width - 46) & ~15) + 22;
}

void zrLumaRangeKernelNEON(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                           int32_t lastRow) {
  const int32_t width = src->width;
  // Groups start at column 6 and end at least ten columns before the right edge.
  const int32_t steps = (width - 16) / 16;
  // Both row arguments are inclusive and name the range the kernel may read; it writes four rows
  // less at each end.
  for (int32_t y = firstRow + kFrameRows; y <= lastRow - kFrameRows; ++y) {
    uint8_t* out = dst->row(y);
    for (int32_t step = 0; step < steps; ++step) {
      const int32_t x = kFrameColumns + 16 * step;
      const uint8_t* rows[5];
      for (size_t r = 0; r < kLumaKernelRows.size(); ++r)
        rows[r] = src->row(y + kLumaKernelRows[r]) + x;
      const uint8x16_t filtered =
          zrWindowRangeFilter16<kLumaKernelTaps, ZRWindowQuotient::kEstimate>(
              rows, 2, static_cast<uint8_t>(kLimit));
      vst1q_u8(out + x, filtered);
    }
  }
}

void zrSplitLumaKernelBands(int part, int parts, bool, ZRLumaFilterJob& job) {
  // The bands overlap by the kernel's reach and write adjacent rows.
  const int32_t last = job.endRow;
  if (part < 0) {
    job.firstRow = 0;
    job.endRow = 0;
    return;
  }
  const int32_t per = last / std::max(parts, 1);
  const int32_t first = part * per;
  job.firstRow = first;
  // The 7 extra rows make each band write exactly `per` rows. With last = 99 and 4 parts, part 0
  // spans 0 to 31 and writes 4 to 27, part 1 spans 24 to 55 and writes 28 to 51, and the last part
  // writes 76 to 95.
  job.endRow = part == parts - 1 ? last : std::min(first + per + 7, last);
  if (first > last) job.endRow = -1;
}

void zrLumaKernelBandBody(const ZRLumaFilterJob& job) {
  zrLumaRangeKernelNEON(job.src, job.dst, job.firstRow, job.endRow);
}

void zrLumaRangeEdges(const ZRGrayImage* src, ZRGrayImage* dst, int32_t x0, int32_t x1, int32_t y0,
                      int32_t y1) {
  const int32_t height = src->height;
  // Rows outside the plane repeat the edge row: for y = 1 the offset -4 reads row 0.
  zrShiftedFrameFilter(*src, *dst, kFrameTaps, kLimit, x0, x1, y0, y1,
                       [&](int32_t y, int32_t dy) { return std::clamp(y + dy, 0, height - 1); });
}

void zrSplitLumaWeightBands(int part, int parts, bool, ZRLumaFilterJob& job) {
  const int32_t height = job.endRow;
  // A multiple of 4 suits the coarsest fixed weight scale, where a weight row covers four pixel
  // rows: 1080 rows in 8 parts give 135, cut to 132. The minimum of 4 avoids a band size of zero
  // when parts are many.
  const int32_t per = std::max(height / std::max(parts, 1) / 4 * 4, 4);
  const ZRSpan band = zrFixedShare(part, parts, {0, height}, per);
  job.firstRow = band.first;
  job.endRow = band.end;
}

void zrLumaWeightBandBody(const ZRLumaFilterJob& job) { blendBand(job); }

// The strength must already be within 0 to 10, as it is not clamped here.
void zrLumaBlendUniform(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                        int32_t strength) {
  const uint16x8_t share = vdupq_n_u16(static_cast<uint16_t>(uniformBlend(strength)));
  for (int32_t y = first; y < end; ++y) {
    blendRow(src->row(y), dst->row(y), src->width, [&](int32_t) { return share; });
  }
}

void zrLumaBlendWeights1x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength) {
  blendWeightsFixed<1>(src, dst, first, end, weights, strength);
}

void zrLumaBlendWeights2x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength) {
  blendWeightsFixed<2>(src, dst, first, end, weights, strength);
}

void zrLumaBlendWeights4x(const ZRGrayImage* src, ZRGrayImage* dst, int32_t first, int32_t end,
                          const ZRGrayImage* weights, int32_t strength) {
  blendWeightsFixed<4>(src, dst, first, end, weights, strength);
}

void zrLumaBlendWeightsScaled(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                              int32_t x0, int32_t x1, int32_t first, int32_t end,
                              int32_t strength) {
  zrBlendByScaledWeights<16>(*src, *dst, weights, x0, x1, first, end, strength);
}

void zrLuminanceFilter(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                       int32_t strength, int32_t threads) {
  if (!zrDistinctPlanesOfOneSize("zrLuminanceFilter", src, dst)) return;
  const int32_t width = src->width;
  const int32_t height = src->height;
  if (width < kMinWidth || height < kMinHeight) {
    std::memcpy(dst->data, src->data, src->area());
    return;
  }
  strength = std::clamp(strength, 0, 10);
  {
    const ZRProfileScope stage("paapilu");
    const ZRLumaFilterJob job{src, dst, weights, height - 1, 0, strength};
    if (threads == 0 || threads == 1) {
      zrLumaKernelBandBody(job);
    } else {
      zrRunParallelOrTemporary<zrLumaKernelBandBody, zrSplitLumaKernelBands>(job, threads);
    }
  }
  {
    const ZRProfileScope stage("pilu reunat c");
    // The four rectangles do not overlap one another, but the right one can cover columns the
    // kernel has written. They therefore run after the kernel, and the frame's value stands.
    zrLumaRangeEdges(src, dst, 0, width, 0, kFrameRows);
    zrLumaRangeEdges(src, dst, 0, width, height - kFrameRows, height);
    zrLumaRangeEdges(src, dst, 0, kFrameColumns, kFrameRows, height - kFrameRows);
    zrLumaRangeEdges(src, dst, zrLumaRightFrameStart(width), width, kFrameRows,
                     height - kFrameRows);
  }
  const ZRProfileScope stage("pilun painotus");
  // The blend takes height as its exclusive end, where the kernel job took height - 1.
  const ZRLumaFilterJob job{src, dst, weights, height, 0, strength};
  if (threads == 0 || threads == 1) {
    zrLumaWeightBandBody(job);
  } else {
    zrRunParallelOrTemporary<zrLumaWeightBandBody, zrSplitLumaWeightBands>(job, threads);
  }
}
