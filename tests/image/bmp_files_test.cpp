/*
 * Round-trips small images through the BMP writer, header check, reader and RGB image helpers,
 * then feeds them damaged files that must be refused. The fixture hands out temporary paths and
 * remembers them, and its destructor deletes the files, so cleanup also happens when a failed
 * ASSERT ends a test early. Tests write random pixels and compare either raw file bytes or the
 * pixels read back. Damaged files are made by patching or cutting one good file in memory.
 */
#include "image/bmp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/intercept.h"
#include "support/planes.h"

namespace {

class BmpFiles : public testing::Test {
 protected:
  // The path is recorded before a file exists there. The process id keeps test programs that run
  // at the same time from using each other's files.
  std::string pathFor(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumenstack_bmp_" + std::to_string(::getpid()) + "_" + name);
    paths_.push_back(path);
    return path.string();
  }
  ~BmpFiles() override {
    // A path can be listed several times or never have been created; remove then returns false
    // without throwing.
    for (const auto& path : paths_) std::filesystem::remove(path);
  }

  static std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once, and opening it truncates what an earlier case left there.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::vector<std::filesystem::path> paths_;
};

TEST_F(BmpFiles, WriterPadsRowsAndLeavesThePixelsAlone) {
  const auto pixels = randomPlane(15, 2, 1);  // 5 x 2 at 3 bytes per pixel.
  const TestPlane<> before(pixels);
  const std::string path = pathFor("five.bmp");
  ASSERT_EQ(WriteBmpImage(path.c_str(), pixels.data, 5, 2, 3, 1), 1);
  EXPECT_TRUE(samePixels(pixels, before));
  const auto bytes = bytesOf(path);
  // A row of 15 bytes is padded to 16, so the size is 54 header bytes + 2 * 16 = 86.
  ASSERT_EQ(bytes.size(), 86u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[2], 86);
  // The bottom row comes first, B, G, R, then one pad byte.
  EXPECT_EQ(bytes[54], pixels.at(2, 1));
  EXPECT_EQ(bytes[56], pixels.at(0, 1));
  EXPECT_EQ(bytes[69], 0);

  TestPlane<> readBack(15, 2);
  int32_t width = 0, height = 0, bits = 0;
  // The header check returns the pixel bytes without row pads: 5 * 2 * 3 = 30.
  EXPECT_EQ(CheckBmpImageInfo(path.c_str(), &width, &height, &bits), 30);
  EXPECT_EQ(ReadBmpImage(path.c_str(), readBack.data, &width, &height, &bits, 1), 1);
  EXPECT_EQ(std::tuple(width, height, bits), std::tuple(5, 2, 24));
  EXPECT_TRUE(samePixels(readBack, pixels));
  // With a last argument of 0 the file order is kept, so the first byte is the blue of the bottom
  // left pixel.
  EXPECT_EQ(ReadBmpImage(path.c_str(), readBack.data, &width, &height, &bits, 0), 1);
  EXPECT_EQ(readBack.at(0, 0), pixels.at(2, 1));

  // On Linux /dev/full opens normally but fails writes for lack of space, so the writer must
  // report errors that come after a successful open.
  EXPECT_EQ(WriteBmpImage("/dev/full", pixels.data, 5, 2, 3, 1), 0);
}

// A 32-bit file is read and flipped as whole 4-byte pixels, without exchanging bytes.
TEST_F(BmpFiles, OtherDepthsFlipRowsOnly) {
  const auto pixels = randomPlane(12, 3, 2);
  const std::string path = pathFor("deep.bmp");
  ASSERT_EQ(WriteBmpImage(path.c_str(), pixels.data, 3, 3, 4, 0), 1);
  TestPlane<> readBack(12, 3);
  int32_t width = 0, height = 0, bits = 0;
  ASSERT_EQ(ReadBmpImage(path.c_str(), readBack.data, &width, &height, &bits, 1), 1);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(readBack.at(x, y), pixels.at(x, 2 - y));
  }
}

TEST_F(BmpFiles, DoubtfulHeadersAreRefused) {
  const auto pixels = randomPlane(6, 2, 3);
  const std::string good = pathFor("good.bmp");
  ASSERT_EQ(WriteBmpImage(good.c_str(), pixels.data, 2, 2, 3, 0), 1);
  const auto bytes = bytesOf(good);
  const auto withField = [&](size_t offset, std::vector<uint8_t> value) {
    auto copy = bytes;
    std::copy(value.begin(), value.end(), copy.begin() + static_cast<ptrdiff_t>(offset));
    return copy;
  };
  // Fields are little-endian: the negative height is -2. The 64-bit case sets both sides to
  // 2147483647 and the depth to 0x7FF8, or 4095 bytes per pixel, for a product near 2^74. Short
  // data loses the last pixel byte as well as the two pads after it.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    // True where the header check itself must fail; the reader and the loader must refuse the file
    // either way.
    bool headerFails;
  } cases[] = {
      {"no signature", withField(0, {'X', 'M'}), true},
      {"width 0", withField(18, {0, 0, 0, 0}), true},
      {"negative height", withField(22, {0xFE, 0xFF, 0xFF, 0xFF}), true},
      {"depth 0", withField(28, {0, 0}), true},
      {"too large", withField(18, {0xFF, 0xFF, 0xFF, 0x7F}), true},
      {"product beyond 64 bits",
       withField(18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0xF8, 0x7F}), true},
      {"compressed", withField(30, {1, 0, 0, 0}), false},
      {"pixels elsewhere", withField(10, {60, 0, 0, 0}), false},
      {"short data", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3), false},
      {"short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pathFor("bad.bmp");
    writeBytes(path, c.file);
    int32_t width = 0, height = 0, bits = 0;
    EXPECT_EQ(CheckBmpImageInfo(path.c_str(), &width, &height, &bits) == 0, c.headerFails);
    TestPlane<> buffer(6, 2);
    EXPECT_EQ(ReadBmpImage(path.c_str(), buffer.data, &width, &height, &bits, 1), 0);
    EXPECT_EQ(zrLoadBmpAsRgbImage(path.c_str()), nullptr);
  }
  int32_t width = 0, height = 0, bits = 0;
  EXPECT_EQ(CheckBmpImageInfo(pathFor("missing.bmp").c_str(), &width, &height, &bits), 0);
  TestPlane<> buffer(6, 2);
  EXPECT_EQ(ReadBmpImage(pathFor("missing.bmp").c_str(), buffer.data, &width, &height, &bits, 1),
            0);
  EXPECT_EQ(ReadBmpImage(nullptr, buffer.data, &width, &height, &bits, 1), 0);
  EXPECT_EQ(zrLoadBmpAsRgbImage(pathFor("missing.bmp").c_str()), nullptr);
}

TEST_F(BmpFiles, RgbImagesSaveAndLoadByName) {
  const AllocationWatch watch;
  ZRRgbImage* image = zrCreateRgbImage(7, 3, ZRRgbFormat::kRgb8);
  const auto pixels = randomPlane(21, 3, 4);
  std::copy(pixels.begin(), pixels.end(), image->data);
  const std::string upper = pathFor("IMAGE.BMP");
  EXPECT_EQ(zrSaveRgbImageAsBmp(image, upper.c_str()), 1);
  EXPECT_EQ(zrSaveRgbImageAsBmp(image, pathFor("image.png").c_str()), 0);
  ZRRgbImage* loaded = zrLoadBmpAsRgbImage(upper.c_str());
  ASSERT_NE(loaded, nullptr);
  // Rows in memory have no pads: 7 * 3 = 21, although the file pads them to 24.
  EXPECT_EQ(std::tuple(loaded->width, loaded->height, loaded->stride), std::tuple(7, 3, 21));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), loaded->data));
  image->format = ZRRgbFormat::kFourBytes;
  EXPECT_EQ(zrSaveRgbImageAsBmp(image, pathFor("four.bmp").c_str()), 0);
  zrReleaseRgbImage(&image);
  zrReleaseRgbImage(&loaded);
  ZRTriple32Image* triple = zrCreateTriple32Image(2, 2);
  // Index 11 is the last of 2 * 2 * 3 values, so the write touches the end of the allocation.
  triple->data[11] = 1;
  zrReleaseTriple32Image(&triple);
  EXPECT_EQ(triple, nullptr);
  EXPECT_EQ(watch.liveBlocks(), 0);
}

}  // namespace
