// The mask builder's morphology, whose cost must not grow with the window, and the whole weight-map
// step of a burst, in copies of the working-scale plane.
#include <algorithm>
#include <cstring>
#include <vector>

#include "masks/binary_morphology.h"
#include "masks/connected_components.h"
#include "masks/grey_morphology.h"
#include "masks/thresholded_masks.h"
#include "support/pool.h"
#include "yardstick.h"

namespace {

// The working scale of the alignment: a quarter of the frame each way.
int32_t workingWidth() { return benchWidth() / 4; }
int32_t workingHeight() { return benchHeight() / 4; }

// Blobs of the mask value where the noise runs high.
ZROwnedPlane<uint8_t> blobMask(uint32_t seed) {
  auto mask = noisyPlane(workingWidth(), workingHeight(), seed);
  for (size_t i = 0; i < mask.area(); ++i) mask.data[i] = mask.data[i] % 64 > 52 ? 5 : 0;
  return mask;
}

void BinaryClosing(benchmark::State& state) {
  auto mask = blobMask(1);
  const auto window = static_cast<int32_t>(state.range(0));
  const auto cores = static_cast<int32_t>(state.range(1));
  // As in a burst, the parallel passes run on the worker pool.
  ScopedPool pool(cores);
  timeInCopies(state, mask.area(), [&] {
    zrDilateBinary(&mask, window, 5, cores);
    zrErodeBinary(&mask, window, 5, cores);
  });
}
BENCHMARK(BinaryClosing)->Args({3, 1})->Args({27, 1})->Args({27, 4})->Args({27, 8})->UseRealTime();

void GreyDilateErode(benchmark::State& state) {
  auto plane = noisyPlane(workingWidth(), workingHeight(), 2);
  const auto window = static_cast<int32_t>(state.range(0));
  timeInCopies(state, plane.area(), [&] {
    zrDilateGray(&plane, 0, plane.height - 1, window);
    zrErodeGray(&plane, 0, plane.height - 1, window);
  });
}
BENCHMARK(GreyDilateErode)->Arg(3)->Arg(11)->Arg(27)->UseRealTime();

void ThresholdedImages(benchmark::State& state) {
  const int32_t width = workingWidth();
  const int32_t height = workingHeight();
  auto base = noisyPlane(width, height, 3);
  std::vector<ZROwnedPlane<uint8_t>> sources;
  std::vector<ZROwnedPlane<uint8_t>> frames(3);
  std::vector<ZRGrayImage*> pointers;
  for (uint32_t i = 0; i < frames.size(); ++i) {
    sources.push_back(noisyPlane(width, height, 10 + i));
    if (!frames[i].allocate(width, height)) return;
    pointers.push_back(&frames[i]);
  }
  // Room for every frame's planes at once, and for a set of hole-filling tables beside them.
  std::vector<uint8_t> buffer(2 * base.area() * frames.size() + zrHoleFillWorkSize(width, height));
  std::vector<float> fractions(frames.size());
  const ZRRect region{8, 8, width - 9, height - 9};
  const auto cores = static_cast<int32_t>(state.range(0));
  ScopedPool pool(cores);
  timeInCopies(state, base.area() * frames.size(), [&] {
    for (size_t i = 0; i < frames.size(); ++i) {
      std::memcpy(frames[i].data, sources[i].data, base.area());
    }
    zrCalculateThresholdedImages(&base, pointers.data(), 0, static_cast<int32_t>(frames.size()),
                                 &region, buffer.data(), static_cast<int64_t>(buffer.size()), 1.5f,
                                 kThresholdedMaskPlain, fractions.data(), 4, 4.0f, -1.0f, nullptr,
                                 cores);
  });
}
BENCHMARK(ThresholdedImages)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
