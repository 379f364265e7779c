// What a burst costs in memory and in log lines when memory is short: its scratch follows the
// cores that run at once, not the length of the burst, and a failure is told once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/log.h"
#include "lumenstack.h"
#include "motion/tracker_context.h"
#include "support/burst_scene.h"
#include "support/intercept.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kNV21 = 8;

struct BurstCost {
  int64_t peakGrowth = 0;  // The most tracked memory beyond what the engine held before the burst.
  std::vector<uint8_t> picture;
};

// A burst of `frames` frames added in place, with a named base, and the picture it writes.
BurstCost runBurst(int32_t frames, int32_t cores) {
  const BurstScene scene{
      .width = kWidth, .height = kHeight, .frames = 5, .shiftPerFrame = 0.3f, .movingSquare = true};
  // The square jumps out of the picture after a few frames, so the scene's five frames come round
  // again and again.
  std::vector<std::vector<uint8_t>> buffers;
  for (int32_t i = 0; i < frames; ++i) {
    buffers.push_back(toLayout(scene.frame(i % 5), kNV21, 0, 0).luma);
  }
  BurstCost cost;
  cost.picture.assign(buffers[0].size(), 0);
  ZRLumenstackEngine* engine = nullptr;
  EXPECT_EQ(
      ZRInitializeLumenstackWithCores(frames, kNV21, kWidth, kHeight, 0, 0, 1.0f, kWidth, kHeight,
                                      0, 0, -1, -1, -1, -1, -1, -1, cores, 0, &engine),
      0);
  if (!engine) return cost;
  ZRLumenstack_AddOutputBuffer(cost.picture.data(), engine);
  ZRLumenstack_SetBaseFrameIndex(2, engine);
  for (auto& buffer : buffers) EXPECT_EQ(ZRLumenstack_AddFrame(buffer.data(), engine), 0);
  {
    AllocationWatch watch;
    EXPECT_EQ(ZRLumenstack_Process(3, 5, 1, 0, 400, 2.0f, 0, 0, 0, 60, engine), 0);
    cost.peakGrowth = watch.peakBytes();
  }
  ZRReleaseLumenstack(&engine);
  return cost;
}

// Each frame that a burst aligns keeps its results until the merge (its block transforms both
// ways, its warp maps and block errors: some 2.4 KB a frame), on any number of cores, so they
// cancel against one core. What several cores may add is the frames tracked side by side, each
// with a copy of the tracker's context, its block tables and its tracking's scratch: one for each
// core beyond the first, however long the burst. The 8-frame burst aligns too few frames to track
// any side by side, so the 64-frame one shows the whole of it.
TEST(BurstMemory, ScratchFollowsTheCoresNotTheFrames) {
  constexpr int64_t kPerFrameInFlight = int64_t{sizeof(ZRTrackerContext)} + (4 << 10);
  const BurstCost shortOnOne = runBurst(8, 1);
  const BurstCost longOnOne = runBurst(64, 1);
  for (const int32_t cores : {2, 6}) {
    SCOPED_TRACE(testing::Message() << cores << " cores");
    const BurstCost shortBurst = runBurst(8, cores);
    const BurstCost longBurst = runBurst(64, cores);
    EXPECT_EQ(shortBurst.picture, shortOnOne.picture);
    EXPECT_EQ(longBurst.picture, longOnOne.picture);
    const int64_t inFlight = (cores - 1) * kPerFrameInFlight;
    EXPECT_LE(longBurst.peakGrowth - shortBurst.peakGrowth,
              longOnOne.peakGrowth - shortOnOne.peakGrowth + inFlight)
        << "56 frames more cost " << longBurst.peakGrowth - shortBurst.peakGrowth
        << " bytes, against " << longOnOne.peakGrowth - shortOnOne.peakGrowth << " on one core";
    EXPECT_LE(longBurst.peakGrowth, longOnOne.peakGrowth + inFlight)
        << "the 64-frame burst's peak grew by " << longBurst.peakGrowth << " bytes, against "
        << longOnOne.peakGrowth << " on one core";
  }
}

// A burst on several cores whose pool cannot have a part's copy, or whose frames cannot be
// tracked side by side, takes the slower road to the same picture: that is no error, and no error
// line is logged. Every allocation is refused in turn; the bursts that still give the picture must
// be silent.
TEST(BurstMemory, ASlowerRoadAfterARefusalLogsNoError) {
  constexpr int32_t kSmallWidth = 96;
  constexpr int32_t kSmallHeight = 64;
  constexpr int32_t kFrames = 5;
  const BurstScene scene{.width = kSmallWidth,
                         .height = kSmallHeight,
                         .frames = kFrames,
                         .shiftPerFrame = 0.3f,
                         .movingSquare = true};
  std::vector<std::vector<uint8_t>> drawn;
  for (int32_t i = 0; i < kFrames; ++i) {
    drawn.push_back(toLayout(scene.frame(i), kNV21, 0, 0).luma);
  }
  // The picture, or nothing when the engine could not be made or the burst failed. The engine
  // works in the frames it is given, so each burst has fresh copies.
  const auto burst = [&] {
    std::vector<std::vector<uint8_t>> frames = drawn;
    std::vector<uint8_t> picture(drawn[0].size(), 0);
    ZRLumenstackEngine* engine = nullptr;
    if (ZRInitializeLumenstackWithCores(kFrames, kNV21, kSmallWidth, kSmallHeight, 0, 0, 1.0f,
                                        kSmallWidth, kSmallHeight, 0, 0, -1, -1, -1, -1, -1, -1, 3,
                                        0, &engine) != 0) {
      return std::vector<uint8_t>{};
    }
    ZRLumenstack_AddOutputBuffer(picture.data(), engine);
    bool added = true;
    for (auto& frame : frames) added = added && ZRLumenstack_AddFrame(frame.data(), engine) == 0;
    const bool done =
        added && ZRLumenstack_Process(3, 5, 1, 0, 400, 2.0f, 0, 0, 0, 60, engine) == 0;
    ZRReleaseLumenstack(&engine);
    return done ? picture : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> expected = burst();
  ASSERT_FALSE(expected.empty());
  int32_t silentRoads = 0;
  refuseEachAllocation([&](const AllocationWatch& watch) {
    const LogCapture log;
    if (burst() != expected || !watch.refusedAny()) return;
    ++silentRoads;
    for (const auto& line : log.lines()) {
      if (line.priority == kLogError) ADD_FAILURE() << "the picture came, yet: " << line.text;
    }
  });
  EXPECT_GT(silentRoads, 0);
}

// An initialisation that cannot have its memory fails with one error line, whichever allocation
// was refused (a zeroed block, the work buffer among them, is told once, not by two layers), on
// the normal engine and on the plain one. The frame records' two allocations are told by the
// records' own line.
TEST(BurstMemory, FailedInitialisationLogsOneLine) {
  for (const int32_t variantFlag : {0, 1}) {
    SCOPED_TRACE(variantFlag == 1 ? "plain engine" : "normal engine");
    int32_t toldByTheRecords = 0;
    const int64_t refusals = refuseEachAllocation([&](const AllocationWatch& watch) {
      const LogCapture log;
      ZRLumenstackEngine* engine = nullptr;
      const int result = ZRLumenstack_InitializeWithSpecificCores(
          5, kNV21, 640, 480, 0, 0, 1.0f, 640, 480, 0, 0, -1, -1, -1, -1, -1, -1, 2, -1,
          variantFlag, &engine);
      if (engine) ZRReleaseLumenstack(&engine);
      if (!watch.refusedAny()) return;
      EXPECT_EQ(result, 1);
      EXPECT_EQ(log.errorCount(), 1) << "for one refusal:" << errorLines(log);
      for (const auto& line : log.lines()) {
        if (line.priority == kLogError &&
            line.text == "Memory allocation error: init ring buffers") {
          ++toldByTheRecords;
        }
      }
    });
    EXPECT_GE(refusals, 10);
    EXPECT_EQ(toldByTheRecords, 2);
  }
}

}  // namespace
