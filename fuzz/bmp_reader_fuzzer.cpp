// Feeds arbitrary files to the BMP readers: the header check, the pixel reader in both row
// orders, and the loader of RGB images.
//
// The input is the whole file. Pixels go into a buffer of exactly the size that the header check
// states, so that a reader writing past it is seen.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "image/bmp_files.h"
#include "image/int_and_rgb_images.h"

namespace {

// Beyond this many bytes of pixels a run spends its time failing to read, not in our code.
constexpr int32_t kLargestPixelBytes = 1 << 24;

// One file for the whole run, named as the loader wants it.
const std::string& scratchPath() {
  static const std::string path = [] {
    std::string name = "/tmp/lumenstack_bmp_fuzz_XXXXXX.bmp";
    const int descriptor = mkstemps(name.data(), 4);
    if (descriptor < 0) std::abort();
    close(descriptor);
    return name;
  }();
  return path;
}

void removeScratch() { std::remove(scratchPath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratchPath();
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  if (!writeFile(path, data, size)) return 0;

  int32_t width = -1, height = -1, bits = -1;
  const int32_t pixelBytes = CheckBmpImageInfo(path.c_str(), &width, &height, &bits);
  expect(pixelBytes >= 0, "the header check gives a size or 0");
  if (pixelBytes == 0 || pixelBytes > kLargestPixelBytes) return 0;
  expect(int64_t{width} * (bits / 8) * height == pixelBytes, "the size is the header's product");

  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pixelBytes)));
  if (!pixels) return 0;
  const int32_t flip = size % 2 == 0 ? 1 : 0;
  int32_t readWidth = -1, readHeight = -1, readBits = -1;
  if (ReadBmpImage(path.c_str(), pixels, &readWidth, &readHeight, &readBits, flip) == 1) {
    expect(readWidth == width && readHeight == height && readBits == bits,
           "the reader sees the header that the check saw");
  }
  std::free(pixels);

  ZRRgbImage* image = zrLoadBmpAsRgbImage(path.c_str());
  if (image) {
    expect(image->width == width && image->height == height && bits / 8 == 3,
           "the loader takes 24-bit files of the checked size");
    zrReleaseRgbImage(&image);
  }
  return 0;
}
