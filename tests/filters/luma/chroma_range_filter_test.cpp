/*
 * Tests a smoothing filter for U and V planes that also looks at a luma plane of twice their size.
 * makeImage builds the three planes from functions of position, and filterChroma runs the filter
 * with its own output and work planes, so most tests just compare its result with the input or
 * with another run. They cover flat and noisy content, luma edges, odd sizes, mask values and core
 * counts. Two cases call the filter directly, to work in place and to pass planes that it must
 * refuse.
 */
#include "filters/luma/chroma_range_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "support/planes.h"
#include "support/pool.h"

namespace {

struct ChromaImage {
  TestPlane<uint8_t> luma;
  TestPlane<uint8_t> u;
  TestPlane<uint8_t> v;
};

struct Filtered {
  TestPlane<uint8_t> u;
  TestPlane<uint8_t> v;
};

// The outputs start at 1, so pixels that the filter fails to write show up in a comparison. One
// sigma serves for all three strengths.
Filtered filterChroma(const ChromaImage& image, int sigma, int mode, const ZRGrayImage* mask,
                      int cores) {
  const int width = image.u.width;
  const int height = image.u.height;
  Filtered out{TestPlane<uint8_t>(width, height, 1), TestPlane<uint8_t>(width, height, 1)};
  // The four work planes must be separate; the last test expects a repeated one to be refused.
  TestPlane<uint8_t> work[4] = {{width, height}, {width, height}, {width, height}, {width, height}};
  zrChromaRangeFilter(&image.luma, &image.u, &image.v, &out.u, &out.v, &work[0], &work[1], &work[2],
                      &work[3], sigma, sigma, sigma, mode, mask, cores, 0);
  return out;
}

ChromaImage makeImage(int width, int height, const std::function<int(int, int)>& luma,
                      const std::function<int(int, int)>& u,
                      const std::function<int(int, int)>& v) {
  // The braces evaluate from left to right, so functions that share one Random draw their planes
  // in a fixed order. Luma is made at twice the chroma size.
  return {makePlane(2 * width, 2 * height, luma), makePlane(width, height, u),
          makePlane(width, height, v)};
}

// Root mean square distance from the intended level, not from the plane's mean, so a drift in
// brightness counts as noise too.
double noiseAround(const TestPlane<uint8_t>& plane, int level) {
  double squares = 0;
  for (uint8_t value : plane.values()) squares += (value - level) * (value - level);
  return std::sqrt(squares / static_cast<double>(plane.area()));
}

TEST(ChromaRangeFilter, KeepsFlatPlanesInEveryModeSizeAndCoreCount) {
  const ScopedPool pool(4);
  // 54 is one more than the width that the last test expects to be merely copied in mode 0.
  for (auto [width, height] : {std::pair{54, 54}, {81, 67}, {100, 60}}) {
    const ChromaImage flat = makeImage(
        width, height, [](int, int) { return 90; }, [](int, int) { return 120; },
        [](int, int) { return 140; });
    // The mask has an eighth of the luma size, rounded up: a chroma width of 81 means 162 luma
    // columns and (162 + 7) / 8 = 21 mask columns.
    const TestPlane<uint8_t> mask((2 * width + 7) / 8, (2 * height + 7) / 8, 6);
    for (int mode : {0, 1}) {
      for (int cores : {1, 8}) {
        for (const ZRGrayImage* weights :
             {static_cast<const ZRGrayImage*>(nullptr), static_cast<const ZRGrayImage*>(&mask)}) {
          const Filtered out = filterChroma(flat, 12, mode, weights, cores);
          EXPECT_TRUE(samePixels(out.u, flat.u)) << width << " x " << height << ", " << mode;
          EXPECT_TRUE(samePixels(out.v, flat.v)) << width << " x " << height << ", " << mode;
        }
      }
    }
  }
}

TEST(ChromaRangeFilter, LowersNoiseTheSameOnAnyCoreCountAndInPlace) {
  const ScopedPool pool(4);
  Random random(4);
  const auto noisy = [&](int level) {
    return [&random, level](int, int) {
      return std::clamp(static_cast<int>(std::lround(level + 5 * random.normal())), 0, 255);
    };
  };
  const ChromaImage image = makeImage(
      96, 72, [](int, int) { return 100; }, noisy(128), noisy(110));
  const Filtered one = filterChroma(image, 15, 0, nullptr, 1);
  EXPECT_LT(noiseAround(one.u, 128), noiseAround(image.u, 128) / 2);
  EXPECT_LT(noiseAround(one.v, 110), noiseAround(image.v, 110) / 2);
  const Filtered many = filterChroma(image, 15, 0, nullptr, 8);
  EXPECT_TRUE(samePixels(many.u, one.u));
  EXPECT_TRUE(samePixels(many.v, one.v));

  ChromaImage inPlace = image;
  TestPlane<uint8_t> work[4] = {{96, 72}, {96, 72}, {96, 72}, {96, 72}};
  // The outputs are the inputs here, so the filter must not read a source pixel after overwriting
  // it.
  zrChromaRangeFilter(&inPlace.luma, &inPlace.u, &inPlace.v, &inPlace.u, &inPlace.v, &work[0],
                      &work[1], &work[2], &work[3], 15, 15, 15, 0, nullptr, 8, 0);
  EXPECT_TRUE(samePixels(inPlace.u, one.u));
  EXPECT_TRUE(samePixels(inPlace.v, one.v));
}

// A small step in U that its own table would smooth away is kept where the luma has an edge too.
TEST(ChromaRangeFilter, AnEdgeInTheLumaAloneStopsTheSmoothing) {
  // Averages the jump between columns 39 and 40 over all rows, which is 10 in the unfiltered U
  // plane.
  const auto stepOf = [](const TestPlane<uint8_t>& u) {
    double step = 0;
    for (int y = 0; y < u.height; ++y) step += u.at(40, y) - u.at(39, y);
    return step / u.height;
  };
  for (int lumaStep : {0, 50}) {
    const ChromaImage image = makeImage(
        80, 60, [&](int x, int) { return x < 80 ? 100 : 100 + lumaStep; },
        [](int x, int) { return x < 40 ? 120 : 130; }, [](int, int) { return 128; });
    const double step = stepOf(filterChroma(image, 5, 0, nullptr, 1).u);
    if (lumaStep == 0) {
      EXPECT_LT(step, 7.0);
    } else {
      EXPECT_GT(step, 9.0);
    }
  }
}

TEST(ChromaRangeFilter, OddSizesRepeatTheRowAndColumnBefore) {
  Random random(8);
  const ChromaImage image = makeImage(
      61, 57, [](int, int) { return 80; }, [&](int, int) { return random.between(100, 140); },
      [&](int, int) { return random.between(100, 140); });
  const TestPlane<uint8_t> mask(16, 15, 3);
  for (const ZRGrayImage* weights :
       {static_cast<const ZRGrayImage*>(nullptr), static_cast<const ZRGrayImage*>(&mask)}) {
    const Filtered out = filterChroma(image, 20, 1, weights, 1);
    for (const TestPlane<uint8_t>* plane : {&out.u, &out.v}) {
      // The column check includes the last row and the row check the last column, so the corner
      // must agree with both neighbours.
      for (int y = 0; y < 57; ++y) ASSERT_EQ(plane->at(60, y), plane->at(59, y)) << y;
      for (int x = 0; x < 61; ++x) ASSERT_EQ(plane->at(x, 56), plane->at(x, 55)) << x;
    }
  }
}

// Values from 10 on would read past the paired tables; they take the wider half.
TEST(ChromaRangeFilter, MaskValuesFromFiveOnSelectTheWiderTables) {
  Random random(2);
  const auto noise = [&](int, int) { return random.between(60, 200); };
  const ChromaImage image = makeImage(64, 64, noise, noise, noise);
  const TestPlane<uint8_t> five(16, 16, 5);
  const TestPlane<uint8_t> high(16, 16, 255);
  const TestPlane<uint8_t> low(16, 16, 4);
  // 5 and 255 must give the same picture and 4 a different one, which pins the switch between 4
  // and 5.
  const Filtered expected = filterChroma(image, 8, 0, &five, 1);
  const Filtered out = filterChroma(image, 8, 0, &high, 1);
  EXPECT_TRUE(samePixels(out.u, expected.u));
  EXPECT_TRUE(samePixels(out.v, expected.v));
  EXPECT_FALSE(samePixels(filterChroma(image, 8, 0, &low, 1).u, expected.u));
}

TEST(ChromaRangeFilter, SmallPlanesAreCopiedAndMismatchedOnesRefused) {
  Random random(1);
  const auto noise = [&](int, int) { return random.between(0, 255); };
  // One plane is too narrow for mode 0 and the other too low for mode 1. As the outputs start at
  // 1, equality shows that the source was really copied.
  for (auto [width, height, mode] : {std::tuple{53, 80, 0}, {80, 29, 1}}) {
    const ChromaImage image = makeImage(width, height, noise, noise, noise);
    const Filtered out = filterChroma(image, 10, mode, nullptr, 1);
    EXPECT_TRUE(samePixels(out.u, image.u));
    EXPECT_TRUE(samePixels(out.v, image.v));
  }
  const ChromaImage image = makeImage(60, 60, noise, noise, noise);
  // Chroma 60 wide needs 120 luma columns, so 59 can't match. The output is filled with 3 to show
  // that a refused call writes nothing, not even a copy.
  TestPlane<uint8_t> narrowLuma(59, 120);
  TestPlane<uint8_t> out(60, 60, 3);
  TestPlane<uint8_t> work[4] = {{60, 60}, {60, 60}, {60, 60}, {60, 60}};
  zrChromaRangeFilter(&narrowLuma, &image.u, &image.v, &out, &out, &work[0], &work[1], &work[2],
                      &work[3], 10, 10, 10, 0, nullptr, 1, 0);
  // Here the sizes fit, but work[0] is passed twice.
  zrChromaRangeFilter(&image.luma, &image.u, &image.v, &out, &out, &work[0], &work[0], &work[2],
                      &work[3], 10, 10, 10, 0, nullptr, 1, 0);
  EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(60, 60, 3)));
}

}  // namespace
