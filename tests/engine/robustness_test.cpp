// What a host cannot break: every allocation of a burst's life refused in turn, several engines on
// several threads with cancels at varied moments, sizes and contents at the edges, and one
// picture for every core count and for a new and a used engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/platform/system_memory.h"
#include "base/worker_pool.h"
#include "lumenstack.h"
#include "support/burst_scene.h"
#include "support/byte_digest.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/random.h"

namespace {

using Nv21 = std::vector<uint8_t>;

// NV21 frames of the textured scene.
std::vector<Nv21> sceneFrames(int32_t width, int32_t height, int32_t count, uint32_t seed = 1) {
  BurstScene scene;
  scene.width = width;
  scene.height = height;
  scene.frames = count;
  scene.shiftPerFrame = 0.4f;
  scene.seed = seed;
  std::vector<Nv21> frames;
  for (int32_t i = 0; i < count; ++i) frames.push_back(toLayout(scene.frame(i), 8, 0, 0).luma);
  return frames;
}

// NV21 frames of one luma level with neutral chroma, or of noise when level is negative.
std::vector<Nv21> uniformFrames(int32_t width, int32_t height, int32_t count, int32_t level) {
  const size_t luma = size_t(width) * height;
  std::vector<Nv21> frames;
  Random random(5);
  for (int32_t i = 0; i < count; ++i) {
    Nv21 frame(luma * 3 / 2, 128);
    for (size_t k = 0; k < (level < 0 ? frame.size() : luma); ++k) {
      frame[k] = static_cast<uint8_t>(level < 0 ? random.between(0, 255) : level);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct Geometry {
  int32_t width;
  int32_t height;
  int32_t frames;
  int32_t outputCols = -1;  // -1: the input size.
  int32_t outputRows = -1;
  float zoom = 1.0f;
  int32_t cores = 2;
  bool plain = false;        // The plain engine: the whole input out, its own filter chain.
  int32_t baseIndex = -1;    // The base frame the host names; -1 lets the engine pick it.
  bool splitPhases = false;  // Phase 1 and phase 2 called apart instead of the single call.
  int32_t boost = 0;         // The dynamic range, low intensity and colour boosts.
  int32_t deghosting = 60;   // Of both phases.
};

struct Outcome {
  int32_t result = 1;
  int32_t merged = 0;  // Phase 1's result, when the phases are called apart.
  std::vector<uint8_t> output;
};

// An NV21 engine driven as a host drives it, its output in a guarded buffer.
class Nv21Host {
 public:
  explicit Nv21Host(const Geometry& g) : g_(g) {}
  Nv21Host(const Nv21Host&) = delete;
  Nv21Host& operator=(const Nv21Host&) = delete;
  ~Nv21Host() { release(); }

  int32_t initialise() {
    if (g_.plain) {
      return ZRLumenstack_InitializeWithSpecificCores(g_.frames, 8, g_.width, g_.height, 0, 0, 1.0f,
                                                      g_.width, g_.height, 0, 0, -1, -1, -1, -1, -1,
                                                      -1, g_.cores, -1, 1, &engine_);
    }
    return ZRInitializeLumenstackWithCores(g_.frames, 8, g_.width, g_.height, 0, 0, g_.zoom,
                                           outputCols(), outputRows(), 0, 0, -1, -1, -1, -1, -1, -1,
                                           g_.cores, 0, &engine_);
  }

  int32_t release() { return engine_ ? ZRReleaseLumenstack(&engine_) : 0; }
  ZRLumenstackEngine* engine() const { return engine_; }

  // One burst through copying intake and the single call. The frames are not changed.
  Outcome run(const std::vector<Nv21>& frames, int32_t noiseReduction = 3) {
    Outcome outcome;
    const size_t bytes = size_t(outputCols()) * outputRows() * 3 / 2;
    TestPlane<uint8_t> output(static_cast<int32_t>(bytes), 1, 7);
    if (ZRLumenstack_AddOutputBuffer(output.data, engine_) != 0) return outcome;
    if (ZRLumenstack_SetBaseFrameIndex(g_.baseIndex, engine_) != 0) return outcome;
    // A frame that could not be added fails the burst, which is still processed, as a host would,
    // so that the next burst starts from an empty store.
    std::vector<Nv21> copies(frames);
    bool framesAdded = true;
    for (Nv21& frame : copies) {
      if (ZRLumenstack_AddFrameAndAllocate(frame.data(), engine_) != 0) framesAdded = false;
    }
    if (g_.splitPhases) {
      outcome.merged =
          ZRLumenstack_Process_phase1(g_.deghosting, nullptr, 0.85f, nullptr, 0, 0.0f, engine_);
      outcome.result = outcome.merged < 1 ? 1
                                          : ZRLumenstack_Process_phase2(
                                                noiseReduction, 3, 2, 0, 400, 2.0f, g_.boost,
                                                g_.boost, g_.boost, g_.deghosting, 0, 0, engine_);
    } else {
      outcome.result = ZRLumenstack_Process(noiseReduction, 3, 2, 0, 400, 2.0f, g_.boost, g_.boost,
                                            g_.boost, g_.deghosting, engine_);
    }
    if (!framesAdded) outcome.result = 1;
    outcome.output = output.values();
    return outcome;
  }

 private:
  // The plain engine's output is always the input's size, whatever the road asks for.
  int32_t outputCols() const { return g_.outputCols < 0 || g_.plain ? g_.width : g_.outputCols; }
  int32_t outputRows() const { return g_.outputRows < 0 || g_.plain ? g_.height : g_.outputRows; }

  Geometry g_;
  ZRLumenstackEngine* engine_ = nullptr;
};

Outcome freshRun(const Geometry& g, const std::vector<Nv21>& frames) {
  Nv21Host host(g);
  if (host.initialise() != 0) return {};
  return host.run(frames);
}

// The threads of this process, the test's own included.
int64_t threadCount() {
  const std::filesystem::path tasks("/proc/self/task");
  if (!std::filesystem::exists(tasks)) return -1;
  return std::distance(std::filesystem::directory_iterator(tasks), {});
}

// The thread count once it has come down to `expected`, or after two seconds whatever it is: a
// joined thread can stay listed for a moment after its join returns (longer under an emulator).
int64_t threadCountSettledAt(int64_t expected) {
  int64_t count = threadCount();
  for (int wait = 0; wait < 200 && count > expected; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = threadCount();
  }
  return count;
}

// The roads through the engine that a refused allocation may meet. Twelve frames at 640 x 480
// with a named base go through the frames tracked side by side and the merge of many frames. A
// stronger deghosting marks blocks of the merged picture for the moving-object smoothing, whose
// rows would otherwise come out the same whether smoothed or not.
struct Road {
  const char* name;
  Geometry geometry;
  bool many = false;         // A long burst.
  int32_t fewestMerged = 1;  // Frames that phase 1 merges with all its memory, when called apart.
};

constexpr Road kRoads[] = {
    {.name = "NormalSingleCall", .geometry = {.width = 96, .height = 64, .frames = 3}},
    {.name = "NormalPhasesApartWithBoosts",
     .geometry = {.width = 160, .height = 120, .frames = 4, .splitPhases = true, .boost = 5},
     .fewestMerged = 3},
    {.name = "PlainSingleCall",
     .geometry = {.width = 200, .height = 150, .frames = 8, .plain = true, .baseIndex = 3}},
    {.name = "PlainPhasesApartWithBoosts",
     .geometry = {.width = 200,
                  .height = 150,
                  .frames = 8,
                  .plain = true,
                  .baseIndex = 3,
                  .splitPhases = true,
                  .boost = 5},
     .fewestMerged = 2},
    {.name = "PlainSmoothingMovingObjects",
     .geometry = {.width = 160, .height = 120, .frames = 4, .plain = true, .deghosting = 80}},
    {.name = "NormalManyFrames",
     .geometry = {.width = 640, .height = 480, .frames = 12, .cores = 4, .baseIndex = 5},
     .many = true},
    {.name = "NormalManyFramesPhasesApart",
     .geometry = {.width = 640,
                  .height = 480,
                  .frames = 12,
                  .cores = 3,
                  .baseIndex = 5,
                  .splitPhases = true},
     .many = true,
     .fewestMerged = 6},
    {.name = "PlainManyFrames",
     .geometry =
         {.width = 640, .height = 480, .frames = 12, .cores = 4, .plain = true, .baseIndex = 5},
     .many = true},
    {.name = "PlainManyFramesPhasesApart",
     .geometry = {.width = 640,
                  .height = 480,
                  .frames = 12,
                  .cores = 3,
                  .plain = true,
                  .baseIndex = 5,
                  .splitPhases = true},
     .many = true,
     .fewestMerged = 6},
    // On one core each frame's ghost mask is built alone, with a scratch image of its own.
    {.name = "NormalOneCorePhasesApart",
     .geometry = {.width = 160, .height = 120, .frames = 4, .cores = 1, .splitPhases = true},
     .fewestMerged = 3},
    {.name = "PlainOneCorePhasesApart",
     .geometry =
         {.width = 160, .height = 120, .frames = 4, .cores = 1, .plain = true, .splitPhases = true},
     .fewestMerged = 3},
};

// Under the sanitizers a burst costs several times what it costs here, and under an emulator some
// twenty times: refusing each allocation of a long burst, or of the plain engine's filters, which
// ask for many, would outlast the test's time limit. There only every few allocations are
// refused: a sample, which meets the kinds that a burst asks for again and again (per frame, band
// or block, where the workers' order differs by target) but may pass over one asked for once. The
// plain build refuses every one.
int64_t refusalStep([[maybe_unused]] const Road& road) {
#if defined(LUMENSTACK_EMULATED)
  return road.many ? 29 : road.geometry.plain ? 3 : 1;
#elif defined(ZR_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
  return road.many ? 11 : 1;
#else
  return 1;
#endif
}

class RefusedAllocation : public testing::TestWithParam<Road> {};

// A burst's whole life, from initialisation to release, with each of its allocations refused in
// turn: initialisation fails without an engine, or each burst fails with exactly one error line
// (one failure is told once, however many steps or workers it stops) or succeeds with no error
// line and the very picture of a run with all its memory (a step that could not run never leaves
// another picture behind); once the refusal is spent the next burst on the same engine gives that
// picture; nothing leaks.
TEST_P(RefusedAllocation, FailsTheBurstOrLeavesItsPicture) {
  const Road& road = GetParam();
  const Geometry& g = road.geometry;
  const std::vector<Nv21> frames = sceneFrames(g.width, g.height, g.frames);
  const Outcome reference = freshRun(g, frames);
  ASSERT_EQ(reference.result, 0);
  if (g.splitPhases) {
    EXPECT_GE(reference.merged, road.fewestMerged) << "the road merges the frames it is meant to";
  }
  // 0 with no error line, or 1 with one; either way the burst's own verdict.
  const auto heldBurst = [&](Nv21Host& host) {
    const LogCapture log;
    const Outcome outcome = host.run(frames);
    EXPECT_TRUE(outcome.result == 0 || outcome.result == 1);
    if (outcome.result == 0) {
      EXPECT_EQ(outcome.output, reference.output);
      EXPECT_EQ(outcome.merged, reference.merged);
      EXPECT_EQ(log.errorCount(), 0) << "a burst that succeeds logs no error:" << errorLines(log);
    } else {
      EXPECT_EQ(log.errorCount(), 1) << "a failed burst says why, once:" << errorLines(log);
    }
    return outcome.result;
  };
  int64_t failedBursts = 0;
  const auto attempt = [&](const AllocationWatch& watch) {
    Nv21Host host(g);
    int32_t initialised = 0;
    {
      const LogCapture log;
      initialised = host.initialise();
      EXPECT_EQ(log.errorCount(), initialised != 0 ? 1 : 0) << errorLines(log);
    }
    if (initialised != 0) {
      EXPECT_TRUE(watch.refusedAny());
      EXPECT_EQ(host.engine(), nullptr);
      return;
    }
    if (heldBurst(host) != 0) ++failedBursts;
    // The refusal still to come, if it is not yet spent, falls into this burst instead.
    const bool spent = watch.refusedAny();
    const int32_t next = heldBurst(host);
    if (spent) {
      EXPECT_EQ(next, 0);
    }
    EXPECT_EQ(host.release(), 0);
  };
  const int64_t refused = refuseEachAllocation(attempt, refusalStep(road));
  EXPECT_GT(failedBursts, 0);
  EXPECT_EQ(zrWorkerPoolRefCount, 0);
  RecordProperty("allocations_refused", std::to_string(refused));
  RecordProperty("bursts_failed", std::to_string(failedBursts));
}

INSTANTIATE_TEST_SUITE_P(Robustness, RefusedAllocation, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return info.param.name; });

// The frames' motion needs a little memory of its own; without it no frame can be aligned, and the
// burst must say so rather than give the base frame alone as its picture.
TEST(Robustness, AMotionStepWithoutMemoryFailsTheBurst) {
  const Geometry g{96, 64, 3};
  const std::vector<Nv21> frames = sceneFrames(g.width, g.height, g.frames);
  int32_t refusedInMotion = 0;
  refuseEachAllocation([&](const AllocationWatch&) {
    Nv21Host host(g);
    if (host.initialise() != 0) return;
    const LogCapture log;
    const Outcome outcome = host.run(frames);
    if (log.contains("Memory allocation failed: SolveMotion")) {
      ++refusedInMotion;
      EXPECT_EQ(outcome.result, 1);
    }
  });
  EXPECT_GT(refusedInMotion, 0);
}

// Engines of several sizes on threads of their own, each burst cancelled from yet another thread
// after a delay of its own: a burst either fails or gives the picture that it gives alone, a
// request that lands after its burst has ended is forgotten, so the bursts that follow are
// correct, and no thread is left once the last engine is gone.
TEST(Robustness, EnginesOnSeveralThreadsSurviveCancelsAtAnyMoment) {
  const Geometry geometries[] = {{160, 120, 3, -1, -1, 1.0f, 2},
                                 {128, 96, 4, 96, 96, 1.5f, 3},
                                 {96, 64, 2, -1, -1, 1.0f, 1},
                                 {192, 128, 3, 64, 48, 1.0f, 2}};
  constexpr int kBursts = 6;
  std::vector<std::vector<Nv21>> frames;
  std::vector<Outcome> references;
  for (const Geometry& g : geometries) {
    frames.push_back(sceneFrames(g.width, g.height, g.frames, static_cast<uint32_t>(g.width)));
    references.push_back(freshRun(g, frames.back()));
    ASSERT_EQ(references.back().result, 0);
  }
  const int64_t threadsBefore = threadCountSettledAt(1);
  std::atomic<int> cancelsTried{0};
  std::vector<std::thread> hosts;
  for (size_t e = 0; e < std::size(geometries); ++e) {
    hosts.emplace_back([&, e] {
      Nv21Host host(geometries[e]);
      ASSERT_EQ(host.initialise(), 0);
      Random random(static_cast<uint32_t>(e + 11));
      for (int burst = 0; burst < kBursts; ++burst) {
        const int delayMicroseconds = static_cast<int>(random.between(0, 2999));
        std::atomic<bool> done{false};
        std::thread canceller([&] {
          std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
          if (!done) {
            ZRLumenstack_CancelRequest(host.engine());
            ++cancelsTried;
          }
        });
        const Outcome cancelled = host.run(frames[e]);
        done = true;
        canceller.join();
        if (cancelled.result == 0) {
          EXPECT_EQ(cancelled.output, references[e].output);
        }
        const Outcome late = host.run(frames[e]);
        EXPECT_EQ(late.result, 0) << "engine " << e << ", burst " << burst;
        EXPECT_EQ(late.output, references[e].output) << "engine " << e << ", burst " << burst;
        const Outcome next = host.run(frames[e]);
        EXPECT_EQ(next.result, 0) << "engine " << e << ", burst " << burst;
        EXPECT_EQ(next.output, references[e].output) << "engine " << e << ", burst " << burst;
      }
    });
  }
  for (std::thread& thread : hosts) thread.join();
  EXPECT_EQ(zrWorkerPoolRefCount, 0);
  EXPECT_EQ(threadCountSettledAt(threadsBefore), threadsBefore);
  RecordProperty("cancels_tried", std::to_string(cancelsTried.load()));
}

// The same burst gives the same bytes on 1, 3 and 8 cores, on a new engine and on one that has
// just merged another burst with other settings.
TEST(Robustness, NewAndUsedEnginesGiveOneResultOnAnyCoreCount) {
  const std::vector<Nv21> frames = sceneFrames(160, 96, 4);
  const std::vector<Nv21> other = uniformFrames(160, 96, 4, -1);
  std::vector<uint8_t> first;
  for (const int32_t cores : {1, 3, 8}) {
    const Geometry g{160, 96, 4, 120, 80, 1.4f, cores};
    Nv21Host fresh(g);
    ASSERT_EQ(fresh.initialise(), 0);
    const Outcome a = fresh.run(frames);
    ASSERT_EQ(a.result, 0);
    Nv21Host used(g);
    ASSERT_EQ(used.initialise(), 0);
    ASSERT_EQ(used.run(other, 9).result, 0);
    const Outcome b = used.run(frames);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.output, a.output) << cores << " cores, used engine";
    if (first.empty()) first = a.output;
    EXPECT_EQ(a.output, first) << cores << " cores";
  }
  // For the comparison between targets: the same digest on every one of them.
  if (const char* path = std::getenv("LUMENSTACK_DIGEST_FILE")) {
    const uint64_t digest = byteDigest(first);
    if (std::FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "NewAndUsedEnginesGiveOneResultOnAnyCoreCount %016llx\n",
                   static_cast<unsigned long long>(digest));
      std::fclose(file);
    }
  }
}

// Phase 1 needs no output buffer: one named only before phase 2 receives the picture that the
// single call writes.
TEST(Robustness, OutputBufferMayComeAfterPhaseOne) {
  const Geometry g{96, 64, 3};
  const std::vector<Nv21> frames = sceneFrames(g.width, g.height, g.frames);
  const Outcome single = freshRun(g, frames);
  ASSERT_EQ(single.result, 0);
  Nv21Host host(g);
  ASSERT_EQ(host.initialise(), 0);
  std::vector<Nv21> copies(frames);
  for (Nv21& frame : copies)
    ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(frame.data(), host.engine()), 0);
  EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0.0f, host.engine()), 1);
  TestPlane<uint8_t> output(static_cast<int32_t>(single.output.size()), 1, 7);
  ASSERT_EQ(ZRLumenstack_AddOutputBuffer(output.data, host.engine()), 0);
  EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 2.0f, 0, 0, 0, 60, 0, 0, host.engine()),
            0);
  EXPECT_EQ(output.values(), single.output);
}

// The smallest square size that the engine accepts is found, not assumed: it is the 4 x 4 that
// the header states, and a burst of it runs.
TEST(Robustness, SmallestAcceptedSizeRuns) {
  int32_t side = 2;
  for (; side <= 64; side += 2) {
    Nv21Host probe({side, side, 2});
    if (probe.initialise() == 0) break;
  }
  ASSERT_LE(side, 64);
  EXPECT_EQ(side, 4);
  const Outcome outcome = freshRun({side, side, 2}, uniformFrames(side, side, 2, -1));
  EXPECT_EQ(outcome.result, 0) << side << " x " << side;
  RecordProperty("smallest_side", std::to_string(side));
}

// Odd output sizes, extreme aspect ratios, zooms, burst lengths and contents: each burst succeeds
// within its buffer, and a burst of one level stays one level with neutral chroma.
TEST(Robustness, SizesAndContentsAtTheEdges) {
  const struct {
    const char* name;
    Geometry geometry;
    int32_t level;  // -1: noise; -2: the textured scene.
  } cases[] = {
      {"one frame", {64, 48, 1}, -2},
      {"two frames", {64, 48, 2}, -2},
      {"fifty frames", {64, 48, 50}, -2},
      {"more than fifty frames", {64, 48, 53}, -2},
      {"as many frames as an engine holds", {64, 48, 64}, -2},
      {"odd output size", {96, 64, 3, 77, 51}, -2},
      {"wide strip", {1024, 16, 2}, -2},
      {"tall strip", {16, 1024, 2}, -2},
      {"strip cut to a square", {640, 32, 2, 32, 32}, -2},
      {"strong zoom", {160, 120, 3, -1, -1, 6.0f}, -2},
      {"output larger than the input", {64, 48, 2, 200, 150}, -2},
      {"black", {96, 64, 3}, 0},
      {"white", {96, 64, 3}, 255},
      {"flat grey", {96, 64, 3}, 128},
      {"pure noise", {96, 64, 3}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Geometry& g = c.geometry;
    const std::vector<Nv21> frames = c.level == -2
                                         ? sceneFrames(g.width, g.height, g.frames)
                                         : uniformFrames(g.width, g.height, g.frames, c.level);
    Nv21Host host(g);
    ASSERT_EQ(host.initialise(), 0);
    const Outcome outcome = host.run(frames);
    ASSERT_EQ(outcome.result, 0);
    if (c.level < 0) continue;
    const int32_t outCols = g.outputCols < 0 ? g.width : g.outputCols;
    const int32_t outRows = g.outputRows < 0 ? g.height : g.outputRows;
    const auto lumaEnd = outcome.output.begin() + ptrdiff_t{outCols} * outRows;
    const auto [low, high] = std::minmax_element(outcome.output.begin(), lumaEnd);
    EXPECT_LE(*high - *low, 1) << "luma from " << int{*low} << " to " << int{*high};
    for (auto it = lumaEnd; it != outcome.output.end(); ++it) ASSERT_NEAR(*it, 128, 1);
  }
}

// 8000 x 6000 frames: too slow for every run, so started by hand with
// --gtest_also_run_disabled_tests, on the host and on the 32-bit target.
TEST(Robustness, DISABLED_LargestFramesRun) {
  const Geometry g{8000, 6000, 3, 4000, 3000, 1.0f, 8};
  const Outcome outcome = freshRun(g, uniformFrames(g.width, g.height, g.frames, -1));
  EXPECT_EQ(outcome.result, 0);
}

}  // namespace
