// The kernel that warps and blends one block of one plane set, of 8-bit or 16-bit samples. Included
// only by the files that build its members.
//
// Rows go in pairs that share one row set-up, one set of weights and the columns of every sample;
// an odd last row goes alone. Along a pair of 8-bit planes, groups of eight pixels take a vector
// path while the block's rows drift less than a quarter pixel per eight pixels and the step suits
// the path; the per-pixel path then carries on from where the groups stopped, with the same running
// positions. Planes of 16-bit samples take the per-pixel path on every pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/reciprocal.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "warp/warp_block.h"
#include "warp/warp_geometry.h"
#include "warp/warp_sampling.h"
#include "warp/warp_weights.h"

// A frame count known when the kernel is compiled, and one known only when it runs.
template <int N>
struct ZRFixedWarpCount {
  static constexpr int32_t kLayerCapacity = N + 1;
  static constexpr int32_t inputs() { return N; }
};

struct ZRAnyWarpCount {
  static constexpr int32_t kLayerCapacity = kWarpMaxInputs + 1;
  int32_t value;
  int32_t inputs() const { return value; }
};

namespace warp_kernel {

// Rows whose first-row drift reaches this many pixels per eight take the per-pixel path.
inline constexpr float kDriftLimit = 0.25f;

// Groups stop this many pixels before a row's end.
inline constexpr int32_t kNearestMargin = 64;
inline constexpr int32_t kStepMargin = 16;

// The lane step is trunc(2048 dx). Beyond these, the 8-bit lane offsets would wrap: the nearest
// path's (7 x 2340) >> 6 is 255, which its saturating add still holds, and the wide-step path's
// 15 + (7 x 4406) >> 7 is 255. Rows with a larger or a negative step take the per-pixel path.
inline constexpr int32_t kNearestMaxLaneStep = 2340;
inline constexpr int32_t kWideMaxLaneStep = 4406;
inline constexpr int32_t kAnyLaneStep = INT32_MAX;

// Map weights never sum above 5 per input.
inline constexpr auto& kWeightSumReciprocals = kReciprocalTable<kWarpMapWeightMax * kWarpMaxInputs>;

enum class LanePath {
  kNearest,     // 1/32-pixel offsets into 8 bytes, saturating.
  kNarrowStep,  // Bilinear, steps below 7/8 pixel: 1/32-pixel fractions, 9 bytes.
  kUnitStep,    // Bilinear, steps of 7/8 to 1 pixel: the same arithmetic, a 16-pixel margin.
  kWideStep,    // Bilinear, steps of a pixel and more: 1/16-pixel fractions, 17 bytes.
};

// Lanes 8 to 15 of an index vector address the upper half of the table, or the next byte.
inline uint8x16_t upperHalfOffset(uint8_t offset) {
  return vcombine_u8(vdup_n_u8(0), vdup_n_u8(offset));
}

}  // namespace warp_kernel

// `direct` writes the blended values clipped to the sample range; otherwise they index the job's
// lookup table. It is read only where a value is stored, so one body serves both.
template <class Sample, class Count, int Mode, bool Bilinear>
class ZRWarpBlockKernel {
  static constexpr int32_t kLayerCapacity = Count::kLayerCapacity;
  // The vector paths hold 8-bit samples in their lanes.
  static constexpr bool kLanes = sizeof(Sample) == 1;
  static constexpr uint32_t kLargestSample = (uint32_t{1} << (8 * sizeof(Sample))) - 1;
  static constexpr bool kLayered = Mode == kWarpLayeredMapWeights;
  static constexpr bool kMapWeights = Mode == kWarpMapWeights || kLayered;
  static constexpr bool kWeightedSum = Mode == kWarpWeightedSum;
  // Planes of 16-bit samples written directly weigh a map byte as it stands: above 5 its input's
  // weight is negative, and the weight total may be 0 or below. Everywhere else a byte above 5
  // counts as 5, which keeps every blend among its samples, and so inside the 8-bit lanes and the
  // table.
  static constexpr bool kSignedMapWeights = kMapWeights && sizeof(Sample) == 2;
  static constexpr float kStartOffset = Bilinear ? 0.0f : 0.5f;
  using LanePath = warp_kernel::LanePath;

 public:
  ZRWarpBlockKernel(const ZRWarpBlockJobOf<Sample>& job, Count count, bool direct)
      : job_(job), count_(count), direct_(direct) {}

  void run() {
    const ZRRect& rect = job_.rect;
    if (rect.x1 < rect.x0 || rect.y1 < rect.y0) return;
    const ZRImagePlane<Sample>& input0 = job_.planes[0];
    const ZRImagePlane<Sample>& output = job_.planes[inputs()];
    written_ = {std::max({job_.written.x0, rect.x0, 0}), std::max({job_.written.y0, rect.y0, 0}),
                std::min({job_.written.x1, rect.x1, output.width - 1}),
                std::min({job_.written.y1, rect.y1, output.height - 1})};
    if (written_.x1 < written_.x0 || written_.y1 < written_.y0) return;
    const bool readsMaps = kWeightedSum || (kMapWeights && inputs() > 1);
    if (readsMaps && (job_.weightMaps == nullptr || job_.weightMaps[0] == nullptr)) return;
    lastColumn_ = input0.width - 1;
    lastRow_ = input0.height - 1;
    output_ = output.data;
    outputStride_ = output.width;
    for (int32_t k = 0; k < inputs(); ++k) inputData_[k] = job_.planes[k].data;
    for (int32_t k = 0; k < layers(); ++k) {
      corners_[k] =
          zrWarpCorners(job_.sampleMaps, k, job_.blocksX, job_.blocksY, job_.blockX, job_.blockY);
    }
    if constexpr (kMapWeights) {
      if (inputs() > 1) mapWeights_.set = ZRWarpMapSet::make(job_.weightMaps, input0.width);
    }
    if constexpr (kWeightedSum) {
      sumWeights_.set = ZRWarpMapSet::make(job_.weightMaps, input0.width);
    }

    if constexpr (kLanes) {
      startRow(rect.y0);
      float drift = 0.0f;
      for (int32_t k = 0; k < inputs(); ++k) {
        const float rowDrift = std::fabs(dy8_[k]);
        if (rowDrift > drift) drift = rowDrift;
      }
      lanesAllowed_ = drift < warp_kernel::kDriftLimit;
    }

    // Pairs start at y0 whatever part of the block is written, so that every row comes out as it
    // would from the whole block.
    int32_t y = rect.y0 + ((written_.y0 - rect.y0) & ~1);
    for (; y < rect.y1 && y <= written_.y1; y += 2) rowPair(y);
    if (y == rect.y1 && y <= written_.y1) tailRow(y);
  }

 private:
  int32_t inputs() const { return count_.inputs(); }
  int32_t layers() const { return inputs() + (kLayered ? 1 : 0); }
  // The layer whose position the weight maps are read at.
  int32_t referenceLayer() const { return kLayered ? inputs() : inputs() - 1; }
  ZRWarpSource<Sample> source(int32_t k) const {
    return {inputData_[k], lastColumn_ + 1, lastColumn_, lastRow_};
  }

  // ---- Rows ----

  void startRow(int32_t y) {
    for (int32_t k = 0; k < layers(); ++k) {
      const ZRWarpRowStart start = zrWarpRowStart(corners_[k], job_.rect, y, kStartOffset);
      x_[k] = start.x;
      y_[k] = start.y;
      y2_[k] = start.y2;
      dx_[k] = start.dx;
      dy_[k] = start.dy;
      dx8_[k] = 8.0f * start.dx;
      dy8_[k] = 8.0f * start.dy;
    }
    if constexpr (kMapWeights) {
      if (inputs() > 1) mapWeights_.startRow(y_[referenceLayer()]);
    }
    if constexpr (kWeightedSum) sumWeights_.startRow(y_[referenceLayer()]);
  }

  void rowPair(int32_t y) {
    startRow(y);
    writeFirst_ = y >= written_.y0;
    writeSecond_ = y + 1 <= written_.y1;
    const bool inside = rowInside(true);
    int32_t x = job_.rect.x0;
    if constexpr (kLanes) {
      if (lanesAllowed_) x = runGroups(x, y);
    }
    if (inside) {
      pixels<true, true>(x, y);
    } else {
      pixels<true, false>(x, y);
    }
  }

  void tailRow(int32_t y) {
    startRow(y);
    writeFirst_ = true;
    writeSecond_ = false;
    if (rowInside(false)) {
      pixels<false, true>(job_.rect.x0, y);
    } else {
      pixels<false, false>(job_.rect.x0, y);
    }
  }

  // Whether the per-pixel path may sample this row (pair) without clamping each position.
  bool rowInside(bool pair) const {
    const int32_t steps = job_.rect.x1 - job_.rect.x0;
    for (int32_t k = 0; k < inputs(); ++k) {
      if (!zrWarpRowInside(x_[k], dx_[k], steps, lastColumn_) ||
          !zrWarpRowInside(y_[k], dy_[k], steps, lastRow_) ||
          (pair && !zrWarpRowInside(y2_[k], dy_[k], steps, lastRow_))) {
        return false;
      }
    }
    return true;
  }

  void advance(bool group) {
    for (int32_t k = 0; k < layers(); ++k) {
      x_[k] += group ? dx8_[k] : dx_[k];
      const float down = group ? dy8_[k] : dy_[k];
      y_[k] += down;
      y2_[k] += down;
    }
  }

  // ---- Blending ----

  // Weights of modes other than the weighted sum, which are the same for every lane of a group.
  template <bool Signed = false>
  int32_t fixedWeight(int32_t k, int32_t mapOffset) const {
    if (k == inputs() - 1) return kWarpMapWeightMax;
    if constexpr (kMapWeights) {
      return Signed ? mapWeights_.signedWeight(k, mapOffset) : mapWeights_.weight(k, mapOffset);
    }
    return 1;
  }

  float scale(int32_t inputCount) const { return direct_ ? 1.0f : static_cast<float>(inputCount); }

  template <bool Direct>
  void emit(int32_t x, int32_t y, uint32_t value) {
    if (x < written_.x0 || x > written_.x1) return;
    Sample* pixel = output_ + static_cast<ptrdiff_t>(y) * outputStride_ + x;
    *pixel = Direct ? static_cast<Sample>(std::min(value, kLargestSample)) : job_.lut[value];
  }

  // ---- Per-pixel path ----

  // The rest of the row from x on. The per-pixel path stores every pixel, so it is compiled for
  // each way of storing; the vector paths decide once per group.
  template <bool Pair, bool Inside>
  void pixels(int32_t x, int32_t y) {
    if (direct_) {
      for (; x <= job_.rect.x1; ++x) pixel<Pair, Inside, true>(x, y);
    } else {
      for (; x <= job_.rect.x1; ++x) pixel<Pair, Inside, false>(x, y);
    }
  }

  template <bool Pair, bool Inside, bool Direct>
  void pixel(int32_t x, int32_t y) {
    constexpr bool kSigned = kSignedMapWeights && Direct;
    const int32_t reference = referenceLayer();
    int32_t mapOffset = 0;
    if constexpr (kMapWeights) {
      if (inputs() > 1) mapOffset = mapWeights_.pixelOffset(x_[reference]);
    }
    // Signed, for signed map weights; no mode takes a sum beyond 10 x 255 x 65535.
    int32_t weightSum = 0;
    int32_t first = 0;
    int32_t second = 0;
    for (int32_t k = 0; k < inputs(); ++k) {
      int32_t weight;
      if constexpr (kWeightedSum) {
        weight = static_cast<int32_t>(sumWeights_.pixelWeight(k, x_[reference], y_[reference]));
      } else {
        weight = fixedWeight<kSigned>(k, mapOffset);
      }
      weightSum += weight;
      first += weight * static_cast<int32_t>(sample<Inside>(k, y_[k]));
      if constexpr (Pair) second += weight * static_cast<int32_t>(sample<Inside>(k, y2_[k]));
    }
    const float scale = Direct ? 1.0f : static_cast<float>(inputs());
    // A zero weight sum blends to 0 in the weighted sum. Signed map weights take it as the
    // infinite scale that 1 / 0 stands for: a positive sum saturates, any other gives 0.
    float ratio = kSigned ? std::numeric_limits<float>::infinity() : 0.0f;
    if (weightSum != 0) ratio = scale / static_cast<float>(weightSum);
    if (writeFirst_) emit<Direct>(x, y, blendPixel(first, ratio));
    if (Pair && writeSecond_) emit<Direct>(x, y + 1, blendPixel(second, ratio));
    advance(false);
  }

  template <bool Inside>
  uint32_t sample(int32_t k, float y) const {
    if constexpr (Bilinear && Inside) {
      return static_cast<uint32_t>(zrBilinearSampleInside(source(k), x_[k], y));
    } else if constexpr (Bilinear) {
      return static_cast<uint32_t>(zrBilinearSample(source(k), x_[k], y));
    } else if constexpr (Inside) {
      return zrNearestSampleInside(source(k), x_[k], y);
    } else {
      return zrNearestSample(source(k), x_[k], y);
    }
  }

  // trunc(ratio x sum + 0.5), saturated to 0 .. 2^32 - 1; NaN (an infinite ratio times a sum of 0)
  // gives 0.
  static uint32_t blendPixel(int32_t sum, float ratio) {
    return zrTruncToUint(ratio * static_cast<float>(sum) + 0.5f);
  }

  // ---- Vector paths ----

  bool laneStepsWithin(int32_t limit) {
    for (int32_t k = 0; k < inputs(); ++k) {
      const int32_t step = zrTruncToInt(2048.0f * dx_[k]);
      if (step < 0 || step > limit) return false;
      laneStep_[k] = step;
    }
    return true;
  }

  // Per input, lane j's offset ((j x step) mod 65536) >> shift in 8 bits, twice over.
  void prepareLaneOffsets(int shift) {
    for (int32_t k = 0; k < inputs(); ++k) {
      for (int32_t lane = 0; lane < 8; ++lane) {
        const auto offset = static_cast<uint8_t>(((lane * laneStep_[k]) & 0xFFFF) >> shift);
        laneOffsets_[k][lane] = offset;
        laneOffsets_[k][lane + 8] = offset;
      }
    }
  }

  // Chooses the row pair's vector path, if any, and runs its groups. Returns the first pixel left.
  int32_t runGroups(int32_t x, int32_t y) {
    using namespace warp_kernel;
    if constexpr (!Bilinear) {
      if (!laneStepsWithin(kNearestMaxLaneStep)) return x;
      prepareLaneOffsets(6);
      return groups<LanePath::kNearest>(x, y, kNearestMargin);
    } else {
      float widest = 0.0f;
      for (int32_t k = 0; k < layers(); ++k) {
        if (dx8_[k] > widest) widest = dx8_[k];
      }
      if (widest >= 8.0f) {
        if (!laneStepsWithin(kWideMaxLaneStep)) return x;
        prepareLaneOffsets(7);
        return groups<LanePath::kWideStep>(x, y, kStepMargin);
      }
      if (!(widest > 0.0f) || !laneStepsWithin(kAnyLaneStep)) return x;
      prepareLaneOffsets(6);
      if (widest >= 7.0f) return groups<LanePath::kUnitStep>(x, y, kStepMargin);
      const int32_t margin = zrTruncToInt(std::max(64.0f / widest, 8.0f));
      return groups<LanePath::kNarrowStep>(x, y, margin);
    }
  }

  template <LanePath Path>
  int32_t groups(int32_t x, int32_t y, int32_t margin) {
    for (; int64_t{x} <= int64_t{job_.rect.x1} - margin; x += 8) group<Path>(x, y);
    return x;
  }

  template <LanePath Path>
  void group(int32_t x, int32_t y) {
    const int32_t reference = referenceLayer();
    uint16x8_t first = vdupq_n_u16(0);
    uint16x8_t second = vdupq_n_u16(0);
    if constexpr (kWeightedSum) {
      const ZRWarpSumWeights::Group weights =
          sumWeights_.group(x_[reference], y_[reference], dx8_[reference]);
      uint16x8_t weightSum = vdupq_n_u16(0);
      uint32x4_t sums[4] = {vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0)};
      for (int32_t k = 0; k < inputs(); ++k) {
        uint16_t laneWeights[8];
        sumWeights_.groupWeights(k, weights, laneWeights);
        const uint16x8_t weight = vld1q_u16(laneWeights);
        uint16x8_t top;
        uint16x8_t bottom;
        sampleLanes<Path>(k, top, bottom);
        weightSum = vaddq_u16(weightSum, weight);
        sums[0] = vmlaq_u32(sums[0], zrWidenLow(top), zrWidenLow(weight));
        sums[1] = vmlaq_u32(sums[1], zrWidenHigh(top), zrWidenHigh(weight));
        sums[2] = vmlaq_u32(sums[2], zrWidenLow(bottom), zrWidenLow(weight));
        sums[3] = vmlaq_u32(sums[3], zrWidenHigh(bottom), zrWidenHigh(weight));
      }
      const uint32x4_t lowSum = zrWidenLow(weightSum);
      const uint32x4_t highSum = zrWidenHigh(weightSum);
      first = zrNarrowToUint16(sumLanes(sums[0], lowSum), sumLanes(sums[1], highSum));
      second = zrNarrowToUint16(sumLanes(sums[2], lowSum), sumLanes(sums[3], highSum));
    } else {
      int32_t mapOffset = 0;
      if constexpr (kMapWeights) {
        if (inputs() > 1) mapOffset = mapWeights_.groupOffset(x_[reference]);
      }
      int32_t weightSum = 0;
      for (int32_t k = 0; k < inputs(); ++k) {
        const int32_t weight = fixedWeight(k, mapOffset);
        uint16x8_t top;
        uint16x8_t bottom;
        sampleLanes<Path>(k, top, bottom);
        weightSum += weight;
        first = vmlaq_n_u16(first, top, static_cast<uint16_t>(weight));
        second = vmlaq_n_u16(second, bottom, static_cast<uint16_t>(weight));
      }
      const float ratio = warp_kernel::kWeightSumReciprocals[weightSum] * scale(inputs());
      first = blendLanes(first, ratio);
      second = blendLanes(second, ratio);
    }
    emitLanes(x, y, first, second);
    advance(true);
  }

  // trunc(0.5 + ratio x sum) in every lane; the sums are unsigned.
  static uint16x8_t blendLanes(uint16x8_t sums, float ratio) {
    const float32x4_t half = vdupq_n_f32(0.5f);
    const float32x4_t low = vaddq_f32(vmulq_n_f32(zrToFloats(zrWidenLow(sums)), ratio), half);
    const float32x4_t high = vaddq_f32(vmulq_n_f32(zrToFloats(zrWidenHigh(sums)), ratio), half);
    return zrNarrowToUint16(zrTruncInRange(low), zrTruncInRange(high));
  }

  // The weighted sum's blend, lane by lane: the refined reciprocal of each lane's weight sum, and 0
  // where that sum is 0.
  int32x4_t sumLanes(uint32x4_t sums, uint32x4_t weightSums) const {
    const float32x4_t ratio =
        vmulq_n_f32(zrRefinedReciprocals(zrToFloats(weightSums)), scale(inputs()));
    const float32x4_t value = vaddq_f32(vmulq_f32(ratio, zrToFloats(sums)), vdupq_n_f32(0.5f));
    const uint32x4_t nonzero = vcgtq_u32(weightSums, vdupq_n_u32(0));
    return vreinterpretq_s32_u32(vandq_u32(vreinterpretq_u32_s32(zrTruncInRange(value)), nonzero));
  }

  void emitLanes(int32_t x, int32_t y, uint16x8_t first, uint16x8_t second) {
    uint8_t bytes[16];
    uint8x16_t packed;
    if (direct_) {
      packed = zrNarrowToBytes(first, second);
    } else {
      uint16_t indices[16];
      vst1q_u16(indices, first);
      vst1q_u16(indices + 8, second);
      for (int lane = 0; lane < 16; ++lane) bytes[lane] = job_.lut[indices[lane]];
      packed = vld1q_u8(bytes);
    }
    uint8_t* firstRow = output_ + static_cast<ptrdiff_t>(y) * outputStride_;
    if (x >= written_.x0 && x + 7 <= written_.x1) {
      if (writeFirst_) vst1_u8(firstRow + x, vget_low_u8(packed));
      if (writeSecond_) vst1_u8(firstRow + outputStride_ + x, vget_high_u8(packed));
      return;
    }
    vst1q_u8(bytes, packed);
    for (int row = 0; row < 2; ++row) {
      if (!(row == 0 ? writeFirst_ : writeSecond_)) continue;
      uint8_t* out = firstRow + row * outputStride_;
      for (int lane = 0; lane < 8; ++lane) {
        if (x + lane >= written_.x0 && x + lane <= written_.x1)
          out[x + lane] = bytes[8 * row + lane];
      }
    }
  }

  // ---- Lane sampling ----

  // `Length` bytes of a row from column `column` on, loaded straight into a vector register. Near
  // the row's end the same bytes are gathered one by one, the columns past the last one reading
  // the last. Going through a buffer on the stack instead would make the vector load wait for the
  // scalar stores that filled it, on every group.
  template <int Length>
  auto window(int32_t rowIndex, int32_t k, int32_t column) const {
    static_assert(Length == 8 || Length == 16);
    const uint8_t* row = source(k).row(rowIndex);
    // A long burst reads more rows at once than the processor's own prefetching follows.
    __builtin_prefetch(row + column + 192);
    const auto load = [](const uint8_t* bytes) {
      if constexpr (Length == 8) {
        return vld1_u8(bytes);
      } else {
        return vld1q_u8(bytes);
      }
    };
    if (column + Length - 1 <= lastColumn_) return load(row + column);
    uint8_t bytes[Length];
    for (int i = 0; i < Length; ++i) bytes[i] = row[std::min(column + i, lastColumn_)];
    return load(bytes);
  }

  struct LaneRow {
    int32_t index;
    int32_t below;
    int32_t fraction;  // Sixteenths.
  };
  LaneRow laneRow(float y) const {
    const float clamped = zrClampWarpPosition(y, lastRow_);
    const int32_t index = zrTruncToInt(clamped);
    return {index, std::min(index + 1, lastRow_),
            zrTruncToInt(16.0f * (clamped - static_cast<float>(index)))};
  }

  template <LanePath Path>
  void sampleLanes(int32_t k, uint16x8_t& top, uint16x8_t& bottom) const {
    using warp_kernel::upperHalfOffset;
    const float clampedX = zrClampWarpPosition(x_[k], lastColumn_);
    const int32_t column = zrTruncToInt(clampedX);
    const float fractionX = clampedX - static_cast<float>(column);
    const uint8x16_t offsets = vld1q_u8(laneOffsets_[k]);

    if constexpr (Path == LanePath::kNearest) {
      const auto start = static_cast<uint8_t>(zrTruncToInt(32.0f * fractionX));
      const uint8x16_t index =
          vaddq_u8(vshrq_n_u8(vqaddq_u8(vdupq_n_u8(start), offsets), 5), upperHalfOffset(8));
      const uint8x16_t rows =
          vcombine_u8(window<8>(zrTruncToInt(zrClampWarpPosition(y_[k], lastRow_)), k, column),
                      window<8>(zrTruncToInt(zrClampWarpPosition(y2_[k], lastRow_)), k, column));
      const uint8x16_t samples = zrLookUp16(rows, index);
      top = zrWidenLow(samples);
      bottom = zrWidenHigh(samples);
    } else if constexpr (Path == LanePath::kWideStep) {
      const auto start = static_cast<uint8_t>(zrTruncToInt(16.0f * fractionX));
      const uint8x16_t position = vaddq_u8(vdupq_n_u8(start), offsets);
      const uint8x16_t index = vshrq_n_u8(position, 4);
      const uint16x8_t right = zrWidenLow(vandq_u8(position, vdupq_n_u8(15)));
      const uint16x8_t left = vsubq_u16(vdupq_n_u16(16), right);
      const auto across = [&](int32_t rowIndex) {
        const uint16x8_t a = zrWidenLow(zrLookUp16(window<16>(rowIndex, k, column), index));
        const uint16x8_t b = zrWidenLow(zrLookUp16(window<16>(rowIndex, k, column + 1), index));
        return vmlaq_u16(vmulq_u16(a, left), b, right);
      };
      top = down<7>(across, laneRow(y_[k]));
      bottom = down<7>(across, laneRow(y2_[k]));
    } else {
      const auto start = static_cast<uint8_t>(zrTruncToInt(32.0f * fractionX));
      const uint8x16_t position = vaddq_u8(vdupq_n_u8(start), offsets);
      const uint8x16_t index = vaddq_u8(vshrq_n_u8(position, 5), upperHalfOffset(1));
      const uint16x8_t right = zrWidenLow(vandq_u8(position, vdupq_n_u8(31)));
      const uint16x8_t left = vsubq_u16(vdupq_n_u16(32), right);
      const auto across = [&](int32_t rowIndex) {
        const uint8x16_t pairs = zrLookUp16(window<16>(rowIndex, k, column), index);
        return vmlaq_u16(vmulq_u16(zrWidenLow(pairs), left), zrWidenHigh(pairs), right);
      };
      top = down<8>(across, laneRow(y_[k]));
      bottom = down<8>(across, laneRow(y2_[k]));
    }
  }

  // ((upper >> 1) (16 - g) + (lower >> 1) g) >> shift, in 16-bit lanes.
  template <int Shift, class Across>
  static uint16x8_t down(const Across& across, const LaneRow& row) {
    const uint16x8_t upper = vshrq_n_u16(across(row.index), 1);
    const uint16x8_t lower = vshrq_n_u16(across(row.below), 1);
    const auto g = static_cast<uint16_t>(row.fraction);
    return vshrq_n_u16(vmlaq_n_u16(vmulq_n_u16(upper, static_cast<uint16_t>(16 - g)), lower, g),
                       Shift);
  }

  const ZRWarpBlockJobOf<Sample>& job_;
  Count count_;
  bool direct_;
  ZRRect written_{};
  int32_t lastColumn_ = 0;
  int32_t lastRow_ = 0;
  Sample* output_ = nullptr;
  int32_t outputStride_ = 0;
  bool lanesAllowed_ = false;
  bool writeFirst_ = false;
  bool writeSecond_ = false;
  ZRWarpMapWeights mapWeights_{};
  ZRWarpSumWeights sumWeights_{};
  const Sample* inputData_[kLayerCapacity] = {};
  ZRWarpCorners corners_[kLayerCapacity] = {};
  float x_[kLayerCapacity] = {};
  float y_[kLayerCapacity] = {};
  float y2_[kLayerCapacity] = {};
  float dx_[kLayerCapacity] = {};
  float dy_[kLayerCapacity] = {};
  float dx8_[kLayerCapacity] = {};
  float dy8_[kLayerCapacity] = {};
  int32_t laneStep_[kLayerCapacity] = {};
  uint8_t laneOffsets_[kLayerCapacity][16] = {};
};

// Runs the kernel of one weighting mode for the job's flags.
template <int Mode, class Sample, class Count>
void zrRunWarpBlock(const ZRWarpBlockJobOf<Sample>& job, bool bilinear, bool direct, Count count) {
  if (bilinear) {
    ZRWarpBlockKernel<Sample, Count, Mode, true>(job, count, direct).run();
  } else {
    ZRWarpBlockKernel<Sample, Count, Mode, false>(job, count, direct).run();
  }
}
