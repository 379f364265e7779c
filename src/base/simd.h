// The one door to vector code. Hot loops are written once, in the NEON intrinsics that ARMv7 has;
// off ARM, SIMDe translates them.
//
// SIMDe does well on 128-bit operations whose lanes keep their width, and badly on 64-bit vectors,
// on widening and narrowing, and on interleaved loads and stores. The helpers here cover those,
// each one or two instructions on either family. This is the only file that knows the target.
#pragma once

#include <cstdint>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#if defined(__SSE4_1__)
#define ZR_SIMD_SSE 1
#include <smmintrin.h>

// SIMDe's 128-bit types are the same sixteen bytes as SSE's.
template <class Vector>
inline __m128i zrToSse(Vector v) {
  return __builtin_bit_cast(__m128i, v);
}
template <class Vector, class Sse>
inline Vector zrFromSse(Sse v) {
  return __builtin_bit_cast(Vector, v);
}
#endif

// ---- Widening: the low or the high half of the lanes, at twice the width ----

inline uint16x8_t zrWidenLow(uint8x16_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_cvtepu8_epi16(zrToSse(v)));
#else
  return vmovl_u8(vget_low_u8(v));
#endif
}

inline uint16x8_t zrWidenHigh(uint8x16_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_unpackhi_epi8(zrToSse(v), _mm_setzero_si128()));
#else
  return vmovl_u8(vget_high_u8(v));
#endif
}

inline uint32x4_t zrWidenLow(uint16x8_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint32x4_t>(_mm_cvtepu16_epi32(zrToSse(v)));
#else
  return vmovl_u16(vget_low_u16(v));
#endif
}

inline uint32x4_t zrWidenHigh(uint16x8_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint32x4_t>(_mm_unpackhi_epi16(zrToSse(v), _mm_setzero_si128()));
#else
  return vmovl_u16(vget_high_u16(v));
#endif
}

inline int32x4_t zrWidenLow(int16x8_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<int32x4_t>(_mm_cvtepi16_epi32(zrToSse(v)));
#else
  return vmovl_s16(vget_low_s16(v));
#endif
}

inline int32x4_t zrWidenHigh(int16x8_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<int32x4_t>(_mm_srai_epi32(_mm_unpackhi_epi16(zrToSse(v), zrToSse(v)), 16));
#else
  return vmovl_s16(vget_high_s16(v));
#endif
}

// Eight bytes from memory, as 16-bit lanes.
inline uint16x8_t zrLoadWidened(const uint8_t* bytes) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_cvtepu8_epi16(_mm_loadu_si64(bytes)));
#else
  return vmovl_u8(vld1_u8(bytes));
#endif
}

// ---- Narrowing: two vectors into one, saturating ----

inline uint8x16_t zrNarrowToBytes(int16x8_t low, int16x8_t high) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint8x16_t>(_mm_packus_epi16(zrToSse(low), zrToSse(high)));
#else
  return vcombine_u8(vqmovun_s16(low), vqmovun_s16(high));
#endif
}

// Unsigned lanes must be below 32,768.
inline uint8x16_t zrNarrowToBytes(uint16x8_t low, uint16x8_t high) {
  return zrNarrowToBytes(vreinterpretq_s16_u16(low), vreinterpretq_s16_u16(high));
}

inline int16x8_t zrNarrowToInt16(int32x4_t low, int32x4_t high) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<int16x8_t>(_mm_packs_epi32(zrToSse(low), zrToSse(high)));
#else
  return vcombine_s16(vqmovn_s32(low), vqmovn_s32(high));
#endif
}

inline uint16x8_t zrNarrowToUint16(int32x4_t low, int32x4_t high) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_packus_epi32(zrToSse(low), zrToSse(high)));
#else
  return vcombine_u16(vqmovun_s32(low), vqmovun_s32(high));
#endif
}

// Stores eight lanes as bytes, limited to 0..255.
inline void zrStoreNarrowed(uint8_t* bytes, int16x8_t v) {
#ifdef ZR_SIMD_SSE
  _mm_storeu_si64(bytes, _mm_packus_epi16(zrToSse(v), zrToSse(v)));
#else
  vst1_u8(bytes, vqmovun_s16(v));
#endif
}

// ---- Byte pairs in memory ----

// 32 bytes, as the 16 even and the 16 odd ones.
inline uint8x16x2_t zrLoadPairs(const uint8_t* bytes) {
#ifdef ZR_SIMD_SSE
  const __m128i evensFirst = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m128i low = _mm_shuffle_epi8(zrToSse(vld1q_u8(bytes)), evensFirst);
  const __m128i high = _mm_shuffle_epi8(zrToSse(vld1q_u8(bytes + 16)), evensFirst);
  return {{zrFromSse<uint8x16_t>(_mm_unpacklo_epi64(low, high)),
           zrFromSse<uint8x16_t>(_mm_unpackhi_epi64(low, high))}};
#else
  return vld2q_u8(bytes);
#endif
}

inline void zrStorePairs(uint8_t* bytes, uint8x16_t even, uint8x16_t odd) {
#ifdef ZR_SIMD_SSE
  vst1q_u8(bytes, zrFromSse<uint8x16_t>(_mm_unpacklo_epi8(zrToSse(even), zrToSse(odd))));
  vst1q_u8(bytes + 16, zrFromSse<uint8x16_t>(_mm_unpackhi_epi8(zrToSse(even), zrToSse(odd))));
#else
  vst2q_u8(bytes, (uint8x16x2_t{{even, odd}}));
#endif
}

// ---- Integer arithmetic ----

inline uint8x16_t zrAbsDiff(uint8x16_t a, uint8x16_t b) {
#ifdef ZR_SIMD_SSE
  return vorrq_u8(vqsubq_u8(a, b), vqsubq_u8(b, a));
#else
  return vabdq_u8(a, b);
#endif
}

// The sums of neighbouring bytes.
inline uint16x8_t zrAddPairs(uint8x16_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_maddubs_epi16(zrToSse(v), _mm_set1_epi8(1)));
#else
  return vpaddlq_u8(v);
#endif
}

// acc + a x b over the low or the high eight bytes, in 16-bit lanes that wrap.
inline uint16x8_t zrMultiplyAddLow(uint16x8_t acc, uint8x16_t a, uint8x16_t b) {
#ifdef __ARM_NEON
  return vmlal_u8(acc, vget_low_u8(a), vget_low_u8(b));
#else
  return vmlaq_u16(acc, zrWidenLow(a), zrWidenLow(b));
#endif
}

inline uint16x8_t zrMultiplyAddHigh(uint16x8_t acc, uint8x16_t a, uint8x16_t b) {
#ifdef __ARM_NEON
  return vmlal_u8(acc, vget_high_u8(a), vget_high_u8(b));
#else
  return vmlaq_u16(acc, zrWidenHigh(a), zrWidenHigh(b));
#endif
}

// acc + the low or the high eight bytes of a, in 16-bit lanes that wrap.
inline uint16x8_t zrAddWidenedLow(uint16x8_t acc, uint8x16_t a) {
#ifdef __ARM_NEON
  return vaddw_u8(acc, vget_low_u8(a));
#else
  return vaddq_u16(acc, zrWidenLow(a));
#endif
}

inline uint16x8_t zrAddWidenedHigh(uint16x8_t acc, uint8x16_t a) {
#ifdef __ARM_NEON
  return vaddw_u8(acc, vget_high_u8(a));
#else
  return vaddq_u16(acc, zrWidenHigh(a));
#endif
}

// (a x b) >> 16.
inline uint16x8_t zrMulHigh(uint16x8_t a, uint16x8_t b) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<uint16x8_t>(_mm_mulhi_epu16(zrToSse(a), zrToSse(b)));
#else
  return vcombine_u16(vshrn_n_u32(vmull_u16(vget_low_u16(a), vget_low_u16(b)), 16),
                      vshrn_n_u32(vmull_u16(vget_high_u16(a), vget_high_u16(b)), 16));
#endif
}

// table[index] for indices 0 to 15, and 0 for indices from 128. Others differ between targets.
inline uint8x16_t zrLookUp16(uint8x16_t table, uint8x16_t index) {
#if defined(ZR_SIMD_SSE)
  return zrFromSse<uint8x16_t>(_mm_shuffle_epi8(zrToSse(table), zrToSse(index)));
#elif defined(__arm__)
  const uint8x8x2_t halves = {{vget_low_u8(table), vget_high_u8(table)}};
  return vcombine_u8(vtbl2_u8(halves, vget_low_u8(index)), vtbl2_u8(halves, vget_high_u8(index)));
#else
  return vqtbl1q_u8(table, index);
#endif
}

// Lanes 0 to 7 look up entries 0 to 7 of the table and lanes 8 to 15 entries 8 to 15: lane i
// gives table[8 * (i / 8) + index[i]] for indices 0 to 7, and 0 for indices from 8.
inline uint8x16_t zrLookUpEachHalf(uint8x16_t table, uint8x16_t index) {
#if defined(__arm__)
  // One-register lookups already give 0 from 8 on, and need no register pair.
  return vcombine_u8(vtbl1_u8(vget_low_u8(table), vget_low_u8(index)),
                     vtbl1_u8(vget_high_u8(table), vget_high_u8(index)));
#else
  static constexpr uint8_t kHalfStart[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8};
  const uint8x16_t inRange = vcltq_u8(index, vdupq_n_u8(8));
  return zrLookUp16(table,
                    vbslq_u8(inRange, vaddq_u8(index, vld1q_u8(kHalfStart)), vdupq_n_u8(0x80)));
#endif
}

// ---- Floats ----

inline float32x4_t zrToFloats(int32x4_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<float32x4_t>(_mm_cvtepi32_ps(zrToSse(v)));
#else
  return vcvtq_f32_s32(v);
#endif
}

// Unsigned lanes must be below 2^31.
inline float32x4_t zrToFloats(uint32x4_t v) { return zrToFloats(vreinterpretq_s32_u32(v)); }

// Truncates lanes that are known to fit 32 bits. vcvtq_s32_f32 saturates on every target, at a
// price off ARM.
inline int32x4_t zrTruncInRange(float32x4_t v) {
#ifdef ZR_SIMD_SSE
  return zrFromSse<int32x4_t>(_mm_cvttps_epi32(zrFromSse<__m128>(v)));
#else
  return vcvtq_s32_f32(v);
#endif
}

// zrReciprocalEstimate of reciprocal.h in each lane. Lanes that are not positive give junk.
inline float32x4_t zrReciprocalEstimates(float32x4_t v) {
#ifdef __ARM_NEON
  return vrecpeq_f32(v);
#else
  // The float quotient is never close enough to a whole number to truncate wrongly.
  const uint32x4_t bits = vreinterpretq_u32_f32(v);
  const uint32x4_t divisor =
      vorrq_u32(vandq_u32(vshrq_n_u32(bits, 14), vdupq_n_u32(510)), vdupq_n_u32(513));
  const int32x4_t quotient = zrTruncInRange(vdupq_n_f32(1 << 19) / zrToFloats(divisor));
  const uint32x4_t estimateQ8 =
      vshrq_n_u32(vaddq_u32(vreinterpretq_u32_s32(quotient), vdupq_n_u32(1)), 1);
  // The estimate's leading bit lands in the exponent, hence 252 and not 253.
  const uint32x4_t exponent =
      vsubq_u32(vdupq_n_u32(252u << 23), vandq_u32(bits, vdupq_n_u32(255u << 23)));
  return vreinterpretq_f32_u32(vaddq_u32(exponent, vshlq_n_u32(estimateQ8, 15)));
#endif
}

// zrRefinedReciprocal of reciprocal.h in each lane. Lanes that are not positive give junk.
inline float32x4_t zrRefinedReciprocals(float32x4_t v) {
  float32x4_t reciprocal = zrReciprocalEstimates(v);
  for (int step = 0; step < 2; ++step) {
#ifdef __arm__
    reciprocal = vmulq_f32(reciprocal, vrecpsq_f32(v, reciprocal));
#else
    // AArch64's step instruction is fused and rounds differently.
    reciprocal = vmulq_f32(reciprocal, vsubq_f32(vdupq_n_f32(2.0f), vmulq_f32(v, reciprocal)));
#endif
  }
  return reciprocal;
}
