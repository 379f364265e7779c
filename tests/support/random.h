// Seeded random numbers that are the same on every target.
#pragma once

#include <cstdint>

// Scrambles the bits of a key.
inline uint32_t hashBits(uint32_t key) {
  key = (key ^ key >> 16) * 0x7feb352du;
  key = (key ^ key >> 15) * 0x846ca68bu;
  return key ^ key >> 16;
}

class Random {
 public:
  explicit Random(uint32_t seed) : state_(hashBits(seed + 1)) {}

  uint32_t bits() { return hashBits(state_ += 0x9e3779b9u); }

  // Both ends included.
  int32_t between(int32_t low, int32_t high) {
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
    return static_cast<int32_t>(low + static_cast<int64_t>(bits() % span));
  }

  float uniform(float low, float high) {
    return low + (high - low) * (static_cast<float>(bits() >> 8) / (1 << 24));
  }

  // Close to normal, with mean 0 and standard deviation 1: the sum of four random bytes.
  float normal() {
    const uint32_t b = bits();
    const auto sum = static_cast<int32_t>((b & 255) + (b >> 8 & 255) + (b >> 16 & 255) + (b >> 24));
    return static_cast<float>(sum - 510) * (1.0f / 147.8f);
  }

 private:
  uint32_t state_;
};
