// How the sparse range filters turn a strength and a block weight into their two parameters: the
// range limit (a neighbour that far from the centre, or further, gets no weight) and the blend
// factor (the filtered value's share of the output, out of 128).
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/gray_image.h"

// One weight byte per 8 x 8 block of a plane, rows at the mask's own width. The engine fills it
// with 0 (every merged frame agrees) to 8; the range rules read it on their own scales.
using ZRBlockWeightMask = ZRGrayImage;

inline constexpr int32_t kFullBlend = 128;
// The block weight at which the block-weight rule takes the filtered value alone.
inline constexpr int32_t kMaxBlockWeight = 64;

struct ZRRangeParameters {
  int32_t limit;
  int32_t blend;
};

// Strengths run from 0 to 10; anything else, NaN too, is brought into that range.
inline float zrClampStrength(float strength) {
  if (!(strength > 0.0f)) return 0.0f;
  return std::min(strength, 10.0f);
}

// The range limit grows from 3 to 40 with the strength; the blend factor is the strength's share
// plus 13 per unit of block weight.
struct ZRStrengthRule {
  int32_t limit;
  int32_t strengthBlend;

  explicit ZRStrengthRule(float strength, int32_t limitScale = 1) {
    const float share = zrClampStrength(strength) / 10.0f;
    limit = static_cast<int32_t>(3.0f + share * 37.0f) * limitScale;
    strengthBlend = static_cast<int32_t>(share * 128.0f);
  }
  ZRRangeParameters at(int32_t blockWeight) const {
    return {limit, std::min(kFullBlend, strengthBlend + 13 * blockWeight)};
  }
};

// The block weight is the range limit and half the blend factor: 0 leaves a pixel alone.
struct ZRBlockWeightRule {
  ZRRangeParameters at(int32_t blockWeight) const { return {blockWeight, 2 * blockWeight}; }
};

// The byte of one 8 x 8 block, limited to kMaxBlockWeight; 0 everywhere without a mask. Blocks past
// the mask's edge read its last row or column, so a short mask never leads outside it.
class ZRBlockWeights {
 public:
  explicit ZRBlockWeights(const ZRGrayImage* mask)
      : mask_(mask && mask->data && mask->width > 0 && mask->height > 0 ? mask : nullptr) {}

  bool present() const { return mask_ != nullptr; }

  // The weights of the blocks of pixel row y.
  const uint8_t* rowOf(int32_t y) const {
    return mask_ ? mask_->row(std::min(y >> 3, mask_->height - 1)) : nullptr;
  }
  int32_t at(const uint8_t* blockRow, int32_t blockColumn) const {
    if (!blockRow) return 0;
    return std::min<int32_t>(blockRow[std::min(blockColumn, mask_->width - 1)], kMaxBlockWeight);
  }
  int32_t atPixel(int32_t x, int32_t y) const { return at(rowOf(y), x >> 3); }

 private:
  const ZRGrayImage* mask_;
};
