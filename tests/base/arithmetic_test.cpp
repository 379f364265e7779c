/*
 * Holds the low-level arithmetic to plain scalar formulas and hand-worked values. Conversions are
 * checked at the edges of their ranges, reciprocals over a long run of integers, and the vector
 * helpers on seeded random data, one lane at a time. The work-split cases list the exact span that
 * each part must receive. Comparisons are exact except for one tolerance on the refined
 * reciprocal, so a change in rounding shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/reciprocal.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "support/planes.h"

namespace {

TEST(Saturate, TruncatesAndSaturatesAsArmDoes) {
  // Fractions drop toward zero, so -1.9 gives -1. 2147483520 is the largest float below 2^31 and
  // still fits a signed result; 2^31 itself saturates there but fits the unsigned one. Negative
  // values give 0 when unsigned, and NaN gives 0 in each form.
  const struct {
    float value;
    int32_t asInt;
    uint32_t asUint;
    int asByte;
  } cases[] = {
      {-1.9f, -1, 0, 0},
      {-0.5f, 0, 0, 0},
      {255.9f, 255, 255, 255},
      {256.0f, 256, 256, 255},
      {2147483520.0f, 2147483520, 2147483520u, 255},
      {2147483648.0f, INT32_MAX, 2147483648u, 255},
      {-3e9f, INT32_MIN, 0, 0},
      {INFINITY, INT32_MAX, UINT32_MAX, 255},
      {NAN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(zrTruncToInt(c.value), c.asInt);
    EXPECT_EQ(zrTruncToInt(double{c.value}), c.asInt);
    EXPECT_EQ(zrTruncToUint(c.value), c.asUint);
    EXPECT_EQ(zrTruncToByte(c.value), c.asByte);
    // The vector conversion is held to the same column as the scalar one, so a loop may mix lanes
    // and single values without a seam.
    EXPECT_EQ(vgetq_lane_s32(vcvtq_s32_f32(vdupq_n_f32(c.value)), 0), c.asInt);
  }
}

// On ARMv7 the lanes are the processor's own instructions, so this holds the formulas to them.
TEST(Reciprocal, LanesTableAndFormulaAgreeBitForBit) {
  // This is 341/2048, about 0.00016 short of 1/6, which shows how coarse the estimate is before
  // refinement.
  EXPECT_EQ(zrReciprocalEstimate(6.0f), 0.16650390625f);
  // Integers up to 70000 are exact as floats, so no rounding of the input blurs the comparison.
  // Zero is left out, having no reciprocal to compare with.
  for (int sum = 1; sum <= 70000; ++sum) {
    const auto value = static_cast<float>(sum);
    const float32x4_t lanes = vdupq_n_f32(value);
    ASSERT_EQ(vgetq_lane_f32(zrReciprocalEstimates(lanes), 1), zrReciprocalEstimate(value)) << sum;
    const float refined = vgetq_lane_f32(zrRefinedReciprocals(lanes), 2);
    ASSERT_EQ(refined, zrRefinedReciprocal(value)) << sum;
    ASSERT_NEAR(refined * value, 1.0f, 1e-6f) << sum;
    // The table is indexed by the sum itself, and 250 is the last entry read here.
    if (sum <= 250) {
      ASSERT_EQ(refined, kReciprocalTable<250>[sum]) << sum;
    }
  }
}

// Reads a lane at a run-time index, which the lane intrinsics do not take, as they need a
// constant. Lane sets how the vector's bytes are cut up, so it must match the element width that
// the check means.
template <class Lane, class Vector>
Lane lane(Vector v, int index) {
  return std::bit_cast<std::array<Lane, sizeof v / sizeof(Lane)>>(v)[index];
}

TEST(Simd, HelpersEqualTheirPlainFormulas) {
  for (uint32_t seed = 0; seed < 50; ++seed) {
    const auto bytes = randomPlane(32, 1, seed);
    const auto words = randomPlane<int16_t>(16, 1, seed, -32768, 32767);
    // The range passes both 16-bit limits, so the narrowing helpers below can saturate at either
    // end.
    const auto longs = randomPlane<int32_t>(8, 1, seed, -70000, 70000);
    const uint8_t* b = bytes.data;
    const int16_t* w = words.data;
    const uint8x16_t b0 = vld1q_u8(b), b1 = vld1q_u8(b + 16);
    const int16x8_t w0 = vld1q_s16(w), w1 = vld1q_s16(w + 8);
    const uint16x8_t u0 = vreinterpretq_u16_s16(w0), u1 = vreinterpretq_u16_s16(w1);
    const int32x4_t l0 = vld1q_s32(longs.data), l1 = vld1q_s32(longs.data + 4);

    // Loading splits even and odd bytes into two vectors and storing interleaves them again, so
    // the round trip must restore the row.
    const uint8x16x2_t pairs = zrLoadPairs(b);
    TestPlane restored(32, 1);
    zrStorePairs(restored.data, pairs.val[0], pairs.val[1]);
    EXPECT_TRUE(samePixels(restored, bytes));
    TestPlane narrowed(8, 1);
    zrStoreNarrowed(narrowed.data, w0);

    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(lane<uint8_t>(pairs.val[1], i), b[2 * i + 1]);
      EXPECT_EQ(lane<uint8_t>(zrAbsDiff(b0, b1), i), std::abs(b[i] - b[16 + i]));
      EXPECT_EQ(lane<uint8_t>(zrNarrowToBytes(w0, w1), i), std::clamp<int>(w[i], 0, 255));
      // The mask leaves indexes 0 to 15, or 128 and above, which must give 0. A byte 0x35 becomes
      // 5 and reads b[5]; 0x93 becomes 0x83 and gives 0. Indexes 16 to 127 are not covered.
      EXPECT_EQ(lane<uint8_t>(zrLookUp16(b0, vandq_u8(b1, vdupq_n_u8(0x8f))), i),
                b[16 + i] < 128 ? b[b[16 + i] & 15] : 0);
      // Here each half looks up within its own eight bytes, so an index of 8 or more gives 0. For
      // lane 10 with index 3 the byte read is 8 + 3 = 11.
      const int halfIndex = b[16 + i] & 0x8f;
      EXPECT_EQ(lane<uint8_t>(zrLookUpEachHalf(b0, vandq_u8(b1, vdupq_n_u8(0x8f))), i),
                halfIndex < 8 ? b[8 * (i / 8) + halfIndex] : 0);
    }
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(lane<uint16_t>(zrWidenLow(b0), i), b[i]);
      EXPECT_EQ(lane<uint16_t>(zrWidenHigh(b0), i), b[8 + i]);
      EXPECT_EQ(lane<uint16_t>(zrLoadWidened(b + 24), i), b[24 + i]);
      EXPECT_EQ(lane<uint16_t>(zrAddPairs(b0), i), b[2 * i] + b[2 * i + 1]);
      // The uint32_t keeps the product unsigned: two 16-bit values would promote to int, and 65535
      // * 65535 overflows it. The high half of that product is 65534.
      EXPECT_EQ(lane<uint16_t>(zrMulHigh(u0, u1), i),
                uint32_t{lane<uint16_t>(u0, i)} * lane<uint16_t>(u1, i) >> 16);
      EXPECT_EQ(lane<int16_t>(zrNarrowToInt16(l0, l1), i),
                std::clamp(longs.data[i], -32768, 32767));
      EXPECT_EQ(lane<uint16_t>(zrNarrowToUint16(l0, l1), i), std::clamp(longs.data[i], 0, 65535));
      EXPECT_EQ(narrowed.data[i], std::clamp<int>(w[i], 0, 255));
      // The accumulations wrap in 16 bits on every target.
      const uint16_t acc = lane<uint16_t>(u0, i);
      // The sum is formed in int and then cut: at most 65535 + 255 * 255 = 130560, which wraps to
      // 65024.
      EXPECT_EQ(lane<uint16_t>(zrMultiplyAddLow(u0, b0, b1), i),
                static_cast<uint16_t>(acc + b[i] * b[16 + i]));
      EXPECT_EQ(lane<uint16_t>(zrMultiplyAddHigh(u0, b0, b1), i),
                static_cast<uint16_t>(acc + b[8 + i] * b[24 + i]));
      EXPECT_EQ(lane<uint16_t>(zrAddWidenedLow(u0, b0), i), static_cast<uint16_t>(acc + b[i]));
      EXPECT_EQ(lane<uint16_t>(zrAddWidenedHigh(u0, b0), i), static_cast<uint16_t>(acc + b[8 + i]));
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(lane<int32_t>(zrWidenLow(w0), i), w[i]);
      EXPECT_EQ(lane<int32_t>(zrWidenHigh(w0), i), w[4 + i]);
      // The unsigned overload must fill with zeros, so the bits of -1 widen to 65535 here and to
      // -1 in the signed checks above.
      EXPECT_EQ(lane<uint32_t>(zrWidenLow(u0), i), static_cast<uint16_t>(w[i]));
      EXPECT_EQ(lane<uint32_t>(zrWidenHigh(u0), i), static_cast<uint16_t>(w[4 + i]));
      // Integer division also truncates toward zero, so -7 gives -1 on both sides.
      EXPECT_EQ(lane<int32_t>(zrTruncInRange(vmulq_n_f32(zrToFloats(l0), 0.25f)), i),
                longs.data[i] / 4);
    }
  }
}

// Worked by hand: step 10 / 4 = 2.5 gives cuts 0, 2, 5, 7; a job whose final end lies apart from
// first + span ends its last part there; an empty whole range gives every part nothing.
TEST(WorkSplit, FloatSharesCutAtTruncatedSteps) {
  struct Case {
    ZRSpan whole;
    int parts;
    std::vector<ZRSpan> expected;
  };
  // In the second case the step is 1.5, so the inner cut is 4.5 truncated to 4. The empty range
  // expects spans at 0, not at its own position 5.
  const Case cases[] = {
      {{0, 10}, 4, {{0, 2}, {2, 5}, {5, 7}, {7, 10}}},
      {{3, 6}, 2, {{3, 4}, {4, 6}}},
      {{5, 5}, 3, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    for (int part = 0; part < c.parts; ++part) {
      EXPECT_EQ(zrFloatShare(part, c.parts, c.whole), c.expected[part]) << part;
    }
  }
  // Pixels 0 to 9 as a job that keeps its last index (span 9) and ends at 10: step 2.25.
  const std::vector<ZRSpan> pixels = {{0, 2}, {2, 4}, {4, 6}, {6, 10}};
  // The cuts 2.25, 4.5 and 6.75 truncate to 2, 4 and 6, and the last part runs on to the given
  // end, 10, not to 9.
  for (int part = 0; part < 4; ++part) {
    EXPECT_EQ(zrFloatShare(part, 4, 0, 9.0f, 10), pixels[part]) << part;
  }
  // A single pixel still belongs to the last part.
  EXPECT_EQ(zrFloatShare(1, 2, 0, 0.0f, 1), (ZRSpan{0, 1}));
  // A negative part number gets an empty span instead of a share.
  EXPECT_EQ(zrFloatShare(-1, 2, 0, 9.0f, 10), (ZRSpan{0, 0}));
}

}  // namespace
