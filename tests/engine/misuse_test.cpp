// What a host gets for calls out of order, bad arguments and failing memory: an error result and a
// log line, no crash, no leak, and an engine that serves the next burst.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/worker_pool.h"
#include "engine/host.h"
#include "support/intercept.h"

namespace {

// One call made with a null engine. The text in function must turn up in the log; in the release
// row it is the whole message instead of a bare name.
struct NullEngineCase {
  const char* function;
  int expected;
  // The lambdas that take a buffer hold it by reference, so the cases must not outlive the test
  // body that owns it.
  std::function<int()> call;
};

// Functions that answer with a size, an index or phase 1's positive result fail with -1, because 1
// could be a real answer there. The others return 0 for success and fail with 1.
TEST(Misuse, NullEngineGivesTheErrorResultAndNamesTheFunction) {
  // A valid buffer for the calls that take one, so that the null engine is what they refuse, not a
  // null frame or output.
  uint8_t buffer[16] = {};
  const std::vector<NullEngineCase> cases = {
      {"ZRLumenstack_Process", 1,
       [] { return ZRLumenstack_Process(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); }},
      {"ZRLumenstack_Process_phase1", -1,
       [] { return ZRLumenstack_Process_phase1(0, nullptr, 0.85f, nullptr, 0, 0, nullptr); }},
      {"ZRLumenstack_Process_phase2", 1,
       [] { return ZRLumenstack_Process_phase2(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); }},
      {"ZRLumenstack_AddOutputBuffer", 1,
       [&] { return ZRLumenstack_AddOutputBuffer(buffer, nullptr); }},
      {"ZRLumenstack_AddOutputBufferPlanes", 1,
       [&] { return ZRLumenstack_AddOutputBufferPlanes(buffer, buffer, nullptr); }},
      {"ZRLumenstack_GetOuputWidth", -1, [] { return ZRLumenstack_GetOuputWidth(nullptr); }},
      {"ZRLumenstack_GetOuputHeight", -1, [] { return ZRLumenstack_GetOuputHeight(nullptr); }},
      {"ZRLumenstack_SetBaseFrameIndex", 1,
       [] { return ZRLumenstack_SetBaseFrameIndex(2, nullptr); }},
      {"ZRLumenstack_GetBaseFrameIndex", -1,
       [] { return ZRLumenstack_GetBaseFrameIndex(nullptr); }},
      {"ZRLumenstack_AddFrame", 1, [&] { return ZRLumenstack_AddFrame(buffer, nullptr); }},
      {"ZRLumenstack_AddFramePlanar", 1,
       [&] { return ZRLumenstack_AddFramePlanar(buffer, buffer, 0, nullptr); }},
      {"ZRLumenstack_AddFrameAndAllocate", 1,
       [&] { return ZRLumenstack_AddFrameAndAllocate(buffer, nullptr); }},
      {"ZRLumenstack_AddMultiplaneYUV420Frame", 1,
       [&] {
         // Tight planes of a picture 4 pixels wide: luma rows of 4 bytes, chroma samples 1 byte
         // apart in rows of 2.
         return ZRLumenstack_AddMultiplaneYUV420Frame(buffer, buffer, buffer, 0, 4, 1, 2, 1, 2,
                                                      nullptr);
       }},
      {"ERROR: ZRReleaseLumenstack engine is NULL", 1,
       [] {
         // The release takes the address of the handle. Here the address is good and the handle is
         // null; the call after the loop passes a null address instead.
         ZRLumenstackEngine* none = nullptr;
         return ZRReleaseLumenstack(&none);
       }},
  };
  for (const NullEngineCase& c : cases) {
    SCOPED_TRACE(c.function);
    // A capture for each case, so that the count of one below belongs to this call alone.
    LogCapture log;
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_TRUE(log.contains(c.function));
    EXPECT_EQ(log.errorCount(), 1);
  }
  LogCapture log;
  EXPECT_EQ(ZRLumenstack_CancelRequest(nullptr), 1);
  EXPECT_EQ(ZRReleaseLumenstack(nullptr), 1);
  EXPECT_EQ(log.errorCount(), 1) << "only the release logs";
}

// A geometry described as a change to a default HostBurst: whatever edit leaves alone keeps its
// default value.
struct RefusedGeometry {
  const char* name;
  std::function<void(HostBurst&)> edit;
};

// Several sizes are chosen to break 32-bit arithmetic: 60000 x 60000 is 3.6 billion pixels, more
// than INT_MAX (2147483647), and adding anything to a pad or stride of INT_MAX overflows. Such
// values have to be refused with an error result like the plainly wrong ones.
TEST(Misuse, InitialisersRefuseGeometriesThatNoBurstCouldUse) {
  const std::vector<RefusedGeometry> cases = {
      {"no frames", [](HostBurst& b) { b.scene.frames = 0; }},
      {"more frames than an engine holds", [](HostBurst& b) { b.scene.frames = 65; }},
      {"a million frames", [](HostBurst& b) { b.scene.frames = 1000000; }},
      {"a million frames of the plain engine",
       [](HostBurst& b) { b.variantFlag = 1, b.scene.frames = 1000000; }},
      {"odd width", [](HostBurst& b) { b.scene.width = 319; }},
      {"odd height", [](HostBurst& b) { b.scene.height = 239; }},
      {"below the smallest size",
       [](HostBurst& b) {
         // The plain engine (variantFlag 1) does accept 2 x 2, as the multiplane stride test below
         // relies on; the default variant must not.
         b.scene.width = 2, b.scene.height = 2, b.outputCols = b.outputRows = 2;
       }},
      {"zoom area below 4 x 4",
       [](HostBurst& b) {
         // Zoom 1.2 leaves 4 / 1.2 = 3.3 pixels a side, so a picture of 4 x 4 is refused here for
         // its zoom area.
         b.scene.width = b.scene.height = b.outputCols = b.outputRows = 4;
         b.zoom = 1.2f;
       }},
      {"odd size of the plain engine",
       [](HostBurst& b) { b.variantFlag = 1, b.type = 11, b.scene.width = 1, b.scene.height = 2; }},
      {"negative pad", [](HostBurst& b) { b.padCols = -2; }},
      {"negative cores", [](HostBurst& b) { b.cores = -1; }},
      {"four bytes a pixel", [](HostBurst& b) { b.type = 4; }},
      {"RGB", [](HostBurst& b) { b.type = 6; }},
      {"16-bit samples", [](HostBurst& b) { b.type = 14; }},
      {"16-bit output layout", [](HostBurst& b) { b.type = 18; }},
      {"undefined layout", [](HostBurst& b) { b.type = 99; }},
      {"empty region",
       [](HostBurst& b) {
         // The first value, 250, lies beyond the third, 200, so no column is left between the two
         // edges.
         b.region[0] = 250, b.region[1] = 10, b.region[2] = 200, b.region[3] = 200;
       }},
      {"too large", [](HostBurst& b) { b.scene.width = 60000, b.scene.height = 60000; }},
      {"pads of the largest int", [](HostBurst& b) { b.padCols = b.padRows = INT_MAX; }},
      {"output of the largest int", [](HostBurst& b) { b.outputCols = b.outputRows = INT_MAX; }},
      {"strides of the largest int", [](HostBurst& b) { b.rowStride = b.colStride = INT_MAX; }},
      {"stride below the output", [](HostBurst& b) { b.rowStride = 300, b.colStride = 240; }},
      {"zoom without an area", [](HostBurst& b) { b.zoom = 500.0f; }},
  };
  for (const RefusedGeometry& c : cases) {
    SCOPED_TRACE(c.name);
    HostBurst burst;
    c.edit(burst);
    AllocationWatch watch;
    LogCapture log;
    Host host(burst);
    EXPECT_EQ(host.initialise(), 1);
    // The handle must stay null after a refusal, since ~Host releases whatever is not null.
    EXPECT_EQ(host.engine(), nullptr);
    EXPECT_EQ(log.errorCount(), 1);
    // Counted while the host is still alive: the refused initialiser has to give back its own
    // memory, because with a null handle no release will follow.
    EXPECT_EQ(watch.liveBlocks(), 0);
  }
  LogCapture log;
  // The geometry is an ordinary one; what is refused is the null address where the handle should
  // go.
  EXPECT_EQ(ZRInitializeLumenstack(2, 8, 320, 240, 0, 0, 1, 320, 240, 0, 0, -1, -1, -1, -1, -1, -1,
                                   0, nullptr),
            1);
}

// A small burst for the tests of order and memory.
HostBurst smallBurst() {
  HostBurst b;
  // The tests below write these numbers out again: an output buffer of 192 * 144 * 3 / 2 = 41472
  // bytes, luma followed by half as much chroma, and three frame buffers. Change the size or the
  // frame count in all of them together.
  b.scene.width = 192;
  b.scene.height = 144;
  b.scene.frames = 3;
  return b;
}

TEST(Misuse, FramesBeyondTheBurstAndNullBuffersAreRefused) {
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  ZRLumenstackEngine* engine = host.engine();
  const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
  // Three buffers with the same picture, one for each slot of the burst.
  std::vector<std::vector<uint8_t>> frames(3, frame.luma);
  LogCapture log;
  // The null frame comes first on purpose of order: had it used up a slot, the third good frame
  // below would be refused.
  EXPECT_EQ(ZRLumenstack_AddFrame(nullptr, engine), 1);
  for (auto& f : frames) EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), engine), 0);
  std::vector<uint8_t> extra = frame.luma;
  const std::vector<uint8_t> before = extra;
  // The fourth frame of a three-frame burst. This is the function that keeps the host's buffer in
  // place, so a frame wrongly taken would leave the engine holding it.
  EXPECT_EQ(ZRLumenstack_AddFrame(extra.data(), engine), 1);
  EXPECT_EQ(extra, before) << "a refused frame is not touched";
  EXPECT_GE(log.errorCount(), 2);
  // The burst goes on with the frames that fit.
  std::vector<uint8_t> output(192 * 144 * 3 / 2);
  ZRLumenstack_AddOutputBuffer(output.data(), engine);
  // Neither refusal may spoil the burst: the three accepted frames still give a picture.
  EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, engine), 0);
}

// Weight rectangles whose edges lie beyond the ends of the integers, as a host names "all of the
// picture", are measured without overflow.
TEST(Misuse, WeightRectanglesAtTheEndsOfTheIntegersSelectFrames) {
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  ZRLumenstackEngine* engine = host.engine();
  const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
  // Equal weights throughout, so the regions favour no part of the picture.
  const float regionWeights[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Sixteen numbers, four for each of the four rectangles that phase 1 is told about. From INT_MIN
  // to -1 there are 2147483648 integers, one more than INT_MAX, so a length measured across such
  // edges does not fit an int32_t.
  const int32_t rects[] = {1,       1,       INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX,
                           INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0,       -1,      INT_MAX};
  std::vector<std::vector<uint8_t>> frames(3, frame.luma);
  for (auto& f : frames) ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), engine), 0);
  EXPECT_GE(ZRLumenstack_Process_phase1(60, regionWeights, 0.85f, rects, 4, 2.0f, engine), 1);
  std::vector<uint8_t> output(192 * 144 * 3 / 2);
  // The output may be named this late because phase 1 runs without one; phase 2 needs it.
  ZRLumenstack_AddOutputBuffer(output.data(), engine);
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, engine), 0);
}

// A 2 x 2 frame has one chroma pair, so its pixel and row strides may be any numbers.
TEST(Misuse, MultiplaneStridesAtTheEndOfTheIntegersReadOnePair) {
  // No Host owns this engine, so the test releases it itself at the end.
  ZRLumenstackEngine* engine = nullptr;
  // One frame of 2 x 2 on one core, with variantFlag 1 because the default variant refuses this
  // size.
  ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(1, 8, 2, 2, 0, 0, 1, 2, 2, 0, 0, -1, -1, -1,
                                                     -1, -1, -1, 1, -1, 1, &engine),
            0);
  // u and v are single bytes, so a read of any chroma sample but the first would leave them.
  uint8_t y[4] = {10, 20, 30, 40}, u = 90, v = 170;
  // The only pair has column 0 and row 0, and 0 times any stride is 0. Stepping to a next sample
  // or row would add INT_MAX to the offset.
  ASSERT_EQ(ZRLumenstack_AddMultiplaneYUV420Frame(y, &u, &v, 0, 2, INT_MAX, INT_MAX, INT_MAX,
                                                  INT_MAX, engine),
            0);
  // Four luma bytes and one chroma pair.
  std::vector<uint8_t> output(6);
  ZRLumenstack_AddOutputBuffer(output.data(), engine);
  EXPECT_EQ(ZRLumenstack_Process(0, 0, 0, 0, 100, 1, 0, 0, 0, 60, engine), 0);
  // Layout 8 stores V before U. With noise reduction, sharpening and the boosts at 0 the pair
  // comes through unchanged: 170 at index 4, 90 at index 5.
  EXPECT_EQ(output[4], v);
  EXPECT_EQ(output[5], u);
  ZRReleaseLumenstack(&engine);
}

TEST(Misuse, PhasesOutOfOrderFailAndTheEngineServesTheNextBurst) {
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  ZRLumenstackEngine* engine = host.engine();
  LogCapture log;
  // No frame has been added yet, so there is nothing to select from; the base index after it is -1
  // too.
  EXPECT_EQ(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), -1);
  EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(engine), -1);
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, engine), 1);
  EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, engine), 1);
  EXPECT_EQ(zrWorkerPoolRefCount, 0) << "failed phases hold no pool";

  // Frames without an output buffer: phase 1 works, phase 2 refuses and drops the burst.
  const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
  std::vector<std::vector<uint8_t>> frames(3, frame.luma);
  for (auto& f : frames) ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), engine), 0);
  // This phase 1 succeeds and keeps a reference to the shared worker pool until phase 2 or the
  // release gives it up.
  EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), 1);
  EXPECT_EQ(zrWorkerPoolRefCount, 1);
  EXPECT_EQ(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), -1)
      << "a second phase 1 is refused and keeps the burst";
  // A refused call that took a reference would make this 2, and one that dropped the burst would
  // make it 0.
  EXPECT_EQ(zrWorkerPoolRefCount, 1) << "one engine holds one reference";
  // Without an output buffer phase 2 fails, but it still ends the burst and must return the pool
  // reference.
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, engine), 1);
  EXPECT_EQ(zrWorkerPoolRefCount, 0);

  // The engine exists, so run() skips the initialiser and adds three new frames. They fit only if
  // the failed burst has given up its slots.
  const HostResult next = host.run(0);
  EXPECT_EQ(next.processResult, 0);
}

TEST(Misuse, OutputBufferNamedBetweenThePhasesReceivesThePicture) {
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  ZRLumenstackEngine* engine = host.engine();
  // Both buffers start as all 7, so a byte written to the wrong one shows.
  std::vector<uint8_t> first(192 * 144 * 3 / 2, 7), second(192 * 144 * 3 / 2, 7);
  // Named before the frames and phase 1, so that an engine that fixed its output at either point
  // would write here.
  ZRLumenstack_AddOutputBuffer(first.data(), engine);
  const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
  std::vector<std::vector<uint8_t>> frames(3, frame.luma);
  for (auto& f : frames) ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), engine), 0);
  ASSERT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), 1);
  ZRLumenstack_AddOutputBuffer(second.data(), engine);
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, engine), 0);
  EXPECT_EQ(first, std::vector<uint8_t>(first.size(), 7)) << "the first buffer is left alone";
  EXPECT_NE(second, std::vector<uint8_t>(second.size(), 7));
}

// Copied and kept-in-place frames mixed within and across bursts: the engine frees its own slot
// buffers once, at release, and never the host's.
TEST(Misuse, MixedFrameFunctionsKeepTheirOwners) {
  // The watch is opened outside the inner scope, so it counts after the host and its engine are
  // gone.
  AllocationWatch watch;
  {
    Host host(smallBurst());
    ASSERT_EQ(host.initialise(), 0);
    ZRLumenstackEngine* engine = host.engine();
    std::vector<uint8_t> output(192 * 144 * 3 / 2);
    // Named once for all three bursts: the end of a burst does not forget the output buffer.
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
    for (int32_t burst = 0; burst < 3; ++burst) {
      // Kept-in-place frames are read during processing, so these buffers have to live until the
      // Process call below. They are gone before the next burst and before the release.
      std::vector<std::vector<uint8_t>> frames(3, frame.luma);
      for (int32_t i = 0; i < 3; ++i) {
        // Burst 0 copies, keeps, copies; burst 1 keeps, copies, keeps; burst 2 is like burst 0.
        // Each slot thus changes between the engine's buffer and the host's from one burst to the
        // next.
        const bool copy = (i + burst) % 2 == 0;
        ASSERT_EQ(copy ? ZRLumenstack_AddFrameAndAllocate(frames[i].data(), engine)
                       : ZRLumenstack_AddFrame(frames[i].data(), engine),
                  0);
      }
      EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, engine), 0);
    }
  }
  // An engine buffer lost when its slot switched to a host pointer would still be counted here.
  EXPECT_EQ(watch.liveBlocks(), 0);
}

TEST(Misuse, ReleaseAfterPhaseOneDropsThePoolAndLeaksNothing) {
  AllocationWatch watch;
  {
    Host host(smallBurst());
    ASSERT_EQ(host.initialise(), 0);
    const LayoutFrame frame = toLayout(smallBurst().scene.frame(0), 8, 0, 0);
    // Declared after the host and so destroyed before it: when the release runs, the frames kept
    // in place no longer exist, and it must neither read nor free them.
    std::vector<std::vector<uint8_t>> frames(3, frame.luma);
    for (auto& f : frames) ASSERT_EQ(ZRLumenstack_AddFrame(f.data(), host.engine()), 0);
    EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, host.engine()), 1);
  }
  // Phase 2 never came, so the release itself has to return the reference phase 1 took.
  EXPECT_EQ(zrWorkerPoolRefCount, 0);
  EXPECT_EQ(watch.liveBlocks(), 0);
}

// A cancel counts from the first frame of a burst until the burst ends. Made while no burst is
// under way, it is forgotten: the next burst runs and nothing is logged.
TEST(Misuse, CancelWithNoBurstUnderWayIsForgotten) {
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  // Before the first burst's first frame, then once that burst has ended.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The request is accepted with 0 even though there is nothing to cancel.
    ASSERT_EQ(ZRLumenstack_CancelRequest(host.engine()), 0);
    LogCapture log;
    EXPECT_EQ(host.run(0).processResult, 0);
    EXPECT_EQ(log.errorCount(), 0);
  }
  // A phase 1 that fails ends its burst too.
  EXPECT_EQ(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, host.engine()), -1);
  // Made after the failure. Had phase 1 left its burst open, this request would stop the run
  // below.
  ZRLumenstack_CancelRequest(host.engine());
  EXPECT_EQ(host.run(0).processResult, 0);
}

// A cancel made while a burst is under way stops that burst, with one line that says so, and the
// next burst runs.
TEST(Misuse, CancelStopsTheBurstUnderWayWithOneLine) {
  enum class Moment { kAfterFirstFrame, kBeforePhaseOne, kBetweenPhases };
  const struct {
    const char* name;
    Moment moment;
    // The first case goes through the single call, yet its line names phase 1: that is where the
    // single call meets the cancel.
    const char* line;
  } cases[] = {
      {"after the first frame", Moment::kAfterFirstFrame,
       "ZRLumenstack_Process_phase1: the burst was cancelled"},
      {"after the last frame", Moment::kBeforePhaseOne,
       "ZRLumenstack_Process_phase1: the burst was cancelled"},
      {"between the phases", Moment::kBetweenPhases,
       "ZRLumenstack_Process_phase2: the burst was cancelled"},
  };
  const HostBurst burst = smallBurst();
  const LayoutFrame frame = toLayout(burst.scene.frame(0), 8, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(burst);
    ASSERT_EQ(host.initialise(), 0);
    ZRLumenstackEngine* engine = host.engine();
    std::vector<uint8_t> output(192 * 144 * 3 / 2);
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    std::vector<std::vector<uint8_t>> frames(3, frame.luma);
    LogCapture log;
    for (auto& f : frames) {
      ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), engine), 0);
      // The address picks out the first frame. The two frames after the cancel must still be
      // accepted with 0; the cancel takes effect when processing starts.
      if (c.moment == Moment::kAfterFirstFrame && &f == &frames.front()) {
        ZRLumenstack_CancelRequest(engine);
      }
    }
    switch (c.moment) {
      case Moment::kAfterFirstFrame:
        // The single call reports the cancel as 1, where phase 1 called by itself reports -1.
        EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, engine), 1);
        break;
      case Moment::kBeforePhaseOne:
        ZRLumenstack_CancelRequest(engine);
        EXPECT_EQ(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), -1);
        break;
      case Moment::kBetweenPhases:
        EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, engine), 1);
        ZRLumenstack_CancelRequest(engine);
        EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, engine), 1);
        break;
    }
    // One line even for the single call, which covers both phases.
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(c.line));
    // In the last case phase 1 had already taken its reference, so the cancelled phase 2 has to
    // return it.
    EXPECT_EQ(zrWorkerPoolRefCount, 0);
    EXPECT_EQ(host.run(0).processResult, 0);
  }
}

// A cancelled phase 2 still turns what it wrote: the luma merge ends before the first check, so
// the rotated output brightens upward instead of downward.
TEST(Misuse, CancelledPhaseTwoStillTurnsThePicture) {
  HostBurst burst = smallBurst();
  Host host(burst);
  ASSERT_EQ(host.initialise(), 0);
  const int32_t width = burst.scene.width, height = burst.scene.height;
  std::vector<std::vector<uint8_t>> frames;
  for (int32_t i = 0; i < burst.scene.frames; ++i) {
    frames.push_back(toLayout(burst.scene.frame(i), 8, 0, 0).luma);
  }
  // Filled with 0, so an output that was never written has equal bands and fails the comparison at
  // the end.
  std::vector<uint8_t> output(size_t(width) * height * 3 / 2, 0);
  ZRLumenstack_AddOutputBuffer(output.data(), host.engine());
  for (auto& f : frames) ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(f.data(), host.engine()), 0);
  ASSERT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, host.engine()), 1);
  ZRLumenstack_CancelRequest(host.engine());
  // Flip 0 and rotation 180; the result is still 1, because the burst was cancelled.
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 180, host.engine()), 1);
  // Mean luma of a quarter of the height: 36 of 144 rows, so the two bands compared are rows 0 to
  // 35 and 108 to 143.
  const auto bandMean = [&](int32_t firstRow) {
    double sum = 0;
    for (int32_t y = firstRow; y < firstRow + height / 4; ++y) {
      for (int32_t x = 0; x < width; ++x) sum += output[size_t(y) * width + x];
    }
    return sum / (double(width) * (height / 4));
  };
  // The unturned picture is brighter at the bottom and would give a negative difference. The
  // margin of 15 levels keeps small differences from passing as a turn.
  EXPECT_GT(bandMean(0), bandMean(height - height / 4) + 15);
}

// Cancels from another thread, beginning at different moments and going on past the end of the
// burst: that burst succeeds, or fails with one line that says it was cancelled; the requests
// that land after its last check or after its end are forgotten, so the next burst runs.
TEST(Misuse, CancelFromAnotherThreadStopsOnlyTheBurstUnderWay) {
  HostBurst burst;
  burst.scene.width = 640;
  burst.scene.height = 480;
  burst.scene.frames = 4;
  Host host(burst);
  // The engine is created before the thread starts, so run() does not change the handle while the
  // other thread reads it.
  ASSERT_EQ(host.initialise(), 0);
  // Where a delay lands in the burst depends on the machine, so the checks tie the log to the
  // result instead of expecting one outcome.
  for (const int delayMs : {0, 15, 40}) {
    SCOPED_TRACE(delayMs);
    std::atomic<bool> running{true};
    // The thread uses running, delayMs and the host by reference and must be joined before they
    // go. Avoid ASSERT macros before the join: they return from the test, and destroying a
    // joinable std::thread terminates the program.
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      while (running) {
        ZRLumenstack_CancelRequest(host.engine());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
    HostResult cancelled;
    {
      LogCapture log;
      cancelled = host.run(0);
      // With a request about every 3 ms, some can fall after the burst has ended. The capture
      // stays open until the join, so a line logged by a late request would be counted.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      running = false;
      canceller.join();
      EXPECT_EQ(log.errorCount(), cancelled.processResult == 0 ? 0 : 1);
      EXPECT_EQ(log.contains("the burst was cancelled"), cancelled.processResult != 0);
    }
    EXPECT_TRUE(cancelled.processResult == 0 || cancelled.processResult == 1);
    LogCapture log;
    // No thread cancels any more; a failure here would mean that an earlier request was kept.
    EXPECT_EQ(host.run(0).processResult, 0);
    EXPECT_EQ(log.errorCount(), 0);
  }
}

// Between the phases the burst's frames are selected and aligned. Every frame function, the
// single call and phase 1 again refuse with one line and touch nothing; phase 2 then gives the
// picture of the burst without them, and the next burst is as on a fresh engine. The frames move,
// so the base sets where the picture lies, and the host names the last one as base: a second
// selection among the kept, reordered frames would lose it.
TEST(Misuse, FramesTheSingleCallAndPhaseOneBetweenThePhasesAreRefused) {
  HostBurst burst;
  burst.scene.frames = 3;
  burst.scene.shiftPerFrame = 1.0f;
  burst.call = FrameCall::kAddFrameAndAllocate;
  burst.split = true;
  burst.hostBase = 2;
  // Host copies the burst, so the hook set further down does not reach this one and its run gives
  // the undisturbed picture.
  Host plain(burst);
  const HostResult expected = plain.run(0);
  ASSERT_EQ(expected.processResult, 0);
  ASSERT_GE(expected.phase1Result, 1);

  struct Intrusion {
    const char* name;
    int refused;  // The result of the refusal.
    std::function<int(ZRLumenstackEngine*, LayoutFrame&, PlanarFrame&)> call;
  };
  // Offset of the chroma in an unpadded layout 8 buffer, where it follows width * height bytes of
  // luma.
  const int32_t area = burst.scene.width * burst.scene.height;
  const std::vector<Intrusion> intrusions = {
      {"ZRLumenstack_AddFrame", 1,
       [](ZRLumenstackEngine* e, LayoutFrame& f, PlanarFrame&) {
         return ZRLumenstack_AddFrame(f.luma.data(), e);
       }},
      {"ZRLumenstack_AddFramePlanar", 1,
       [area](ZRLumenstackEngine* e, LayoutFrame& f, PlanarFrame&) {
         return ZRLumenstack_AddFramePlanar(f.luma.data(), f.luma.data() + area, 0, e);
       }},
      {"ZRLumenstack_AddFrameAndAllocate", 1,
       [](ZRLumenstackEngine* e, LayoutFrame& f, PlanarFrame&) {
         return ZRLumenstack_AddFrameAndAllocate(f.luma.data(), e);
       }},
      {"ZRLumenstack_AddMultiplaneYUV420Frame", 1,
       [](ZRLumenstackEngine* e, LayoutFrame&, PlanarFrame& p) {
         return ZRLumenstack_AddMultiplaneYUV420Frame(p.y.data(), p.u.data(), p.v.data(), 0,
                                                      p.width, 1, p.width / 2, 1, p.width / 2, e);
       }},
      {"ZRLumenstack_Process", 1,
       [](ZRLumenstackEngine* e, LayoutFrame&, PlanarFrame&) {
         return ZRLumenstack_Process(3, 3, 2, 0, 400, 2.0f, 0, 0, 0, 60, e);
       }},
      {"ZRLumenstack_Process_phase1", -1,
       [](ZRLumenstackEngine* e, LayoutFrame&, PlanarFrame&) {
         return ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0.0f, e);
       }},
  };
  // A frame of noise, and the burst's first frame again.
  PlanarFrame noise(burst.scene.width, burst.scene.height);
  noise.y = randomPlane(burst.scene.width, burst.scene.height, 7).values();
  noise.u = randomPlane(burst.scene.width / 2, burst.scene.height / 2, 8).values();
  noise.v = randomPlane(burst.scene.width / 2, burst.scene.height / 2, 9).values();
  // Two frames through six calls make twelve refusals in one pause. The noise would disturb the
  // picture if it were merged, and the first frame is one that the burst already knows.
  const std::vector<PlanarFrame> intruders = {noise, burst.scene.frame(0)};
  bool intrude = true;
  // The hook holds the test's locals by reference, and so does the copy inside Host. Clearing
  // intrude later therefore switches it off for the second run.
  burst.betweenPhases = [&](ZRLumenstackEngine* e) {
    if (!intrude) return;
    for (const PlanarFrame& intruder : intruders) {
      for (const Intrusion& c : intrusions) {
        SCOPED_TRACE(c.name);
        const LayoutFrame given = toLayout(intruder, 8, 0, 0);
        // The calls get this copy, and given stays as the reference for the comparison below.
        LayoutFrame frame = given;
        PlanarFrame planes = intruder;
        LogCapture log;
        EXPECT_EQ(c.call(e, frame, planes), c.refused);
        EXPECT_EQ(log.errorCount(), 1);
        // The colon matters: it tells the single call's line from that of
        // ZRLumenstack_Process_phase1, whose name begins the same way.
        EXPECT_TRUE(log.contains(std::string(c.name) + ": a burst is under way"));
        EXPECT_EQ(frame.luma, given.luma) << "the host's buffer is left alone";
      }
    }
    // The base is still the host's own index, 2, although the frames were reordered and phase 1
    // was called again.
    EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(e), 2);
  };
  // Built only now, because Host takes its copy of the burst, hook included, in the constructor.
  Host intruded(burst);
  const HostResult r = intruded.run(0);
  EXPECT_EQ(r.processResult, 0);
  // The chroma is not written apart here, so lumaBuffer is the whole output. Both runs start from
  // fill 0, which lets them be compared byte for byte.
  EXPECT_EQ(r.lumaBuffer, expected.lumaBuffer);
  intrude = false;
  const HostResult next = intruded.run(0);
  EXPECT_EQ(next.processResult, 0);
  EXPECT_EQ(next.lumaBuffer, expected.lumaBuffer);
}

TEST(Misuse, FailedAllocationsFailTheCallWithoutALeak) {
  // Initialisation: every refused allocation gives 1 and a null handle.
  refuseEachAllocation([](const AllocationWatch& watch) {
    // A new host for each round, so every refusal meets an initialiser that starts from nothing.
    Host host(smallBurst());
    const int result = host.initialise();
    // Checked both ways: a refused allocation must not pass as success, and without one the
    // initialiser must not fail.
    EXPECT_EQ(result != 0, watch.refusedAny());
    if (result != 0) {
      EXPECT_EQ(host.engine(), nullptr);
    }
  });
  // A burst: the call fails or succeeds, and the engine serves the next one.
  Host host(smallBurst());
  ASSERT_EQ(host.initialise(), 0);
  // One good burst first, so the refusals below meet an engine that has already worked.
  ASSERT_EQ(host.run(0).processResult, 0);
  refuseEachAllocation([&](const AllocationWatch& watch) {
    // run() itself expects each frame to be accepted, so taking in a frame in place has to succeed
    // during these rounds too; only the processing may fail.
    const HostResult r = host.run(0);
    if (!watch.refusedAny()) {
      EXPECT_EQ(r.processResult, 0);
    }
  });
  // The same engine went through all the rounds above, so nothing a failed burst left behind may
  // stop this one.
  EXPECT_EQ(host.run(0).processResult, 0);
}

}  // namespace
