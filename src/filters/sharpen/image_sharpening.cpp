/*
 * Sharpens an 8-bit plane in a single pass, without storing a blurred plane. For each row the code
 * gathers the vertical tap rows, then slides a window of three eight-column vertical blurs along
 * it, so that each group is blurred once and serves as next, current and previous in turn. The
 * horizontal taps, coring, gain, soft limit and weight mix all happen within the group. Columns
 * after the last whole group take a scalar path. Rows are independent of each other, so pool parts
 * need only separate row ranges, but src must stay unmodified throughout.
 */
#include "filters/sharpen/image_sharpening.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "filters/sharpen/unsharp_pixel.h"

namespace {

constexpr int kLanes = 8;

// What one output row needs, looked up once so that the column loops do no edge handling for rows.
// With radius 2 only the first five tap entries are set.
struct RowContext {
  const uint8_t* taps[7];  // The rows of the vertical taps, from radius above to radius below.
  const uint8_t* source;
  uint8_t* out;
  const uint8_t* weightRow;
};

// The rounded vertical blur of eight columns.
template <int Radius>
uint16x8_t verticalBlur(const RowContext& rows, const ZRUnsharpTaps& taps, int x) {
  // The centre tap is taps[0], and taps[k] serves both rows at distance k. The taps sum to 128,
  // hence the shift by 7 at the end.
  uint16x8_t sum = vmulq_n_u16(zrLoadWidened(rows.taps[Radius] + x), taps.taps[0]);
  for (int k = 1; k <= Radius; ++k) {
    const uint16x8_t pair = vaddq_u16(zrLoadWidened(rows.taps[Radius - k] + x),
                                      zrLoadWidened(rows.taps[Radius + k] + x));
    sum = vmlaq_n_u16(sum, pair, static_cast<uint16_t>(taps.taps[k]));
  }
  // sum + 64 stays below 2^15; an add and a shift cost less than a rounding shift off ARM.
  return vshrq_n_u16(vaddq_u16(sum, vdupq_n_u16(64)), 7);
}

template <int Shift>
uint16x8_t leftOf(uint16x8_t previous, uint16x8_t current) {
  // Lane i receives the column Shift places to its left. For Shift 1 that is lane 7 of previous,
  // then lanes 0 to 6 of current.
  return vextq_u16(previous, current, kLanes - Shift);
}

template <int Shift>
uint16x8_t rightOf(uint16x8_t current, uint16x8_t next) {
  return vextq_u16(current, next, Shift);
}

// Eight output pixels from the vertical blurs of their group and of the groups either side.
template <int Radius>
void sharpenGroup(const RowContext& rows, const ZRUnsharpTaps& taps, const ZRUnsharpGains& gains,
                  int x, uint16x8_t previous, uint16x8_t current, uint16x8_t next, int32_t weight) {
  // The weighted sum reaches at most 255 x 128 = 32640, which fits 16 bits.
  uint16x8_t blur = vmulq_n_u16(current, static_cast<uint16_t>(taps.taps[0]));
  blur = vmlaq_n_u16(blur, vaddq_u16(leftOf<1>(previous, current), rightOf<1>(current, next)),
                     static_cast<uint16_t>(taps.taps[1]));
  blur = vmlaq_n_u16(blur, vaddq_u16(leftOf<2>(previous, current), rightOf<2>(current, next)),
                     static_cast<uint16_t>(taps.taps[2]));
  if constexpr (Radius == 3) {
    blur = vmlaq_n_u16(blur, vaddq_u16(leftOf<3>(previous, current), rightOf<3>(current, next)),
                       static_cast<uint16_t>(taps.taps[3]));
  }
  const int16x8_t source = vreinterpretq_s16_u16(zrLoadWidened(rows.source + x));
  const int16x8_t fourTimes = vshlq_n_s16(source, 2);
  // Shifting by 5 instead of 7 leaves the blur in quarter levels, so it is subtracted from four
  // times the source. The detail keeps two fractional bits until the final shift by 2.
  const int16x8_t detail = vsubq_s16(fourTimes, vreinterpretq_s16_u16(vshrq_n_u16(blur, 5)));

  const int16x8_t cored =
      vmaxq_s16(vdupq_n_s16(static_cast<int16_t>(-gains.coreLimit)),
                vminq_s16(vdupq_n_s16(static_cast<int16_t>(gains.coreLimit)), detail));
  // 102 / 256 is about 0.4. The product is exact in 16 bits for core limits up to 321.
  const int16x8_t coring = vshrq_n_s16(vmulq_n_s16(cored, 102), 8);
  const int32x4_t gain = vdupq_n_s32(gains.gainQ8);
  // The product with the gain is formed in 32 bits, since a detail of up to 1020 quarter levels
  // times a Q8 gain soon exceeds 16.
  const int16x8_t gained = zrNarrowToInt16(vshrq_n_s32(vmulq_s32(zrWidenLow(detail), gain), 8),
                                           vshrq_n_s32(vmulq_s32(zrWidenHigh(detail), gain), 8));
  const int16x8_t limited = vmaxq_s16(vdupq_n_s16(-120), vminq_s16(vdupq_n_s16(120), gained));
  // Source 100, detail 20, core limit 6 and gain 256 give a coring of 2 and a gained detail of 20,
  // so the sum is 400 - 2 + 10 + 10 = 418, which rounds to 105.
  const int16x8_t sum = vaddq_s16(vaddq_s16(vsubq_s16(fourTimes, coring), vshrq_n_s16(limited, 1)),
                                  vshrq_n_s16(gained, 1));
  const int16x8_t sharp = vmaxq_s16(
      vdupq_n_s16(0), vminq_s16(vdupq_n_s16(255), vshrq_n_s16(vaddq_s16(sum, vdupq_n_s16(2)), 2)));

  // The cap keeps 16 - keep from going negative. Weight 4 with source 100 and sharp 105 gives (400
  // + 1260 + 8) >> 4 = 104, and weight 16 returns the source exactly.
  const int16_t keep = static_cast<int16_t>(std::min(weight, 16));
  const int16x8_t mixed =
      vmlaq_n_s16(vmulq_n_s16(source, keep), sharp, static_cast<int16_t>(16 - keep));
  zrStoreNarrowed(rows.out + x, vshrq_n_s16(vaddq_s16(mixed, vdupq_n_s16(8)), 4));
}

// The width mod 8 last columns: the horizontal blur of the row itself, right taps folded left.
template <int Radius>
void sharpenTail(const RowContext& rows, const ZRUnsharpTaps& taps, const ZRUnsharpGains& gains,
                 const ZRGrayImage* weights, int groups, int width) {
  // Width 20 has two groups, so columns 16 to 19 all use the weight of block 1. The index is valid
  // only with at least one whole group.
  const int32_t weight = zrBlockWeight(rows.weightRow, weights, groups - 1);
  for (int x = groups * kLanes; x < width; ++x) {
    const uint8_t* s = rows.source;
    int32_t blur = taps.taps[0] * s[x];
    // Doubling the left tap stands in for the right one, so nothing is read past the row's end. x
    // is at least 8 here, which keeps x - k inside the row.
    for (int k = 1; k <= Radius; ++k) blur += 2 * taps.taps[k] * s[x - k];
    const int32_t sharp = zrUnsharpPixel(s[x], 4 * s[x] - (blur >> 5), gains, 255);
    rows.out[x] = static_cast<uint8_t>(zrBlendSixteenths(s[x], sharp, weight));
  }
}

template <int Radius>
void sharpenRow(const RowContext& rows, const ZRUnsharpTaps& taps, const ZRUnsharpGains& gains,
                const ZRGrayImage* weights, int width) {
  const int groups = width / kLanes;
  uint16x8_t current = verticalBlur<Radius>(rows, taps, 0);
  // Repeating column 0 across the whole vector clamps the left edge, whichever lanes the taps
  // pick.
  uint16x8_t previous = vdupq_n_u16(vgetq_lane_u16(current, 0));
  for (int group = 0; group < groups; ++group) {
    const int x = group * kLanes;
    // The last group repeats its own column 7 instead of loading further, even when tail columns
    // follow it.
    const uint16x8_t next = group + 1 < groups ? verticalBlur<Radius>(rows, taps, x + kLanes)
                                               : vdupq_n_u16(vgetq_lane_u16(current, 7));
    sharpenGroup<Radius>(rows, taps, gains, x, previous, current, next,
                         zrBlockWeight(rows.weightRow, weights, group));
    previous = current;
    current = next;
  }
  sharpenTail<Radius>(rows, taps, gains, weights, groups, width);
}

template <int Radius>
void sharpenRows(const ZRImageSharpeningJob& job, const ZRUnsharpTaps& taps) {
  const ZRGrayImage* src = job.src;
  const int height = src->height;
  const ZRUnsharpGains gains = zrUnsharpGains(job.strength, job.noiseLevel);
  for (int y = std::max(job.firstRow, 0); y < std::min(job.endRow, height); ++y) {
    RowContext rows{};
    rows.taps[Radius] = src->row(y);
    for (int k = 1; k <= Radius; ++k) {
      // Near an edge the blur mirrors about the row itself, using the inner side only.
      rows.taps[Radius - k] = src->row(y < Radius ? y + k : y - k);
      rows.taps[Radius + k] = src->row(y > height - 1 - Radius ? y - k : y + k);
    }
    rows.source = src->row(y);
    rows.out = job.dst->row(y);
    rows.weightRow = zrBlockWeightRow(job.weights, y);
    sharpenRow<Radius>(rows, taps, gains, job.weights, src->width);
  }
}

}  // namespace

void zrImageSharpeningRows(ZRImageSharpeningJob* job) {
  const ZRUnsharpTaps taps = zrUnsharpTapsForMode(job->mode);
  // Turns the run-time radius into a template argument, so each version has a fixed number of
  // taps.
  if (taps.radius == 3) {
    sharpenRows<3>(*job, taps);
  } else {
    sharpenRows<2>(*job, taps);
  }
}

int zrSplitImageSharpeningRows(int part, int parts, int, ZRImageSharpeningJob* copy) {
  // The share is cut from the range the copy arrives with, so each part must start from the whole
  // job's range.
  const ZRSpan rows = zrProportionalShare(part, parts, {copy->firstRow, copy->endRow});
  copy->firstRow = rows.first;
  copy->endRow = rows.end;
  return 0;
}

void zrImageSharpening(const ZRGrayImage* src, ZRGrayImage* dst, const ZRBlockWeightMask* weights,
                       float strength, float noiseLevel, int mode, int threads) {
  ZRProfileScope whole("zrImageSharpening uusi neon");
  if (!zrCheckPlanePair(src, dst, "zrImageSharpening")) return;
  // Eight columns make the one whole group that sharpenRow loads unconditionally. Twice the radius
  // in rows keeps the mirrored taps inside the plane and stops a row from counting as near both
  // edges.
  if (src->width < 8 || src->height < 2 * zrUnsharpTapsForMode(mode).radius) {
    zrCopyPlane(src, dst);
    return;
  }
  ZRProfileScope loop("zrImageSharpening");
  zrRunJob<zrImageSharpeningRows, zrSplitImageSharpeningRows>(
      ZRImageSharpeningJob{src, dst, weights, 0, src->height, strength, mode, noiseLevel}, threads);
}
