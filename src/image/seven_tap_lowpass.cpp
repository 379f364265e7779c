/*
 * Filters a plane along one axis per call, with the same weighting for rows and columns. The
 * drivers check the planes, describe the whole range in a job and let the parallel runner split it
 * into bands; each band ends in a kernel that clips its range and does the arithmetic. Row
 * filtering takes 16 pixels at a time in the interior and single clamped pixels at the ends, and
 * both must give identical results.
 */
#include "image/seven_tap_lowpass.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/simd.h"

namespace {

constexpr int32_t kRadius = 3;
// The taps from the centre outwards.
constexpr int32_t kCentreTap = 222;
constexpr int32_t kTap1 = 195;
constexpr int32_t kTap2 = 134;
constexpr int32_t kTap3 = 72;
constexpr int32_t kRoundQ10 = 512;
constexpr int32_t kGroup = 16;

// Mirrored samples share a tap, so they arrive already added. The taps sum to 222 + 2 x (195 + 134
// + 72) = 1024, so the largest total is 255 x 1024 + 512 = 261632, which shifts down to 255: the
// cast cannot wrap and no clamp is needed.
uint8_t weigh(int32_t centre, int32_t pair1, int32_t pair2, int32_t pair3) {
  return static_cast<uint8_t>(
      (kCentreTap * centre + kTap1 * pair1 + kTap2 * pair2 + kTap3 * pair3 + kRoundQ10) >> 10);
}

uint8_t weighClamped(const uint8_t* row, int32_t x, int32_t width) {
  const auto at = [&](int32_t i) { return int32_t{row[std::clamp(i, 0, width - 1)]}; };
  // At x = 0 the three left samples all read row[0], which then carries 222 + 195 + 134 + 72 = 623
  // of the 1024. A row of one pixel keeps its value.
  return weigh(at(x), at(x - 1) + at(x + 1), at(x - 2) + at(x + 2), at(x - 3) + at(x + 3));
}

// Outputs x to x + 15, all of whose taps lie inside the row.
void weighGroup(const uint8_t* row, uint8_t* out, int32_t x) {
  const auto pairSums = [&](int32_t offset, bool high) {
    const uint8x16_t before = vld1q_u8(row + x - offset);
    const uint8x16_t after = vld1q_u8(row + x + offset);
    return high ? vaddq_u16(zrWidenHigh(before), zrWidenHigh(after))
                : vaddq_u16(zrWidenLow(before), zrWidenLow(after));
  };
  const uint8x16_t centre = vld1q_u8(row + x);
  const auto half = [&](bool high) {
    const uint16x8_t centres = high ? zrWidenHigh(centre) : zrWidenLow(centre);
    const uint16x8_t pairs[3] = {pairSums(1, high), pairSums(2, high), pairSums(3, high)};
    const auto quarter = [&](bool upper) {
      const auto widen = [&](uint16x8_t v) { return upper ? zrWidenHigh(v) : zrWidenLow(v); };
      // Pair sums reach 510 and fit 16 bits, but 510 x 195 = 99450 does not, so the products are
      // gathered in 32 bits.
      uint32x4_t sum = vmlaq_n_u32(vdupq_n_u32(kRoundQ10), widen(centres), kCentreTap);
      sum = vmlaq_n_u32(sum, widen(pairs[0]), kTap1);
      sum = vmlaq_n_u32(sum, widen(pairs[1]), kTap2);
      sum = vmlaq_n_u32(sum, widen(pairs[2]), kTap3);
      // Values are at most 255 here, so reading them as signed and narrowing twice loses nothing.
      return vreinterpretq_s32_u32(vshrq_n_u32(sum, 10));
    };
    return zrNarrowToUint16(quarter(false), quarter(true));
  };
  vst1q_u8(out + x, zrNarrowToBytes(half(false), half(true)));
}

void filterRow(const uint8_t* row, uint8_t* out, int32_t width) {
  const int32_t interiorEnd = width - kRadius;
  int32_t x = 0;
  for (; x < std::min(kRadius, width); ++x) out[x] = weighClamped(row, x, width);
  // A group reads bytes x - 3 to x + 18, so x must be at least 3 and x + 19 at most width. For
  // width 40 groups start at 3 and 19, and pixels 35 to 39 go one by one; below width 22 no group
  // runs.
  for (; x + kGroup <= interiorEnd; x += kGroup) weighGroup(row, out, x);
  for (; x < width; ++x) out[x] = weighClamped(row, x, width);
}

void rowBand(const ZRRowBandJob& job) {
  zrLowpassQ10Rows7TapKernel(job.src, job.dst, job.first, job.last);
}

void columnBand(const ZRRowBandJob& job) {
  zrLowpassQ10Columns7TapKernel(job.src, job.dst, job.first, job.last);
}

bool usable(const ZRGrayImage* src, const ZRGrayImage* dst) {
  return src && dst && src->data && dst->data && src->width > 0 && src->height > 0;
}

}  // namespace

void zrLowpassQ10Rows7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                                int32_t lastRow) {
  for (int32_t y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    filterRow(src->row(y), dst->row(y), src->width);
  }
}

// Walks whole rows so that neighbouring loads fall in neighbouring bytes.
void zrLowpassQ10Columns7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstCol,
                                   int32_t lastCol) {
  // A band without columns arrives with last = -1 and leaves the inner loop empty.
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, src->width - 1);
  const int32_t height = src->height;
  for (int32_t y = 0; y < height; ++y) {
    const auto row = [&](int32_t i) { return src->row(std::clamp(y + i, 0, height - 1)); };
    // rows[3] is the centre. With height 2 and y = 0 the seven pointers are row 0 four times, then
    // row 1 three times.
    const uint8_t* rows[2 * kRadius + 1] = {row(-3), row(-2), row(-1), row(0),
                                            row(1),  row(2),  row(3)};
    uint8_t* out = dst->row(y);
    for (int32_t x = firstCol; x <= lastCol; ++x) {
      out[x] = weigh(rows[3][x], rows[2][x] + rows[4][x], rows[1][x] + rows[5][x],
                     rows[0][x] + rows[6][x]);
    }
  }
}

void zrLowpassQ10Rows7TapBody(ZRRowBandJob* copy) { rowBand(*copy); }
void zrLowpassQ10Columns7TapBody(ZRRowBandJob* copy) { columnBand(*copy); }

void zrLowpassQ10Rows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads) {
  // The kernels read through both planes without these checks, so a direct caller must meet them
  // itself.
  if (!usable(src, dst)) return;
  zrRunParallel<rowBand, zrSplitRowBandsOf<ZRRowBandJob>>(
      ZRRowBandJob{src, dst, nullptr, 0, src->height - 1, 0, nullptr}, threads);
}

void zrLowpassQ10Columns7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads) {
  if (!usable(src, dst)) return;
  zrRunParallel<columnBand, zrSplitRowBandsOf<ZRRowBandJob>>(
      ZRRowBandJob{src, dst, nullptr, 0, src->width - 1, 0, nullptr}, threads);
}
