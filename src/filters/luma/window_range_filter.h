// The arithmetic of the small-window range filters: up to 16 samples from five rows of a 13 x 9
// window, each weighted by max(0, limit - |difference from the centre|), their weighted mean by one
// of two quotients. One vector call gives 16 pixels.
#pragma once

#include <array>
#include <cstdint>

#include "base/simd.h"

// Weighted sums over 16 byte lanes. Products of weight and sample gather in 16-bit lanes and are
// widened into 32-bit sums every Group products, so Group x (largest weight) x 255 must stay below
// 2^16. The weight sums stay in 16-bit lanes.
template <int Group>
class ZRByteWeightedSums {
 public:
  void add(uint8x16_t weight, uint8x16_t value) {
    weights_[0] = zrAddWidenedLow(weights_[0], weight);
    weights_[1] = zrAddWidenedHigh(weights_[1], weight);
    products_[0] = zrMultiplyAddLow(products_[0], weight, value);
    products_[1] = zrMultiplyAddHigh(products_[1], weight, value);
    if (++pending_ == Group) flush();
  }

  // Lanes 4i to 4i + 3, as 32-bit sums; call after the last add.
  uint32x4_t weightedSum(int i) {
    flush();
    return sums_[i];
  }
  uint32x4_t weightSum(int i) const {
    return i % 2 == 0 ? zrWidenLow(weights_[i / 2]) : zrWidenHigh(weights_[i / 2]);
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    for (int half = 0; half < 2; ++half) {
      sums_[2 * half] = vaddq_u32(sums_[2 * half], zrWidenLow(products_[half]));
      sums_[2 * half + 1] = vaddq_u32(sums_[2 * half + 1], zrWidenHigh(products_[half]));
      products_[half] = vdupq_n_u16(0);
    }
    pending_ = 0;
  }

  uint16x8_t weights_[2] = {vdupq_n_u16(0), vdupq_n_u16(0)};
  uint16x8_t products_[2] = {vdupq_n_u16(0), vdupq_n_u16(0)};
  uint32x4_t sums_[4] = {vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0)};
  int pending_ = 0;
};

struct ZRWindowTap {
  int8_t row;  // Index into the window's five rows.
  int8_t dx;
};

enum class ZRWindowQuotient {
  kEstimate,  // The sum times the vector reciprocal estimate of the weight, unrefined.
  kFloor,     // The floor of the quotient, through a single-precision division.
  kRounded,   // (sum + weight / 2) times the twice-refined reciprocal estimate of the weight.
};

// rows[r] points at column x of window row r. Products are summed six at a time in 16-bit lanes,
// which holds for limits up to 42.
template <const auto& Taps, ZRWindowQuotient Quotient>
inline uint8x16_t zrWindowRangeFilter16(const uint8_t* const (&rows)[5], int32_t centreRow,
                                        uint8_t limit) {
  static_assert(Taps.size() <= 24);
  const uint8x16_t centre = vld1q_u8(rows[centreRow]);
  const uint8x16_t limits = vdupq_n_u8(limit);
  ZRByteWeightedSums<6> sums;
  for (const ZRWindowTap& tap : Taps) {
    const uint8x16_t value = vld1q_u8(rows[tap.row] + tap.dx);
    sums.add(vqsubq_u8(limits, zrAbsDiff(value, centre)), value);
  }
  int32x4_t means[4];
  for (int i = 0; i < 4; ++i) {
    const uint32x4_t weightedSum = sums.weightedSum(i);
    const uint32x4_t weightSum = sums.weightSum(i);
    const float32x4_t sum = zrToFloats(weightedSum);
    const float32x4_t weight = zrToFloats(weightSum);
    if constexpr (Quotient == ZRWindowQuotient::kEstimate) {
      means[i] = zrTruncInRange(vmulq_f32(sum, zrReciprocalEstimates(weight)));
    } else if constexpr (Quotient == ZRWindowQuotient::kRounded) {
      const float32x4_t rounded = zrToFloats(vaddq_u32(weightedSum, vshrq_n_u32(weightSum, 1)));
      means[i] = zrTruncInRange(vmulq_f32(rounded, zrRefinedReciprocals(weight)));
    } else {
      // ARMv7 has no vector division.
      alignas(16) float sumLanes[4];
      alignas(16) float weightLanes[4];
      alignas(16) int32_t meanLanes[4];
      vst1q_f32(sumLanes, sum);
      vst1q_f32(weightLanes, weight);
      for (int lane = 0; lane < 4; ++lane) {
        meanLanes[lane] =
            weightLanes[lane] > 0.0f ? static_cast<int32_t>(sumLanes[lane] / weightLanes[lane]) : 0;
      }
      means[i] = vld1q_s32(meanLanes);
    }
  }
  return zrNarrowToBytes(zrNarrowToInt16(means[0], means[1]), zrNarrowToInt16(means[2], means[3]));
}

// The 16 samples of the luma range kernel, on rows -4, -1, 0, 1 and 4.
inline constexpr std::array<int32_t, 5> kLumaKernelRows = {-4, -1, 0, 1, 4};
inline constexpr std::array<ZRWindowTap, 16> kLumaKernelTaps = {{{0, -2},
                                                                 {0, 2},
                                                                 {1, -4},
                                                                 {1, 0},
                                                                 {1, 4},
                                                                 {2, -6},
                                                                 {2, -1},
                                                                 {2, 0},
                                                                 {2, 1},
                                                                 {2, 6},
                                                                 {3, -4},
                                                                 {3, -2},
                                                                 {3, 0},
                                                                 {3, 4},
                                                                 {4, -2},
                                                                 {4, 2}}};
