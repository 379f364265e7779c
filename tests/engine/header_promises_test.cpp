// What the public header tells a host about threads, CPUs, failed calls, the output buffers, the
// framing of the picture, sharpening, the log and the sizes that the stand-alone functions take,
// held against the library.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/host.h"
#include "support/intercept.h"
#include "support/random.h"

namespace {

constexpr int32_t kWidth = 192, kHeight = 144, kFrames = 3;

const std::vector<LayoutFrame>& sceneFrames() {
  static const std::vector<LayoutFrame> frames = [] {
    BurstScene scene;
    scene.width = kWidth, scene.height = kHeight, scene.frames = kFrames;
    std::vector<LayoutFrame> nv21;
    for (int32_t i = 0; i < kFrames; ++i) nv21.push_back(toLayout(scene.frame(i), 8, 0, 0));
    return nv21;
  }();
  return frames;
}

// An NV21 engine for the scene's bursts, with its output buffer added.
class Engine {
 public:
  explicit Engine(int32_t cores, int32_t affinityMask = -1)
      : output_(size_t(kWidth) * kHeight * 3 / 2, 0) {
    EXPECT_EQ(ZRLumenstack_InitializeWithSpecificCores(kFrames, 8, kWidth, kHeight, 0, 0, 1.0f,
                                                       kWidth, kHeight, 0, 0, -1, -1, -1, -1, -1,
                                                       -1, cores, affinityMask, 0, &engine_),
              0);
    ZRLumenstack_AddOutputBuffer(output_.data(), engine_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() { ZRReleaseLumenstack(&engine_); }

  ZRLumenstackEngine* get() { return engine_; }
  const std::vector<uint8_t>& output() const { return output_; }

  // The number of the burst's frames that the engine refused.
  int32_t addFrames() {
    int32_t refused = 0;
    for (const LayoutFrame& frame : sceneFrames()) {
      std::vector<uint8_t> copy = frame.luma;
      refused += ZRLumenstack_AddFrameAndAllocate(copy.data(), engine_) != 0;
    }
    return refused;
  }
  int32_t phase1() {
    return ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0.0f, engine_);
  }
  int32_t phase2() {
    return ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, 0, 0, engine_);
  }
  int32_t process() { return ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine_); }

 private:
  ZRLumenstackEngine* engine_ = nullptr;
  std::vector<uint8_t> output_;
};

// The ids of this process's threads that carry the pool's name as Linux shows it, or -1 alone
// when the thread list cannot be read.
std::vector<pid_t> poolThreads() {
  std::error_code error;
  std::filesystem::directory_iterator task("/proc/self/task", error);
  if (error) return {-1};
  std::vector<pid_t> ids;
  // A thread that ends meanwhile leaves no name to read and is passed over.
  for (; !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
    std::ifstream comm(task->path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "ZRLumenstackAPI") {
      ids.push_back(static_cast<pid_t>(std::stol(task->path().filename().string())));
    }
  }
  return ids;
}

// The pool's threads once their number has come down to 0, or after ten seconds whatever they
// are: a joined thread can stay listed for a moment after its join returns.
size_t poolThreadsLeft() {
  std::vector<pid_t> ids = poolThreads();
  for (int wait = 0; wait < 1000 && !ids.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ids = poolThreads();
  }
  return ids.size();
}

bool threadListReadable() { return poolThreads() != std::vector<pid_t>{-1}; }

TEST(HeaderPromises, PoolHoldsTheCoresCountingTheCallerAndAtMost32) {
  if (!threadListReadable()) GTEST_SKIP() << "no thread list to read";
  struct Case {
    int32_t cores;
    size_t workers;
  };
  // The largest count is held to 32 from the initialisation on: under the sanitizers, any count
  // still multiplied on the way overflows.
  const Case cases[] = {{1, 0}, {2, 1}, {5, 4}, {0, 7}, {40, 31}, {INT_MAX, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cores);
    const LogCapture log;
    Engine engine(c.cores);
    char running[32];
    std::snprintf(running, sizeof running, "(%zu cores)", c.workers + 1);
    EXPECT_TRUE(log.contains(running)) << "the initialisation's line names the threads that run";
    ASSERT_EQ(engine.addFrames(), 0);
    ASSERT_GE(engine.phase1(), 1);
    EXPECT_EQ(poolThreads().size(), c.workers) << "between the phases";
    EXPECT_EQ(engine.phase2(), 0);
    EXPECT_EQ(poolThreadsLeft(), 0u) << "after the burst";
  }
}

// Every initialiser holds the largest count to 32, the normal engine and the plain one alike: its
// burst gives the bytes of 32 cores (under the sanitizers, a count multiplied unheld overflows).
TEST(HeaderPromises, LargestCoreCountRunsAs32OnEveryInitialiser) {
  enum class Initialiser { kWithCores, kSpecificCores, kPlainEngine };
  const auto burstOn = [](Initialiser initialiser, int32_t cores) {
    ZRLumenstackEngine* engine = nullptr;
    const int32_t made =
        initialiser == Initialiser::kWithCores
            ? ZRInitializeLumenstackWithCores(kFrames, 8, kWidth, kHeight, 0, 0, 1.0f, kWidth,
                                              kHeight, 0, 0, -1, -1, -1, -1, -1, -1, cores, 0,
                                              &engine)
            : ZRLumenstack_InitializeWithSpecificCores(
                  kFrames, 8, kWidth, kHeight, 0, 0, 1.0f, kWidth, kHeight, 0, 0, -1, -1, -1, -1,
                  -1, -1, cores, -1, initialiser == Initialiser::kPlainEngine ? 1 : 0, &engine);
    EXPECT_EQ(made, 0);
    std::vector<uint8_t> output(size_t(kWidth) * kHeight * 3 / 2, 0);
    if (made != 0) return output;
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    for (const LayoutFrame& frame : sceneFrames()) {
      std::vector<uint8_t> copy = frame.luma;
      EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(copy.data(), engine), 0);
    }
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine), 0);
    ZRReleaseLumenstack(&engine);
    return output;
  };
  for (const Initialiser initialiser :
       {Initialiser::kWithCores, Initialiser::kSpecificCores, Initialiser::kPlainEngine}) {
    SCOPED_TRACE(static_cast<int>(initialiser));
    EXPECT_EQ(burstOn(initialiser, INT_MAX), burstOn(initialiser, 32));
  }
}

// A burst that starts while another engine's burst holds the pool runs on that pool, whatever
// the two engines' cores, and gives the picture it gives alone.
TEST(HeaderPromises, BurstRunsOnThePoolThatAnotherEnginesBurstHolds) {
  if (!threadListReadable()) GTEST_SKIP() << "no thread list to read";
  struct Case {
    int32_t holderCores, guestCores;
    size_t workers;
  };
  const Case cases[] = {{2, 6, 1}, {6, 2, 5}, {1, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.holderCores << " then " << c.guestCores << " cores");
    Engine holder(c.holderCores), guest(c.guestCores), alone(c.guestCores);
    ASSERT_EQ(holder.addFrames(), 0);
    ASSERT_GE(holder.phase1(), 1);
    ASSERT_EQ(guest.addFrames(), 0);
    ASSERT_GE(guest.phase1(), 1);
    EXPECT_EQ(poolThreads().size(), c.workers) << "the second burst started no threads";
    EXPECT_EQ(guest.phase2(), 0);
    EXPECT_EQ(poolThreads().size(), c.workers) << "the first burst still holds the pool";
    EXPECT_EQ(holder.phase2(), 0);
    EXPECT_EQ(poolThreadsLeft(), 0u);
    ASSERT_EQ(alone.addFrames(), 0);
    ASSERT_EQ(alone.process(), 0);
    EXPECT_EQ(guest.output(), alone.output());
  }
}

struct CpuSet {
  cpu_set_t set;
  bool operator==(const CpuSet& other) const { return CPU_EQUAL(&set, &other.set); }
};

CpuSet cpusOf(pid_t thread) {
  CpuSet cpus;
  CPU_ZERO(&cpus.set);
  EXPECT_EQ(sched_getaffinity(thread, sizeof cpus.set, &cpus.set), 0);
  return cpus;
}

CpuSet onlyCpu(int32_t cpu) {
  CpuSet cpus;
  CPU_ZERO(&cpus.set);
  CPU_SET(cpu, &cpus.set);
  return cpus;
}

// The first CPU below 32 that the set holds, or -1.
int32_t firstCpu(const CpuSet& cpus) {
  for (int32_t cpu = 0; cpu < 32; ++cpu) {
    if (CPU_ISSET(cpu, &cpus.set)) return cpu;
  }
  return -1;
}

// The first CPU below 32 that the machine lacks, or -1. A CPU that the machine has but the test's
// own CPUs leave out will not do: a thread may be pinned to it.
int32_t absentCpu() {
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  return configured >= 1 && configured < 32 ? static_cast<int32_t>(configured) : -1;
}

// Each case on a thread of its own, so that the test program keeps its CPUs: the burst succeeds,
// and the thread keeps the CPUs it is pinned to after the burst.
TEST(HeaderPromises, AffinityMaskPinsTheCallingThreadBeyondTheBurst) {
  const CpuSet all = cpusOf(0);
  const int32_t cpu = firstCpu(all);
  const int32_t absent = absentCpu();
  if (cpu < 0) GTEST_SKIP() << "no CPU below 32 is open to this test";
  struct Case {
    const char* name;
    uint32_t mask;
    bool pins;  // Else the thread keeps all its CPUs.
    int errors;
  };
  std::vector<Case> cases = {
      {"no mask", 0xFFFFFFFFu, false, 0},
      {"one CPU", 1u << cpu, true, 0},
      {"no CPU", 0u, false, 1},
  };
  if (absent >= 0) {
    cases.push_back({"one CPU and one the machine lacks", (1u << cpu) | (1u << absent), true, 0});
    cases.push_back({"only a CPU the machine lacks", 1u << absent, false, 1});
    // Fewer than 32 CPUs: CPU 31 is one the machine lacks, and a negative mask still a set.
    if (cpu != 31) cases.push_back({"a negative mask", (1u << cpu) | (1u << 31), true, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread([&] {
      Engine engine(2, static_cast<int32_t>(c.mask));
      ASSERT_EQ(engine.addFrames(), 0);
      const LogCapture log;
      EXPECT_EQ(engine.process(), 0);
      EXPECT_EQ(log.errorCount(), c.errors);
      EXPECT_EQ(log.contains("Error in the syscall setaffinity"), c.errors > 0);
      EXPECT_TRUE(cpusOf(0) == (c.pins ? onlyCpu(cpu) : all));
    }).join();
  }
}

// The pool's threads are started before phase 1 pins its thread: those of an engine's first
// burst keep the thread's CPUs, those of its next burst, started by the pinned thread, share its
// pin.
TEST(HeaderPromises, PoolThreadsTakeTheCpusOfTheThreadThatStartsThem) {
  if (!threadListReadable()) GTEST_SKIP() << "no thread list to read";
  const CpuSet all = cpusOf(0);
  const int32_t cpu = firstCpu(all);
  if (cpu < 0 || CPU_COUNT(&all.set) < 2) GTEST_SKIP() << "the test needs two CPUs below 32";
  std::thread([&] {
    Engine engine(3, static_cast<int32_t>(1u << cpu));
    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "first burst" : "second burst");
      ASSERT_EQ(engine.addFrames(), 0);
      ASSERT_GE(engine.phase1(), 1);
      const std::vector<pid_t> pool = poolThreads();
      EXPECT_EQ(pool.size(), 2u);
      for (const pid_t thread : pool) EXPECT_TRUE(cpusOf(thread) == (first ? all : onlyCpu(cpu)));
      EXPECT_EQ(engine.phase2(), 0);
      EXPECT_EQ(poolThreadsLeft(), 0u);
    }
  }).join();
}

// However phase 2 fails, the burst is over: phase 1 finds no frames, and a whole burst of frames
// fits again.
TEST(HeaderPromises, FailedPhaseTwoDropsTheFramesOfItsBurst) {
  struct Case {
    const char* name;
    bool phase1;
    std::function<void(ZRLumenstackEngine*)> beforePhase2;
  };
  const Case cases[] = {
      {"no output buffer", true,
       [](ZRLumenstackEngine* e) { ZRLumenstack_AddOutputBuffer(nullptr, e); }},
      {"cancel", true, [](ZRLumenstackEngine* e) { ZRLumenstack_CancelRequest(e); }},
      {"no phase 1", false, [](ZRLumenstackEngine*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine(2);
    ASSERT_EQ(engine.addFrames(), 0);
    if (c.phase1) {
      ASSERT_GE(engine.phase1(), 1);
    }
    c.beforePhase2(engine.get());
    {
      const LogCapture quiet;
      EXPECT_EQ(engine.phase2(), 1);
    }
    {
      const LogCapture log;
      EXPECT_EQ(engine.phase1(), -1);
      EXPECT_TRUE(log.contains("no frames were added"));
    }
    std::vector<uint8_t> output(size_t(kWidth) * kHeight * 3 / 2);
    ZRLumenstack_AddOutputBuffer(output.data(), engine.get());
    EXPECT_EQ(engine.addFrames(), 0) << "the store has room for a whole burst";
    EXPECT_EQ(engine.process(), 0);
  }
}

TEST(HeaderPromises, BaseIndexAfterAFailedPhaseOneIsNotThatOfAMergedBurst) {
  Engine engine(2);
  ZRLumenstackEngine* e = engine.get();
  ZRLumenstack_SetBaseFrameIndex(2, e);
  ASSERT_EQ(engine.addFrames(), 0);
  ASSERT_EQ(engine.process(), 0);
  EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(e), 2);

  {
    const LogCapture quiet;
    EXPECT_EQ(engine.phase1(), -1);
  }
  EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(e), 2) << "no frames: the burst before's base";

  ZRLumenstack_SetBaseFrameIndex(1, e);
  ASSERT_EQ(engine.addFrames(), 0);
  ZRLumenstack_CancelRequest(e);
  EXPECT_EQ(engine.phase1(), -1);
  EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(e), 1) << "cancelled after choosing its base";
}

// Copies of one frame, so that nothing but the detail in them can keep them out of the merge: a
// dim or a flat frame gives alignment too few corners, and its copies are left out.
TEST(HeaderPromises, FramesWithTooLittleDetailToAlignAreLeftOut) {
  struct Case {
    const char* name;
    float brightness;  // Of the scene's texture; 0 leaves a flat grey frame.
    int32_t merged;
  };
  const Case cases[] = {{"lit", 1.0f, 4}, {"dim", 0.12f, 1}, {"flat", 0.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostBurst b;
    b.scene.width = kWidth, b.scene.height = kHeight, b.scene.frames = 4;
    b.scene.brightness = c.brightness, b.scene.noise = 0.0f, b.split = true;
    PlanarFrame frame = b.scene.frame(0);
    if (c.brightness == 0.0f) std::fill(frame.y.begin(), frame.y.end(), 128);
    const std::vector<PlanarFrame> copies(4, frame);
    Host host(b);
    const HostResult result = host.run(0, &copies);
    EXPECT_EQ(result.phase1Result, c.merged);
    EXPECT_EQ(result.processResult, 0);
  }
}

// A texture of random soft blobs, wide enough to be moved sideways by 20 pixels: its
// brightness and its sharpness on the selection's 8-pixel grid hardly change when it moves.
class BlobTexture {
 public:
  static constexpr int32_t kWidth = 360, kHeight = 240, kLeft = 20;

  BlobTexture() : values_(size_t(kWidth) * kHeight, 110.0) {
    Random random(5);
    for (int32_t blob = 0; blob < 400; ++blob) {
      const int32_t bx = random.between(0, kWidth - 1), by = random.between(0, kHeight - 1);
      const double amplitude = random.between(0, 1) ? 45.0 : -45.0;
      for (int32_t y = std::max(by - 15, 0); y < std::min(by + 16, kHeight); ++y) {
        for (int32_t x = std::max(bx - 15, 0); x < std::min(bx + 16, kWidth); ++x) {
          const double d2 = double(x - bx) * (x - bx) + double(y - by) * (y - by);
          values_[size_t(y) * kWidth + x] += amplitude * std::exp(-d2 / 50.0);
        }
      }
    }
  }

  // At a whole-pixel position; the frames move by whole pixels.
  double operator()(double x, double y) const {
    const auto column = std::clamp(static_cast<int32_t>(std::lround(x)) + kLeft, 0, kWidth - 1);
    const auto row = std::clamp(static_cast<int32_t>(std::lround(y)), 0, kHeight - 1);
    return values_[size_t(row) * kWidth + column];
  }

 private:
  std::vector<double> values_;
};

// The part of the base frame that the output shows, as phase 1 leaves it, for frames moved
// sideways by the given pixels against frame 0, the base; variantFlag 1 for the plain engine.
struct CropOutcome {
  int32_t merged;
  ZRValidCrop shown;
  int32_t zoomCols, zoomRows, marginCols, marginRows;
};

CropOutcome cropOfBurst(const std::vector<double>& shifts, float zoom, int32_t variantFlag = 0) {
  constexpr int32_t w = 320, h = 240;
  HostBurst b;
  b.scene.width = w, b.scene.height = h, b.scene.frames = static_cast<int32_t>(shifts.size());
  b.zoom = zoom, b.hostBase = 0, b.split = true, b.sharpnessRatio = 0.5f;
  b.variantFlag = variantFlag;
  static const BlobTexture texture;
  std::vector<PlanarFrame> frames;
  for (size_t i = 0; i < shifts.size(); ++i) {
    PlanarFrame f(w, h);
    const TestPlane<> luma =
        renderFrame(texture, w, h, Affine::shift(shifts[i], 0), 3.0f, uint32_t(i + 1));
    std::copy(luma.begin(), luma.end(), f.y.begin());
    std::fill(f.u.begin(), f.u.end(), 128);
    std::fill(f.v.begin(), f.v.end(), 128);
    frames.push_back(f);
  }
  CropOutcome outcome{};
  b.betweenPhases = [&](ZRLumenstackEngine* e) {
    outcome = {0, e->validCrop, e->zoomCols, e->zoomRows, e->cropMarginCols, e->cropMarginRows};
  };
  Host host(b);
  const HostResult result = host.run(0, &frames);
  EXPECT_EQ(result.processResult, 0);
  outcome.merged = result.phase1Result;
  return outcome;
}

// The margins around the zoom area of an 800 x 600 window, worked out by hand: 5 % of each side
// (40 and 30, rounded down to multiples of 4), until above a zoom of 5 the processed part must
// reach a quarter of the window (200 x 150).
TEST(HeaderPromises, ZoomMarginsAddFivePerCentOrMakeAQuarterOfTheWindow) {
  struct Case {
    float zoom;
    int32_t zoomCols, zoomRows, partCols, partRows;
  };
  const Case cases[] = {
      {2.0f, 400, 300, 440, 328},
      {4.5f, 176, 132, 216, 160},  // Zoom area + 5 % is more than a quarter already.
      {5.0f, 160, 120, 200, 148},  // Both rules give the same.
      {6.0f, 132, 100, 200, 148},  // A quarter: the margins grow to 68 and 48.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    ZRLumenstackEngine* e = nullptr;
    ASSERT_EQ(ZRInitializeLumenstackWithCores(2, 8, 800, 600, 0, 0, c.zoom, 800, 600, 0, 0, -1, -1,
                                              -1, -1, -1, -1, 1, 0, &e),
              0);
    EXPECT_EQ(std::tuple(e->zoomCols, e->zoomRows), std::tuple(c.zoomCols, c.zoomRows));
    EXPECT_EQ(std::tuple(e->cropCols, e->cropRows), std::tuple(c.partCols, c.partRows));
    ZRReleaseLumenstack(&e);
  }
}

// The plain engine, which takes no zoom, frames its picture as the normal engine does at zoom 1.
TEST(HeaderPromises, OutputLosesAtMostTwoAndAHalfPerCentOfASideToMotion) {
  constexpr int32_t w = 320, h = 240;
  // 2.5 % of the width or the height, and a pixel.
  const int32_t mostCols = w / 40 + 1, mostRows = h / 40 + 1;

  for (const int32_t variantFlag : {0, 1}) {
    SCOPED_TRACE(variantFlag == 1 ? "plain engine" : "normal engine");
    const CropOutcome still = cropOfBurst({0, 0, 0}, 1.0f, variantFlag);
    EXPECT_EQ(still.merged, 3);
    EXPECT_EQ(std::tuple(still.shown.x0, still.shown.x1, still.shown.y0, still.shown.y1),
              std::tuple(0, w - 1, 0, h - 1))
        << "frames that barely moved lose nothing";

    const CropOutcome alone = cropOfBurst({0}, 1.0f, variantFlag);
    EXPECT_EQ(std::tuple(alone.shown.x0, alone.shown.x1, alone.shown.y0, alone.shown.y1),
              std::tuple(0, w - 4, 0, h - 4))
        << "a base merged alone loses 3 columns and rows";

    const CropOutcome moved = cropOfBurst({0, 2, 4}, 1.0f, variantFlag);
    EXPECT_EQ(moved.merged, 3);
    const int32_t left = moved.shown.x0, right = w - 1 - moved.shown.x1;
    const int32_t top = moved.shown.y0, bottom = h - 1 - moved.shown.y1;
    EXPECT_GE(right, 4) << "the frame moved 4 pixels to the right covers 4 columns less";
    EXPECT_LE(right, mostCols);
    EXPECT_LE(left, mostCols);
    EXPECT_LE(top, mostRows);
    EXPECT_GE(bottom, 3);
    EXPECT_LE(bottom, std::max(mostRows, 3));

    const CropOutcome tooFar = cropOfBurst({0, 2, 13}, 1.0f, variantFlag);
    EXPECT_EQ(tooFar.merged, 2) << "the frame moved 13 pixels would cut more than 2.5 %";
  }

  // Zoomed, the margins take the motion: the output shows the whole zoom area.
  for (const std::vector<double>& shifts : {std::vector<double>{0, 0, 0}, {0, 2, 4}}) {
    const CropOutcome zoomed = cropOfBurst(shifts, 1.5f);
    SCOPED_TRACE(shifts[2]);
    EXPECT_EQ(zoomed.merged, 3);
    EXPECT_EQ(std::tuple(zoomed.shown.x0, zoomed.shown.x1 + 1 - zoomed.shown.x0),
              std::tuple(zoomed.marginCols / 2, zoomed.zoomCols));
    EXPECT_EQ(std::tuple(zoomed.shown.y0, zoomed.shown.y1 + 1 - zoomed.shown.y0),
              std::tuple(zoomed.marginRows / 2, zoomed.zoomRows));
  }
}

// Every initialiser writes the handle it is given, so a live engine's handle loses its engine; the
// engine itself is still whole and is released through another copy of the handle.
TEST(HeaderPromises, FailedInitialiserNullsTheHandleItIsGiven) {
  const std::function<int(ZRLumenstackEngine**)> refused[] = {
      [](ZRLumenstackEngine** e) {
        return ZRInitializeLumenstack(0, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1, -1, -1,
                                      0, e);
      },
      [](ZRLumenstackEngine** e) {
        return ZRInitializeLumenstackWithCores(1, 8, 63, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1,
                                               -1, -1, 2, 0, e);
      },
      [](ZRLumenstackEngine** e) {
        return ZRLumenstack_InitializeWithSpecificCores(1, 14, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1,
                                                        -1, -1, -1, -1, -1, 2, -1, 0, e);
      },
  };
  for (const auto& initialise : refused) {
    ZRLumenstackEngine* handle = nullptr;
    ASSERT_EQ(ZRInitializeLumenstackWithCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1,
                                              -1, -1, 1, 0, &handle),
              0);
    ZRLumenstackEngine* kept = handle;
    const LogCapture log;
    EXPECT_EQ(initialise(&handle), 1);
    EXPECT_TRUE(log.contains("zrInitializeEngine: ")) << "the step that all three run";
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ZRReleaseLumenstack(&kept), 0);
  }
}

// Against a reference of 200, the header's thresholds fall on whole means: a mean on a threshold
// gives the next class, one above it that threshold's class.
TEST(HeaderPromises, LowLightClassTakesTheMeanAgainstTheReference) {
  const int32_t thresholdMeans[] = {200, 160, 100, 60, 34, 20, 13, 8, 4, 2};
  const auto sceneClass = [](int32_t reference, int32_t mean) {
    const std::vector<uint8_t> luma(64 * 64, static_cast<uint8_t>(mean));
    return ZRLumenstack_GetLowLightSceneValue(reference, luma.data(), 64, 64);
  };
  for (int32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(sceneClass(200, thresholdMeans[k] + 1), k) << "mean " << thresholdMeans[k] + 1;
    EXPECT_EQ(sceneClass(200, thresholdMeans[k]), k + 1) << "mean " << thresholdMeans[k];
  }
  EXPECT_EQ(sceneClass(0, 1), 0);
  EXPECT_EQ(sceneClass(0, 0), 10);
  EXPECT_EQ(sceneClass(-5, 200), 10);
  EXPECT_EQ(sceneClass(-5, 0), 10);
}

struct JpegStream {
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  int32_t size = -1;

  std::vector<uint8_t> values() const {
    if (!bytes || size < 1) return {};
    std::vector<uint8_t> copy(static_cast<size_t>(size));
    std::copy_n(bytes.get(), copy.size(), copy.begin());
    return copy;
  }
};

JpegStream toJpeg(const uint8_t* nv21, int32_t width, int32_t height) {
  JpegStream stream;
  stream.bytes.reset(ZRLumenstack_ConvertNV21_To_JPEG(90, &stream.size, nv21, width, height));
  return stream;
}

// Every refusal, of a size or of a null image, leaves a length of 0 behind.
TEST(HeaderPromises, JpegTakesSizesUpToTheFormatsLimit) {
  struct Case {
    int32_t width, height;
    bool encodes;
    bool image = true;
  };
  const Case cases[] = {{65500, 2, true},      {2, 65500, true}, {65501, 2, false},
                        {2, 65501, false},     {0, 2, false},    {2, -2, false},
                        {64, 48, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.image ? "" : ", null"));
    const int64_t bytes = c.encodes ? int64_t{c.width} * c.height * 3 / 2 : 16;
    const TestPlane<> nv21(static_cast<int32_t>(bytes), 1, 128);
    const LogCapture log;
    const JpegStream stream = toJpeg(c.image ? nv21.data : nullptr, c.width, c.height);
    EXPECT_EQ(stream.bytes != nullptr, c.encodes);
    if (c.encodes) {
      EXPECT_GT(stream.size, 0);
    } else {
      EXPECT_EQ(stream.size, 0);
    }
    EXPECT_EQ(log.errorCount(), c.encodes ? 0 : 1);
    // Refused in the library's own words, before the encoder's text could mislead.
    if (!c.encodes) {
      EXPECT_TRUE(log.contains(c.image ? "must be 1 to 65500" : "a pointer is NULL"))
          << errorLines(log);
    }
  }
}

// On a 32-bit system an image of the largest sizes has more bytes than the address space: the
// call refuses it before reading a byte, rather than reading at offsets that wrapped.
TEST(HeaderPromises, JpegRefusesAnImageLargerThanTheAddressSpace) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit address space holds every image of these sizes";
  const std::vector<uint8_t> nv21(16, 128);
  const LogCapture log;
  const JpegStream stream = toJpeg(nv21.data(), 65500, 65500);
  EXPECT_EQ(stream.bytes, nullptr);
  EXPECT_EQ(stream.size, 0);
  EXPECT_EQ(log.errorCount(), 1);
}

// An odd-sized image in a buffer of exactly the bytes that the header names (the address
// sanitizer guards its end): the byte after the pairs of each chroma row of an odd width is never
// read.
TEST(HeaderPromises, JpegReadsTheOddLayoutThatTheHeaderStates) {
  const std::vector<std::pair<int32_t, int32_t>> sizes = {{5, 3}, {7, 6}, {1, 5}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const int32_t bytes = width * height + width * (height / 2);
    std::vector<uint8_t> image(static_cast<size_t>(bytes));
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(40 + 37 * i % 170);
    uint8_t* nv21 = image.data();
    const std::vector<uint8_t> stream = toJpeg(nv21, width, height).values();
    ASSERT_FALSE(stream.empty());
    for (int32_t row = 0; width % 2 == 1 && row < height / 2; ++row) {
      nv21[width * height + row * width + width - 1] ^= 0xFF;
    }
    EXPECT_EQ(toJpeg(nv21, width, height).values(), stream);
    if (height >= 2 && width >= 2) {
      nv21[width * height] ^= 0xFF;  // A V that is read.
      EXPECT_NE(toJpeg(nv21, width, height).values(), stream);
    }
  }
}

// The scene's burst, processed at once into output buffers that `name` gives the engine, with
// output strides of rowStride x colStride (-1: the output's size). The result of the burst.
int32_t processInto(int32_t rowStride, int32_t colStride,
                    const std::function<void(ZRLumenstackEngine*)>& name) {
  ZRLumenstackEngine* e = nullptr;
  EXPECT_EQ(
      ZRInitializeLumenstackWithCores(kFrames, 8, kWidth, kHeight, 0, 0, 1.0f, kWidth, kHeight, 0,
                                      0, -1, -1, -1, -1, rowStride, colStride, 2, 0, &e),
      0);
  name(e);
  for (const LayoutFrame& frame : sceneFrames()) {
    std::vector<uint8_t> copy = frame.luma;
    EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(copy.data(), e), 0);
  }
  const int32_t result = ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, e);
  ZRReleaseLumenstack(&e);
  return result;
}

// Without a chroma buffer the chroma goes after the luma, at y + S x T: in a buffer of exactly
// the output's bytes, guarded at its end, the two-buffer call with no chroma, or with the chroma
// named at y + S x T, writes the bytes of the one-buffer call. A null luma buffer is none: the
// burst fails in phase 2 and the chroma buffer is not written.
TEST(HeaderPromises, OutputWithoutAChromaBufferTakesItAfterTheLuma) {
  struct Strides {
    int32_t row, col;
  };
  for (const Strides strides : {Strides{-1, -1}, Strides{kWidth + 10, kHeight + 6}}) {
    SCOPED_TRACE(strides.row);
    const int32_t s = strides.row < 0 ? kWidth : strides.row;
    const int32_t t = strides.col < 0 ? kHeight : strides.col;
    const auto output = [&](const std::function<void(ZRLumenstackEngine*, uint8_t*)>& name) {
      TestPlane<> buffer(s * t * 3 / 2, 1, 7);
      EXPECT_EQ(processInto(strides.row, strides.col,
                            [&](ZRLumenstackEngine* e) { name(e, buffer.data); }),
                0);
      return buffer.values();
    };
    const std::vector<uint8_t> oneBuffer =
        output([](ZRLumenstackEngine* e, uint8_t* y) { ZRLumenstack_AddOutputBuffer(y, e); });
    EXPECT_EQ(output([](ZRLumenstackEngine* e, uint8_t* y) {
                ZRLumenstack_AddOutputBufferPlanes(y, nullptr, e);
              }),
              oneBuffer);
    EXPECT_EQ(output([&](ZRLumenstackEngine* e, uint8_t* y) {
                ZRLumenstack_AddOutputBufferPlanes(y, y + size_t(s) * t, e);
              }),
              oneBuffer);
  }

  TestPlane<> chroma(kWidth * kHeight / 2, 1, 7);
  const LogCapture log;
  EXPECT_EQ(processInto(-1, -1,
                        [&](ZRLumenstackEngine* e) {
                          ZRLumenstack_AddOutputBufferPlanes(nullptr, chroma.data, e);
                        }),
            1);
  EXPECT_EQ(log.errorCount(), 1);
  EXPECT_TRUE(log.contains("ZRLumenstack_Process_phase2: no output buffer was added"))
      << "the single call's line names the phase that failed";
  EXPECT_EQ(std::count(chroma.begin(), chroma.end(), 7), kWidth * kHeight / 2);
}

// A phase 2 that fails on its way leaves what it had written in the host's buffer: some of a
// picture, not the burst's picture. It is cancelled between the phases, or, in a single call,
// refused the latest allocation whose refusal fails the burst.
TEST(HeaderPromises, FailedPhaseTwoMayLeavePartOfAPictureInTheOutput) {
  Engine finished(2);
  ASSERT_EQ(finished.addFrames(), 0);
  ASSERT_EQ(finished.process(), 0);
  const std::vector<uint8_t>& picture = finished.output();
  const auto expectPartOfAPicture = [&](const std::vector<uint8_t>& output) {
    EXPECT_GT(std::count_if(output.begin(), output.end(), [](uint8_t v) { return v != 0; }),
              int64_t(kWidth) * kHeight / 2)
        << "the failed burst wrote into the buffer";
    EXPECT_NE(output, picture);
  };
  {
    SCOPED_TRACE("cancelled between the phases");
    Engine engine(2);
    ASSERT_EQ(engine.addFrames(), 0);
    ASSERT_GE(engine.phase1(), 1);
    ZRLumenstack_CancelRequest(engine.get());
    const LogCapture quiet;
    EXPECT_EQ(engine.phase2(), 1);
    expectPartOfAPicture(engine.output());
  }
  SCOPED_TRACE("out of memory late in a single call");
  int64_t requests = 0;
  {
    Engine engine(2);
    ASSERT_EQ(engine.addFrames(), 0);
    const AllocationWatch watch;
    ASSERT_EQ(engine.process(), 0);
    requests = watch.requests();
  }
  for (int64_t refused = requests - 1; refused >= 0; --refused) {
    Engine engine(2);
    ASSERT_EQ(engine.addFrames(), 0);
    const AllocationWatch watch(refused);
    const LogCapture quiet;
    if (engine.process() == 1) {
      expectPartOfAPicture(engine.output());
      return;
    }
  }
  ADD_FAILURE() << "no refused allocation failed the burst";
}

// A zoom centre or a region whose centre lies outside the window (an 800 x 500 input cut to
// 500 x 500 for a square output) gives the picture of the same zoom at the window's centre; one
// within moves the zoom area, no further than keeps it in the window.
TEST(HeaderPromises, CentreOutsideTheWindowIsTheWindowsCentre) {
  HostBurst b;
  b.scene.width = 800, b.scene.height = 500, b.scene.frames = 3;
  b.outputCols = b.outputRows = 250;
  std::vector<PlanarFrame> frames;
  for (int32_t i = 0; i < b.scene.frames; ++i) frames.push_back(b.scene.frame(i));
  struct Framing {
    float zoom;
    int32_t centreX, centreY;
    int32_t region[4];
  };
  const auto picture = [&](const Framing& f) {
    HostBurst framed = b;
    framed.zoom = f.zoom, framed.zoomCenter[0] = f.centreX, framed.zoomCenter[1] = f.centreY;
    std::copy_n(f.region, 4, framed.region);
    Host host(framed);
    const HostResult result = host.run(0, &frames);
    EXPECT_EQ(result.processResult, 0);
    return result.lumaBuffer;
  };
  const int32_t none[4] = {-1, -1, -1, -1};
  // A region 250 wide and high gives the zoom 500 / 249 (the input's height over the region's);
  // one 200 high, 500 / 199.
  const float regionZoom = 500.0f / 249.0f, lowRegionZoom = 500.0f / 199.0f;
  struct Case {
    const char* name;
    Framing framing, reference;
    bool same;
  };
  const Case cases[] = {
      {"beyond the window's width", {2.0f, 650, 250, {-1, -1, -1, -1}}, {2.0f, 0, 0, {}}, true},
      {"at the window's height", {2.0f, 250, 500, {-1, -1, -1, -1}}, {2.0f, 0, 0, {}}, true},
      {"inside the window", {2.0f, 300, 250, {-1, -1, -1, -1}}, {2.0f, 0, 0, {}}, false},
      {"near the corner: moved into the window",
       {2.0f, 499, 499, {-1, -1, -1, -1}},
       {2.0f, 376, 376, {}},
       true},
      {"region beside the window", {1.0f, 0, 0, {550, 0, 799, 249}}, {regionZoom, 0, 0, {}}, true},
      {"region wholly outside the window",
       {1.0f, 0, 0, {550, 300, 799, 499}},
       {lowRegionZoom, 0, 0, {}},
       true},
      {"region at the window's centre",
       {1.0f, 0, 0, {126, 126, 375, 375}},
       {regionZoom, 0, 0, {}},
       true},
      {"region at the window's corner",
       {1.0f, 0, 0, {0, 0, 249, 249}},
       {regionZoom, 0, 0, {}},
       false},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reference.region[2] == 0) std::copy_n(none, 4, c.reference.region);
    EXPECT_EQ(picture(c.framing) == picture(c.reference), c.same);
  }

  // Cut to the input's last column, a region beyond it is empty.
  HostBurst beyond = b;
  const int32_t region[4] = {850, 0, 1000, 249};
  std::copy_n(region, 4, beyond.region);
  Host host(beyond);
  const LogCapture log;
  EXPECT_EQ(host.initialise(), 1);
  EXPECT_TRUE(log.contains("the region of interest is empty"));
}

// The mean absolute Laplacian of a whole luma plane: it grows as a picture sharpens.
double detail(const std::vector<uint8_t>& luma, int32_t width, int32_t height) {
  return meanLaplacian(luma, width, 0, 0, width, height);
}

// Five copies of one clean frame merge into that frame, so that what follows the merge shows.
// With every strength at 0 or below and at ISO 100, the normal engine still sharpens, by the zoom's
// share and its first pass's least gain (either alone raises the detail by more than 5 %); the
// plain engine adds no sharpening and leaves the frame's detail as it was.
TEST(HeaderPromises, NormalEngineSharpensEvenAtSharpeningZero) {
  HostBurst b;
  b.scene.width = kWidth, b.scene.height = kHeight, b.scene.frames = 5, b.scene.noise = 0.0f;
  b.noiseReduction = 0, b.colorNoiseReduction = 0, b.iso = 100;
  const std::vector<PlanarFrame> copies(5, b.scene.frame(0));
  const double frameDetail = detail(copies[0].y, kWidth, kHeight);
  for (const int32_t variantFlag : {0, 1}) {
    SCOPED_TRACE(variantFlag == 1 ? "plain engine" : "normal engine");
    std::vector<std::vector<uint8_t>> pictures;
    for (const int32_t sharpening : {0, -4}) {
      b.variantFlag = variantFlag, b.sharpening = sharpening;
      Host host(b);
      const HostResult result = host.run(0, &copies);
      ASSERT_EQ(result.processResult, 0);
      pictures.push_back(result.picture.y);
    }
    EXPECT_EQ(pictures[0], pictures[1]) << "below 0 is 0";
    const double ratio = detail(pictures[0], kWidth, kHeight) / frameDetail;
    if (variantFlag == 0) {
      EXPECT_GT(ratio, 1.05);
    } else {
      EXPECT_NEAR(ratio, 1.0, 0.01);
    }
  }
}

// Noise reduction 0 is not always off: a known ISO adds to it by its bucket, and a frame merged
// alone of five raises both strengths to at least 2 (the buckets' sums are held, the chroma's among
// them, by the tuning's own test). Each row names two bursts that must give the same bytes, and a
// control that must not, so that the scene shows the strength at all.
TEST(HeaderPromises, NoiseReductionZeroIsOffOnlyWhereTheHeaderSays) {
  struct Strengths {
    int32_t noiseReduction, colorNoiseReduction, iso;
  };
  struct Case {
    const char* name;
    bool plain, loneFrame;  // Of a burst whose base is merged alone.
    Strengths given, same, other;
  };
  const Case cases[] = {
      // ISO 900 falls in the 1200 bucket: luma + 2. The plain engine has no zoom to sharpen for.
      {"the ISO's bucket", true, false, {2, 0, 900}, {4, 0, 100}, {2, 0, 100}},
      {"a lone frame's luma", false, true, {0, 0, 100}, {2, 0, 100}, {3, 0, 100}},
      {"a lone frame's chroma", false, true, {0, 0, 100}, {0, 2, 100}, {0, 3, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = [&c](const Strengths& strengths) {
      HostBurst b;
      b.variantFlag = c.plain ? 1 : 0;
      b.scene.frames = 5;
      b.sharpening = 0;
      if (c.loneFrame) {
        // The square makes every frame but the base too sharp or too soft beside it to be kept.
        b.scene.noise = 0.0f;
        b.scene.movingSquare = true;
        b.hostBase = 2, b.split = true;
      }
      b.noiseReduction = strengths.noiseReduction;
      b.colorNoiseReduction = strengths.colorNoiseReduction;
      b.iso = strengths.iso;
      Host host(b);
      const HostResult r = host.run(0);
      EXPECT_EQ(r.processResult, 0);
      if (c.loneFrame) {
        EXPECT_EQ(r.phase1Result, 1) << "the base is not merged alone";
      }
      return r.lumaBuffer;
    };
    const std::vector<uint8_t> given = picture(c.given);
    EXPECT_EQ(given, picture(c.same));
    EXPECT_NE(given, picture(c.other)) << "the scene does not show the strength";
  }
}

// The plain engine takes none of the geometry arguments: given a zoom, a centre, a region, an
// output size and strides, it writes the picture it writes without them, of the input's size.
TEST(HeaderPromises, PlainEngineTakesNoGeometryOfItsOwn) {
  const auto picture = [](float zoom, int32_t centre, const std::vector<int32_t>& region,
                          int32_t outputCols, int32_t outputRows, int32_t stride) {
    ZRLumenstackEngine* e = nullptr;
    EXPECT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                  kFrames, 8, kWidth, kHeight, 0, 0, zoom, outputCols, outputRows, centre, centre,
                  region[0], region[1], region[2], region[3], stride, stride, 2, -1, 1, &e),
              0);
    EXPECT_EQ(ZRLumenstack_GetOuputWidth(e), kWidth);
    EXPECT_EQ(ZRLumenstack_GetOuputHeight(e), kHeight);
    TestPlane<> output(kWidth * kHeight * 3 / 2, 1, 7);
    ZRLumenstack_AddOutputBuffer(output.data, e);
    for (const LayoutFrame& frame : sceneFrames()) {
      std::vector<uint8_t> copy = frame.luma;
      EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(copy.data(), e), 0);
    }
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, e), 0);
    ZRReleaseLumenstack(&e);
    return output.values();
  };
  const std::vector<uint8_t> plain = picture(1.0f, 0, {-1, -1, -1, -1}, kWidth, kHeight, -1);
  EXPECT_EQ(picture(3.0f, 40, {-1, -1, -1, -1}, 100, 60, 120), plain);
  EXPECT_EQ(picture(1.0f, 0, {10, 10, 150, 140}, kWidth, kHeight, 10), plain)
      << "a stride below the output is no failure of the plain engine";
}

// Off Android the initialisers' version lines are information lines, printed only while progress
// messages are on, and only the frame functions and the phases read that setting: the first
// engine of a process prints none, a later one prints them once an earlier engine found the
// setting on. Each initialiser prints its lines first, whatever it then refuses, and names only
// cores that run.
TEST(HeaderPromises, VersionLinesAppearOnceAFrameOrPhaseFoundTheLogOn) {
  constexpr char kVariable[] = "PERSIST_CAMERA_LUMENSTACK_LOG";
  const char* before = std::getenv(kVariable);
  const std::string saved = before ? before : "";
  const int32_t verboseBefore = zrVerboseLogEnabled;
  const std::string version = ZRLumenstack_GetVersion(), base = "ZRBase v1.12.0 (";
  const auto count = [](const std::string& text, const std::string& part) {
    int32_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  };
  struct Lines {
    int32_t version, base, naming;  // naming: lines that name a count of cores.
    bool operator==(const Lines&) const = default;
  };
  struct Initialisation {
    const char* name;
    std::function<int(ZRLumenstackEngine**)> run;
    int32_t result;
    Lines printed;  // While progress messages are on.
  };
  const Initialisation initialisations[] = {
      {"ZRInitializeLumenstack",
       [](ZRLumenstackEngine** e) {
         return ZRInitializeLumenstack(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1, -1, -1,
                                       0, e);
       },
       0,
       {1, 1, 0}},
      {"ZRInitializeLumenstackWithCores",
       [](ZRLumenstackEngine** e) {
         return ZRInitializeLumenstackWithCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1,
                                                -1, -1, 2, 0, e);
       },
       0,
       {1, 1, 0}},
      {"ZRLumenstack_InitializeWithSpecificCores",
       [](ZRLumenstackEngine** e) {
         return ZRLumenstack_InitializeWithSpecificCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1,
                                                         -1, -1, -1, -1, -1, 2, -1, 0, e);
       },
       0,
       {2, 2, 1}},
      {"ZRInitializeLumenstack with a null handle",
       [](ZRLumenstackEngine**) {
         return ZRInitializeLumenstack(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1, -1, -1,
                                       0, nullptr);
       },
       1,
       {1, 1, 0}},
      {"ZRInitializeLumenstackWithCores with a null handle",
       [](ZRLumenstackEngine**) {
         return ZRInitializeLumenstackWithCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1, -1, -1, -1,
                                                -1, -1, 2, 0, nullptr);
       },
       1,
       {1, 1, 0}},
      {"ZRLumenstack_InitializeWithSpecificCores with a null handle",
       [](ZRLumenstackEngine**) {
         return ZRLumenstack_InitializeWithSpecificCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1,
                                                         -1, -1, -1, -1, -1, 2, -1, 0, nullptr);
       },
       1,
       {2, 2, 1}},
      {"ZRLumenstack_InitializeWithSpecificCores with -7 cores",
       [](ZRLumenstackEngine** e) {
         return ZRLumenstack_InitializeWithSpecificCores(1, 8, 64, 64, 0, 0, 1, 64, 64, 0, 0, -1,
                                                         -1, -1, -1, -1, -1, -7, -1, 0, e);
       },
       1,
       {2, 2, 0}},
  };
  // Holds each initialisation's printed lines to its row's, or to none when `on` is false.
  const auto expectPrinted = [&](bool on, const char* why) {
    for (const Initialisation& c : initialisations) {
      SCOPED_TRACE(testing::Message() << c.name << ": " << why);
      testing::internal::CaptureStderr();
      ZRLumenstackEngine* e = nullptr;
      EXPECT_EQ(c.run(&e), c.result);
      ZRReleaseLumenstack(&e);
      const std::string text = testing::internal::GetCapturedStderr();
      const Lines lines = {count(text, version), count(text, base), count(text, " cores)")};
      const Lines expected = on ? c.printed : Lines{0, 0, 0};
      EXPECT_TRUE(lines == expected) << "version " << lines.version << ", base " << lines.base
                                     << ", naming cores " << lines.naming << " in:\n"
                                     << text;
      // A refusal's one error line comes after them.
      if (on && c.result != 0) {
        EXPECT_LT(text.rfind(base), text.find("E/Tamvero")) << text;
      }
    }
  };

  setenv(kVariable, "1", 1);
  zrVerboseLogEnabled = 0;  // As in a process where no frame has been added yet.
  expectPrinted(false, "nothing has read the setting");
  Engine reader(1);
  testing::internal::CaptureStderr();  // The frames' own progress lines.
  EXPECT_EQ(reader.addFrames(), 0);
  testing::internal::GetCapturedStderr();
  expectPrinted(true, "the frames found the setting on");
  setenv(kVariable, "0", 1);
  expectPrinted(true, "no frame or phase has read it since");
  EXPECT_GE(reader.phase1(), 1);
  expectPrinted(false, "phase 1 found it off");
  EXPECT_EQ(reader.phase2(), 0);

  if (before) {
    setenv(kVariable, saved.c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
  zrVerboseLogEnabled = verboseBefore;
}

// The plain engine takes 2 x 2 frames of every layout but 15, whose chroma holds one pair for each
// 4 x 4 pixels: there a side below 4 is refused with one line, and 4 x 4 is taken. The normal
// engine takes 4 x 4 in every layout. A burst of a size taken writes every byte of its picture,
// chroma too (two fills of the output give one picture).
TEST(HeaderPromises, EnginesTakeTheSmallestSizeOfEachLayout) {
  struct Case {
    int32_t type, width, height;
    FrameCall call;
    bool taken;
    int32_t variantFlag = 1;
  };
  const Case cases[] = {
      {15, 2, 2, FrameCall::kAddFrame, false},
      {15, 4, 2, FrameCall::kAddFrame, false},
      {15, 2, 4, FrameCall::kAddFrameAndAllocate, false},
      {15, 6, 2, FrameCall::kAddFrame, false},
      {15, 4, 4, FrameCall::kAddFrame, true},
      {15, 4, 4, FrameCall::kAddFrameAndAllocate, true},
      {15, 6, 4, FrameCall::kAddFrame, true},
      {1, 2, 2, FrameCall::kAddFrame, true},
      {8, 2, 2, FrameCall::kAddFrame, true},
      {9, 2, 2, FrameCall::kAddFrameAndAllocate, true},
      {10, 2, 2, FrameCall::kAddFrame, true},
      {11, 2, 2, FrameCall::kAddFrame, true},
      {12, 2, 2, FrameCall::kAddFrame, true},
      {13, 2, 2, FrameCall::kAddFrameAndAllocate, true},
      {16, 2, 2, FrameCall::kAddFramePlanar, true},
      {15, 4, 4, FrameCall::kAddFrame, true, 0},
      {15, 4, 4, FrameCall::kAddMultiplane, true, 0},
      {11, 4, 4, FrameCall::kAddFrame, true, 0},
      {12, 4, 4, FrameCall::kAddFrameAndAllocate, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "layout " << c.type << ", " << c.width << " x " << c.height << ", call "
                 << static_cast<int>(c.call) << ", variant " << c.variantFlag);
    HostBurst burst;
    burst.type = c.type, burst.call = c.call, burst.variantFlag = c.variantFlag;
    burst.scene.width = c.width, burst.scene.height = c.height, burst.scene.frames = 3;
    const LogCapture log;
    Host host(burst);
    if (!c.taken) {
      EXPECT_EQ(host.initialise(), 1);
      EXPECT_EQ(host.engine(), nullptr);
      EXPECT_EQ(log.errorCount(), 1);
      EXPECT_TRUE(log.contains("layout 15 needs sides of 4 or more")) << errorLines(log);
      continue;
    }
    const HostResult low = host.run(7);
    const HostResult high = host.run(201);
    EXPECT_EQ(low.initResult, 0);
    EXPECT_EQ(low.processResult, 0);
    EXPECT_EQ(high.processResult, 0);
    EXPECT_EQ(log.errorCount(), 0) << errorLines(log);
    EXPECT_EQ(high.picture.y, low.picture.y);
    EXPECT_EQ(high.picture.u, low.picture.u) << "U left as the host's bytes";
    EXPECT_EQ(high.picture.v, low.picture.v) << "V left as the host's bytes";
  }
}

// A frame function that finds no pool starts threads for its call alone, one team of cores - 1
// (none on 1 core) for a frame of enough rows, whatever the road: in place, planar, copied,
// packed or of three planes; each has ended when the call returns. One that finds the pool that
// another engine's burst holds starts none.
TEST(HeaderPromises, FrameFunctionStartsCoresLessOneThreadsThatEndBeforeItReturns) {
  enum class Call { kInPlace, kPlanar, kCopied, kThreePlanes };
  BurstScene scene;
  scene.width = kWidth, scene.height = kHeight, scene.frames = 1;
  const PlanarFrame planar = scene.frame(0);
  // Frames in place stay the engine's until the burst ends, so the host keeps each buffer alive:
  // a buffer freed and handed out again would overlap the frame kept there.
  std::list<LayoutFrame> frames;
  const auto add = [&](ZRLumenstackEngine* engine, int32_t layout, Call call) {
    LayoutFrame& frame = frames.emplace_back(toLayout(planar, layout, 0, 0));
    std::vector<uint8_t> u = planar.u, v = planar.v;
    switch (call) {
      case Call::kInPlace:
        return ZRLumenstack_AddFrame(frame.luma.data(), engine);
      case Call::kPlanar:
        return ZRLumenstack_AddFramePlanar(
            frame.luma.data(), frame.chroma.empty() ? nullptr : frame.chroma.data(), 0, engine);
      case Call::kCopied:
        return ZRLumenstack_AddFrameAndAllocate(frame.luma.data(), engine);
      default:
        return ZRLumenstack_AddMultiplaneYUV420Frame(frame.luma.data(), u.data(), v.data(), 0,
                                                     kWidth, 1, kWidth / 2, 1, kWidth / 2, engine);
    }
  };
  const auto make = [](int32_t layout, int32_t cores, int32_t frames = 1, bool plain = false) {
    ZRLumenstackEngine* engine = nullptr;
    EXPECT_EQ(ZRLumenstack_InitializeWithSpecificCores(frames, layout, kWidth, kHeight, 0, 0, 1.0f,
                                                       kWidth, kHeight, 0, 0, -1, -1, -1, -1, -1,
                                                       -1, cores, -1, plain ? 1 : 0, &engine),
              0);
    return engine;
  };
  for (const bool plain : {false, true}) {
    for (const int32_t layout : {8, 12}) {
      for (const int32_t cores : {1, 2, 8}) {
        for (const Call call : {Call::kInPlace, Call::kPlanar, Call::kCopied, Call::kThreePlanes}) {
          SCOPED_TRACE(testing::Message()
                       << (plain ? "plain engine, " : "") << "layout " << layout << ", " << cores
                       << " cores, call " << static_cast<int>(call));
          ZRLumenstackEngine* engine = make(layout, cores, 1, plain);
          const ThreadStarts starts;
          EXPECT_EQ(add(engine, layout, call), 0);
          EXPECT_EQ(starts.count(), cores - 1);
          EXPECT_EQ(ThreadStarts::running(), 0) << "every thread of the call has ended";
          ZRReleaseLumenstack(&engine);
        }
      }
    }
  }
  Engine holder(2);
  ASSERT_EQ(holder.addFrames(), 0);
  ASSERT_GE(holder.phase1(), 1);
  ZRLumenstackEngine* guest = make(8, 8, 4);
  const ThreadStarts starts;
  for (const Call call : {Call::kInPlace, Call::kPlanar, Call::kCopied, Call::kThreePlanes}) {
    EXPECT_EQ(add(guest, 8, call), 0);
  }
  EXPECT_EQ(starts.count(), 0) << "the frames ran on the pool that the other burst holds";
  ZRReleaseLumenstack(&guest);
  EXPECT_EQ(holder.phase2(), 0);
}

// Processing starts the pool's threads alone: an initialiser starts none, a phase 1 that finds no
// pool starts cores - 1 that stay to the end of its phase 2, which starts none, and a single call
// starts as many, ended when it returns; the release starts none.
TEST(HeaderPromises, ProcessingStartsThePoolAloneAndTheSingleCallEndsIt) {
  for (const int32_t cores : {1, 2, 8}) {
    SCOPED_TRACE(testing::Message() << cores << " cores");
    const ThreadStarts initialising;
    auto engine = std::make_unique<Engine>(cores);
    EXPECT_EQ(initialising.count(), 0);
    ASSERT_EQ(engine->addFrames(), 0);
    const ThreadStarts phase1;
    ASSERT_GE(engine->phase1(), 1);
    EXPECT_EQ(phase1.count(), cores - 1);
    EXPECT_EQ(ThreadStarts::running(), cores - 1) << "the pool between the phases";
    const ThreadStarts phase2;
    EXPECT_EQ(engine->phase2(), 0);
    EXPECT_EQ(phase2.count(), 0);
    EXPECT_EQ(ThreadStarts::running(), 0) << "after phase 2";
    ASSERT_EQ(engine->addFrames(), 0);
    const ThreadStarts single;
    EXPECT_EQ(engine->process(), 0);
    EXPECT_EQ(single.count(), cores - 1);
    EXPECT_EQ(ThreadStarts::running(), 0) << "after the single call";
    const ThreadStarts releasing;
    engine.reset();
    EXPECT_EQ(releasing.count(), 0);
  }
}

// A frame function's team is capped at 31 threads beside the caller's, however many cores the
// engine was given, and is smaller than cores - 1 when the frame has too few rows to share out.
TEST(HeaderPromises, FrameFunctionStartsAtMost31ThreadsAndFewerForAShortFrame) {
  struct Case {
    int32_t cores, width, height;
    bool tall;  // Rows enough for every thread.
  };
  const Case cases[] = {{64, 64, 512, true}, {INT_MAX, 64, 512, true}, {8, 64, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cores << " cores, " << c.width << " x " << c.height);
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(
        ZRInitializeLumenstackWithCores(1, 8, c.width, c.height, 0, 0, 1.0f, c.width, c.height, 0,
                                        0, -1, -1, -1, -1, -1, -1, c.cores, 0, &engine),
        0);
    std::vector<uint8_t> frame(size_t(c.width) * c.height * 3 / 2, 128);
    const ThreadStarts starts;
    EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(frame.data(), engine), 0);
    if (c.tall) {
      EXPECT_EQ(starts.count(), 31);
    } else {
      EXPECT_LT(starts.count(), c.cores - 1);
    }
    EXPECT_EQ(ThreadStarts::running(), 0) << "every thread of the call has ended";
    ZRReleaseLumenstack(&engine);
  }
}

// A burst whose pool gets no memory still runs, and gives the picture it gives with one: its
// phases then run their steps on threads of their own, ended when each step is, so none but the
// pool's is left when a phase returns. The allocations of phase 1 are refused in turn until one
// leaves the burst without its pool.
TEST(HeaderPromises, BurstWithoutMemoryForItsPoolRunsItsStepsOnThreadsThatEndWithThem) {
  constexpr int32_t kCores = 4;
  Engine pooled(kCores);
  ASSERT_EQ(pooled.addFrames(), 0);
  int64_t allocations = 0;
  {
    const AllocationWatch watch;
    ASSERT_GE(pooled.phase1(), 1);
    allocations = watch.requests();
  }
  ASSERT_EQ(pooled.phase2(), 0);
  bool stepsOnThreadsOfTheirOwn = false;
  for (int64_t refused = 0; refused < allocations; ++refused) {
    Engine engine(kCores);
    ASSERT_EQ(engine.addFrames(), 0);
    const ThreadStarts phase1;
    int32_t merged = 0;
    {
      const AllocationWatch watch(refused);
      merged = engine.phase1();
    }
    // The pool's threads alone stay between the phases.
    EXPECT_LE(ThreadStarts::running(), merged < 1 ? 0 : kCores - 1) << "allocation " << refused;
    if (merged < 1) continue;
    const ThreadStarts phase2;
    ASSERT_EQ(engine.phase2(), 0) << "allocation " << refused;
    EXPECT_EQ(ThreadStarts::running(), 0) << "allocation " << refused;
    EXPECT_EQ(engine.output(), pooled.output()) << "allocation " << refused;
    // Without a pool each step starts its own; with one, a phase 1 starts cores - 1 at most.
    stepsOnThreadsOfTheirOwn = phase2.count() > 0 && phase1.count() > kCores - 1;
    // Under an emulator every thread started costs memory until the program ends.
    if (stepsOnThreadsOfTheirOwn) break;
  }
  EXPECT_TRUE(stepsOnThreadsOfTheirOwn) << "no refusal left the burst without its pool";
}

}  // namespace
