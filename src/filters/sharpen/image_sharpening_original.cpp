/*
 * Sharpens an 8-bit plane by adding back its difference from a blurred copy, in three passes over
 * one pair of planes. The interior pass reads src and writes dst with NEON lanes, the weighting
 * pass mixes src back into dst as the mask asks, and the frame pass fills the border rows and
 * columns. The frame pass must come last, because it rewrites the frame of src, which the other
 * two still read. A job struct carries the arguments, and runPass runs it whole on the caller or
 * split by rows over threads.
 */
#include "filters/sharpen/image_sharpening_original.h"

#include <algorithm>

#include "base/profile.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "filters/sharpen/plane_checks.h"
#include "filters/sharpen/unsharp_pixel.h"

namespace {

constexpr int kLanes = 8;

// Gains at steps of 1/8. Beyond strength 60 or noise level 214 the 16-bit lanes would overflow,
// so those count as their limits.
struct OriginalGains {
  // Strength in eighths, cut toward zero: 1.3 becomes 10 and acts as 1.25.
  int32_t gainQ3;
  // In quarter levels, like the detail it clamps. The cap of 321 comes from the multiplication by
  // 102 in interiorGroup: 321 * 102 = 32742 fits a signed 16-bit lane, 322 * 102 = 32844 does not.
  int32_t coreLimit;
};

OriginalGains originalGains(float strength, float noiseLevel) {
  return {std::clamp(zrTruncToInt(8.0f * strength), -480, 480),
          std::clamp(zrTruncToInt(1.5f * noiseLevel), -321, 321)};
}

// Must agree with the tap radius of the mode: the interior pass leaves this many rows at top and
// bottom, and the frame pass fills them.
int borderForMode(int mode) { return mode == 7 ? 3 : 2; }

// Eight columns starting Shift columns into the sixteen that current and next hold together.
template <int Shift>
uint16x8_t window(uint16x8_t current, uint16x8_t next) {
  if constexpr (Shift == 0) {
    return current;
  } else {
    return vextq_u16(current, next, Shift);
  }
}

// The truncated vertical blur of eight columns.
template <int Radius>
uint16x8_t verticalBlur(const uint8_t* const rows[7], const ZRUnsharpTaps& taps, int x) {
  // taps[0] weighs the middle row and taps[k] the two rows k away. With taps adding up to 128 the
  // largest sum is 255 * 128 = 32640, which fits the lane.
  uint16x8_t sum =
      vmulq_n_u16(zrLoadWidened(rows[Radius] + x), static_cast<uint16_t>(taps.taps[0]));
  for (int k = 1; k <= Radius; ++k) {
    const uint16x8_t pair =
        vaddq_u16(zrLoadWidened(rows[Radius - k] + x), zrLoadWidened(rows[Radius + k] + x));
    sum = vmlaq_n_u16(sum, pair, static_cast<uint16_t>(taps.taps[k]));
  }
  return vshrq_n_u16(sum, 7);
}

// Output columns x + Radius to x + Radius + 7 from the blurs of columns x to x + 15.
template <int Radius>
void interiorGroup(const uint8_t* source, uint8_t* out, const ZRUnsharpTaps& taps,
                   const OriginalGains& gains, int x, uint16x8_t current, uint16x8_t next) {
  // The horizontal blur of the vertically blurred columns. The sum stays at 128 times the level,
  // so that the later shift by 5 leaves quarter levels, the scale of fourTimes.
  uint16x8_t blur = vmulq_n_u16(window<Radius>(current, next), static_cast<uint16_t>(taps.taps[0]));
  blur = vmlaq_n_u16(
      blur, vaddq_u16(window<Radius - 1>(current, next), window<Radius + 1>(current, next)),
      static_cast<uint16_t>(taps.taps[1]));
  blur = vmlaq_n_u16(
      blur, vaddq_u16(window<Radius - 2>(current, next), window<Radius + 2>(current, next)),
      static_cast<uint16_t>(taps.taps[2]));
  if constexpr (Radius == 3) {
    blur = vmlaq_n_u16(blur, vaddq_u16(window<0>(current, next), window<6>(current, next)),
                       static_cast<uint16_t>(taps.taps[3]));
  }
  // Quarter levels from here to the last shift. Sample 100, blur 90, gainQ3 8 and coreLimit 6 give
  // fourTimes 400, detail 40, coring 2, sixteenth 20 and limited 40, so the result is (400 - 2 +
  // 20 + 20) >> 2 = 109.
  const int16x8_t fourTimes =
      vshlq_n_s16(vreinterpretq_s16_u16(zrLoadWidened(source + x + Radius)), 2);
  const int16x8_t detail = vsubq_s16(fourTimes, vreinterpretq_s16_u16(vshrq_n_u16(blur, 5)));
  const int16x8_t cored =
      vmaxq_s16(vdupq_n_s16(static_cast<int16_t>(-gains.coreLimit)),
                vminq_s16(vdupq_n_s16(static_cast<int16_t>(gains.coreLimit)), detail));
  const int16x8_t coring = vshrq_n_s16(vmulq_n_s16(cored, 102), 8);
  // The product can reach 1020 * 480 = 489600, so it is formed in 32 bits.
  const int32x4_t gain = vdupq_n_s32(gains.gainQ3);
  const int32x4_t productLow = vmulq_s32(zrWidenLow(detail), gain);
  const int32x4_t productHigh = vmulq_s32(zrWidenHigh(detail), gain);
  const int16x8_t eighth = zrNarrowToInt16(vshrq_n_s32(productLow, 3), vshrq_n_s32(productHigh, 3));
  const int16x8_t sixteenth =
      zrNarrowToInt16(vshrq_n_s32(productLow, 4), vshrq_n_s32(productHigh, 4));
  // The gained detail enters as two halves, and only this one is capped. A gain of 400 quarter
  // levels adds 200 + 60 = 260, which is 65 levels instead of 100.
  const int16x8_t limited = vmaxq_s16(vdupq_n_s16(-120), vminq_s16(vdupq_n_s16(120), eighth));
  const int16x8_t sum =
      vaddq_s16(vaddq_s16(vsubq_s16(fourTimes, coring), sixteenth), vshrq_n_s16(limited, 1));
  zrStoreNarrowed(out + x + Radius, vshrq_n_s16(sum, 2));
}

template <int Radius>
void interiorRows(const ZRGrayImage* src, ZRGrayImage* dst, const ZRUnsharpTaps& taps,
                  const OriginalGains& gains, int firstRow, int endRow) {
  const int width = src->width;
  const int height = src->height;
  // One step needs the blurs of two full groups.
  if (width < 16) return;
  const int groups = width / kLanes;
  // Rows closer to an edge than the radius would read outside the plane.
  for (int y = std::max(firstRow, Radius); y < std::min(endRow, height - Radius); ++y) {
    // A source row is read again for the output rows below it, so dst must not share pixels with
    // src.
    const uint8_t* rows[7];
    for (int k = -Radius; k <= Radius; ++k) rows[Radius + k] = src->row(y + k);
    uint16x8_t current = verticalBlur<Radius>(rows, taps, 0);
    // Width 100 makes 12 groups and 11 steps. At radius 2 the last step reads columns 80 to 95 and
    // writes 82 to 89.
    for (int group = 0; group + 1 < groups; ++group) {
      const int x = group * kLanes;
      const uint16x8_t next = verticalBlur<Radius>(rows, taps, x + kLanes);
      interiorGroup<Radius>(src->row(y), dst->row(y), taps, gains, x, current, next);
      current = next;
    }
  }
}

void interiorRowsForTaps(const ZRGrayImage* src, ZRGrayImage* dst, const ZRUnsharpTaps& taps,
                         float strength, float noiseLevel, int firstRow, int endRow) {
  const OriginalGains gains = originalGains(strength, noiseLevel);
  // Turns the run-time radius into the constant that window needs; a radius other than 3 runs as
  // 2.
  if (taps.radius == 3) {
    interiorRows<3>(src, dst, taps, gains, firstRow, endRow);
  } else {
    interiorRows<2>(src, dst, taps, gains, firstRow, endRow);
  }
}

// The step that maps plane positions onto the mask, in 16.16, the same in both directions.
int64_t maskStep(const ZRGrayImage* weights, int width, int height) {
  // The last position maps to the last mask cell: 81 cells over 641 columns give 80 / 640 * 65536
  // = 8192, and column 640 lands on cell 80. The smaller step serves both directions, so the far
  // cells along the other one may go unused.
  const auto scale = [](int maskSize, int size) {
    if (size <= 1) return int64_t{0};
    return int64_t{
        zrTruncToInt(static_cast<float>(maskSize - 1) / static_cast<float>(size - 1) * 65536.0f)};
  };
  return std::max<int64_t>(0,
                           std::min(scale(weights->width, width), scale(weights->height, height)));
}

void blendRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights, int xFirst,
               int xEnd, int yFirst, int yLast) {
  // Kept in 64 bits because step * y can pass 31 bits: a step of 65536 does so at row 32768.
  const int64_t step = maskStep(weights, src->width, src->height);
  xFirst = std::max(xFirst, 0);
  xEnd = std::min(xEnd, src->width);
  for (int y = std::max(yFirst, 0); y <= std::min(yLast, src->height - 1); ++y) {
    const uint8_t* weightRow =
        weights->row(static_cast<int>(std::min<int64_t>(step * y >> 16, weights->height - 1)));
    const uint8_t* s = src->row(y);
    uint8_t* d = dst->row(y);
    for (int x = xFirst; x < xEnd; ++x) {
      const int column = static_cast<int>(std::min<int64_t>(step * x >> 16, weights->width - 1));
      const int32_t m = std::min<int32_t>(weightRow[column], 16);
      // With m = 4, source 100 and sharpened 120 this gives (400 + 1440) >> 4 = 115. dst is input
      // and output at once, so blending a pixel twice would pull it further toward the source.
      d[x] = static_cast<uint8_t>((m * s[x] + (16 - m) * d[x]) >> 4);
    }
  }
}

bool hasWeights(const ZRGrayImage* weights) {
  return weights && weights->data && weights->width > 0 && weights->height > 0;
}

// A frame pixel: in the top or bottom `border` rows, or in the first `border` columns or from
// xEnd on in the rows between.
bool inFrame(int x, int y, int width, int height, int xEnd, int border) {
  return y < border || y >= height - border || x < border || (x >= xEnd && x < width);
}

template <auto Body, auto Splitter>
void runPass(const ZRSharpenOriginalJob& job, int threads) {
  if (threads < 0) {
    zrRunJob<Body, Splitter, zrParallelForTemporaryThreads>(job, std::min(-threads, kMaxThreads));
  } else if (threads <= 1) {
    // Body takes a pointer to a job it may change, so the const job is copied first.
    ZRSharpenOriginalJob whole = job;
    Body(&whole);
  } else {
    zrRunJob<Body, Splitter>(job, threads);
  }
}

}  // namespace

void zrSharpenOriginalRows(ZRSharpenOriginalJob* job) {
  interiorRowsForTaps(job->src, job->dst, zrUnsharpTapsForMode(job->mode), job->strength,
                      job->noiseLevel, job->firstRow, job->endRow);
}

void zrSharpenWeightRows(ZRSharpenOriginalJob* job) {
  if (job->src->width < 5 || !hasWeights(job->weights)) return;
  // endRow counts as the last row here, but as one past the last in zrSharpenOriginalRows. The
  // shared job therefore blends one row of the bottom frame too, which the frame pass overwrites.
  blendRect(job->src, job->dst, job->weights, 2, job->src->width - 2, job->firstRow, job->endRow);
}

int zrSplitSharpenOriginalRows(int part, int parts, int, ZRSharpenOriginalJob* copy) {
  // The copy still holds the whole range at this point. Rows 2 to 97 in four parts take 98 / 4 =
  // 24 rows each: 2 to 25, 26 to 49, 50 to 73, 74 to 97.
  const ZRSpan rows =
      zrFixedShare(part, parts, {copy->firstRow, copy->endRow}, std::max(copy->endRow / parts, 1));
  copy->firstRow = rows.first;
  copy->endRow = rows.empty() && part >= 0 ? -1 : rows.end;
  return 0;
}

int zrSplitSharpenWeightRows(int part, int parts, int, ZRSharpenOriginalJob* copy) {
  const int32_t last = copy->endRow;
  // For endRow 98 and four parts: rows 0 to 24, 25 to 49, 50 to 74, 75 to 98. The parts must not
  // overlap, since blendRect works in place.
  const ZRSpan rows = zrFixedShare(part, parts, {0, last + 1}, std::max(last / parts, 1) + 1);
  copy->firstRow = rows.first;
  copy->endRow = rows.empty() ? -1 : rows.last();
  return 0;
}

void zrSmoothEdgeFrame(const ZRGrayImage* src, ZRGrayImage* dst, int xEnd, int border) {
  const int width = src->width;
  const int height = src->height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src->row(y);
    for (int x = 0; x < width; ++x) {
      if (!inFrame(x, y, width, height, xEnd, border)) continue;
      const auto p = [&](int dx) { return int32_t{s[std::clamp(x + dx, 0, width - 1)]}; };
      // The taps add up to 128, so adding 64 rounds to nearest and a flat 255 stays 255.
      const int32_t sum = 15 * p(-2) + 30 * p(-1) + 38 * p(0) + 30 * p(1) + 15 * p(2) + 64;
      dst->row(y)[x] = static_cast<uint8_t>(sum >> 7);
    }
  }
}

void zrSharpenEdgeFrame(ZRGrayImage* src, const ZRGrayImage* dst, float strength,
                        const ZRGrayImage* weights, int xEnd, int border) {
  const int width = src->width;
  const int height = src->height;
  const int32_t gain = originalGains(strength, 0.0f).gainQ3;
  const bool weighted = hasWeights(weights);
  const float columnScale =
      weighted ? static_cast<float>(weights->width) / static_cast<float>(width) : 0.0f;
  const float rowScale =
      weighted ? static_cast<float>(weights->height) / static_cast<float>(height) : 0.0f;
  static constexpr int32_t kTaps[5] = {15, 30, 38, 30, 15};
  for (int y = 0; y < height; ++y) {
    const bool wholeRow = y < border || y >= height - border;
    for (int x = 0; x < width; ++x) {
      // The bound is 2 whatever the border, so with border 3 column 2 of these rows keeps its
      // source value.
      if (!wholeRow && x >= 2 && x < xEnd) continue;
      int32_t vertical = 0;
      for (int k = -2; k <= 2; ++k) {
        int row = y + k;
        // The top rows read only rows 0 and 1 of dst and the bottom rows only the last two, as
        // rows further in can hold interior results instead of smoothed samples. For y = 1 the
        // taps read rows 0, 0, 1, 1, 1.
        if (y < border) row = std::clamp(row, 0, 1);
        if (y >= height - border) row = std::clamp(row, height - 2, height - 1);
        vertical += kTaps[k + 2] * dst->row(row)[x];
      }
      const int32_t sample = src->row(y)[x];
      // Quarter levels again, with no coring. Sample 100, smoothed 90 and gain 8 give product 320,
      // eighth 40, limited 30, half 35, step 8 and sharp 108.
      const int32_t product = (4 * sample - (vertical >> 5)) * gain;
      const int32_t eighth = zrTruncToInt(static_cast<float>(product) / 8.0f);
      const int32_t limited = std::clamp(eighth, -30, 30);
      const int32_t half = zrTruncToInt(static_cast<float>(limited + eighth) / 2.0f);
      const int32_t step = zrTruncToInt(static_cast<float>(half) / 4.0f);
      const int32_t sharp = std::clamp(sample + step, 0, 255);
      int32_t m = 0;
      if (weighted) {
        const int column =
            std::min(zrTruncToInt(static_cast<float>(x) * columnScale), weights->width - 1);
        const int row =
            std::min(zrTruncToInt(static_cast<float>(y) * rowScale), weights->height - 1);
        m = std::min<int32_t>(weights->row(row)[column], 16);
      }
      // Writing in place works because a pixel needs only its own src value; its neighbours come
      // from dst.
      src->row(y)[x] = static_cast<uint8_t>((m * sample + (16 - m) * sharp) >> 4);
    }
  }
}

void zrSharpenOriginalEdges(ZRGrayImage* src, ZRGrayImage* dst, float strength,
                            const ZRGrayImage* weights, int xEnd, int border) {
  // Smoothing has to read the frame of src before the sharpening changes it.
  zrSmoothEdgeFrame(src, dst, xEnd, border);
  zrSharpenEdgeFrame(src, dst, strength, weights, xEnd, border);
  const int width = src->width;
  const int height = src->height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (inFrame(x, y, width, height, xEnd, border)) dst->row(y)[x] = src->row(y)[x];
    }
  }
}

void zrImageSharpeningOriginal(ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                               float strength, float noiseLevel, int mode, int threads) {
  if (!zrCheckPlanePair(src, dst, "zrImageSharpeningOriginal")) return;
  const int border = borderForMode(mode);
  // A narrower plane would make xEnd negative, and a lower one would let the top and bottom frames
  // overlap.
  if (src->width < 8 || src->height < 2 * border) {
    zrCopyPlane(src, dst);
    return;
  }
  // Filled by position: the struct has endRow before firstRow.
  const ZRSharpenOriginalJob job{src,    dst,      weights, src->height - border,
                                 border, strength, mode,    noiseLevel};
  {
    ZRProfileScope interior("sharppi");
    runPass<zrSharpenOriginalRows, zrSplitSharpenOriginalRows>(job, threads);
  }
  {
    ZRProfileScope weighting("sharpin painotus");
    if (hasWeights(weights)) runPass<zrSharpenWeightRows, zrSplitSharpenWeightRows>(job, threads);
  }
  ZRProfileScope edges("sharpin reunat");
  // Width 100 gives xEnd 90, right after the last interior column 89 at radius 2. For widths 8 to
  // 15 the interior pass writes nothing, xEnd is 2 and the frame covers every column.
  zrSharpenOriginalEdges(src, dst, strength, weights, (src->width & ~7) - 6, border);
}

void ZRFastImageSharpen(ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage*,
                        ZRBlockWeightMask* weights, float strength, float noiseLevel, int mode,
                        int threads) {
  ZRProfileScope whole("zrImageSharpening orkkis neon");
  zrImageSharpeningOriginal(src, dst, weights, strength, noiseLevel, mode, threads);
}

// Writes interior columns only; the rest of dst stays as it was.
void zrSharpenRows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, float strength, float noiseLevel,
                       int firstRow, int endRow) {
  if (!zrCheckPlanePair(src, dst, "zrSharpenRows5Tap")) return;
  interiorRowsForTaps(src, dst, zrUnsharpTapsForMode(4), strength, noiseLevel, firstRow, endRow);
}

void zrSharpenRows5TapFlat(const ZRGrayImage* src, ZRGrayImage* dst, float strength,
                           float noiseLevel, int firstRow, int endRow) {
  if (!zrCheckPlanePair(src, dst, "zrSharpenRows5TapFlat")) return;
  interiorRowsForTaps(src, dst, zrUnsharpTapsForMode(6), strength, noiseLevel, firstRow, endRow);
}

void zrSharpenRows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, float strength, float noiseLevel,
                       int firstRow, int endRow) {
  if (!zrCheckPlanePair(src, dst, "zrSharpenRows7Tap")) return;
  interiorRowsForTaps(src, dst, zrUnsharpTapsForMode(7), strength, noiseLevel, firstRow, endRow);
}

// Meant to run once over an already sharpened dst. The rectangle is cut to the plane, and yLast is
// included while xEnd is not.
void zrSharpenWeightRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                         int xFirst, int xEnd, int yFirst, int yLast) {
  if (!zrCheckPlanePair(src, dst, "zrSharpenWeightRect") || !hasWeights(weights)) return;
  blendRect(src, dst, weights, xFirst, xEnd, yFirst, yLast);
}
