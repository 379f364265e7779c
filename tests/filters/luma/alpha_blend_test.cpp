/*
 * Checks the blending of a YUV source into a destination under an alpha map whose samples each
 * cover a block of pixels. blendInto runs the driver in place on a copy of the original, and the
 * outcome is compared with plain copies, simple averages or blendedByFormula, which works out the
 * weights pixel by pixel. The same formula also judges the functions for single factors when they
 * are called directly. Further tests compare core counts, try maps larger than the image and check
 * how alpha rows are split into bands.
 */
#include "filters/luma/alpha_blend.h"

#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"

namespace {

// The chroma planes have half the luma size in both directions, rounded down, so an odd last luma
// row or column has no chroma of its own.
struct Yuv {
  TestPlane<uint8_t> y;
  TestPlane<uint8_t> u;
  TestPlane<uint8_t> v;

  Yuv(int width, int height, uint32_t seed)
      : y(randomPlane(width, height, seed)),
        u(randomPlane(width / 2, height / 2, seed + 1)),
        v(randomPlane(width / 2, height / 2, seed + 2)) {}
};

// Blends in place: dst supplies both the old pixels and the image size.
void blendInto(Yuv& dst, const Yuv& src, const TestPlane<uint8_t>& alpha, int cores) {
  zrAlphaBlendYuv(dst.y.data, dst.u.data, dst.v.data, src.y.data, src.u.data, src.v.data,
                  dst.y.width, dst.y.height, alpha.data, alpha.width, alpha.height, cores);
}

TEST(AlphaBlendYuv, ZeroKeepsAndFullTakesTheSourceAtEveryFactor) {
  // The block sizes are 1, 2, 4 and 3. At 3 the blocks don't line up with chroma pixels, yet a map
  // full of 255 must still replace the chroma completely.
  for (auto [width, height, alphaWidth, alphaHeight] :
       {std::tuple{16, 12, 16, 12}, {16, 12, 8, 6}, {32, 16, 8, 4}, {18, 18, 6, 6}}) {
    const Yuv src(width, height, 1);
    const Yuv original(width, height, 7);
    for (int value : {0, 255}) {
      Yuv dst = original;
      blendInto(dst, src, TestPlane<uint8_t>(alphaWidth, alphaHeight, value), 1);
      const bool full = value == 255;
      EXPECT_TRUE(samePixels(dst.y, full ? src.y : original.y)) << width << ", " << alphaWidth;
      // At factor 1 the chroma stays as it is.
      const bool chroma = full && alphaWidth < width;
      EXPECT_TRUE(samePixels(dst.u, chroma ? src.u : original.u)) << width << ", " << alphaWidth;
      EXPECT_TRUE(samePixels(dst.v, chroma ? src.v : original.v)) << width << ", " << alphaWidth;
    }
  }
}

// A uniform half weight interpolates to itself: every blended value is (src + dst + 1) / 2.
TEST(AlphaBlendYuv, HalfWeightAveragesEveryCoveredPixelAndLeavesTheRest) {
  const ScopedPool pool(4);
  for (auto [width, height, alphaWidth, alphaHeight] :
       {std::tuple{16, 16, 8, 8}, {16, 16, 4, 4}, {18, 15, 6, 5}, {10, 16, 5, 4}, {20, 18, 4, 4}}) {
    const Yuv src(width, height, 2);
    const Yuv original(width, height, 3);
    const int k = height / alphaHeight;
    const int kx = width / alphaWidth;
    // A negative count must give the same picture as one core.
    for (int cores : {1, 8, -3}) {
      Yuv dst = original;
      // 128 becomes the weight 128 * 256 = 32768, half of 65536. For s = 10 and d = 13 the blend
      // is (327680 + 425984 + 32768) >> 16 = 12, the same as (10 + 13 + 1) / 2.
      blendInto(dst, src, TestPlane<uint8_t>(alphaWidth, alphaHeight, 128), cores);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Factors are whole divisions, so some pixels may belong to no block. For 20 x 18 with a
          // 4 x 4 map, k is 4 and kx is 5: rows 16 and 17 must keep their old values, and so must
          // chroma row 8.
          const bool covered = y < k * alphaHeight && x < kx * alphaWidth;
          const int expected =
              covered ? (src.y.at(x, y) + original.y.at(x, y) + 1) / 2 : original.y.at(x, y);
          ASSERT_EQ(dst.y.at(x, y), expected) << x << ", " << y << " at " << k << " x " << kx;
        }
      }
      for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
          const bool covered = y < k * alphaHeight / 2 && x < kx * alphaWidth / 2;
          const int expected =
              covered ? (src.u.at(x, y) + original.u.at(x, y) + 1) / 2 : original.u.at(x, y);
          ASSERT_EQ(dst.u.at(x, y), expected) << x << ", " << y << " at " << k << " x " << kx;
        }
      }
    }
  }
}

// Division of an interpolation step: toward zero, or down when the factor 4 takes it by shifts.
int stepOf(int difference, int factor, bool roundDown) {
  if (!roundDown || difference >= 0) return difference / factor;
  // Rounds a negative quotient away from zero, as an arithmetic right shift does: -5 by 4 gives
  // -((5 + 3) / 4) = -2, where plain division gives -1.
  return -((-difference + factor - 1) / factor);
}

// The blend written out per pixel: each block interpolates from the samples above and to the left
// towards its own sample at the bottom-right pixel, and its chroma mixes the block's own sample for
// the source with what the bottom-right pixel left for the destination.
Yuv blendedByFormula(const Yuv& dst, const Yuv& src, const TestPlane<uint8_t>& alpha) {
  Yuv out = dst;
  const int width = dst.y.width;
  const int k = dst.y.height / alpha.height;
  const int kx = width / alpha.width;
  // Shifts are expected only when both factors are 4; a block 4 high and 2 wide divides toward
  // zero.
  const bool roundDown = k == 4 && kx == 4;
  // The luma weights add up to 65536, but the chroma ones come from two different values and may
  // add up to more, hence the cap at 255.
  const auto mix = [](int sourceWeight, int destinationWeight, int s, int d) {
    return std::min((sourceWeight * s + destinationWeight * d + 32768) >> 16, 255);
  };
  for (int i = 0; i < alpha.height; ++i) {
    for (int j = 0; j < alpha.width; ++j) {
      const int sample = alpha.at(j, i);
      const int current = 256 * sample;
      // The first row has no sample above and uses its own instead. In the first column the left
      // values equal the right ones, so the weight doesn't change across the block.
      const int up = 256 * alpha.at(j, std::max(i - 1, 0));
      const int left = j == 0 ? current : 256 * alpha.at(j - 1, i);
      const int upLeft = j == 0 ? up : 256 * alpha.at(j - 1, std::max(i - 1, 0));
      int bottomRight = 0;
      for (int r = 0; r < k; ++r) {
        // Counting from r + 1 brings the weight to the block's own sample in the last row. From 0
        // to 25600 with k = 2 the rows get 12800 and 25600. Truncation can leave it short: from 0
        // to 256 with k = 3 the step is 85 and the last row gets 255.
        const int leftWeight = upLeft + (r + 1) * stepOf(left - upLeft, k, roundDown);
        const int rightWeight = up + (r + 1) * stepOf(current - up, k, roundDown);
        for (int c = 0; c < kx; ++c) {
          const int weight = leftWeight + (c + 1) * stepOf(rightWeight - leftWeight, kx, roundDown);
          const int x = j * kx + c;
          const int y = i * k + r;
          // The block's own sample decides first: 255 copies and 0 keeps the destination, even
          // where neighbouring samples would give an in-between weight.
          if (sample == 255) {
            out.y.at(x, y) = src.y.at(x, y);
          } else if (sample != 0) {
            out.y.at(x, y) =
                static_cast<uint8_t>(mix(weight, 65536 - weight, src.y.at(x, y), dst.y.at(x, y)));
          }
          // After both loops this holds the weight of the last pixel, which may differ from
          // current through truncated steps.
          bottomRight = weight;
        }
      }
      // Blocks with an odd side don't cover whole chroma pixels, so the formula leaves chroma
      // alone there. This includes factor 1.
      if (sample == 0 || k % 2 != 0 || kx % 2 != 0) continue;
      for (int y = i * k / 2; y < (i + 1) * k / 2; ++y) {
        for (int x = j * kx / 2; x < (j + 1) * kx / 2; ++x) {
          for (auto [plane, source] : {std::pair{&out.u, &src.u}, {&out.v, &src.v}}) {
            // With even factors a chroma pixel belongs to one block, so out still holds the
            // destination's value when it is read here.
            plane->at(x, y) = sample == 255
                                  ? source->at(x, y)
                                  : static_cast<uint8_t>(mix(current, 65536 - bottomRight,
                                                             source->at(x, y), plane->at(x, y)));
          }
        }
      }
    }
  }
  return out;
}

// Noise with whole runs of 0 and 255, so that copies, skips and blends sit side by side.
TestPlane<uint8_t> alphaMap(int width, int height, uint32_t seed) {
  Random random(seed);
  return makePlane(width, height, [&](int, int) {
    const int kind = random.between(0, 5);
    return kind == 0 ? 0 : kind == 1 ? 255 : random.between(0, 255);
  });
}

using AlphaMember = void (*)(uint8_t*, uint8_t*, uint8_t*, const uint8_t*, const uint8_t*,
                             const uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                             int32_t, int32_t);

TEST(AlphaBlendYuv, EveryFactorAndMemberFollowsTheInterpolation) {
  const ScopedPool pool(4);
  struct Case {
    int width, height, alphaWidth, alphaHeight;
    AlphaMember member;
  };
  // The general member gets 6 x 6, 3 x 3, then 6 wide by 4 high and 2 wide by 4 high. The last two
  // make sure that a factor of 4 in one direction alone doesn't bring in the rounding of the
  // shifts.
  for (const Case& c :
       {Case{16, 14, 16, 14, zrAlphaBlendYuvScale1}, Case{34, 22, 17, 11, zrAlphaBlendYuvScale2},
        Case{36, 28, 9, 7, zrAlphaBlendYuvScale4}, Case{36, 30, 6, 5, zrAlphaBlendYuvScaleN},
        Case{27, 21, 9, 7, zrAlphaBlendYuvScaleN}, Case{36, 20, 6, 5, zrAlphaBlendYuvScaleN},
        Case{26, 16, 13, 4, zrAlphaBlendYuvScaleN}}) {
    const Yuv src(c.width, c.height, 11);
    const Yuv original(c.width, c.height, 12);
    const TestPlane<uint8_t> alpha = alphaMap(c.alphaWidth, c.alphaHeight, 13);
    const Yuv expected = blendedByFormula(original, src, alpha);
    const auto matches = [&](const Yuv& actual, const char* how) {
      EXPECT_TRUE(samePixels(actual.y, expected.y)) << how << " " << c.width << " x " << c.height;
      // How odd factors share chroma pixels between blocks is the blend's own choice.
      if ((c.height / c.alphaHeight) % 2 != 0 || (c.width / c.alphaWidth) % 2 != 0) return;
      EXPECT_TRUE(samePixels(actual.u, expected.u)) << how << " " << c.width << " x " << c.height;
      EXPECT_TRUE(samePixels(actual.v, expected.v)) << how << " " << c.width << " x " << c.height;
    };
    for (int cores : {1, 8}) {
      Yuv dst = original;
      blendInto(dst, src, alpha, cores);
      matches(dst, cores == 1 ? "one core" : "eight cores");
    }
    Yuv dst = original;
    // The last two arguments are the range of alpha rows, here the whole map, so one direct call
    // has to do the work of all the driver's bands.
    c.member(dst.y.data, dst.u.data, dst.v.data, src.y.data, src.u.data, src.v.data, c.width,
             c.height, alpha.data, c.alphaWidth, c.alphaHeight, 0, c.alphaHeight);
    matches(dst, "member");
  }
}

// A member called on an image of another factor works as the driver would, inside the planes.
TEST(AlphaBlendYuv, MembersOfAFixedFactorFollowTheImagesOwnFactor) {
  const TestPlane<uint8_t> alpha = alphaMap(8, 6, 14);
  // Relative to the 8 x 6 map these are factor 1, doubled width alone, doubled height alone, then
  // 2, 3 and 4 both ways. Most of them don't match the member that is called.
  for (auto [width, height] : {std::pair{8, 6}, {16, 6}, {8, 12}, {16, 12}, {24, 18}, {32, 24}}) {
    const Yuv src(width, height, 15);
    const Yuv original(width, height, 16);
    Yuv expected = original;
    blendInto(expected, src, alpha, 1);
    for (AlphaMember member :
         {zrAlphaBlendYuvScale1, zrAlphaBlendYuvScale2, zrAlphaBlendYuvScale4}) {
      Yuv dst = original;
      member(dst.y.data, dst.u.data, dst.v.data, src.y.data, src.u.data, src.v.data, width, height,
             alpha.data, alpha.width, alpha.height, 0, alpha.height);
      EXPECT_TRUE(samePixels(dst.y, expected.y)) << width << " x " << height;
      EXPECT_TRUE(samePixels(dst.u, expected.u)) << width << " x " << height;
    }
  }
}

TEST(AlphaBlendYuv, AFullSampleAmongZerosCopiesOnlyItsOwnBlock) {
  const Yuv src(8, 8, 4);
  const Yuv original(8, 8, 5);
  TestPlane<uint8_t> alpha(4, 4, 0);
  // The sample covers luma columns and rows 2 and 3 and the chroma pixel (1, 1). Blocks to the
  // right and below would interpolate down from 255, but their own samples are 0, so they must not
  // change.
  alpha.at(1, 1) = 255;
  Yuv dst = original;
  blendInto(dst, src, alpha, 1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool own = x / 2 == 1 && y / 2 == 1;
      EXPECT_EQ(dst.y.at(x, y), own ? src.y.at(x, y) : original.y.at(x, y)) << x << ", " << y;
    }
  }
  EXPECT_EQ(dst.u.at(1, 1), src.u.at(1, 1));
  EXPECT_EQ(dst.u.at(2, 1), original.u.at(2, 1));
}

TEST(AlphaBlendYuv, ParallelBandsMatchOneThreadAndMapsLargerThanTheImageDoNothing) {
  const ScopedPool pool(4);
  const Yuv src(64, 48, 6);
  const Yuv original(64, 48, 8);
  // The 21-wide map gives factor 3 and covers 63 of the 64 columns; the others cover the whole
  // image with factors 2, 4 and 1.
  for (auto [alphaWidth, alphaHeight] : {std::pair{32, 24}, {16, 12}, {21, 16}, {64, 48}}) {
    const TestPlane<uint8_t> alpha = randomPlane(alphaWidth, alphaHeight, 9);
    Yuv one = original;
    Yuv many = original;
    blendInto(one, src, alpha, 1);
    blendInto(many, src, alpha, 8);
    EXPECT_TRUE(samePixels(many.y, one.y)) << alphaWidth;
    EXPECT_TRUE(samePixels(many.u, one.u)) << alphaWidth;
  }
  Yuv dst = original;
  // One row or one column too many would make a factor of 0, so the blend has to leave the
  // destination as it is.
  blendInto(dst, src, TestPlane<uint8_t>(8, 49, 128), 1);
  blendInto(dst, src, TestPlane<uint8_t>(65, 4, 128), 1);
  EXPECT_TRUE(samePixels(dst.y, original.y));
}

TEST(AlphaBlendYuv, BandsAreWholeFoursAndTheLastTakesTheRest) {
  // An even split of 100 rows by 8 would be 12.5; rounded down to a multiple of four it is 12.
  // Seven bands take 84 rows and the last takes the other 16.
  for (int part = 0; part < 8; ++part) {
    ZRAlphaBlendJob job{};
    job.alpha.height = 100;
    zrSplitFourRowBands(part, 8, true, job);
    EXPECT_EQ(job.firstAlphaRow, 12 * part);
    EXPECT_EQ(job.lastAlphaRow, part == 7 ? 100 : 12 * part + 12);
  }
  // Ten rows over four parts leave less than four rows each, so the first band is empty and the
  // last one starts at row 0. The job is reused, so the second call has to overwrite the bounds of
  // the first.
  ZRAlphaBlendJob job{};
  job.alpha.height = 10;
  zrSplitFourRowBands(0, 4, true, job);
  EXPECT_EQ(job.lastAlphaRow - job.firstAlphaRow, 0);
  zrSplitFourRowBands(3, 4, true, job);
  EXPECT_EQ(job.firstAlphaRow, 0);
}

}  // namespace
