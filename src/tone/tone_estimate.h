// What the 8-bit and the 10-bit tone estimates share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The percentile of the black and white points by dynamic-range strength 0 to 15; any other
// strength takes the first entry.
inline constexpr float ZRToneClipFractions[16] = {
    0.9999f, 0.9999f, 0.9999f, 0.9999f, 0.9999f, 0.9999f, 0.9999f, 0.9999f,
    0.999f,  0.995f,  0.985f,  0.98f,   0.975f,  0.97f,   0.965f,  0.96f};

inline float zrToneClipFraction(int32_t strength) {
  return strength >= 0 && strength < 16 ? ZRToneClipFractions[strength] : ZRToneClipFractions[0];
}

// How much of the luma gain above 1 the strengths 0 to 9 keep.
inline constexpr float ZRToneGainBlend[10] = {0.0f, 0.03f, 0.06f, 0.1f, 0.2f,
                                              0.3f, 0.5f,  0.7f,  0.8f, 0.9f};

// ln 0.5 in single precision.
inline constexpr float kLogHalf = -0.6931472f;

// The reported gamma: the exponent that takes the normalised level `ratio` to 0.5, held between
// the floor and 1 and averaged with the floor. A ratio outside (0, 1) has no such exponent and
// takes the floor.
inline float zrToneGamma(float ratio, float floor) {
  float gamma = floor;
  if (ratio > 0.0f && ratio < 1.0f) gamma = std::max(kLogHalf / std::log(ratio), floor);
  return (floor + std::min(gamma, 1.0f)) * 0.5f;
}
