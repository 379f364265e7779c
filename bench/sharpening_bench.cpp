// The sharpening that runs on every pixel of every burst, in copies of the plane.
#include "filters/sharpen/image_sharpening.h"
#include "filters/sharpen/sharpen3x3.h"
#include "yardstick.h"

namespace {

// The nearest-rank argument is the thread count handed to the filter, 1 or 4. Source and
// destination are set up before timing begins, so only the filter call is measured.
void Sharpen3x3(benchmark::State& state) {
  const auto src = noisyPlane(benchWidth(), benchHeight(), 1);
  ZROwnedPlane<uint8_t> dst;
  if (!dst.allocate(src.width, src.height)) return;
  const auto threads = static_cast<int>(state.range(0));
  timeInCopies(state, src.area(), [&] { zrSharpen3x3_13(&src, &dst, 6.0f, threads); });
}
BENCHMARK(Sharpen3x3)->Arg(1)->Arg(4)->UseRealTime();

void ImageSharpening(benchmark::State& state) {
  const auto src = noisyPlane(benchWidth(), benchHeight(), 2);
  ZROwnedPlane<uint8_t> dst;
  ZROwnedPlane<uint8_t> weights;
  // The weights plane has one byte for each 8x8 block, rounded up so that a partial block at an
  // edge still has one: 4000x3000 gives 500x375, and a width of 4001 would give 501.
  if (!dst.allocate(src.width, src.height) ||
      !weights.allocate((src.width + 7) / 8, (src.height + 7) / 8)) {
    return;
  }
  // The weights cycle through 0 to 16.
  for (size_t i = 0; i < weights.area(); ++i) weights.data[i] = static_cast<uint8_t>(i % 17);
  const auto threads = static_cast<int>(state.range(0));
  const auto mode = static_cast<int>(state.range(1));
  timeInCopies(state, src.area(),
               [&] { zrImageSharpening(&src, &dst, &weights, 6.0f, 4.0f, mode, threads); });
}
BENCHMARK(ImageSharpening)->Args({1, 4})->Args({1, 7})->Args({4, 4})->UseRealTime();

}  // namespace
