// A frame added in place: what the engine leaves in the host's buffer, worked out from the layout
// rules alone. The dense luma crop at the buffer's start, the crop's U plane and then its V plane
// at the start of the chroma, and every other byte as the host left it, on any core count, whether
// or not the worker pool runs, and whatever the order in which a stage's chunks run.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/frame_intake.h"
#include "lumenstack.h"
#include "support/pool.h"
#include "support/random.h"
#include "support/staged_order.h"

namespace {

struct IntakeCase {
  const char* name;
  int32_t type;
  int32_t padCols;
  int32_t padRows;
  float zoom;
  int32_t outputCols;
  int32_t outputRows;
  bool secondChromaBuffer;  // ZRLumenstack_AddFramePlanar with a chroma buffer of its own.
  // The work buffer taken as the least that intake may count on, a luma crop's size, too small to
  // hold the staged chroma and the luma rows saved from wide pads at once.
  bool leastWorkBuffer = false;
};

void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t kCols = 320;
constexpr int32_t kRows = 240;

// The crop stays where it is, moves down by its margins, or closes up its rows' pads.
const IntakeCase kCases[] = {
    {"Nv21WholeFrame", 8, 0, 0, 1.0f, kCols, kRows, false},
    {"Nv21Padded", 8, 6, 2, 1.0f, kCols, kRows, false},
    {"Nv21PadsWiderThanTheRows", 8, 2 * kCols, 0, 1.0f, kCols, kRows, false},
    {"Nv21PadsWiderThanTheRowsInTheLeastWorkBuffer", 8, 2 * kCols, 0, 1.0f, kCols, kRows, false,
     true},
    {"Nv21Zoomed", 8, 0, 0, 2.0f, kCols, kRows, false},
    {"Nv21PaddedZoomed", 8, 10, 4, 1.6f, kCols, kRows, false},
    {"Nv21WiderOutput", 8, 0, 0, 1.0f, kCols, 180, false},
    {"Nv12Padded", 9, 4, 0, 1.0f, kCols, kRows, false},
    {"SemiPlanar422Zoomed", 10, 0, 0, 1.5f, kCols, kRows, false},
    {"SemiPlanar422Padded", 10, 8, 2, 1.0f, kCols, kRows, false},
    {"PlanarWholeFrame", 11, 0, 0, 1.0f, kCols, kRows, false},
    {"PlanarPaddedZoomed", 11, 8, 4, 2.0f, kCols, kRows, false},
    {"SecondBufferZoomed", 8, 0, 0, 2.0f, kCols, kRows, true},
    {"SecondBufferPadded", 16, 6, 0, 1.0f, kCols, kRows, true},
};

// The core counts and orders that a frame is added with. On several cores, the frame's chunks
// also run backwards, stage by stage: the bytes may not depend on the order in which a stage's
// chunks run.
struct IntakeRun {
  int32_t cores;
  ZRStagedRunner runner;
};

constexpr IntakeRun kRuns[] = {
    {1, nullptr}, {3, nullptr}, {8, nullptr}, {3, zrRunStagedBackwards}, {8, zrRunStagedBackwards}};

// Calls `add(cores, runner)` for every run, first on threads of the frame's own, then on a pool
// that is held meanwhile.
template <typename Add>
void forEachIntakeRun(const Add& add) {
  for (const bool pooled : {false, true}) {
    std::optional<ScopedPool> pool;
    if (pooled) pool.emplace();
    for (const auto& [cores, runner] : kRuns) {
      SCOPED_TRACE(testing::Message() << cores << " cores" << (pooled ? " on the pool" : "")
                                      << (runner ? ", chunks backwards" : ""));
      add(cores, runner);
      // A run that failed fatally stops the loop, as it would stop a loop written in the test.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

class FrameInPlace : public testing::TestWithParam<IntakeCase> {};

TEST_P(FrameInPlace, LeavesTheCropsPlanesAtTheStartOfTheHostsBuffers) {
  const IntakeCase& c = GetParam();
  const int32_t stride = kCols + c.padCols;
  const int32_t bufferRows = kRows + c.padRows;
  const size_t lumaBytes = size_t(stride) * bufferRows;
  // 4:2:2 holds a chroma row for every luma row; the rest one for every two.
  const size_t chromaBytes = c.type == 10 ? lumaBytes : lumaBytes / 2;
  std::vector<uint8_t> original(lumaBytes + (c.secondChromaBuffer ? 0 : chromaBytes));
  std::vector<uint8_t> originalChroma(c.secondChromaBuffer ? chromaBytes : 0);
  Random random(uint32_t(c.type * 100 + c.padCols));
  for (uint8_t& byte : original) byte = uint8_t(random.bits());
  for (uint8_t& byte : originalChroma) byte = uint8_t(random.bits());

  forEachIntakeRun([&](int32_t cores, ZRStagedRunner runner) {
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(ZRInitializeLumenstackWithCores(2, c.type, kCols, kRows, c.padRows, c.padCols, c.zoom,
                                              c.outputCols, c.outputRows, 0, 0, -1, -1, -1, -1, -1,
                                              -1, cores, 0, &engine),
              0);
    const int32_t cropX = engine->cropX, cropY = engine->cropY;
    const int32_t cropCols = engine->cropCols, cropRows = engine->cropRows;
    if (c.leastWorkBuffer) engine->workBufferSize = int64_t{cropCols} * cropRows;
    engine->stagedRunner = runner;
    std::vector<uint8_t> frame = original;
    std::vector<uint8_t> chroma = originalChroma;
    const int32_t added = c.secondChromaBuffer
                              ? ZRLumenstack_AddFramePlanar(frame.data(), chroma.data(), 0, engine)
                              : ZRLumenstack_AddFrame(frame.data(), engine);
    ZRReleaseLumenstack(&engine);
    ASSERT_EQ(added, 0);

    // What the host put there, and where its chroma starts.
    std::vector<uint8_t> expected = c.secondChromaBuffer ? originalChroma : original;
    const uint8_t* given =
        c.secondChromaBuffer ? originalChroma.data() : original.data() + lumaBytes;
    uint8_t* planes = expected.data() + (c.secondChromaBuffer ? 0 : lumaBytes);
    std::vector<uint8_t> expectedLuma = original;
    for (int32_t y = 0; y < cropRows; ++y) {
      for (int32_t x = 0; x < cropCols; ++x) {
        expectedLuma[size_t(y) * cropCols + x] = original[size_t(cropY + y) * stride + cropX + x];
      }
    }
    const int32_t cw = cropCols / 2, ch = cropRows / 2;
    const uint8_t* givenV = given + (bufferRows / 2) * (stride / 2);  // Planar only.
    for (int32_t y = 0; y < ch; ++y) {
      for (int32_t x = 0; x < cw; ++x) {
        uint8_t u = 0, v = 0;
        if (c.type == 11) {
          const size_t at = size_t(stride / 2) * (cropY / 2 + y) + cropX / 2 + x;
          u = given[at], v = givenV[at];
        } else {
          const size_t row = c.type == 10 ? size_t(cropY + 2 * y) : size_t(cropY / 2 + y);
          const uint8_t* pair = given + row * stride + (cropX & ~1) + 2 * x;
          const bool vFirst = c.type == 8;
          u = pair[vFirst ? 1 : 0], v = pair[vFirst ? 0 : 1];
        }
        planes[size_t(y) * cw + x] = u;
        planes[size_t(cw) * ch + size_t(y) * cw + x] = v;
      }
    }
    if (c.secondChromaBuffer) {
      EXPECT_EQ(frame, expectedLuma) << "luma";
      EXPECT_EQ(chroma, expected) << "chroma";
    } else {
      for (size_t i = lumaBytes; i < expected.size(); ++i) expectedLuma[i] = expected[i];
      EXPECT_EQ(frame, expectedLuma)
          << "crop " << cropCols << " x " << cropRows << " at " << cropX << ", " << cropY;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Layouts, FrameInPlace, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<IntakeCase>& info) {
                           return std::string(info.param.name);
                         });

// The luma crop's splitter cuts an inclusive range into parts of (last - first + 1) / parts rows,
// the last part running on to last; parts beyond the rows come away empty (last below first), and
// a negative part gets row 0 alone. Worked out by hand.
TEST(FrameIntake, CropRowRangeSplitCutsTheInclusiveRangeAndEndsTheLastPartAtLast) {
  struct Case {
    int32_t first, last, parts;
    std::vector<std::pair<int32_t, int32_t>> expected;
  };
  const Case cases[] = {
      {0, 9, 1, {{0, 9}}},
      {0, 9, 2, {{0, 4}, {5, 9}}},
      {0, 9, 3, {{0, 2}, {3, 5}, {6, 9}}},
      {4, 9, 2, {{4, 6}, {7, 9}}},
      {4, 9, 3, {{4, 5}, {6, 7}, {8, 9}}},
      {3, 10, 3, {{3, 4}, {5, 6}, {7, 10}}},
      {0, 1, 3, {{0, -1}, {0, -1}, {0, 1}}},
      {5, 5, 2, {{5, 4}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.first << ", " << c.last << "] in " << c.parts);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t part = 0; part < c.parts; ++part) {
      ZRCropCopyJob job{c.first, c.last, nullptr, nullptr, 0, 0};
      zrCropRowRangeSplit(part, c.parts, false, job);
      got.emplace_back(job.first, job.last);
    }
    EXPECT_EQ(got, c.expected);
    ZRCropCopyJob negative{c.first, c.last, nullptr, nullptr, 0, 0};
    zrCropRowRangeSplit(-1, c.parts, false, negative);
    EXPECT_EQ(std::make_pair(negative.first, negative.last), std::make_pair(0, 0));
  }
}

// A frame that is copied, or packed and converted first, runs as stages on one team: its slot's
// planes and the host's buffer come out the same on any number of cores, on the pool or on
// threads of its own, and with each stage's chunks run backwards.
TEST(FrameIntake, CopiedAndPackedFramesGiveOneResultInAnyOrderOfTheirChunks) {
  struct Case {
    const char* name;
    int32_t type, padCols, padRows;
    float zoom;
    bool copy;
  };
  const Case cases[] = {{"Nv21PaddedZoomedCopied", 8, 6, 2, 1.5f, true},
                        {"Planar422Copied", 10, 0, 0, 1.0f, true},
                        {"YuyvInPlace", 12, 0, 0, 1.0f, false},
                        {"YuyvPaddedZoomedCopied", 12, 3, 1, 1.3f, true},
                        {"UyvyPaddedInPlace", 13, 4, 2, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool packed = c.type == 12 || c.type == 13;
    const size_t stride = size_t(kCols + c.padCols) * (packed ? 2 : 1);
    const size_t rows = size_t(kRows + c.padRows);
    std::vector<uint8_t> original(stride * rows * (packed ? 1 : 2));
    Random random(uint32_t(c.type * 10 + c.padCols));
    for (uint8_t& byte : original) byte = uint8_t(random.bits());
    std::optional<std::vector<uint8_t>> first;
    forEachIntakeRun([&](int32_t cores, ZRStagedRunner runner) {
      ZRLumenstackEngine* engine = nullptr;
      ASSERT_EQ(ZRInitializeLumenstackWithCores(2, c.type, kCols, kRows, c.padRows, c.padCols,
                                                c.zoom, kCols, kRows, 0, 0, -1, -1, -1, -1, -1, -1,
                                                cores, 0, &engine),
                0);
      engine->stagedRunner = runner;
      std::vector<uint8_t> frame = original;
      ASSERT_EQ(c.copy ? ZRLumenstack_AddFrameAndAllocate(frame.data(), engine)
                       : ZRLumenstack_AddFrame(frame.data(), engine),
                0);
      // The host's buffer, then the slot's planes, which may lie in it.
      std::vector<uint8_t> result = frame;
      for (const ZRGrayImage& plane : {engine->frameY[0], engine->frameU[0], engine->frameV[0]}) {
        result.insert(result.end(), plane.data, plane.data + size_t(plane.width) * plane.height);
      }
      ZRReleaseLumenstack(&engine);
      if (!first) first = result;
      EXPECT_TRUE(result == *first) << "other bytes than on 1 core";
    });
  }
}

}  // namespace
