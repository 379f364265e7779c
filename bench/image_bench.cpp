// The routines that every burst runs, against a copy of the same bytes.
#include <benchmark/benchmark.h>

#include "image/box_blur.h"
#include "image/chroma_set.h"
#include "image/chroma_split.h"
#include "image/half_size.h"
#include "image/yuv_image.h"
#include "yardstick.h"

namespace {

// Members are initialised in the order they are declared, so width and height must stay above the
// planes, whose sizes are worked out from them. The image holds pointers into bytes, so a copied
// Frame would still point at the planes of the one it came from.
struct Frame {
  Frame()
      : width(benchWidth()),
        height(benchHeight()),
        bytes(noisyPlane(width, height * 3 / 2, 1)),
        u(noisyPlane(width / 2, height / 2, 2)),
        v(noisyPlane(width / 2, height / 2, 3)) {
    image.type = ZRImageType::kNV21;
    image.width = width;
    image.height = height;
    image.yPixelStep = 1;
    image.yRowStride = width;
    image.yRows = height;
    image.y = bytes.data;
    // The interleaved chroma starts right after the luma. At 4000x3000 that is offset 12,000,000,
    // with 6,000,000 bytes left of the 18,000,000. The cast widens the product before it is
    // multiplied.
    image.u = bytes.data + static_cast<ptrdiff_t>(width) * height;
  }
  int32_t width;
  int32_t height;
  ZROwnedPlane<uint8_t> bytes;
  ZROwnedPlane<uint8_t> u;
  ZROwnedPlane<uint8_t> v;
  ZRYUVMultiPlaneImage image;
};

// The two quarter-size planes together hold as many bytes as the interleaved plane, so splitting
// and joining are both measured against a copy of that size: 2000 * 1500 * 2 = 6,000,000 at
// 4000x3000.
size_t chromaBytes(const Frame& frame) { return frame.u.area() * 2; }

void ChromaSplit(benchmark::State& state) {
  Frame frame;
  timeInCopies(state, chromaBytes(frame),
               [&] { zrSplitUV(&frame.image, &frame.u, &frame.v, 0, 0, 1); });
}

void ChromaSet(benchmark::State& state) {
  Frame frame;
  timeInCopies(state, chromaBytes(frame),
               [&] { zrSetUVData(&frame.u, &frame.v, &frame.image, 0, 0); });
}

void PackPlanesToNV21(benchmark::State& state) {
  Frame frame;
  ZROwnedPlane<uint8_t> out = noisyPlane(frame.width, frame.height * 3 / 2, 4);
  ZRYUVImage dst{ZRImageType::kNV21, frame.width, frame.height, {0, 0}, out.data};
  // NV21 puts V before U, so chroma is the first V byte and chroma + 1 the first U byte, each
  // followed by its next sample two bytes on.
  const uint8_t* chroma = frame.image.u;
  timeInCopies(state, frame.bytes.area(), [&] {
    zrPackMultiplaneToNV21(frame.bytes.data, chroma + 1, chroma, 0, frame.width, 2, frame.width, 2,
                           frame.width, &dst);
  });
}

void HalfSizeAverage(benchmark::State& state) {
  const ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 5);
  ZROwnedPlane<uint8_t> dst = noisyPlane(benchWidth() / 2, benchHeight() / 2, 6);
  // The yardstick is the source's area, not the output's: at 4000x3000 a copy of 12,000,000 bytes,
  // though only 3,000,000 are written.
  timeInCopies(state, src.area(), [&] { zrHalfSizeImageParallel(&src, &dst, 1); });
}

// The seeds match those of HalfSizeAverage, so both routines shrink the same noise and their times
// can be compared.
void HalfSizeWeighted(benchmark::State& state) {
  const ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 5);
  ZROwnedPlane<uint8_t> dst = noisyPlane(benchWidth() / 2, benchHeight() / 2, 6);
  timeInCopies(state, src.area(), [&] { zrHalfSizeImage(&src, &dst); });
}

void BoxBlurRows(benchmark::State& state) {
  const ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 7);
  ZROwnedPlane<uint8_t> dst = noisyPlane(benchWidth(), benchHeight(), 8);
  timeInCopies(state, src.area(), [&] { zrBoxBlurHorizontal(&src, &dst, 7, 1); });
}

// Takes the same planes and arguments as BoxBlurRows, which leaves the direction of the pass as
// the difference between the two results.
void BoxBlurColumns(benchmark::State& state) {
  const ZROwnedPlane<uint8_t> src = noisyPlane(benchWidth(), benchHeight(), 7);
  ZROwnedPlane<uint8_t> dst = noisyPlane(benchWidth(), benchHeight(), 8);
  timeInCopies(state, src.area(), [&] { zrBoxBlurVertical(&src, &dst, 7, 1); });
}

}  // namespace

BENCHMARK(ChromaSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(ChromaSet)->Unit(benchmark::kMillisecond);
BENCHMARK(PackPlanesToNV21)->Unit(benchmark::kMillisecond);
BENCHMARK(HalfSizeAverage)->Unit(benchmark::kMillisecond);
BENCHMARK(HalfSizeWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(BoxBlurRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BoxBlurColumns)->Unit(benchmark::kMillisecond);
