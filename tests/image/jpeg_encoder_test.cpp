/*
 * Checks the JPEG encoder by decoding its streams with plain libjpeg and comparing the pixels with
 * the source within a tolerance. smoothFrame lays out luma and chroma in one long row, encode
 * passes it to the encoder, decode unpacks the stream, and chromaSample looks up which source byte
 * a chroma sample came from. Other tests cover quality limits, the growth of the output buffer,
 * and failures, which must give a null stream, a size of 0 and one logged error.
 */
#include "image/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/intercept.h"
#include "support/memory_limit.h"
#include "support/planes.h"

namespace {

// A decoded picture: Y, Cb, Cr per pixel, the chroma repeated rather than interpolated.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  std::vector<uint8_t> samples;

  uint8_t at(int32_t x, int32_t y, int32_t c) const {
    return samples[(static_cast<size_t>(y) * width + x) * components + c];
  }
};

Decoded decode(const uint8_t* stream, int32_t size, J_COLOR_SPACE space = JCS_YCbCr) {
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, stream, static_cast<unsigned long>(size));
  jpeg_read_header(&decompress, TRUE);
  decompress.out_color_space = space;
  // Plain upsampling copies a stored chroma sample to the pixels it covers, so a decoded pixel can
  // be compared with a single source byte. Interpolation would mix in neighbouring blocks.
  decompress.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&decompress);
  // The output sizes are valid once jpeg_start_decompress has run, so the sample buffer is sized
  // here and not after the header.
  Decoded result{static_cast<int32_t>(decompress.output_width),
                 static_cast<int32_t>(decompress.output_height),
                 decompress.output_components,
                 {}};
  result.samples.resize(static_cast<size_t>(result.width) * result.height * result.components);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = result.samples.data() + static_cast<size_t>(decompress.output_scanline) *
                                               result.width * result.components;
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  return result;
}

// The size starts at -1, so a 0 after a failed encode was written by the encoder.
struct Stream {
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes{nullptr, &std::free};
  int32_t size = -1;
};

Stream encode(const TestPlane<>& src, int32_t width, int32_t height, int32_t quality,
              int32_t format) {
  Stream stream;
  stream.bytes.reset(zrEncodeJpeg(src.data, width, height, &stream.size, quality, format));
  return stream;
}

// Smooth content, which a JPEG of high quality keeps within a few levels.
TestPlane<> smoothFrame(int32_t width, int32_t height, int32_t chromaBytes) {
  TestPlane<> frame(width * height + chromaBytes, 1);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Luma stays within 40 to 209 and chroma within 60 to 177, clear of the ends of the byte
      // range where clipping would add error.
      frame.data[y * width + x] = static_cast<uint8_t>(40 + (7 * x + 5 * y) % 170);
    }
  }
  for (int32_t i = 0; i < chromaBytes; ++i) {
    frame.data[width * height + i] = static_cast<uint8_t>(60 + (i * 3) % 120);
  }
  return frame;
}

// Allowed difference in levels for one sample, since even quality 100 rounds in the colour and
// frequency transforms.
constexpr int32_t kTolerance = 6;

// What each layout stores as U and V for the 2 x 2 block at chroma position (cx, cy).
uint8_t chromaSample(const TestPlane<>& frame, int32_t width, int32_t height, int32_t format,
                     int32_t cx, int32_t cy, bool wantU) {
  const uint8_t* chroma = frame.data + width * height;
  switch (format) {
    case 8:
      return chroma[cy * width + 2 * cx + (wantU ? 1 : 0)];
    case 9:
      return chroma[cy * width + 2 * cx + (wantU ? 0 : 1)];
    // Formats 11 and 12 both land here. The encoder takes 12 as separate U and V planes, unlike
    // the decoder, which writes 12 as packed Y U Y V.
    default:
      return chroma[(wantU ? 0 : width * height / 4) + cy * (width / 2) + cx];
  }
}

TEST(JpegEncoder, YuvLayoutsDecodeToTheirPixelsAtAnySize) {
  for (const int32_t format : {8, 9, 11, 12}) {
    for (const auto& [width, height] :
         {std::pair(16, 16), std::pair(64, 48), std::pair(34, 18), std::pair(7, 5), std::pair(2, 2),
          std::pair(1, 1), std::pair(50, 1080 / 20)}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", " << width << " x " << height);
      // The V plane starts (w h) / 4 bytes after the U plane.
      const int32_t chromaBytes = format == 11 || format == 12
                                      ? width * height / 4 + (width / 2) * (height / 2)
                                      : width * (height / 2);
      // For 7 x 5 the planar V begins 35 / 4 = 8 bytes after U although U has 3 x 2 = 6 samples,
      // so two bytes go unused. The interleaved layouts keep a chroma row stride of the full
      // width, 7.
      const auto frame = smoothFrame(width, height, chromaBytes);
      const Stream stream = encode(frame, width, height, 100, format);
      ASSERT_NE(stream.bytes, nullptr);
      ASSERT_GT(stream.size, 0);
      const Decoded picture = decode(stream.bytes.get(), stream.size);
      ASSERT_EQ(std::pair(picture.width, picture.height), std::pair(width, height));
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          ASSERT_NEAR(picture.at(x, y, 0), frame.data[y * width + x], kTolerance) << x << ", " << y;
          // Without a full 2 x 2 block the source has no chroma, and the encoder must supply the
          // neutral 128.
          if (width < 2 || height < 2) {
            ASSERT_NEAR(picture.at(x, y, 1), 128, kTolerance);
            continue;
          }
          // An odd last column or row has no chroma of its own and takes that of the last block:
          // at width 7, x = 6 gives 3, held at 2.
          const int32_t cx = std::min(x / 2, width / 2 - 1), cy = std::min(y / 2, height / 2 - 1);
          ASSERT_NEAR(picture.at(x, y, 1), chromaSample(frame, width, height, format, cx, cy, true),
                      kTolerance)
              << x << ", " << y;
          ASSERT_NEAR(picture.at(x, y, 2),
                      chromaSample(frame, width, height, format, cx, cy, false), kTolerance)
              << x << ", " << y;
        }
      }
    }
  }
}

TEST(JpegEncoder, RgbPixelsComeBackAsRgb) {
  // Neighbouring channels lie 40 apart, far beyond the tolerance, so a swapped channel order
  // fails.
  const auto rgb = makePlane(3 * 24, 10, [](int x, int y) { return 50 + (x % 3) * 40 + y; });
  const Stream stream = encode(rgb, 24, 10, 100, 6);
  ASSERT_NE(stream.bytes, nullptr);
  const Decoded picture = decode(stream.bytes.get(), stream.size, JCS_RGB);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 24; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        ASSERT_NEAR(picture.at(x, y, c), rgb.at(3 * x + c, y), kTolerance);
      }
    }
  }
}

TEST(JpegEncoder, InitialBufferFollowsTheQualityAndStaysBounded) {
  // The figures fit pixels x (quality / 100)^5 with a floor of 3000000. At 80 the factor is
  // 0.32768 and gives 3932160; at 50 it is 0.03125, and the resulting 375000 is raised to the
  // floor.
  EXPECT_EQ(zrJpegInitialBufferSize(100, 4000, 3000), 12000000);
  EXPECT_EQ(zrJpegInitialBufferSize(80, 4000, 3000), 3932160);
  EXPECT_EQ(zrJpegInitialBufferSize(50, 4000, 3000), 3000000);
  // Far above 100 the figure would overflow; it is taken as 100.
  EXPECT_EQ(zrJpegInitialBufferSize(100000, 4000, 3000), 12000000);
  // This figure is beyond int32_t, so the size has to be computed in 64 bits.
  EXPECT_EQ(zrJpegInitialBufferSize(100, 60000, 60000), int64_t{3600000000});
}

// A quality outside 1 to 100 encodes as the nearer end, as the header says.
TEST(JpegEncoder, QualityOutsideOneToHundredTakesTheNearerEnd) {
  const auto frame = smoothFrame(48, 32, 48 * 16);
  const auto bytes = [&](int32_t quality) {
    const Stream stream = encode(frame, 48, 32, quality, 8);
    EXPECT_NE(stream.bytes, nullptr) << quality;
    // A failed encode has size 0 and so yields an empty vector, not a range read from null.
    return std::vector<uint8_t>(stream.bytes.get(), stream.bytes.get() + std::max(stream.size, 0));
  };
  const std::vector<uint8_t> lowest = bytes(1), highest = bytes(100);
  // Were the two ends equal, the comparisons below could not tell which one a quality was moved
  // to.
  EXPECT_NE(lowest, highest);
  for (const int32_t quality : {0, -5, INT_MIN}) EXPECT_EQ(bytes(quality), lowest) << quality;
  for (const int32_t quality : {101, 150, INT_MAX}) EXPECT_EQ(bytes(quality), highest) << quality;
}

TEST(JpegEncoder, StreamLargerThanTheFirstBufferComesBackWhole) {
  constexpr int32_t kWidth = 1600, kHeight = 1200;
  // Noise compresses badly, which pushes the stream past the first buffer.
  const auto frame = randomPlane(kWidth * kHeight * 3 / 2, 1, 7);
  const Stream stream = encode(frame, kWidth, kHeight, 100, 8);
  ASSERT_NE(stream.bytes, nullptr);
  // 1600 x 1200 pixels at quality 100 start at the 3000000 floor. This assertion makes sure that
  // the buffer really had to grow.
  ASSERT_GT(stream.size, zrJpegInitialBufferSize(100, kWidth, kHeight));
  const Decoded picture = decode(stream.bytes.get(), stream.size);
  EXPECT_EQ(picture.height, kHeight);
  int64_t error = 0;
  // Samples luma at every 97th pixel and checks the mean error, which a lost or misplaced stretch
  // of the stream would raise.
  for (int32_t i = 0; i < kWidth * kHeight; i += 97) {
    error += std::abs(picture.samples[3 * static_cast<size_t>(i)] - frame.data[i]);
  }
  EXPECT_LT(error / (kWidth * kHeight / 97), 3);
}

// The first buffer is only a guess at the stream's length. When the system cannot give that much,
// the stream starts in a small buffer and grows, as it would if the guess had been too small.
TEST(JpegEncoder, EncodingGoesOnWhenTheFirstBufferCannotBeHad) {
  constexpr int32_t kWidth = 640, kHeight = 480;
  // The first request must exceed the 2000000 limit below, or the fallback would not be reached.
  ASSERT_EQ(zrJpegInitialBufferSize(90, kWidth, kHeight), 3000000);
  const auto frame = smoothFrame(kWidth, kHeight, kWidth * kHeight / 2);
  // Less room than the first buffer asks for, but plenty for the stream itself.
  const LimitedRun run = runWithDataLimit(2000000, [&] {
    int32_t size = 0;
    uint8_t* stream = zrEncodeJpeg(frame.data, kWidth, kHeight, &size, 90, 8);
    // A complete JPEG opens with FF D8 and closes with FF D9, so a stream cut short while growing
    // fails here.
    const bool whole = stream && size > 0 && stream[0] == 0xFF && stream[1] == 0xD8 &&
                       stream[size - 2] == 0xFF && stream[size - 1] == 0xD9;
    std::free(stream);
    return whole;
  });
  if (run == LimitedRun::kNoLimit) GTEST_SKIP() << "no data limit holds here";
  EXPECT_EQ(run, LimitedRun::kHeld);
}

TEST(JpegEncoder, FailuresGiveNullSizeZeroAndOneLogLine) {
  const auto frame = smoothFrame(16, 16, 128);
  // The frame holds 384 bytes, so 70000 x 2 has to be refused before pixels are read. That width
  // is over libjpeg's limit of 65500.
  for (const auto& [width, height] : {std::pair(0, 16), std::pair(16, 0), std::pair(70000, 2)}) {
    const LogCapture log;
    const Stream stream = encode(frame, width, height, 90, 8);
    EXPECT_EQ(stream.bytes, nullptr);
    EXPECT_EQ(stream.size, 0);
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains("jpeg error: "));
  }
  // Running out of the row buffers' memory at any point leaves nothing behind, and says so once.
  refuseEachAllocation([&](const AllocationWatch& watch) {
    const LogCapture log;
    const Stream stream = encode(frame, 10, 16, 90, 9);
    // Checked both ways: a refusal must give null, and a run without one must succeed.
    EXPECT_EQ(stream.bytes == nullptr, watch.refusedAny());
    EXPECT_EQ(stream.size == 0, watch.refusedAny());
    EXPECT_EQ(log.errorCount(), watch.refusedAny() ? 1 : 0);
  });
}

TEST(JpegEncoder, FileWriterReportsEachFailure) {
  const auto frame = smoothFrame(16, 16, 128);
  const auto path = std::filesystem::temp_directory_path() / "lumenstack_jpeg_writer_test.jpg";
  EXPECT_EQ(zrWriteJpegFile(path.c_str(), frame.data, 16, 16, 90, 8), 0);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(4096);
  // Trims the buffer to the number of bytes read.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  std::filesystem::remove(path);
  EXPECT_EQ(decode(bytes.data(), static_cast<int32_t>(bytes.size())).width, 16);

  EXPECT_EQ(zrWriteJpegFile("/nonexistent-directory/x.jpg", frame.data, 16, 16, 90, 8), -1);
  // This device opens normally and fails on writing. Buffered output may report that only when it
  // is flushed or closed, so the writer has to check those steps too.
  EXPECT_EQ(zrWriteJpegFile("/dev/full", frame.data, 16, 16, 90, 8), -1);
  const LogCapture log;
  EXPECT_EQ(zrWriteJpegFile(path.c_str(), frame.data, 0, 16, 90, 8), -1);
  // The file was removed above, so its absence shows that a failed encode leaves none behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
