// A 64-bit FNV-1a digest of bytes, to hold or compare whole outputs as one number.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr uint64_t kByteDigestStart = 1469598103934665603ull;  // FNV-1a's offset basis.

// The digest of `bytes` continued from `digest`, so that several buffers make one digest.
inline uint64_t byteDigest(const std::vector<uint8_t>& bytes, uint64_t digest = kByteDigestStart) {
  constexpr uint64_t kPrime = 1099511628211ull;
  for (const uint8_t byte : bytes) digest = (digest ^ byte) * kPrime;
  return digest;
}
