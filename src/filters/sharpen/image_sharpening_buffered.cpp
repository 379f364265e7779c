/*
 * Applies the unsharp mask in two stages: selected rows are blurred vertically into a temporary
 * buffer, then each is blurred horizontally and finished pixel by pixel. One driver handles a
 * range of inner rows and another the three rows at each edge, both built on the same two row
 * helpers for 8-bit and 10-bit samples. The public functions choose sample type, taps and the name
 * to log. Only zrImageSharpening16 combines both drivers into a whole plane; with the others, the
 * rows a call does not cover keep what dst held.
 */
#include "filters/sharpen/image_sharpening_buffered.h"

#include <algorithm>

#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/simd.h"
#include "filters/sharpen/unsharp_pixel.h"

namespace {

constexpr int kLanes = 8;
// Radius first, then the taps from the centre outwards. They sum to 24 + 2 x 52 = 128, which the
// shifts by 7 and 5 rely on.
constexpr ZRUnsharpTaps kSevenTaps = {3, {24, 20, 16, 16}};

template <class Sample>
constexpr int32_t kMaxValue = sizeof(Sample) == 1 ? 255 : 1023;

// The rounded vertical blur of one row into `blurred`, taps through rowOf(k). Eight columns a
// step: 16-bit lanes hold the sums of 8-bit samples, 32-bit lanes those of 10-bit ones.
template <class Sample, class RowOf>
void blurRow(const ZRImagePlane<Sample>* src, const ZRUnsharpTaps& taps, RowOf rowOf,
             Sample* blurred) {
  const int width = src->width;
  const Sample* rows[7];
  // rowOf turns a tap offset into a row number, so the caller decides what happens at the edges.
  for (int k = -taps.radius; k <= taps.radius; ++k) rows[k + taps.radius] = src->row(rowOf(k));
  // Pointing at the middle entry makes the negative indices centre[-k] valid.
  const Sample* const* centre = rows + taps.radius;
  int x = 0;
  for (; x + kLanes <= width; x += kLanes) {
    if constexpr (sizeof(Sample) == 1) {
      uint16x8_t sum =
          vmulq_n_u16(zrLoadWidened(centre[0] + x), static_cast<uint16_t>(taps.taps[0]));
      for (int k = 1; k <= taps.radius; ++k) {
        const uint16x8_t pair =
            vaddq_u16(zrLoadWidened(centre[-k] + x), zrLoadWidened(centre[k] + x));
        sum = vmlaq_n_u16(sum, pair, static_cast<uint16_t>(taps.taps[k]));
      }
      vst1_u8(blurred + x, vmovn_u16(vrshrq_n_u16(sum, 7)));
    } else {
      // Ten-bit samples can sum to 1023 x 128 = 130944, too much for 16 bits. A pair of samples,
      // at most 2046, can still be added before widening.
      const uint16x8_t middle = vld1q_u16(centre[0] + x);
      uint32x4_t low = vmulq_n_u32(zrWidenLow(middle), static_cast<uint32_t>(taps.taps[0]));
      uint32x4_t high = vmulq_n_u32(zrWidenHigh(middle), static_cast<uint32_t>(taps.taps[0]));
      for (int k = 1; k <= taps.radius; ++k) {
        const uint16x8_t pair = vaddq_u16(vld1q_u16(centre[-k] + x), vld1q_u16(centre[k] + x));
        low = vmlaq_n_u32(low, zrWidenLow(pair), static_cast<uint32_t>(taps.taps[k]));
        high = vmlaq_n_u32(high, zrWidenHigh(pair), static_cast<uint32_t>(taps.taps[k]));
      }
      vst1q_u16(blurred + x, zrNarrowToUint16(vreinterpretq_s32_u32(vrshrq_n_u32(low, 7)),
                                              vreinterpretq_s32_u32(vrshrq_n_u32(high, 7))));
    }
  }
  for (; x < width; ++x) {
    // The 64 matches the rounding shift of the vector loop, so a column's result does not depend
    // on which loop handles it.
    int32_t sum = 64 + taps.taps[0] * centre[0][x];
    for (int k = 1; k <= taps.radius; ++k) sum += taps.taps[k] * (centre[-k][x] + centre[k][x]);
    blurred[x] = static_cast<Sample>(sum >> 7);
  }
}

// One output row from its blurred row, columns clamped into the row.
template <class Sample>
void sharpenRow(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst,
                const ZRGrayImage* weights, const ZRUnsharpTaps& taps, const ZRUnsharpGains& gains,
                const Sample* blurred, int y) {
  const int width = src->width;
  const Sample* s = src->row(y);
  Sample* out = dst->row(y);
  const uint8_t* weightRow = zrBlockWeightRow(weights, y);
  for (int x = 0; x < width; ++x) {
    int32_t blur = taps.taps[0] * blurred[x];
    for (int k = 1; k <= taps.radius; ++k) {
      // Neighbours come from the blurred row, not from src, and beyond either end the edge column
      // repeats.
      blur += taps.taps[k] * (blurred[std::max(x - k, 0)] + blurred[std::min(x + k, width - 1)]);
    }
    // The shift by 5 leaves the blur in quarter levels. On a flat area of 100 it is 12800 >> 5 =
    // 400, equal to 4 x 100, so the detail is 0.
    const int32_t sharp = zrUnsharpPixel(s[x], 4 * s[x] - (blur >> 5), gains, kMaxValue<Sample>);
    // The block index follows the column even in a partial last block: column 17 asks for block 2.
    const int32_t weight = zrBlockWeight(weightRow, weights, x >> 3);
    out[x] = static_cast<Sample>(zrBlendSixteenths(s[x], sharp, weight));
  }
}

template <class Sample>
void sharpenRowsBuffered(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst,
                         const ZRGrayImage* weights, float strength, float noiseLevel,
                         const ZRUnsharpTaps& taps, int firstRow, int endRow, const char* caller) {
  if (!zrCheckPlanePair(src, dst, caller)) return;
  // The rows read are those of the taps as they stand, so the range keeps inside the plane.
  firstRow = std::max(firstRow, taps.radius);
  // With ten rows and radius 2, a request for 0 to 10 shrinks to rows 2 to 7.
  endRow = std::min(endRow, src->height - taps.radius);
  if (firstRow >= endRow) return;
  ZRBuffer<Sample> blurred;
  // The buffer holds the clamped range only, so row y sits at y - firstRow. If it cannot be had,
  // dst has not been touched.
  if (!blurred.tryAllocate(int64_t{endRow - firstRow} * src->width)) {
    zrLogError("Memory allocation failed: %s", caller);
    return;
  }
  for (int y = firstRow; y < endRow; ++y) {
    // No clamp is needed in the row mapping, since the range above already keeps y + k inside the
    // plane.
    blurRow(
        src, taps, [y](int k) { return y + k; },
        blurred.data() + int64_t{y - firstRow} * src->width);
  }
  const ZRUnsharpGains gains = zrUnsharpGains(strength, noiseLevel);
  for (int y = firstRow; y < endRow; ++y) {
    sharpenRow(src, dst, weights, taps, gains, blurred.data() + int64_t{y - firstRow} * src->width,
               y);
  }
}

template <class Sample>
void sharpenEdgeBands(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst,
                      const ZRGrayImage* weights, float strength, float noiseLevel,
                      const char* caller) {
  if (!zrCheckPlanePair(src, dst, caller)) return;
  const int height = src->height;
  // From six rows up the band rows are six different ones. Below that the call returns without
  // writing dst.
  if (height < 6) return;
  const int bandRows[6] = {0, 1, 2, height - 3, height - 2, height - 1};
  ZRBuffer<Sample> blurred;
  if (!blurred.tryAllocate(int64_t{6} * src->width)) {
    zrLogError("Memory allocation failed: %s", caller);
    return;
  }
  for (int band = 0; band < 6; ++band) {
    const int y = bandRows[band];
    // Rows beyond the plane repeat the edge row: for y = 1 the seven taps read rows 0, 0, 0, 1, 2,
    // 3 and 4.
    blurRow(
        src, kSevenTaps, [y, height](int k) { return std::clamp(y + k, 0, height - 1); },
        blurred.data() + int64_t{band} * src->width);
  }
  const ZRUnsharpGains gains = zrUnsharpGains(strength, noiseLevel);
  for (int band = 0; band < 6; ++band) {
    // The buffer is indexed by band, not by row number, so slot 3 holds row height - 3.
    sharpenRow(src, dst, weights, kSevenTaps, gains, blurred.data() + int64_t{band} * src->width,
               bandRows[band]);
  }
}

// Any mode but 6 becomes 4, so mode 7 does not bring its radius of 3 into the five-tap functions.
ZRUnsharpTaps fiveTapsForMode(int mode) { return zrUnsharpTapsForMode(mode == 6 ? 6 : 4); }

}  // namespace

void zrImageSharpening16(const ZRGray16Image* src, ZRGray16Image* dst, const ZRGrayImage* weights,
                         float strength, float noiseLevel, int mode) {
  if (!zrCheckPlanePair(src, dst, "zrImageSharpening16")) return;
  if (src->height < 6) {
    zrCopyPlane(src, dst);
    return;
  }
  // Rows 3 to height - 4 are done here and the three at each edge by the next call, so each row is
  // written by one driver. At height 6 the inner range is empty. The edge call still reads inner
  // rows of src, so src must not share pixels with dst.
  zrSharpenRowsBuffered16(src, dst, weights, strength, noiseLevel, mode, 3, src->height - 3);
  zrSharpenEdgeBands16(src, dst, weights, strength, noiseLevel);
}

void zrSharpenRowsBuffered16(const ZRGray16Image* src, ZRGray16Image* dst,
                             const ZRGrayImage* weights, float strength, float noiseLevel, int mode,
                             int firstRow, int endRow) {
  sharpenRowsBuffered(src, dst, weights, strength, noiseLevel, fiveTapsForMode(mode), firstRow,
                      endRow, "zrSharpenRowsBuffered16");
}

// Taps of radius 2 let this reach rows 2 and height - 3, which zrSharpenEdgeBands also writes.
// Where both calls cover a row, the later one decides its pixels.
void zrSharpenRowsBuffered(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                           float strength, float noiseLevel, int mode, int firstRow, int endRow) {
  sharpenRowsBuffered(src, dst, weights, strength, noiseLevel, fiveTapsForMode(mode), firstRow,
                      endRow, "zrSharpenRowsBuffered");
}

// Radius 3 limits the range to rows 3 to height - 4, exactly those that zrSharpenEdgeBands leaves
// out.
void zrSharpenRowsBuffered7Tap(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                               float strength, float noiseLevel, int firstRow, int endRow) {
  sharpenRowsBuffered(src, dst, weights, strength, noiseLevel, kSevenTaps, firstRow, endRow,
                      "zrSharpenRowsBuffered7Tap");
}

void zrSharpenEdgeBands16(const ZRGray16Image* src, ZRGray16Image* dst, const ZRGrayImage* weights,
                          float strength, float noiseLevel) {
  sharpenEdgeBands(src, dst, weights, strength, noiseLevel, "zrSharpenEdgeBands16");
}

void zrSharpenEdgeBands(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                        float strength, float noiseLevel) {
  sharpenEdgeBands(src, dst, weights, strength, noiseLevel, "zrSharpenEdgeBands");
}
