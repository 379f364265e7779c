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

Filtered filterChroma(const ChromaImage& image, int sigma, int mode, const ZRGrayImage* mask,
                      int cores) {
  const int width = image.u.width;
  const int height = image.u.height;
  Filtered out{TestPlane<uint8_t>(width, height, 1), TestPlane<uint8_t>(width, height, 1)};
  TestPlane<uint8_t> work[4] = {{width, height}, {width, height}, {width, height}, {width, height}};
  zrChromaRangeFilter(&image.luma, &image.u, &image.v, &out.u, &out.v, &work[0], &work[1], &work[2],
                      &work[3], sigma, sigma, sigma, mode, mask, cores, 0);
  return out;
}

ChromaImage makeImage(int width, int height, const std::function<int(int, int)>& luma,
                      const std::function<int(int, int)>& u,
                      const std::function<int(int, int)>& v) {
  return {makePlane(2 * width, 2 * height, luma), makePlane(width, height, u),
          makePlane(width, height, v)};
}

double noiseAround(const TestPlane<uint8_t>& plane, int level) {
  double squares = 0;
  for (uint8_t value : plane.values()) squares += (value - level) * (value - level);
  return std::sqrt(squares / static_cast<double>(plane.area()));
}

// The weight of a difference for one sigma: the mean of two Gaussians, each truncated to 0..64.
int expWeight(int difference, int sigma) {
  const double square = static_cast<double>(difference) * difference;
  const double negative = -static_cast<double>(sigma) * sigma;
  const int narrow = static_cast<int>(64.0 * std::exp(square / negative));
  const int wide = static_cast<int>(64.0 * std::exp(square / (16.0 * negative)));
  return (narrow + wide) >> 1;
}

// The filter pixel by pixel, straight from its description. The passes stop at the last whole 2 x 2
// block; an odd last column or row repeats the one before.
Filtered referenceChroma(const ChromaImage& image, int sigma, int mode, const ZRGrayImage* mask) {
  const int width = image.u.width;
  const int height = image.u.height;
  const int first = mode == 1 ? 14 : 26;
  const int second = mode == 1 ? 6 : 8;
  const int lumaStep = image.luma.width / width;
  const float scale =
      mask ? std::min(static_cast<float>(mask->height - 1) / static_cast<float>(height - 1),
                      static_cast<float>(mask->width - 1) / static_cast<float>(width - 1))
           : 0.0f;
  const auto sigmaAt = [&](int y, int x) {
    if (!mask) return sigma;
    const int m = mask->row(static_cast<int>(
        scale * static_cast<float>(y)))[static_cast<int>(scale * static_cast<float>(x))];
    return m >= 5 ? std::min(sigma + 5, 35) : sigma;
  };
  const auto lumaAt = [&](int y, int x) { return image.luma.at(lumaStep * x, lumaStep * y); };
  // Work planes start as the source, as the border fill leaves every pixel that no pass writes.
  Filtered work1{image.u, image.v};
  Filtered work2{image.u, image.v};
  Filtered out{TestPlane<uint8_t>(width, height), TestPlane<uint8_t>(width, height)};
  const auto mean = [](int64_t sum, int64_t weight) {
    return static_cast<uint8_t>(static_cast<float>(sum) / static_cast<float>(weight) + 0.5f);
  };
  // One block of output pixels at (y, x): 1 x 1 in the coarse passes, 2 x 2 in the last one.
  const auto pass = [&](int step, const Filtered& in, Filtered& to, int block, int guideWeight) {
    for (int y = 0; y + 1 < height; y += 2) {
      for (int x = 0; x + 1 < width; x += 2) {
        const std::pair<int, int> at[5] = {{y, x},
                                           {y < step ? y : y - step, x},
                                           {y >= height - step ? y : y + step, x},
                                           {y, x < step ? x : x - step},
                                           {y, x >= width - step ? x : x + step}};
        const int s = sigmaAt(y, x);
        for (int i = 0; i < block; ++i) {
          for (int j = 0; j < block; ++j) {
            const int gu = image.u.at(x + j, y + i);
            const int gv = image.v.at(x + j, y + i);
            const int gy = lumaAt(y + i, x + j);
            int64_t weightSum = guideWeight;
            int64_t sumU = int64_t{guideWeight} * gu;
            int64_t sumV = int64_t{guideWeight} * gv;
            for (auto [py, px] : at) {
              const int u = in.u.at(px, py);
              const int v = in.v.at(px, py);
              const int64_t w = int64_t{expWeight(u - gu, s)} * expWeight(v - gv, s) *
                                expWeight(lumaAt(py, px) - gy, s);
              weightSum += w;
              sumU += w * u;
              sumV += w * v;
            }
            to.u.at(x + j, y + i) = mean(sumU, weightSum);
            to.v.at(x + j, y + i) = mean(sumV, weightSum);
          }
        }
      }
    }
  };
  pass(first, {image.u, image.v}, work1, 1, 1);
  pass(second, work1, work2, 1, 1);
  pass(2, work2, out, 2, mask ? 50000 : 1);
  for (int y = 0; width % 2 != 0 && y < height; ++y) {
    out.u.at(width - 1, y) = out.u.at(width - 2, y);
    out.v.at(width - 1, y) = out.v.at(width - 2, y);
  }
  if (height % 2 != 0) {
    for (int x = 0; x < width; ++x) {
      out.u.at(x, height - 1) = out.u.at(x, height - 2);
      out.v.at(x, height - 1) = out.v.at(x, height - 2);
    }
  }
  return out;
}

// An odd height keeps the last row in the plane: the rows above it reach it as any other row. A
// luma a little short of three times the chroma's width is still read at twice its positions.
TEST(ChromaRangeFilter, EqualsThePlainStatementOnEvenAndOddHeights) {
  const ScopedPool pool(4);
  Random random(12);
  const auto noise = [&](int, int) { return random.between(90, 150); };
  const struct {
    int width;
    int height;
    int mode;
    bool masked;
    int lumaWidth;
  } cases[] = {{60, 57, 0, false, 120},
               {64, 60, 0, true, 128},
               {40, 45, 1, true, 80},
               {36, 31, 1, false, 72},
               {61, 40, 1, true, 182}};
  for (const auto& c : cases) {
    const ChromaImage image{makePlane(c.lumaWidth, 2 * c.height, noise),
                            makePlane(c.width, c.height, noise),
                            makePlane(c.width, c.height, noise)};
    const TestPlane<uint8_t> mask = randomPlane((2 * c.width + 7) / 8, (2 * c.height + 7) / 8,
                                                static_cast<uint32_t>(c.width), 0, 8);
    const ZRGrayImage* weights = c.masked ? &mask : nullptr;
    const Filtered expected = referenceChroma(image, 9, c.mode, weights);
    for (int cores : {1, 8}) {
      const Filtered out = filterChroma(image, 9, c.mode, weights, cores);
      EXPECT_TRUE(samePixels(out.u, expected.u)) << c.width << " x " << c.height << ", " << cores;
      EXPECT_TRUE(samePixels(out.v, expected.v)) << c.width << " x " << c.height << ", " << cores;
    }
  }
}

TEST(ChromaRangeFilter, KeepsFlatPlanesInEveryModeSizeAndCoreCount) {
  const ScopedPool pool(4);
  for (auto [width, height] : {std::pair{54, 54}, {81, 67}, {100, 60}}) {
    const ChromaImage flat = makeImage(
        width, height, [](int, int) { return 90; }, [](int, int) { return 120; },
        [](int, int) { return 140; });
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
  zrChromaRangeFilter(&inPlace.luma, &inPlace.u, &inPlace.v, &inPlace.u, &inPlace.v, &work[0],
                      &work[1], &work[2], &work[3], 15, 15, 15, 0, nullptr, 8, 0);
  EXPECT_TRUE(samePixels(inPlace.u, one.u));
  EXPECT_TRUE(samePixels(inPlace.v, one.v));
}

// A small step in U that its own table would smooth away is kept where the luma has an edge too.
TEST(ChromaRangeFilter, AnEdgeInTheLumaAloneStopsTheSmoothing) {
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
  const Filtered expected = filterChroma(image, 8, 0, &five, 1);
  const Filtered out = filterChroma(image, 8, 0, &high, 1);
  EXPECT_TRUE(samePixels(out.u, expected.u));
  EXPECT_TRUE(samePixels(out.v, expected.v));
  EXPECT_FALSE(samePixels(filterChroma(image, 8, 0, &low, 1).u, expected.u));
}

TEST(ChromaRangeFilter, SmallPlanesAreCopiedAndMismatchedOnesRefused) {
  Random random(1);
  const auto noise = [&](int, int) { return random.between(0, 255); };
  for (auto [width, height, mode] : {std::tuple{53, 80, 0}, {80, 29, 1}}) {
    const ChromaImage image = makeImage(width, height, noise, noise, noise);
    const Filtered out = filterChroma(image, 10, mode, nullptr, 1);
    EXPECT_TRUE(samePixels(out.u, image.u));
    EXPECT_TRUE(samePixels(out.v, image.v));
  }
  const ChromaImage image = makeImage(60, 60, noise, noise, noise);
  TestPlane<uint8_t> narrowLuma(59, 120);
  TestPlane<uint8_t> out(60, 60, 3);
  TestPlane<uint8_t> work[4] = {{60, 60}, {60, 60}, {60, 60}, {60, 60}};
  zrChromaRangeFilter(&narrowLuma, &image.u, &image.v, &out, &out, &work[0], &work[1], &work[2],
                      &work[3], 10, 10, 10, 0, nullptr, 1, 0);
  zrChromaRangeFilter(&image.luma, &image.u, &image.v, &out, &out, &work[0], &work[0], &work[2],
                      &work[3], 10, 10, 10, 0, nullptr, 1, 0);
  EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(60, 60, 3)));
}

}  // namespace
