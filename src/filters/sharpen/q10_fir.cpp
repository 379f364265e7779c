/*
 * Convolves a byte plane with a short run of taps, along its rows or down its columns, sixteen
 * samples a step and one at a time where no full group fits. A step starts four vectors at the
 * rounding term, adds sixteen samples times one tap per accumulate, then shifts and narrows. The
 * scalar loops use the same start, shift and low-byte cast, so a pixel's value does not depend on
 * which path computed it.
 */
#include "filters/sharpen/q10_fir.h"

#include "base/simd.h"

namespace {

constexpr int kLanes = 16;

struct Sums {
  int32x4_t lanes[4];
};

void accumulate(Sums& sums, const uint8_t* samples, int32_t tap) {
  const uint8x16_t bytes = vld1q_u8(samples);
  // A widened byte is at most 255, so reading it as signed changes nothing and lets it multiply
  // signed taps.
  const int16x8_t low = vreinterpretq_s16_u16(zrWidenLow(bytes));
  const int16x8_t high = vreinterpretq_s16_u16(zrWidenHigh(bytes));
  sums.lanes[0] = vmlaq_n_s32(sums.lanes[0], zrWidenLow(low), tap);
  sums.lanes[1] = vmlaq_n_s32(sums.lanes[1], zrWidenHigh(low), tap);
  sums.lanes[2] = vmlaq_n_s32(sums.lanes[2], zrWidenLow(high), tap);
  sums.lanes[3] = vmlaq_n_s32(sums.lanes[3], zrWidenHigh(high), tap);
}

// The low bytes of the shifted sums, as a scalar cast keeps them.
void storeLowBytes(uint8_t* out, const Sums& sums) {
  const auto shifted = [&](int i) { return vshrq_n_s32(sums.lanes[i], 10); };
  const int16x8_t low = vcombine_s16(vmovn_s32(shifted(0)), vmovn_s32(shifted(1)));
  const int16x8_t high = vcombine_s16(vmovn_s32(shifted(2)), vmovn_s32(shifted(3)));
  vst1q_u8(out, vreinterpretq_u8_s8(vcombine_s8(vmovn_s16(low), vmovn_s16(high))));
}

Sums startSums(int32_t rounding) {
  const int32x4_t start = vdupq_n_s32(rounding);
  return {{start, start, start, start}};
}

}  // namespace

void zrQ10FilterRows(const ZRGrayImage* src, ZRGrayImage* dst, const ZRQ10Taps& taps, int firstRow,
                     int lastRow, int32_t rounding) {
  const int width = src->width;
  const int r = taps.radius;
  const auto scalar = [&](const uint8_t* in, int x) {
    int32_t sum = rounding;
    for (int j = -r; j <= r; ++j) sum += taps.taps[j + r] * in[std::clamp(x + j, 0, width - 1)];
    return static_cast<uint8_t>(sum >> 10);
  };
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    const uint8_t* in = src->row(y);
    uint8_t* out = dst->row(y);
    int x = 0;
    // A row of 20 with r = 2 takes x = 0 and 1 here, one group at 2 to 17, and 18 and 19 in the
    // last loop.
    for (; x < std::min(r, width); ++x) out[x] = scalar(in, x);
    // A group reads from x - r to x + 15 + r, all inside the row.
    for (; x + kLanes + r <= width; x += kLanes) {
      Sums sums = startSums(rounding);
      for (int j = 0; j <= 2 * r; ++j) accumulate(sums, in + x - r + j, taps.taps[j]);
      storeLowBytes(out + x, sums);
    }
    for (; x < width; ++x) out[x] = scalar(in, x);
  }
}

void zrQ10FilterColumns(const ZRGrayImage* src, ZRGrayImage* dst, const ZRQ10Taps& taps,
                        int firstCol, int lastCol, int32_t rounding) {
  const int height = src->height;
  const int r = taps.radius;
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, src->width - 1);
  for (int y = 0; y < height; ++y) {
    // Nine pointers cover radius 4, the largest that the taps array can hold.
    const uint8_t* rows[9];
    for (int j = -r; j <= r; ++j) rows[j + r] = src->row(std::clamp(y + j, 0, height - 1));
    uint8_t* out = dst->row(y);
    int x = firstCol;
    // lastCol is inclusive; a group reaching past it would overwrite columns that belong to
    // another band.
    for (; x + kLanes <= lastCol + 1; x += kLanes) {
      Sums sums = startSums(rounding);
      for (int j = 0; j <= 2 * r; ++j) accumulate(sums, rows[j] + x, taps.taps[j]);
      storeLowBytes(out + x, sums);
    }
    for (; x <= lastCol; ++x) {
      int32_t sum = rounding;
      for (int j = 0; j <= 2 * r; ++j) sum += taps.taps[j] * rows[j][x];
      out[x] = static_cast<uint8_t>(sum >> 10);
    }
  }
}
