// Whole bursts through the exported functions, as a camera host drives them: 5 NV21 frames of the
// benchmark's size, added with copying, then processed with noise reduction 5, colour noise
// reduction 5, sharpening 3 and ISO 800, on an engine that has served a burst before. Times are in
// copies of the burst's bytes on one thread; memory is read from the process's resident size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lumenstack.h"
#include "process_memory.h"
#include "synthetic_burst.h"
#include "yardstick.h"

namespace {

constexpr int32_t kFrames = 5;
constexpr int32_t kNV21 = 8;

struct Strengths {
  int32_t noiseReduction = 5;
  int32_t colorNoiseReduction = 5;
  int32_t sharpening = 3;
  int32_t iso = 800;
  int32_t deghosting = 60;
};

// The made-up burst, drawn once for each size.
const std::vector<std::vector<uint8_t>>& burstOfSize(int32_t width, int32_t height) {
  static int32_t drawnWidth = 0, drawnHeight = 0;
  static std::vector<std::vector<uint8_t>> frames;
  if (drawnWidth != width || drawnHeight != height) {
    SyntheticBurst burst = syntheticBurstDefaults(width, height);
    burst.frames = kFrames;
    // The burst that the figures in the README were measured on: one frame is left out.
    burst.unevenPatches = 1;
    frames.assign(kFrames, std::vector<uint8_t>(syntheticFrameBytes(&burst)));
    for (int32_t i = 0; i < kFrames; ++i) {
      syntheticDrawFrame(&burst, syntheticPose(&burst, i), 1, i, frames[i].data());
    }
    drawnWidth = width;
    drawnHeight = height;
  }
  return frames;
}

class Engine {
 public:
  // Processes into `output`, a buffer of the host of width x height x 3 / 2 bytes.
  Engine(int32_t width, int32_t height, int32_t cores, uint8_t* output) {
    if (ZRInitializeLumenstackWithCores(kFrames, kNV21, width, height, 0, 0, 1.0f, width, height, 0,
                                        0, -1, -1, -1, -1, -1, -1, cores, 0, &engine_) != 0) {
      std::fprintf(stderr, "the engine refused a %dx%d burst\n", width, height);
      std::abort();
    }
    ZRLumenstack_AddOutputBuffer(output, engine_);
  }
  ~Engine() { ZRReleaseLumenstack(&engine_); }

  void addCopies(const std::vector<std::vector<uint8_t>>& frames) {
    for (const auto& frame : frames) {
      if (ZRLumenstack_AddFrameAndAllocate(const_cast<uint8_t*>(frame.data()), engine_) != 0) {
        std::abort();
      }
    }
  }

  // The host's own frames, which the engine rewrites.
  void addInPlace(std::vector<std::vector<uint8_t>>& frames) {
    for (auto& frame : frames) {
      if (ZRLumenstack_AddFrame(frame.data(), engine_) != 0) std::abort();
    }
  }

  int32_t phase1(const Strengths& s) {
    return ZRLumenstack_Process_phase1(s.deghosting, nullptr, 0.85f, nullptr, 0, 0.0f, engine_);
  }
  void phase2(const Strengths& s) {
    if (ZRLumenstack_Process_phase2(s.noiseReduction, s.colorNoiseReduction, s.sharpening, 0, s.iso,
                                    1.0f, 0, 0, 0, s.deghosting, 0, 0, engine_) != 0) {
      std::abort();
    }
  }
  // As ZRLumenstack_Process, which is phase 1 and phase 2 without flip or rotation.
  void process(const Strengths& s) {
    if (ZRLumenstack_Process(s.noiseReduction, s.colorNoiseReduction, s.sharpening, 0, s.iso, 1.0f,
                             0, 0, 0, s.deghosting, engine_) != 0) {
      std::abort();
    }
  }

 private:
  ZRLumenstackEngine* engine_ = nullptr;
};

// Adding with copying and processing, timed together. Argument: the cores; the size is the
// benchmark's, or twice it each way with a second argument of 2.
void BM_Burst(benchmark::State& state) {
  const int32_t scale = state.range(1);
  const int32_t width = benchWidth() * scale, height = benchHeight() * scale;
  const auto& frames = burstOfSize(width, height);
  std::vector<uint8_t> output(frames[0].size());
  Engine engine(width, height, int32_t(state.range(0)), output.data());
  const Strengths strengths;
  engine.addCopies(frames);
  engine.process(strengths);
  int32_t merged = 0;
  const double seconds = timeInCopies(state, frames.size() * frames[0].size(), [&] {
    engine.addCopies(frames);
    merged = engine.phase1(strengths);
    engine.phase2(strengths);
  });
  state.counters["merged"] = merged;
  state.counters["ns_per_pixel"] = seconds * 1e9 / (double(width) * height);
}
BENCHMARK(BM_Burst)
    ->ArgNames({"cores", "scale"})
    ->Args({8, 1})
    ->Args({1, 1})
    ->Args({8, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The stages of a burst on 8 cores: intake with copying, selection and alignment, and merging with
// the filters and the output. Each is timed in copies of the whole burst.
void BM_BurstStage(benchmark::State& state) {
  const int32_t stage = int32_t(state.range(0));
  const auto& frames = burstOfSize(benchWidth(), benchHeight());
  std::vector<uint8_t> output(frames[0].size());
  Engine engine(benchWidth(), benchHeight(), 8, output.data());
  const Strengths strengths;
  engine.addCopies(frames);
  engine.process(strengths);
  const size_t bytes = frames.size() * frames[0].size();
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.addCopies(frames);
    const auto t1 = std::chrono::steady_clock::now();
    if (engine.phase1(strengths) < 1) std::abort();
    const auto t2 = std::chrono::steady_clock::now();
    engine.phase2(strengths);
    const auto t3 = std::chrono::steady_clock::now();
    const std::chrono::duration<double> spans[3] = {t1 - t0, t2 - t1, t3 - t2};
    state.SetIterationTime(spans[stage].count());
    best = std::min(best, spans[stage].count());
  }
  state.counters["copies"] = best / secondsPerCopy(bytes);
  state.SetLabel(stage == 0   ? "intake"
                 : stage == 1 ? "selection and alignment"
                              : "merge and filters");
}
BENCHMARK(BM_BurstStage)
    ->ArgName("stage")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Memory beyond the host's buffers while a burst runs with its frames added in place, and what is
// still held after 100 bursts compared with after the first.
void BM_BurstMemory(benchmark::State& state) {
  const int32_t width = benchWidth(), height = benchHeight();
  const auto& drawn = burstOfSize(width, height);
  const Strengths strengths;
  std::vector<std::vector<uint8_t>> frames = drawn;
  std::vector<uint8_t> output(drawn[0].size(), 0);
  double peak = 0, growth = 0;
  for (auto _ : state) {
    // Everything the engine holds counts, so it is made after the host's buffers are in memory.
    resetPeak();
    const double before = statusBytes("VmRSS:");
    Engine engine(width, height, 8, output.data());
    engine.addInPlace(frames);
    engine.process(strengths);
    peak = statusBytes("VmHWM:") - before;
    const double afterFirst = statusBytes("VmRSS:");
    for (int32_t burst = 1; burst < 100; ++burst) {
      frames = drawn;
      engine.addInPlace(frames);
      engine.process(strengths);
    }
    growth = statusBytes("VmRSS:") - afterFirst;
  }
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["growth_MB"] = growth / 1e6;
}
BENCHMARK(BM_BurstMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
