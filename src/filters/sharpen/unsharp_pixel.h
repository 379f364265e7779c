// The pixel formula that the rounded image sharpening shares between its vector, buffered and
// 16-bit forms: the detail against the blur, cored by the noise level, gained, softly limited,
// rounded back to the sample range and mixed with the source by a block weight in 16ths.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/gray_image.h"
#include "base/saturate.h"

// One weight byte per block of a plane: 0 keeps the sharpened pixel, 16 the source.
using ZRBlockWeightMask = ZRGrayImage;

// Gains that keep every term of the vector form inside 16-bit lanes: a strength beyond +-32
// counts as +-32 and a noise level beyond 214 as 214.
struct ZRUnsharpGains {
  int32_t gainQ8;     // trunc(256 x strength)
  int32_t coreLimit;  // trunc(1.5 x noiseLevel)
};

inline ZRUnsharpGains zrUnsharpGains(float strength, float noiseLevel) {
  return {std::clamp(zrTruncToInt(256.0f * strength), -8192, 8192),
          std::clamp(zrTruncToInt(1.5f * noiseLevel), -321, 321)};
}

// Sample x 4 less the blur x 4 is `detail`; the result lies in 0..maxValue.
inline int32_t zrUnsharpPixel(int32_t sample, int32_t detail, const ZRUnsharpGains& gains,
                              int32_t maxValue) {
  const int32_t coring = std::max(-gains.coreLimit, std::min(gains.coreLimit, detail)) * 102 >> 8;
  const int32_t gained = detail * gains.gainQ8 >> 8;
  const int32_t limited = std::clamp(gained, -120, 120);
  const int32_t sum = 4 * sample - coring + (limited >> 1) + (gained >> 1);
  return std::clamp((sum + 2) >> 2, 0, maxValue);
}

// Weights above 16 count as 16.
inline int32_t zrBlendSixteenths(int32_t source, int32_t sharpened, int32_t weight) {
  weight = std::min(weight, 16);
  return (weight * source + (16 - weight) * sharpened + 8) >> 4;
}

// The blur taps of a sharpening mode, centre first; they sum to 128 in each direction.
struct ZRUnsharpTaps {
  int radius;
  int32_t taps[4];
};

inline ZRUnsharpTaps zrUnsharpTapsForMode(int mode) {
  if (mode == 6) return {2, {52, 19, 19, 0}};
  if (mode == 7) return {3, {24, 20, 16, 16}};
  return {2, {52, 31, 7, 0}};
}

// The byte of an 8 x 8 block's weight, or 0 without a mask. Indices beyond a short mask take its
// nearest block.
inline const uint8_t* zrBlockWeightRow(const ZRImagePlane<uint8_t>* weights, int y) {
  if (!weights || !weights->data || weights->width <= 0 || weights->height <= 0) return nullptr;
  return weights->row(std::min(y >> 3, weights->height - 1));
}

inline int32_t zrBlockWeight(const uint8_t* weightRow, const ZRImagePlane<uint8_t>* weights,
                             int block) {
  return weightRow ? weightRow[std::min(block, weights->width - 1)] : 0;
}
