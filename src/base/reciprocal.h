// ARMv7's reciprocal estimate and its refinement, bit for bit on every target. Output bytes depend
// on them, and each processor's own instructions give a different result. simd.h has the same for
// four lanes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// About eight bits of 1 / value, for a positive value between 2^-126 and 2^126.
constexpr float zrReciprocalEstimate(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  const uint32_t leadingBits = 256 + (bits >> 15 & 255);
  const uint32_t estimateQ8 = ((1u << 19) / (2 * leadingBits + 1) + 1) / 2;
  const uint32_t exponent = 253 - (bits >> 23);
  return std::bit_cast<float>(exponent << 23 | (estimateQ8 - 256) << 15);
}

// The estimate after two Newton steps, each product rounded. Not always equal to 1 / value.
constexpr float zrRefinedReciprocal(float value) {
  float reciprocal = zrReciprocalEstimate(value);
  for (int step = 0; step < 2; ++step) {
    const float product = value * reciprocal;
    reciprocal *= 2.0f - product;
  }
  return reciprocal;
}

// Reciprocal(sum) for the sums 1 to MaxSum, indexed by the sum. Entry 0 is 0.
template <int MaxSum, auto Reciprocal = zrRefinedReciprocal>
inline constexpr std::array<float, MaxSum + 1> kReciprocalTable = [] {
  std::array<float, MaxSum + 1> table{};
  for (int sum = 1; sum <= MaxSum; ++sum) table[sum] = Reciprocal(static_cast<float>(sum));
  return table;
}();
