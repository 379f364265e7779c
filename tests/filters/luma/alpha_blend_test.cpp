#include "filters/luma/alpha_blend.h"

#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"

namespace {

struct Yuv {
  TestPlane<uint8_t> y;
  TestPlane<uint8_t> u;
  TestPlane<uint8_t> v;

  Yuv(int width, int height, uint32_t seed)
      : y(randomPlane(width, height, seed)),
        u(randomPlane(width / 2, height / 2, seed + 1)),
        v(randomPlane(width / 2, height / 2, seed + 2)) {}
};

void blendInto(Yuv& dst, const Yuv& src, const TestPlane<uint8_t>& alpha, int cores) {
  zrAlphaBlendYuv(dst.y.data, dst.u.data, dst.v.data, src.y.data, src.u.data, src.v.data,
                  dst.y.width, dst.y.height, alpha.data, alpha.width, alpha.height, cores);
}

TEST(AlphaBlendYuv, ZeroKeepsAndFullTakesTheSourceAtEveryFactor) {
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
    for (int cores : {1, 8, -3}) {
      Yuv dst = original;
      blendInto(dst, src, TestPlane<uint8_t>(alphaWidth, alphaHeight, 128), cores);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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

TEST(AlphaBlendYuv, AFullSampleAmongZerosCopiesOnlyItsOwnBlock) {
  const Yuv src(8, 8, 4);
  const Yuv original(8, 8, 5);
  TestPlane<uint8_t> alpha(4, 4, 0);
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
  blendInto(dst, src, TestPlane<uint8_t>(8, 49, 128), 1);
  blendInto(dst, src, TestPlane<uint8_t>(65, 4, 128), 1);
  EXPECT_TRUE(samePixels(dst.y, original.y));
}

TEST(AlphaBlendYuv, BandsAreWholeFoursAndTheLastTakesTheRest) {
  for (int part = 0; part < 8; ++part) {
    ZRAlphaBlendJob job{};
    job.alpha.height = 100;
    zrSplitFourRowBands(part, 8, true, job);
    EXPECT_EQ(job.firstAlphaRow, 12 * part);
    EXPECT_EQ(job.lastAlphaRow, part == 7 ? 100 : 12 * part + 12);
  }
  ZRAlphaBlendJob job{};
  job.alpha.height = 10;
  zrSplitFourRowBands(0, 4, true, job);
  EXPECT_EQ(job.lastAlphaRow - job.firstAlphaRow, 0);
  zrSplitFourRowBands(3, 4, true, job);
  EXPECT_EQ(job.firstAlphaRow, 0);
}

}  // namespace
