/*
 * Blurs 8-bit and 32-bit planes with a box window at a cost per sample that does not grow with the
 * window: a running sum gains the entering sample and loses the leaving one. blurRows works along
 * each row and blurColumns down all columns of a band at once, both with a growing, then a full,
 * then a shrinking window. Edge means divide by the samples present, in float; interior means
 * multiply by a fixed-point reciprocal. zrBoxBlur chains both passes through tmp. Each pass needs
 * distinct planes, since leaving samples are read after their positions have been written.
 */
#include "image/box_blur.h"

#include <algorithm>
#include <type_traits>

#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "image/row_band_job.h"

namespace {

template <class Sample>
constexpr bool kBytes = std::is_same_v<Sample, uint8_t>;

// The sum of a window: wide enough for any window over either sample type.
template <class Sample>
using WindowSum = std::conditional_t<kBytes<Sample>, uint32_t, int64_t>;

// A full window holds 2 x radius + 1 samples; factorQ16 is the reciprocal of that count, scaled by
// 65536.
struct BoxWindow {
  int32_t radius;
  int64_t factorQ16;
};

template <class Sample>
BoxWindow boxWindow(int32_t window, int32_t extent) {
  // The result is odd and at most extent, so the opening loops can read up to index 2 x radius.
  // Window 4 becomes 5 (radius 2), window 200 over 10 samples becomes 9 (radius 4), and 0 or less
  // becomes 1. The clamp needs an extent of at least 1.
  const int32_t odd = std::clamp(window, 0, extent - 1) | 1;
  const float reciprocal = 1.0f / static_cast<float>(odd);
  if constexpr (kBytes<Sample>) {
    return {odd / 2, zrTruncToInt(65536.0f * reciprocal)};
  } else {
    // The added 1 makes up for truncation, as interiorMean adds no half for these samples. Window
    // 5 gives 13108, and a sum of 10 yields 131080 >> 16 = 2, where 13107 would yield 1.
    return {odd / 2, zrTruncToInt(1.0f + 65536.0f * reciprocal)};
  }
}

// count is what the clipped window holds, not the full window. Adding 0.5 before truncating rounds
// to nearest: a sum of 11 over 3 samples gives 3.67 + 0.5, hence 4.
template <class Sample>
Sample borderMean(WindowSum<Sample> sum, int32_t count) {
  const float mean = static_cast<float>(sum) * (1.0f / static_cast<float>(count)) + 0.5f;
  if constexpr (kBytes<Sample>) {
    return zrTruncToByte(mean);
  } else {
    return zrTruncToInt(mean);
  }
}

template <class Sample>
Sample interiorMean(WindowSum<Sample> sum, int64_t factorQ16) {
  if constexpr (kBytes<Sample>) {
    // The sum is at most 255 x window and the factor about 65536 / window, so the product stays
    // near 255 x 65536 and fits 32 bits. A sum of 13 over 5 samples gives (13 x 13107 + 32768) >>
    // 16 = 3.
    return static_cast<uint8_t>((sum * static_cast<uint32_t>(factorQ16) + 32768) >> 16);
  } else {
    const int64_t scaled = sum * factorQ16;
    return static_cast<int32_t>(scaled >> 16);
  }
}

// ---- Rows ----

// Eight interior outputs from the running sum before them, held in every lane of `sums`; returns
// the sum at the last of them in every lane.
uint32x4_t interiorGroup(const uint8_t* entering, const uint8_t* leaving, uint8_t* out,
                         uint32x4_t sums, uint32_t factorQ16) {
  // The unsigned subtraction wraps and the signed reinterpretation recovers differences of -255 to
  // 255. Eight of them add up to at most 2040 in size, which 16 bits hold.
  int16x8_t steps =
      vreinterpretq_s16_u16(vsubq_u16(zrLoadWidened(entering), zrLoadWidened(leaving)));
  const int16x8_t zero = vdupq_n_s16(0);
  // Adding copies shifted by 1, 2 and 4 lanes turns the steps into prefix sums: eight steps of 1
  // become 1, 2, 2, 2 and so on, then 1, 2, 3, 4, 4 and so on, then 1 to 8. Each lane then holds
  // the whole change since the sum before the group.
  steps = vaddq_s16(steps, vextq_s16(zero, steps, 7));
  steps = vaddq_s16(steps, vextq_s16(zero, steps, 6));
  steps = vaddq_s16(steps, vextq_s16(zero, steps, 4));
  const uint32x4_t low = vaddq_u32(sums, vreinterpretq_u32_s32(zrWidenLow(steps)));
  const uint32x4_t high = vaddq_u32(sums, vreinterpretq_u32_s32(zrWidenHigh(steps)));
  const auto scale = [&](uint32x4_t values) {
    return vreinterpretq_s32_u32(
        vshrq_n_u32(vmlaq_n_u32(vdupq_n_u32(32768), values, factorQ16), 16));
  };
  zrStoreNarrowed(out, zrNarrowToInt16(scale(low), scale(high)));
  return vdupq_lane_u32(vget_high_u32(high), 1);
}

template <class Sample>
void blurLine(const Sample* src, Sample* dst, int32_t extent, BoxWindow window) {
  const int32_t radius = window.radius;
  WindowSum<Sample> sum = 0;
  // For extent 10 and window 5, outputs 0 to 2 average 3, 4 and 5 samples, outputs 3 to 7 use the
  // full window, and outputs 8 and 9 average 4 and 3.
  for (int32_t x = 0; x <= radius; ++x) sum += src[x];
  dst[0] = borderMean<Sample>(sum, radius + 1);
  for (int32_t x = 1; x <= radius; ++x) {
    sum += src[x + radius];
    dst[x] = borderMean<Sample>(sum, x + radius + 1);
  }
  const int32_t interiorEnd = extent - radius;
  int32_t x = radius + 1;
  if constexpr (kBytes<Sample>) {
    uint32x4_t sums = vdupq_n_u32(sum);
    // The last sample entering a group is at x + 7 + radius, which this condition keeps below
    // extent.
    for (; x + 8 <= interiorEnd; x += 8) {
      sums = interiorGroup(src + x + radius, src + x - radius - 1, dst + x, sums,
                           static_cast<uint32_t>(window.factorQ16));
    }
    // The scalar loops carry on from the last group's sum, or from the unchanged one if no group
    // ran.
    sum = vgetq_lane_u32(sums, 0);
  }
  for (; x < interiorEnd; ++x) {
    sum += src[x + radius];
    sum -= src[x - radius - 1];
    dst[x] = interiorMean<Sample>(sum, window.factorQ16);
  }
  for (; x < extent; ++x) {
    sum -= src[x - radius - 1];
    dst[x] = borderMean<Sample>(sum, extent - x + radius);
  }
}

template <class Sample>
void blurRows(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst, int32_t window,
              int32_t first, int32_t last) {
  const BoxWindow box = boxWindow<Sample>(window, src->width);
  for (int32_t y = std::max(first, 0); y <= last && y < src->height; ++y) {
    blurLine(src->row(y), dst->row(y), src->width, box);
  }
}

// ---- Columns ----

// The running sums of a band of columns, each row of the pass applied to all of them at once.
template <class Sample>
class ColumnSums {
 public:
  // The sums are borrowed: they must be zeroed beforehand and outlive this object, which neither
  // clears nor frees them.
  ColumnSums(WindowSum<Sample>* sums, int32_t count) : sums_(sums), count_(count) {}

  void add(const Sample* row) {
    int32_t c = 0;
    if constexpr (kBytes<Sample>) {
      for (; c + 8 <= count_; c += 8) {
        const uint16x8_t entering = zrLoadWidened(row + c);
        vst1q_u32(sums_ + c, vaddq_u32(vld1q_u32(sums_ + c), zrWidenLow(entering)));
        vst1q_u32(sums_ + c + 4, vaddq_u32(vld1q_u32(sums_ + c + 4), zrWidenHigh(entering)));
      }
    }
    for (; c < count_; ++c) sums_[c] += row[c];
  }

  // Only rows added earlier may be taken off, or the unsigned sums of the byte form would wrap.
  void subtract(const Sample* row) {
    int32_t c = 0;
    if constexpr (kBytes<Sample>) {
      for (; c + 8 <= count_; c += 8) {
        const uint16x8_t leaving = zrLoadWidened(row + c);
        vst1q_u32(sums_ + c, vsubq_u32(vld1q_u32(sums_ + c), zrWidenLow(leaving)));
        vst1q_u32(sums_ + c + 4, vsubq_u32(vld1q_u32(sums_ + c + 4), zrWidenHigh(leaving)));
      }
    }
    for (; c < count_; ++c) sums_[c] -= row[c];
  }

  // One interior row: the entering row added, the leaving one taken off and the means written.
  void stepInterior(const Sample* entering, const Sample* leaving, Sample* out, int64_t factorQ16) {
    // Unlike interiorGroup this needs no prefix sums, as each lane is a column of its own. The
    // lanes use interiorMean's factor and half, so the columns left to the scalar loop are rounded
    // alike.
    int32_t c = 0;
    if constexpr (kBytes<Sample>) {
      const auto factor = static_cast<uint32_t>(factorQ16);
      const auto mean = [&](uint32x4_t sums) {
        return vreinterpretq_s32_u32(
            vshrq_n_u32(vmlaq_n_u32(vdupq_n_u32(32768), sums, factor), 16));
      };
      for (; c + 8 <= count_; c += 8) {
        const int16x8_t steps = vreinterpretq_s16_u16(
            vsubq_u16(zrLoadWidened(entering + c), zrLoadWidened(leaving + c)));
        const uint32x4_t low =
            vaddq_u32(vld1q_u32(sums_ + c), vreinterpretq_u32_s32(zrWidenLow(steps)));
        const uint32x4_t high =
            vaddq_u32(vld1q_u32(sums_ + c + 4), vreinterpretq_u32_s32(zrWidenHigh(steps)));
        vst1q_u32(sums_ + c, low);
        vst1q_u32(sums_ + c + 4, high);
        zrStoreNarrowed(out + c, zrNarrowToInt16(mean(low), mean(high)));
      }
    }
    for (; c < count_; ++c) {
      sums_[c] += entering[c];
      sums_[c] -= leaving[c];
      out[c] = interiorMean<Sample>(sums_[c], factorQ16);
    }
  }

  // count is the number of rows in the sums, while count_ is the number of columns. The vector
  // branch follows borderMean's formula.
  void writeBorder(Sample* out, int32_t count) const {
    int32_t c = 0;
    if constexpr (kBytes<Sample>) {
      const float32x4_t reciprocal = vdupq_n_f32(1.0f / static_cast<float>(count));
      const auto mean = [&](const uint32_t* sums) {
        return zrTruncInRange(
            vaddq_f32(vmulq_f32(zrToFloats(vld1q_u32(sums)), reciprocal), vdupq_n_f32(0.5f)));
      };
      for (; c + 8 <= count_; c += 8) {
        zrStoreNarrowed(out + c, zrNarrowToInt16(mean(sums_ + c), mean(sums_ + c + 4)));
      }
    }
    for (; c < count_; ++c) out[c] = borderMean<Sample>(sums_[c], count);
  }

 private:
  WindowSum<Sample>* sums_;
  int32_t count_;
};

// Columns first .. first + count - 1 of the whole plane, with `storage` holding count zeroed sums.
template <class Sample>
void blurColumnStrip(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst, int32_t window,
                     int32_t first, int32_t count, WindowSum<Sample>* storage) {
  ColumnSums<Sample> sums(storage, count);
  const auto in = [&](int32_t y) { return src->row(y) + first; };
  const auto out = [&](int32_t y) { return dst->row(y) + first; };
  const int32_t height = src->height;
  const BoxWindow box = boxWindow<Sample>(window, height);
  const int32_t radius = box.radius;

  // The schedule of blurLine, with rows in place of samples. At height 6 a window of 9 is cut to
  // 5: rows 0 to 2 average 3, 4 and 5 rows, row 3 uses the full window, and rows 4 and 5 average 4
  // and 3.
  for (int32_t y = 0; y <= radius; ++y) sums.add(in(y));
  sums.writeBorder(out(0), radius + 1);
  for (int32_t y = 1; y <= radius; ++y) {
    sums.add(in(y + radius));
    sums.writeBorder(out(y), y + radius + 1);
  }
  int32_t y = radius + 1;
  for (; y < height - radius; ++y) {
    sums.stepInterior(in(y + radius), in(y - radius - 1), out(y), box.factorQ16);
  }
  for (; y < height; ++y) {
    sums.subtract(in(y - radius - 1));
    sums.writeBorder(out(y), height - y + radius);
  }
}

// The band in one sweep with a sum per column. Without memory for the sums it goes through the
// band in narrow strips whose sums live on the stack: every column is computed alone, so the output
// is the same either way and a caller never reads an unwritten band. That slower road is no
// failure, so it logs nothing.
template <class Sample>
void blurColumns(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst, int32_t window,
                 int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, src->width - 1);
  // The height test also protects boxWindow, which needs an extent of at least 1.
  if (last < first || src->height < 1) return;
  const int32_t count = last - first + 1;
  ZRBuffer<WindowSum<Sample>> storage;
  if (storage.tryAllocateZeroed(count)) {
    blurColumnStrip(src, dst, window, first, count, storage.data());
    return;
  }
  constexpr int32_t kStrip = 64;
  for (int32_t at = first; at <= last; at += kStrip) {
    // Declared inside the loop so that each strip starts from zeroed sums. For 150 columns the
    // strips hold 64, 64 and 22.
    WindowSum<Sample> strip[kStrip] = {};
    blurColumnStrip(src, dst, window, at, std::min(kStrip, last - at + 1), strip);
  }
}

// ---- Drivers ----

bool usable(const ZRGrayImage* src, const ZRGrayImage* dst) {
  return src && dst && src->data && dst->data && src->width > 0 && src->height > 0;
}

void blurRowBand(const ZRRowBandJob& job) {
  zrBoxBlurRows(job.src, job.dst, job.param3, job.first, job.last);
}

// first and last are columns here, although the job type speaks of rows.
void blurColumnBand(const ZRRowBandJob& job) {
  boxbv(job.src, job.dst, job.param3, job.first, job.last);
}

}  // namespace

void zrBoxBlurRows(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t first,
                   int32_t last) {
  blurRows(src, dst, window, first, last);
}

void boxbv(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t first, int32_t last) {
  blurColumns(src, dst, window, first, last);
}

void zrBoxBlurRows32(const ZRIntImage* src, ZRIntImage* dst, int32_t window, int32_t first,
                     int32_t last) {
  blurRows(src, dst, window, first, last);
}

void zrBoxBlurColumns32(const ZRIntImage* src, ZRIntImage* dst, int32_t window, int32_t first,
                        int32_t last) {
  blurColumns(src, dst, window, first, last);
}

void zrBoxBlurHorizontal(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window,
                         int32_t threads) {
  if (!usable(src, dst)) return;
  const ZRRowBandJob job{src, dst, nullptr, window, src->height - 1, 0, nullptr};
  zrRunParallelOrTemporary<blurRowBand, zrSplitRowBandsOf<ZRRowBandJob>>(job, threads);
}

void zrBoxBlurVertical(const ZRGrayImage* src, ZRGrayImage* dst, int32_t window, int32_t threads) {
  if (!usable(src, dst)) return;
  // Split by columns, because a running sum has to travel down the whole height; a band of rows
  // would have to rebuild its sums at its top.
  const ZRRowBandJob job{src, dst, nullptr, window, src->width - 1, 0, nullptr};
  zrRunParallelOrTemporary<blurColumnBand, zrSplitRowBandsOf<ZRRowBandJob>>(job, threads);
}

void zrBoxBlur(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, int32_t window,
               int32_t threads) {
  if (!usable(src, dst) || !usable(src, tmp)) return;
  // The row pass must have filled tmp before the column pass starts, which reads up to radius + 1
  // rows above and radius rows below the one it writes. tmp holds means already rounded to bytes,
  // so the result is rounded twice.
  zrBoxBlurHorizontal(src, tmp, window, threads);
  zrBoxBlurVertical(tmp, dst, window, threads);
}
