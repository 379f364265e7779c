/*
 * Draws repeatable input planes and times work against a memcpy, keeping the fastest run of each.
 * The benchmark loop runs first and the copy is measured after it, so the counter is a ratio of
 * two minima: 30 ms of work against a 3 ms copy gives 10. The frame size is read from the
 * environment again at each call.
 */
#include "yardstick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "support/random.h"

namespace {

std::pair<int32_t, int32_t> frameSize() {
  int width = 0;
  int height = 0;
  const char* text = std::getenv("LUMENSTACK_BENCH_SIZE");
  if (text && std::sscanf(text, "%dx%d", &width, &height) == 2) return {width, height};
  return {4000, 3000};
}

double secondsFor(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int32_t benchWidth() { return frameSize().first; }

int32_t benchHeight() { return frameSize().second; }

ZROwnedPlane<uint8_t> noisyPlane(int32_t width, int32_t height, uint32_t seed) {
  ZROwnedPlane<uint8_t> plane;
  if (!plane.allocate(width, height)) std::abort();
  Random random(seed);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The sum stays within 56 and 56 + 127 + 15 = 198, so the cast to a byte never wraps.
      plane.row(y)[x] = static_cast<uint8_t>(56 + (x + y) / 8 % 128 + (random.bits() & 15));
    }
  }
  return plane;
}

double secondsPerCopy(size_t bytes) {
  // Filling both buffers touches their pages, which keeps first-use page faults out of the timed
  // copies.
  const std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes, 2);
  benchmark::DoNotOptimize(to.data());
  double best = INFINITY;
  for (int run = 0; run < 9; ++run) {
    best = std::min(best, secondsFor([&] { std::memcpy(to.data(), from.data(), bytes); }));
  }
  return best;
}

double timeInCopies(benchmark::State& state, size_t bytes, const std::function<void()>& work) {
  double best = INFINITY;
  for (auto _ : state) best = std::min(best, secondsFor(work));
  state.counters["copies"] = best / secondsPerCopy(bytes);
  return best;
}
