/*
 * Converts between YUV layouts and interleaved RGB in integer arithmetic, and rescales byte planes
 * in place. The public functions check their arguments, then loop directly or fill a job struct
 * that zrRunParallel runs with a band body and a splitter. Body and splitter must agree on whether
 * a job's last row is included: it is not in the two RGB jobs, but it is in ZRPlaneRangeJob. The
 * serial forms of the plane functions call the same bodies over the full row range, so a change to
 * a body reaches both forms.
 */
#include "image/colour_conversions.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "image/chroma_split.h"

namespace {

// Pixels in one vector step: 16 luma bytes and the 16 bytes of the 8 chroma pairs they share.
constexpr int32_t kGroup = 16;

struct Rgb {
  uint8_t r, g, b;
};

// The conversion of zrConvertNV21ToRgba, zrConvertYUVPlanesToRgb: truncating shifts by 7.
Rgb toRgb176(int32_t y, int32_t u, int32_t v) {
  // U comes before V in the parameters although NV21 stores V first. For y = 100, u = 128, v =
  // 228, cr is 100 and cb is 0, which gives R 237, G 30 and B 100.
  const int32_t cr = v - 128, cb = u - 128;
  return {zrClampToByte((128 * y + 176 * cr) >> 7),
          zrClampToByte((128 * y - 89 * cr - 43 * cb) >> 7),
          zrClampToByte((128 * y + 222 * cb) >> 7)};
}

// ---- NV21 to RGBX ----

void rgbxRowTail(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int32_t from,
                 int32_t width) {
  // At least 0, because zrConvertNV21ToRgbx rejects widths below 2. In a row of 19 pixels it is 8,
  // and column 18 uses pair 8 instead of a pair 9 that does not exist.
  const int32_t lastPair = width / 2 - 1;
  for (int32_t x = from; x < width; ++x) {
    // An odd last column has no pair of its own and takes the row's last one.
    const uint8_t* pair = chroma + 2 * std::min(x / 2, lastPair);
    const int32_t y = luma[x], cr = pair[0] - 128, cb = pair[1] - 128;
    // The shift drops the fraction, while rgbxGroup rounds. With y = 10 and cr = 2 the sum is
    // 1638, which gives 12 here and 13 in a group, so results depend on which of the two handles a
    // column.
    out[4 * x] = zrClampToByte((128 * y + 179 * cr) >> 7);
    out[4 * x + 1] = zrClampToByte((128 * y - 91 * cr - 44 * cb) >> 7);
    out[4 * x + 2] = zrClampToByte((128 * y + 227 * cb) >> 7);
    out[4 * x + 3] = 0;
  }
}

// 16 pixels sharing 8 chroma pairs.
void rgbxGroup(const uint8_t* luma, const uint8_t* chroma, uint8_t* out) {
  // Reads 16 bytes from both inputs and writes 64, so the caller must have a full group left in
  // the row.
  const uint8x16_t y = vld1q_u8(luma);
  const uint8x16_t vu = vld1q_u8(chroma);
  // Each pair's V and U, repeated for both pixels of the pair.
  const uint8x16_t v = vreinterpretq_u8_u16(vshlq_n_u16(vreinterpretq_u16_u8(vu), 8));
  // V is the low byte of a 16-bit lane. A pair with V 0x12 and U 0x34 is the lane 0x3412; the left
  // shift leaves 0x1200, and OR with its right-shifted copy gives 0x1212. U goes the other way,
  // through 0x0034 to 0x3434.
  const uint8x16_t vBoth =
      vorrq_u8(v, vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(v), 8)));
  const uint8x16_t u = vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(vu), 8));
  const uint8x16_t uBoth =
      vorrq_u8(u, vreinterpretq_u8_u16(vshlq_n_u16(vreinterpretq_u16_u8(u), 8)));
  // Runs one channel's formula on the low and then the high eight pixels, as signed 16-bit lanes,
  // and joins the two halves into 16 bytes.
  const auto channel = [&](auto compute) {
    const auto shifted = [&](int half) {
      const auto widen = [&](uint8x16_t lanes) {
        return vreinterpretq_s16_u16(half ? zrWidenHigh(lanes) : zrWidenLow(lanes));
      };
      // 255 x 128 is 32640, just inside the signed 16-bit range, so adding chroma can overflow and
      // has to saturate.
      const int16x8_t luma128 = vshlq_n_s16(widen(y), 7);
      const int16x8_t cr = vsubq_s16(widen(vBoth), vdupq_n_s16(128));
      const int16x8_t cb = vsubq_s16(widen(uBoth), vdupq_n_s16(128));
      // Rounds, shifts by 7 and narrows to 0..255. A sum held at 32767 rounds to 256 and becomes
      // 255; a negative one becomes 0.
      return vqrshrun_n_s16(compute(luma128, cr, cb), 7);
    };
    return vcombine_u8(shifted(0), shifted(1));
  };
  const uint8x16_t r = channel([](int16x8_t luma128, int16x8_t cr, int16x8_t) {
    // The product itself cannot overflow: cr lies in -128..127, so it stays within -22912..22733.
    return vqaddq_s16(luma128, vmulq_n_s16(cr, 179));
  });
  const uint8x16_t g = channel([](int16x8_t luma128, int16x8_t cr, int16x8_t cb) {
    // The two subtractions saturate one at a time, so their order is part of the result. With Y
    // 255, V 0 and U 255 the first stops at 32767, the second leaves 27179, and G is 212.
    return vqsubq_s16(vqsubq_s16(luma128, vmulq_n_s16(cr, 91)), vmulq_n_s16(cb, 44));
  });
  const uint8x16_t b = channel([](int16x8_t luma128, int16x8_t, int16x8_t cb) {
    return vqaddq_s16(luma128, vmulq_n_s16(cb, 227));
  });
  vst4q_u8(out, (uint8x16x4_t{{r, g, b, vdupq_n_u8(0)}}));
}

void rgbxBand(const ZRRgbxJob& job) {
  const ptrdiff_t width = job.width;
  const uint8_t* chromaPlane = job.src + width * job.height;
  // One chroma row serves luma rows 2r and 2r + 1, so bands cut between chroma rows never write
  // the same output row.
  for (ptrdiff_t r = std::max(job.first, 0); r < std::min(job.last, job.height / 2); ++r) {
    const uint8_t* chroma = chromaPlane + r * width;
    for (ptrdiff_t row = 2 * r; row < 2 * r + 2; ++row) {
      const uint8_t* luma = job.src + row * width;
      uint8_t* out = job.dst + row * 4 * width;
      int32_t x = 0;
      // The chroma offset equals x, since two pixels share two bytes, and x stays a multiple of
      // 16, so a group starts on a whole pair. A 20-pixel row takes one group and leaves 4 pixels
      // to the tail.
      for (; x + kGroup <= job.width; x += kGroup) rgbxGroup(luma + x, chroma + x, out + 4 * x);
      rgbxRowTail(luma, chroma, out, x, job.width);
    }
  }
}

void splitRgbxRows(int part, int parts, bool, ZRRgbxJob& copy) {
  zrFloatRowSplit(part, parts, 0, &copy);
}

// ---- Planes to RGB ----

void planesToRgbBand(const ZRPlanesToRgbJob& job) {
  const ZRGrayImage& u = *job.planeU;
  for (int32_t y = std::max(job.first, 0); y < std::min(job.last, u.height); ++y) {
    uint8_t* out = job.result->data + static_cast<ptrdiff_t>(y) * job.result->stride;
    for (int32_t x = 0; x < u.width; ++x) {
      // Luma is the top-left sample of its 2 x 2 block, not a mean. The size check in planesToRgb
      // keeps 2x and 2y inside the luma plane.
      const Rgb rgb = toRgb176(job.luma->row(2 * y)[2 * x], u.row(y)[x], job.planeV->row(y)[x]);
      out[3 * x] = rgb.r;
      out[3 * x + 1] = rgb.g;
      out[3 * x + 2] = rgb.b;
    }
  }
}

void splitPlanesToRgb(int part, int parts, bool, ZRPlanesToRgbJob& copy) {
  zrFloatRowRangeSplit(part, parts, 0, &copy);
}

ZRRgbImage* planesToRgb(const ZRGrayImage* luma, const ZRGrayImage* planeU,
                        const ZRGrayImage* planeV, int32_t cores, bool parallel) {
  if (!luma || !planeU || !planeV || !luma->data || !planeU->data || !planeV->data ||
      luma->width < 2 * planeU->width || luma->height < 2 * planeU->height) {
    return nullptr;
  }
  ZRRgbImage* result = zrCreateRgbImage(planeU->width, planeU->height, ZRRgbFormat::kRgb8);
  if (!result) return nullptr;
  // last is one less than the height here, and the splitter makes up for it by ending the final
  // part at total. For 480 rows in 4 parts the step is 479 / 4 = 119.75, and the parts start at 0,
  // 119, 239 and 359, the last ending at 480.
  const ZRPlanesToRgbJob job{luma,          planeU, planeV, result, 0, 0, planeU->height - 1,
                             planeU->height};
  if (parallel) {
    zrRunParallel<planesToRgbBand, splitPlanesToRgb>(job, cores);
  } else {
    // No splitter runs here, so last must be the full height, as the band excludes it.
    planesToRgbBand({luma, planeU, planeV, result, 0, 0, planeU->height, planeU->height});
  }
  return result;
}

// ---- Range scalers ----

constexpr int32_t kExpandFactor = 35557;
// 32768 x 255 / 235 is about 35556.77; the expansion uses it rounded up and the compression
// rounded down. That makes the ends meet despite truncation: 235 expands to 255 and 255 compresses
// to 235, where the other constant would give 254 and 234.
constexpr int32_t kCompressDivisor = 35556;

template <bool Expand>
uint8_t scaleSample(uint8_t x) {
  // The cap is needed above 235: 236 comes to 256 before it. The compression needs none, as its
  // largest result is 235. Truncation means the two do not undo each other exactly: 128 compresses
  // to 117, which expands to 126.
  if constexpr (Expand) return static_cast<uint8_t>(std::min(255, (x * kExpandFactor) >> 15));
  return static_cast<uint8_t>((x * 32768) / kCompressDivisor);
}

template <bool Expand>
void scaleRun(uint8_t* data, int64_t count) {
  for (int64_t i = 0; i < count; ++i) data[i] = scaleSample<Expand>(data[i]);
}

template <bool Expand>
void scaleRows(const ZRPlaneRangeJob& job) {
  const ptrdiff_t stride = ptrdiff_t{job.width} + job.pad;
  // Without padding the rows touch, so the whole band is scaled as one run. Otherwise the rows go
  // one by one and the padding bytes keep their values.
  if (job.pad == 0) {
    scaleRun<Expand>(job.data + job.first * stride, (job.last - job.first + 1) * stride);
    return;
  }
  for (ptrdiff_t row = job.first; row <= job.last; ++row) {
    scaleRun<Expand>(job.data + row * stride, job.width);
  }
}

template <bool Expand>
void scalePlane(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t cores,
                bool parallel) {
  // A stride below the width would make the pad negative and the rows overlap.
  if (!data || width < 1 || height < 1 || stride < width) return;
  const ZRPlaneRangeJob job{0, height - 1, 0, data, width, stride - width};
  if (parallel) {
    zrRunParallel<scaleRows<Expand>, zrRowRangeSplitOf<ZRPlaneRangeJob>>(job, cores);
  } else {
    scaleRows<Expand>(job);
  }
}

}  // namespace

void zrConvertRgbToYV12(uint8_t* dst, const uint8_t* rgb, int32_t width, int32_t height) {
  if (!dst || !rgb || width < 1 || height < 1) return;
  const ptrdiff_t area = ptrdiff_t{width} * height;
  uint8_t* vPlane = dst + area;
  uint8_t* uPlane = dst + area + area / 4;
  ptrdiff_t chroma = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = rgb + (ptrdiff_t{y} * width + x) * 3;
      const int32_t r = pixel[0], g = pixel[1], b = pixel[2];
      // The coefficients add up to 220, so white gives 16 + 219 = 235.
      dst[ptrdiff_t{y} * width + x] =
          static_cast<uint8_t>(std::min(255, 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)));
      // The samples are counted one after another, and the limit keeps them in their planes. A 5 x
      // 5 image has 9 even positions but room for 6 samples; a seventh V would land on the first
      // U.
      if (y % 2 == 0 && x % 2 == 0 && chroma < area / 4) {
        // The three coefficients cancel, so grey gives exactly 128; the extremes are 16 and 240.
        vPlane[chroma] = zrClampToByte(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
        uPlane[chroma] = zrClampToByte(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
        ++chroma;
      }
    }
  }
}

void zrConvertRgbImageToYV12(const ZRRgbImage* src, ZRYUVImage* dst) {
  // Null data pointers are left to the called function's own check.
  if (!src || !dst || src->format != ZRRgbFormat::kRgb8) return;
  zrConvertRgbToYV12(dst->data, src->data, src->width, src->height);
}

void zrConvertRgbaToNV21(uint8_t* dst, const uint8_t* rgba, int32_t width, int32_t height,
                         int32_t srcRowStride) {
  if (!dst || !rgba || width < 1 || height < 1) return;
  // A stride too small for a row, 0 included, is replaced by the dense one: width 100 with stride
  // 0 uses 400.
  const ptrdiff_t rowStride = std::max<ptrdiff_t>(srcRowStride, ptrdiff_t{4} * width);
  uint8_t* chroma = dst + ptrdiff_t{width} * height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = rgba + y * rowStride;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
      // The coefficients add up to 256, so white gives 255 and no limit is needed.
      dst[ptrdiff_t{y} * width + x] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
      // Only complete 2 x 2 blocks have chroma; an odd last row or column adds luma alone.
      if (y % 2 == 0 && x % 2 == 0 && y + 1 < height && x + 1 < width) {
        uint8_t* pair = chroma + ptrdiff_t{y / 2} * width + x;
        // V first, as NV21 has it. The result stays within 1..255, so the cast cannot wrap.
        pair[0] = static_cast<uint8_t>(((127 * r - 106 * g - 21 * b + 128) >> 8) + 128);
        pair[1] = static_cast<uint8_t>(((-43 * r - 84 * g + 127 * b + 128) >> 8) + 128);
      }
    }
  }
}

void zrFloatRowSplit(int32_t part, int32_t parts, int32_t /*pooled*/, ZRRgbxJob* copy) {
  if (part < 0) {
    copy->first = copy->last = 0;
    return;
  }
  // 270 rows in 4 parts give a chunk of 67; the parts start at 0, 67, 134 and 201, and the last
  // takes the remaining 69 rows.
  const int32_t chunk =
      zrTruncToInt(static_cast<float>(copy->last - copy->first) / static_cast<float>(parts));
  const int32_t end = copy->last;
  // Parts are counted from row 0, so the job must start there, as the one from zrConvertNV21ToRgbx
  // does.
  copy->first = chunk * part;
  copy->last = part == parts - 1 ? end : copy->first + chunk;
}

void zrFloatRowRangeSplit(int32_t part, int32_t parts, int32_t /*pooled*/, ZRPlanesToRgbJob* copy) {
  const ZRSpan span = zrFloatShare(part, parts, copy->first,
                                   static_cast<float>(copy->last - copy->first), copy->total);
  copy->part = part;
  copy->first = span.first;
  copy->last = span.end;
}

void zrConvertNV21ToRgbx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t cores) {
  if (!src || !dst || width < 2 || height < 2) return;
  zrRunParallel<rgbxBand, splitRgbxRows>(ZRRgbxJob{0, height / 2, width, height, src, dst}, cores);
}

void zrConvertNV21ToRgba(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                         int32_t dstRowStride) {
  if (!src || !dst || width < 2 || height < 2) return;
  const ptrdiff_t area = ptrdiff_t{width} * height;
  // An odd last column or row has no chroma of its own: it takes the row's last pair, or the last
  // chroma row, so that every pixel is written and nothing beyond the chroma block is read.
  const int32_t lastPair = width / 2 - 1;
  // For height 5 this is 1, so row 4 reads chroma row 1 rather than running past the block.
  const int32_t lastChromaRow = height / 2 - 1;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* chroma = src + area + ptrdiff_t{std::min(y / 2, lastChromaRow)} * width;
    uint8_t* out = dst + ptrdiff_t{y} * dstRowStride;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pair = chroma + 2 * std::min(x / 2, lastPair);
      // pair[1] is U and pair[0] is V, swapped here to suit the parameter order of toRgb176.
      const Rgb rgb = toRgb176(src[ptrdiff_t{y} * width + x], pair[1], pair[0]);
      out[4 * x] = rgb.r;
      out[4 * x + 1] = rgb.g;
      out[4 * x + 2] = rgb.b;
      out[4 * x + 3] = 255;
    }
  }
}

ZRRgbImage* zrConvertYUVPlanesToRgb(const ZRGrayImage* luma, const ZRGrayImage* planeU,
                                    const ZRGrayImage* planeV) {
  return planesToRgb(luma, planeU, planeV, 1, false);
}

ZRRgbImage* zrConvertYUVPlanesToRgbParallel(const ZRGrayImage* luma, const ZRGrayImage* planeU,
                                            const ZRGrayImage* planeV, int32_t cores) {
  return planesToRgb(luma, planeU, planeV, cores, true);
}

void zrExpandPlaneRange(uint8_t* data, int32_t width, int32_t height, int32_t stride) {
  scalePlane<true>(data, width, height, stride, 1, false);
}

void zrExpandPlaneRangeParallel(uint8_t* data, int32_t width, int32_t height, int32_t stride,
                                int32_t cores) {
  scalePlane<true>(data, width, height, stride, cores, true);
}

void zrCompressPlaneRange(uint8_t* data, int32_t width, int32_t height, int32_t stride) {
  scalePlane<false>(data, width, height, stride, 1, false);
}

void zrCompressPlaneRangeParallel(uint8_t* data, int32_t width, int32_t height, int32_t stride,
                                  int32_t cores) {
  scalePlane<false>(data, width, height, stride, cores, true);
}
