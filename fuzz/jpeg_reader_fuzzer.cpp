// Feeds arbitrary streams to the JPEG reader in every layout and at every scale it accepts.
//
// The first byte picks the layout and the second the scale; the rest is the stream. A picture
// that decodes is read to its last byte, so that a buffer shorter than its layout states is seen.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "image/jpeg_decoder.h"
#include "image/yuv_image.h"

namespace {

// Beyond this many output pixels a run spends its time in the library's own loops, not in ours.
constexpr int64_t kLargestArea = int64_t{1} << 22;

constexpr ZRImageType kLayouts[] = {
    ZRImageType::kGray,          ZRImageType::kRgb,  ZRImageType::kNV21, ZRImageType::kNV12,
    ZRImageType::kI420,          ZRImageType::kYUYV, ZRImageType::kUYVY,
    static_cast<ZRImageType>(7),  // a code the reader refuses
};

// The bytes that a decoded picture of this size holds in this layout.
int64_t layoutBytes(ZRImageType layout, int64_t width, int64_t height) {
  switch (layout) {
    case ZRImageType::kGray:
      return width * height;
    case ZRImageType::kRgb:
      return 3 * width * height;
    case ZRImageType::kYUYV:
    case ZRImageType::kUYVY:
      return 2 * width * height;
    default:
      return width * height * 3 / 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 > UINT32_MAX) return 0;
  const ZRImageType layout = kLayouts[data[0] % std::size(kLayouts)];
  const uint32_t scaleNum = 1 + data[1] % 16;
  const uint8_t* stream = data + 2;
  const auto streamSize = static_cast<uint32_t>(size - 2);

  int32_t fullWidth = -1, fullHeight = -1;
  const bool sized = zrReadJpegSizeFromMemory(stream, streamSize, &fullWidth, &fullHeight) == 0;
  expect(sized || (fullWidth == 0 && fullHeight == 0), "a failed size query gives 0 x 0");
  const int64_t scaledArea = int64_t{fullWidth} * fullHeight * scaleNum * scaleNum / 64;
  if (sized && scaledArea > kLargestArea) return 0;

  int32_t width = -1, height = -1;
  uint8_t* picture = zrDecodeJpegScaled(stream, streamSize, scaleNum, 8, &width, &height,
                                        static_cast<int32_t>(layout));
  if (!picture) {
    expect(width == 0 && height == 0, "a failed decode gives 0 x 0");
    return 0;
  }
  expect(sized && width > 0 && height > 0, "a decoded stream has a size and is not empty");
  if (scaleNum == 8 && layout == ZRImageType::kGray) {
    expect(width == fullWidth && height == fullHeight,
           "a full-size grey decode has the file's size");
  }
  const int64_t bytes = layoutBytes(layout, width, height);
  volatile uint8_t last = 0;
  for (int64_t i = 0; i < bytes; ++i) last = picture[i];
  std::free(picture);
  return last & 0;
}
