// The blend of a filtered plane with its source by a weight image much coarser than the plane,
// shared by the 8-bit and 16-bit luma range filters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/gray_image.h"

// Over columns x0..x1-1 of rows y0..y1-1, each pixel of dst (holding the filtered value f) becomes
// (t f + (256 - t) c) >> 8, c the source value and t = min(256, trunc((strength + level) x 25.6)).
// The level (at most 8) is the weight byte at ((x step) >> StepBits, (y step) >> StepBits), with
// step the smaller of the two size ratios (weights - 1) / (plane - 1) in fixed point of StepBits
// fraction bits. Without a weight image every level is 0.
template <int StepBits, class Sample>
void zrBlendByScaledWeights(const ZRImagePlane<Sample>& src, ZRImagePlane<Sample>& dst,
                            const ZRGrayImage* weights, int32_t x0, int32_t x1, int32_t y0,
                            int32_t y1, int32_t strength) {
  constexpr int32_t kLevels = 9;
  std::array<int32_t, kLevels> shares;
  for (int32_t level = 0; level < kLevels; ++level) {
    shares[level] =
        std::min(256, static_cast<int32_t>(static_cast<float>(strength + level) * 256.0f * 0.1f));
  }
  const bool present = weights && weights->data && weights->width > 0 && weights->height > 0;
  int64_t step = 0;
  if (present) {
    const auto stepOf = [](int32_t weightSize, int32_t size) -> int64_t {
      if (size < 2) return 0;
      return static_cast<int64_t>(static_cast<float>(weightSize - 1) /
                                  static_cast<float>(size - 1) *
                                  static_cast<float>(int64_t{1} << StepBits));
    };
    step = std::min(stepOf(weights->width, src.width), stepOf(weights->height, src.height));
  }
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, src.width);
  y1 = std::min(y1, src.height);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* weightRow =
        present ? weights->row(
                      std::min(static_cast<int32_t>((y * step) >> StepBits), weights->height - 1))
                : nullptr;
    const Sample* in = src.row(y);
    Sample* out = dst.row(y);
    for (int32_t x = x0; x < x1; ++x) {
      int32_t level = 0;
      if (present) {
        const auto column =
            std::min(static_cast<int32_t>((x * step) >> StepBits), weights->width - 1);
        level = std::min<int32_t>(weightRow[column], kLevels - 1);
      }
      const int32_t share = shares[level];
      out[x] = static_cast<Sample>((int64_t{share} * out[x] + int64_t{256 - share} * in[x]) >> 8);
    }
  }
}
