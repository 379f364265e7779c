/*
 * Runs the three-pass chroma filter on generated 8-bit and 16-bit planes and compares the samples
 * with a plain reference implementation. A test usually builds a scene of guide, U and V, sends it
 * through a helper that owns the outputs and four half-size work planes, and then compares
 * exactly, sample by sample. Other tests compare two runs of the filter with each other, check
 * what happens to planes that do not fit, or measure how much noise is removed. The pool, the
 * allocation watch and the log capture are scoped objects, so the place where each is declared
 * decides which runs it affects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/chroma/chroma_reference.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"

namespace {

// One input set for the filter. U and V share a size; the guide is a whole multiple of it in the
// scenes from makeScene.
template <class Sample>
struct Scene {
  TestPlane<Sample> guide;
  TestPlane<Sample> u;
  TestPlane<Sample> v;
};

// kLow and kHigh hold every sample at an end of the range, and kChecker jumps between the ends at
// each step, which gives the largest possible neighbour differences.
enum class Content { kNoisy, kRandom, kLow, kHigh, kChecker };

// Fills the three planes from one generator. Braced initialisers are evaluated left to right, so
// the guide draws first, then U, then V; a seed therefore repeats the same scene, while the planes
// still get different noise.
template <class Sample>
Scene<Sample> makeScene(int width, int height, int guideScale, Content content, uint32_t seed) {
  // 16-bit samples carry 10-bit values, so their top is 1023 and not 65535.
  const int top = sizeof(Sample) == 1 ? 255 : 1023;
  Random random(seed);
  const auto value = [&](int x, int y, int base) -> int {
    switch (content) {
      case Content::kNoisy:
        // A base scaled to the sample range, plus a pattern of 9 x 7 tiles in three levels, plus
        // noise. At 8 bits the levels add 0, 15 or 31 and the noise has a deviation of about 6.4.
        // The clamp is needed because the noise has no bound of its own.
        return std::clamp(base * top / 255 + ((x / 9 + y / 7) % 3) * top / 16 +
                              int(random.normal() * float(top) / 40.0f),
                          0, top);
      case Content::kRandom:
        return random.between(0, top);
      case Content::kLow:
        return 0;
      case Content::kHigh:
        return top;
      case Content::kChecker:
        return (x + y) % 2 == 0 ? 0 : top;
    }
    return 0;
  };
  return {makePlane<Sample>(width * guideScale, height * guideScale,
                            [&](int x, int y) { return value(x, y, 90); }),
          makePlane<Sample>(width, height, [&](int x, int y) { return value(x, y, 120); }),
          makePlane<Sample>(width, height, [&](int x, int y) { return value(x, y, 140); })};
}

template <class Sample>
struct Outputs {
  TestPlane<Sample> u;
  TestPlane<Sample> v;
};

// Calls the 8-bit or the 16-bit entry point, chosen at compile time by the sample size, and
// returns the outputs by value. A null mask means that the filter runs without one.
template <class Sample>
Outputs<Sample> runFilter(const Scene<Sample>& scene, const ZRGrayImage* mask, int mode,
                          float strength, int cores) {
  const int width = scene.u.width, height = scene.u.height;
  // The outputs start at 7, so a sample that the filter fails to write shows up as a mismatch
  // wherever the reference has another value.
  Outputs<Sample> out{TestPlane<Sample>(width, height, 7), TestPlane<Sample>(width, height, 7)};
  // Work planes are half the chroma size, rounded down: 131 x 45 needs 65 x 22.
  const int halfWidth = width >> 1, halfHeight = height >> 1;
  std::vector<TestPlane<Sample>> work;
  work.reserve(4);
  for (int i = 0; i < 4; ++i) work.emplace_back(halfWidth, halfHeight, 3);
  if constexpr (sizeof(Sample) == 1) {
    zrChromaFilterThreePass(&scene.guide, &scene.u, &scene.v, &out.u, &out.v, &work[0], &work[1],
                            &work[2], &work[3], mask, mode, strength, cores);
  } else {
    zrChromaFilterThreePass16(&scene.guide, &scene.u, &scene.v, &out.u, &out.v, &work[0], &work[1],
                              &work[2], &work[3], mask, mode, strength, cores);
  }
  return out;
}

// Stops at the first differing sample and reports its plane and position, which keeps the message
// short when a whole plane is wrong. The settings come from the caller because the two sample
// sizes derive them differently from the same strength.
template <class Sample>
testing::AssertionResult matchesReference(const Scene<Sample>& scene, const Outputs<Sample>& out,
                                          const ZRGrayImage* mask, int mode,
                                          const ZRChromaSettings& settings) {
  // These start empty, and the loops below read them over the full size of the outputs, so the
  // reference has to size them itself.
  reference::Plane<Sample> u(0, 0), v(0, 0);
  reference::filter<Sample>(scene.guide, scene.u, scene.v, mask, mode, settings, u, v);
  for (const auto& [actual, expected, name] :
       {std::tuple{&out.u, &u, "U"}, std::tuple{&out.v, &v, "V"}}) {
    for (int y = 0; y < actual->height; ++y) {
      for (int x = 0; x < actual->width; ++x) {
        if (actual->at(x, y) != expected->at(x, y)) {
          // The unary plus promotes an 8-bit sample to int; without it the stream would print a
          // character.
          return testing::AssertionFailure() << name << " (" << x << ", " << y << ") is "
                                             << +actual->at(x, y) << ", not " << expected->at(x, y);
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

struct Case {
  int width;
  int height;
  int guideScale;
  int mode;
  float strength;
  bool withMask;
};

// Widths around the vector groups' sizes, odd and even, with and without a mask, in each weight
// class and each set of steps.
constexpr Case kCases[] = {
    {68, 6, 2, 0, 1.0f, false},   {69, 9, 2, 0, 2.0f, true},    {70, 57, 2, 0, 5.0f, true},
    {83, 40, 2, 0, 0.0f, true},   {100, 31, 2, 0, 0.25f, true}, {131, 64, 2, 0, 0.5f, false},
    {164, 35, 2, 0, 10.0f, true}, {47, 33, 2, 1, 3.0f, true},   {64, 30, 2, 3, 0.0f, true},
    {77, 41, 1, 3, 1.0f, true},   {40, 22, 4, 0, 1.0f, true},   {129, 50, 4, 1, 7.5f, false},
    {200, 12, 1, 0, 1.5f, true},
};

// Fixture for the TEST_P cases only. The plain TEST cases under the same suite name run on
// testing::Test and take no Content.
class ChromaFilter : public testing::TestWithParam<Content> {};

TEST_P(ChromaFilter, EqualsThePlainStatementOnOneAndEightCores) {
  ScopedPool pool(8);
  uint32_t seed = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", guide x" << c.guideScale
                                    << ", mode " << c.mode << ", strength " << c.strength);
    const auto scene = makeScene<uint8_t>(c.width, c.height, c.guideScale, GetParam(), ++seed);
    // The mask is coarser than the chroma, and the added 1 keeps it from being empty and covers a
    // partial last cell: width 69 gives 9. Values run past 11 so that the cap on the weight row is
    // exercised as well. Scene and mask each take a new seed, so no two cases share their noise.
    const TestPlane<uint8_t> mask = randomPlane(c.width / 8 + 1, c.height / 8 + 1, ++seed, 0, 15);
    const ZRGrayImage* maskOrNull = c.withMask ? &mask : nullptr;
    const ZRChromaSettings settings = zrChromaSettings(c.strength, c.mode);
    // Both core counts are held to the same reference, so a fault at the seams between parts shows
    // up in the run with 8.
    for (int cores : {1, 8}) {
      SCOPED_TRACE(cores);
      const auto out = runFilter(scene, maskOrNull, c.mode, c.strength, cores);
      ASSERT_TRUE(matchesReference(scene, out, maskOrNull, c.mode, settings));
    }
  }
}

TEST_P(ChromaFilter, SixteenBitFilterEqualsThePlainStatement) {
  uint32_t seed = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", strength " << c.strength);
    const auto scene = makeScene<uint16_t>(c.width, c.height, c.guideScale, GetParam(), ++seed);
    const TestPlane<uint8_t> mask = randomPlane(c.width / 8 + 1, c.height / 8 + 1, ++seed, 0, 15);
    const ZRGrayImage* maskOrNull = c.withMask ? &mask : nullptr;
    const auto out = runFilter(scene, maskOrNull, c.mode, c.strength, 8);
    // The 16-bit filter uses whole strength steps. At strength 0.25 in mode 0 it works with sigmas
    // 1 and 4, where the 8-bit settings would give 1.25 and 5.5, so the reference must get
    // zrChromaSettings16 here.
    ASSERT_TRUE(
        matchesReference(scene, out, maskOrNull, c.mode, zrChromaSettings16(c.strength, c.mode)));
  }
}

INSTANTIATE_TEST_SUITE_P(Planes, ChromaFilter,
                         testing::Values(Content::kNoisy, Content::kRandom, Content::kLow,
                                         Content::kHigh, Content::kChecker));

TEST(ChromaFilter, WorkerPoolAndTemporaryThreadsGiveTheSameBytes) {
  const auto scene = makeScene<uint8_t>(301, 97, 2, Content::kNoisy, 5);
  const auto alone = runFilter(scene, nullptr, 0, 4.0f, 1);
  // This run has to come before the pool below is created; after it, the same call would no longer
  // test temporary threads.
  const auto threads = runFilter(scene, nullptr, 0, 4.0f, 8);
  ScopedPool pool(8);
  const auto pooled = runFilter(scene, nullptr, 0, 4.0f, 8);
  EXPECT_TRUE(samePixels(threads.u, alone.u));
  EXPECT_TRUE(samePixels(pooled.u, alone.u));
  EXPECT_TRUE(samePixels(pooled.v, alone.v));
}

TEST(ChromaFilter, InPlaceEqualsSeparateOutputs) {
  const auto scene = makeScene<uint8_t>(131, 45, 2, Content::kNoisy, 6);
  const auto separate = runFilter(scene, nullptr, 0, 2.0f, 8);
  // Copies of the sources serve as both input and output. The filter must not read a source sample
  // that it has already overwritten, or the result would differ from the run with separate
  // outputs.
  TestPlane<uint8_t> u(scene.u), v(scene.v);
  std::vector<TestPlane<uint8_t>> work;
  work.reserve(4);
  // Half of 131 x 45, rounded down, the same size that runFilter would make.
  for (int i = 0; i < 4; ++i) work.emplace_back(65, 22);
  zrChromaFilterThreePass(&scene.guide, &u, &v, &u, &v, &work[0], &work[1], &work[2], &work[3],
                          nullptr, 0, 2.0f, 8);
  EXPECT_TRUE(samePixels(u, separate.u));
  EXPECT_TRUE(samePixels(v, separate.v));
}

// Planes narrower than the vector stretches need are filtered one sample at a time, reading
// nothing outside the planes (the guard bytes and the sanitizers watch), and tiny ones are copied.
TEST(ChromaFilter, NarrowAndTinyPlanesStayInsideTheirBuffers) {
  const struct {
    int width;
    int height;
    int mode;
  } cases[] = {{2, 2, 0},  {3, 5, 0},   {5, 3, 0},   {16, 8, 0},  {31, 33, 0},
               {40, 4, 0}, {52, 60, 0}, {67, 30, 0}, {27, 20, 1}, {43, 9, 1},
               {1, 1, 0},  {1, 7, 0},   {9, 1, 0},   {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const auto scene = makeScene<uint8_t>(c.width, c.height, 2, Content::kNoisy, 7);
    // Values 0 to 11 reach all three weight rows without needing the cap.
    const TestPlane<uint8_t> mask = randomPlane(3, 3, 8, 0, 11);
    const auto out = runFilter(scene, &mask, c.mode, 3.0f, 4);
    EXPECT_TRUE(matchesReference(scene, out, &mask, c.mode, zrChromaSettings(3.0f, c.mode)));
    // With a side of 0 or 1 the half-size work planes have no samples (1 >> 1 is 0), so the output
    // has to be the source itself.
    if (c.width < 2 || c.height < 2) {
      EXPECT_TRUE(samePixels(out.u, scene.u));
    }
    const auto scene16 = makeScene<uint16_t>(c.width, c.height, 2, Content::kNoisy, 7);
    const auto out16 = runFilter(scene16, &mask, c.mode, 3.0f, 4);
    EXPECT_TRUE(matchesReference(scene16, out16, &mask, c.mode, zrChromaSettings16(3.0f, c.mode)));
  }
}

// There are three weight rows, so mask values from 12 up have no row of their own. An index taken
// from such a value without a cap would point beyond the table; a mask of random values from 12 to
// 255 must instead give the same output as a flat mask of 8.
TEST(ChromaFilter, MaskValuesAboveElevenTakeTheLastWeightRow) {
  const auto scene = makeScene<uint8_t>(120, 40, 2, Content::kNoisy, 9);
  const TestPlane<uint8_t> eight(16, 6, 8);
  const TestPlane<uint8_t> high = randomPlane(16, 6, 10, 12, 255);
  const auto expected = runFilter(scene, &eight, 0, 0.0f, 2);
  const auto actual = runFilter(scene, &high, 0, 0.0f, 2);
  EXPECT_TRUE(samePixels(actual.u, expected.u));
  EXPECT_TRUE(samePixels(actual.v, expected.v));
}

// Without memory for the parts' copies the loops run on the caller, so no pass is skipped.
TEST(ChromaFilter, RunsEveryPassWhenTheLoopsGetNoMemory) {
  const auto scene = makeScene<uint8_t>(150, 60, 2, Content::kNoisy, 11);
  // Computed before the watch below starts refusing memory, so that it is an undisturbed result.
  const auto expected = runFilter(scene, nullptr, 0, 5.0f, 1);
  ScopedPool pool(4);
  AllocationWatch refuseAll(AllocationWatch::kRefuseAll);
  const auto actual = runFilter(scene, nullptr, 0, 5.0f, 4);
  // Shows that the filter did ask for memory and was refused. Without this check the comparison
  // could pass without ever reaching the fallback.
  EXPECT_TRUE(refuseAll.refusedAny());
  EXPECT_TRUE(samePixels(actual.u, expected.u));
  EXPECT_TRUE(samePixels(actual.v, expected.v));
}

TEST(ChromaFilter, PlanesThatDoNotFitAreCopiedWithALogLine) {
  const auto scene = makeScene<uint8_t>(100, 40, 2, Content::kNoisy, 12);
  TestPlane<uint8_t> u(100, 40), v(100, 40);
  std::vector<TestPlane<uint8_t>> work;
  work.reserve(4);
  for (int i = 0; i < 3; ++i) work.emplace_back(50, 20);
  // One row short of the 20 that a chroma height of 40 needs. Each case spoils a single argument,
  // so the logged message can be tied to it.
  TestPlane<uint8_t> smallWork(50, 19);
  // A guide 200 wide over chroma 100 wide has scale 2 and so needs 80 rows; 70 are too few. The
  // 99-wide guide below does not even reach scale 1.
  const TestPlane<uint8_t> shortGuide(200, 70);
  const TestPlane<uint8_t> narrowGuide(99, 40);
  const TestPlane<uint8_t> emptyMask(0, 0);
  const struct {
    const ZRGrayImage* guide;
    ZRGrayImage* lastWork;
    const ZRGrayImage* mask;
    const char* message;
  } cases[] = {
      {&scene.guide, &smallWork, nullptr, "work plane"},
      {&shortGuide, &work[2], nullptr, "too short"},
      {&narrowGuide, &work[2], nullptr, "narrower"},
      {&scene.guide, &work[2], &emptyMask, "mask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The previous case left a copy of the source in u and v. Without this refill, a call that
    // wrote nothing would still pass from the second case on.
    std::fill(u.begin(), u.end(), 7);
    std::fill(v.begin(), v.end(), 7);
    LogCapture log;
    zrChromaFilterThreePass(c.guide, &scene.u, &scene.v, &u, &v, &work[0], &work[1], &work[2],
                            c.lastWork, c.mask, 0, 5.0f, 2);
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_TRUE(samePixels(u, scene.u));
    EXPECT_TRUE(samePixels(v, scene.v));
  }
  // Outputs of another size, or no source at all, cannot even take a copy: they stay as they were.
  TestPlane<uint8_t> smallU(98, 40, 7);
  const TestPlane<uint8_t> noData(0, 0);
  ZRGrayImage missing = noData;
  // This plane is also 0 x 0 and so differs in size from u, yet the expected message is the one
  // about the missing source: null data has to be noticed before the sizes are compared.
  missing.data = nullptr;
  const struct {
    const ZRGrayImage* srcU;
    ZRGrayImage* dstU;
    const char* message;
  } unusable[] = {{&scene.u, &smallU, "differ in size"}, {&missing, &u, "no source plane"}};
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.message);
    std::fill(u.begin(), u.end(), 7);
    std::fill(v.begin(), v.end(), 7);
    LogCapture log;
    zrChromaFilterThreePass(&scene.guide, c.srcU, &scene.v, c.dstU, &v, &work[0], &work[1],
                            &work[2], &work[2], nullptr, 0, 5.0f, 2);
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(c.message));
    // The outputs must still hold the fill value. V is checked too, although its own planes fit:
    // one unusable plane keeps both outputs from being written.
    EXPECT_TRUE(samePixels(*c.dstU, TestPlane<uint8_t>(c.dstU->width, 40, 7)));
    EXPECT_TRUE(samePixels(v, TestPlane<uint8_t>(100, 40, 7)));
  }
}

// A chroma and luma step edge under noise: the flat sides get quieter and the edge stays sharp.
TEST(ChromaFilter, LowersNoiseOnAStepEdgeAndKeepsTheEdge) {
  const int width = 320, height = 160, edge = 160;
  Random random(13);
  const auto noisy = [&](int clean) {
    return std::clamp(int(std::lround(float(clean) + 6.0f * random.normal())), 0, 255);
  };
  const auto cleanU = [&](int x) { return x < edge ? 80 : 170; };
  const auto cleanV = [&](int x) { return x < edge ? 150 : 60; };
  const Scene<uint8_t> scene{
      makePlane(2 * width, 2 * height, [&](int x, int) { return noisy(x < 2 * edge ? 60 : 190); }),
      makePlane(width, height, [&](int x, int) { return noisy(cleanU(x)); }),
      makePlane(width, height, [&](int x, int) { return noisy(cleanV(x)); })};
  const auto out = runFilter(scene, nullptr, 0, 5.0f, 4);
  // Root mean square distance from the noise-free value over columns x0 to x1 - 1. It skips 30
  // rows at the top and bottom, so the plane's borders do not count.
  const auto rms = [&](const ZRGrayImage& plane, auto clean, int x0, int x1) {
    double sum = 0;
    int count = 0;
    for (int y = 30; y < height - 30; ++y) {
      for (int x = x0; x < x1; ++x, ++count) sum += std::pow(plane.row(y)[x] - clean(x), 2);
    }
    return std::sqrt(sum / count);
  };
  // Columns 20 to 129 and 190 to 299, far enough from the edge and the borders to measure noise
  // alone.
  for (auto [x0, x1] : {std::pair{20, edge - 30}, std::pair{edge + 30, width - 20}}) {
    EXPECT_LT(rms(out.u, cleanU, x0, x1), 0.5 * rms(scene.u, cleanU, x0, x1));
    EXPECT_LT(rms(out.v, cleanV, x0, x1), 0.5 * rms(scene.v, cleanV, x0, x1));
  }
  // The two columns on either side of the edge keep their own side's colour.
  EXPECT_LT(rms(out.u, cleanU, edge - 2, edge + 2), 1.2 * rms(scene.u, cleanU, edge - 2, edge + 2));
  // V falls by 90 at the edge. If these columns took in a tenth of the other side they would be 9
  // off, above the limit of about 1.2 x 6 = 7.2.
  EXPECT_LT(rms(out.v, cleanV, edge - 2, edge + 2), 1.2 * rms(scene.v, cleanV, edge - 2, edge + 2));
}

// Averaging equal samples must return exactly that sample, so any bias in the rounding shows here,
// at both ends of the range and in between. V holds 255 - value, which keeps it different from U
// and would expose swapped planes.
TEST(ChromaFilter, FlatPlanesComeOutUnchanged) {
  for (int value : {0, 77, 255}) {
    const Scene<uint8_t> scene{TestPlane<uint8_t>(264, 100, uint8_t(value)),
                               TestPlane<uint8_t>(132, 50, uint8_t(value)),
                               TestPlane<uint8_t>(132, 50, uint8_t(255 - value))};
    const auto out = runFilter(scene, nullptr, 0, 10.0f, 2);
    EXPECT_TRUE(samePixels(out.u, scene.u));
    EXPECT_TRUE(samePixels(out.v, scene.v));
  }
}

}  // namespace
