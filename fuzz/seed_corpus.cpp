// Writes the fuzzers' first inputs into three new or emptied folders: small pictures of odd and
// even sizes in each layout that the library's own JPEG encoder and BMP writer take, and byte
// strings for the engine's fuzzer, which reads its geometry and calls from any bytes.
//
//   seed_corpus JPEG_FOLDER BMP_FOLDER ENGINE_FOLDER

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "image/bmp_files.h"
#include "image/jpeg_encoder.h"
#include "image/yuv_image.h"

namespace {

struct Size {
  int32_t width;
  int32_t height;
};

constexpr Size kSizes[] = {{1, 1}, {2, 2}, {9, 5}, {16, 16}, {33, 18}};

// Gradients with a little texture, so that every block has some detail to code.
std::vector<uint8_t> texture(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> pixels(bytes);
  uint32_t state = seed;
  for (size_t i = 0; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    pixels[i] = static_cast<uint8_t>(i * 7 + (state >> 28));
  }
  return pixels;
}

// The JPEG fuzzer reads a layout byte and a scale byte before the stream.
bool writeJpegSeeds(const std::string& folder) {
  const ZRImageType layouts[] = {ZRImageType::kRgb, ZRImageType::kNV21, ZRImageType::kI420,
                                 ZRImageType::kYUYV};
  int count = 0;
  for (const Size size : kSizes) {
    for (const ZRImageType layout : layouts) {
      const size_t bytes = layout == ZRImageType::kRgb ? size_t{3} * size.width * size.height
                                                       : size_t{2} * size.width * size.height;
      const std::vector<uint8_t> pixels = texture(bytes, static_cast<uint32_t>(count));
      int32_t streamSize = 0;
      uint8_t* stream = zrEncodeJpeg(pixels.data(), size.width, size.height, &streamSize,
                                     count % 2 == 0 ? 90 : 20, static_cast<int32_t>(layout));
      if (!stream) continue;
      std::vector<uint8_t> input = {static_cast<uint8_t>(count), static_cast<uint8_t>(count * 5)};
      input.insert(input.end(), stream, stream + streamSize);
      std::free(stream);
      const std::string path = folder + "/seed" + std::to_string(count++) + ".jpg";
      if (!writeFile(path, input.data(), input.size())) return false;
    }
  }
  return count > 0;
}

bool writeBmpSeeds(const std::string& folder) {
  int count = 0;
  for (const Size size : kSizes) {
    for (const int32_t bytesPerPixel : {1, 3, 4}) {
      const std::vector<uint8_t> pixels =
          texture(size_t{1} * bytesPerPixel * size.width * size.height, 99);
      const std::string path = folder + "/seed" + std::to_string(count++) + ".bmp";
      if (WriteBmpImage(path.c_str(), pixels.data(), size.width, size.height, bytesPerPixel,
                        count % 2) != 1) {
        return false;
      }
    }
  }
  return true;
}

bool writeEngineSeeds(const std::string& folder) {
  for (uint32_t seed = 0; seed < 8; ++seed) {
    const std::vector<uint8_t> bytes = texture(64 + 100 * size_t{seed}, seed * 7919u);
    const std::string path = folder + "/seed" + std::to_string(seed);
    if (!writeFile(path, bytes.data(), bytes.size())) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s JPEG_FOLDER BMP_FOLDER ENGINE_FOLDER\n", argv[0]);
    return 2;
  }
  // Inputs that earlier runs found are dropped, so that a run from a fixed seed repeats.
  for (const char* folder : {argv[1], argv[2], argv[3]}) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directories(folder, error)) {
      std::fprintf(stderr, "could not make %s\n", folder);
      return 1;
    }
  }
  if (!writeJpegSeeds(argv[1]) || !writeBmpSeeds(argv[2]) || !writeEngineSeeds(argv[3])) {
    std::fprintf(stderr, "could not write the seeds\n");
    return 1;
  }
  return 0;
}
