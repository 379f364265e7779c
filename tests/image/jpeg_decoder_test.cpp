/*
 * Checks the JPEG decoder against streams that libjpeg or the project's own encoder makes on the
 * spot, so no picture files are needed. encodeSamples and encodeWithLibrary build a stream,
 * decodeAs runs the decoder on it, and libraryYcc decodes it a second time with plain libjpeg to
 * give reference samples. The tests cover the size and byte order of the output layouts, neutral
 * chroma for grey files, and the rule that a failure gives a null image and zero sizes. Several of
 * them patch header bytes in a valid stream to reach one particular failure.
 */
#include "image/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "base/log.h"
#include "image/jpeg_encoder.h"
#include "support/intercept.h"
#include "support/memory_limit.h"
#include "support/planes.h"

namespace {

using Owned = std::unique_ptr<uint8_t, decltype(&std::free)>;

// A JPEG of `components` interleaved samples a pixel, encoded with the library itself from the
// colour space `given` into the colour space `stored`.
std::vector<uint8_t> encodeSamples(const uint8_t* samples, int32_t width, int32_t height,
                                   int components, J_COLOR_SPACE given, J_COLOR_SPACE stored) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  // With a null buffer and zero size, jpeg_mem_dest allocates the output itself and enlarges it as
  // needed. Destroying the compressor does not release that memory, so it is copied into the
  // vector and freed below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compress, &buffer, &size);
  compress.image_width = static_cast<JDIMENSION>(width);
  compress.image_height = static_cast<JDIMENSION>(height);
  compress.input_components = components;
  compress.in_color_space = given;
  // The defaults depend on in_color_space, so that must be set first. They also choose the stored
  // colour space, which is why jpeg_set_colorspace follows: for CMYK input the default would stay
  // CMYK and not become YCCK.
  jpeg_set_defaults(&compress);
  jpeg_set_colorspace(&compress, stored);
  jpeg_set_quality(&compress, 100, TRUE);
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    // JSAMPROW is not const, though the compressor just reads from the row.
    JSAMPROW row = const_cast<uint8_t*>(samples) +
                   static_cast<size_t>(compress.next_scanline) * width * components;
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::vector<uint8_t> stream(buffer, buffer + size);
  std::free(buffer);
  return stream;
}

// A JPEG of the given size, encoded with the library itself: grey, or colour from RGB.
std::vector<uint8_t> encodeWithLibrary(const TestPlane<>& pixels, int32_t width, int32_t height,
                                       bool colour) {
  // Rows are taken as tightly packed, so a colour plane must be 3 x width samples wide.
  return colour ? encodeSamples(pixels.data, width, height, 3, JCS_RGB, JCS_YCbCr)
                : encodeSamples(pixels.data, width, height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE);
}

// The sizes start at -1, so a test that finds 0 after a failure knows the decoder wrote it.
struct Result {
  Owned image{nullptr, &std::free};
  int32_t width = -1;
  int32_t height = -1;
};

// Scales by num / 8, so the default of 8 keeps full size and 4 halves it.
Result decodeAs(const std::vector<uint8_t>& stream, int32_t format, uint32_t num = 8) {
  Result result;
  result.image.reset(zrDecodeJpegScaled(stream.data(), static_cast<uint32_t>(stream.size()), num, 8,
                                        &result.width, &result.height, format));
  return result;
}

TEST(JpegDecoder, ColourFileDecodesIntoEachLayout) {
  // Equal R, G and B of 128 give Y, Cb and Cr of 128 as well, so one expected value serves the
  // bytes of grey, RGB and YUV layouts alike.
  const TestPlane<> grey(7 * 3, 5, 128);
  const auto stream = encodeWithLibrary(grey, 7, 5, true);
  // The 7 x 5 picture loses its odd column in the YUV layouts, and its odd row too where chroma is
  // halved vertically. That gives 6 x 4 x 3 / 2 = 36 bytes for formats 8, 9 and 11, and 6 x 5 x 2
  // = 60 for 12 and 13. Grey and RGB keep the full size: 35 and 105 bytes.
  const struct {
    int32_t format, width, height;
    size_t bytes;
  } cases[] = {{8, 6, 4, 36},  {9, 6, 4, 36},  {11, 6, 4, 36}, {1, 7, 5, 35},
               {6, 7, 5, 105}, {12, 6, 5, 60}, {13, 6, 5, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const Result result = decodeAs(stream, c.format);
    ASSERT_NE(result.image, nullptr);
    EXPECT_EQ(std::pair(result.width, result.height), std::pair(c.width, c.height));
    for (size_t i = 0; i < c.bytes; ++i) ASSERT_NEAR(result.image.get()[i], 128, 2) << i;
  }
  int32_t width = 0, height = 0;
  EXPECT_EQ(zrReadJpegSizeFromMemory(stream.data(), static_cast<uint32_t>(stream.size()), &width,
                                     &height),
            0);
  EXPECT_EQ(std::pair(width, height), std::pair(7, 5));
  // Scaling by 4 / 8 rounds up: 3.5 becomes 4 and 2.5 becomes 3.
  const Result half = decodeAs(stream, 6, 4);
  EXPECT_EQ(std::pair(half.width, half.height), std::pair(4, 3));
}

TEST(JpegDecoder, ColourPixelsArriveWhereTheLayoutPutsThem) {
  // Columns of one colour each: the YUV means of 2 x 2 blocks are those of the column pairs.
  const auto rgb = makePlane(3 * 32, 16, [](int x, int) { return (x / 3) % 2 ? 200 : 40; });
  const auto stream = encodeWithLibrary(rgb, 32, 16, true);
  const Result nv21 = decodeAs(stream, 8), nv12 = decodeAs(stream, 9),
               packed = decodeAs(stream, 12);
  ASSERT_TRUE(nv21.image && nv12.image && packed.image);
  // The interleaved chroma begins right after the 32 x 16 luma bytes.
  const uint8_t* chroma21 = nv21.image.get() + 32 * 16;
  const uint8_t* chroma12 = nv12.image.get() + 32 * 16;
  EXPECT_EQ(chroma21[0], chroma12[1]);
  EXPECT_EQ(chroma21[1], chroma12[0]);
  EXPECT_NEAR(nv21.image.get()[1], 200, 4);
  EXPECT_NEAR(nv21.image.get()[0], 40, 4);
  EXPECT_EQ(packed.image.get()[0], nv21.image.get()[0]);
  // Format 12 has its luma in the even bytes, so pixel 1 sits at offset 2 there but at offset 1 in
  // the separate luma plane.
  EXPECT_EQ(packed.image.get()[2], nv21.image.get()[1]);
}

// The library's own Y, Cb, Cr samples of a stream, three per pixel, decoded as the decoder does.
std::vector<uint8_t> libraryYcc(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
  jpeg_decompress_struct decompress{};
  jpeg_error_mgr errors{};
  decompress.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&decompress, TRUE);
  // Reading the header resets the output colour space, so this has to come after it and before
  // jpeg_start_decompress. The other settings stay at their defaults, because the exact
  // comparisons made with these samples hold only while both decodes upsample chroma alike.
  decompress.out_color_space = JCS_YCbCr;
  jpeg_start_decompress(&decompress);
  std::vector<uint8_t> samples(static_cast<size_t>(3) * width * height);
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW row = samples.data() + static_cast<size_t>(decompress.output_scanline) * 3 * width;
    jpeg_read_scanlines(&decompress, &row, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  return samples;
}

// Each layout's chroma averages the library's samples: 2 x 2 blocks for 4:2:0 and pixel pairs for
// 4:2:2, both truncated; an odd last column or row is dropped.
TEST(JpegDecoder, ChromaAveragesTheLibrarysSamples) {
  for (const auto& [width, height] : {std::pair(34, 18), std::pair(7, 5)}) {
    const auto rgb = randomPlane(3 * width, height, width);
    const auto stream = encodeWithLibrary(rgb, width, height, true);
    const auto ycc = libraryYcc(stream, width, height);
    const auto at = [&](int32_t x, int32_t y, int32_t c) {
      return int32_t{ycc[(static_cast<size_t>(y) * width + x) * 3 + c]};
    };
    // These are the even sizes left after dropping an odd column or row: 7 x 5 becomes 6 x 4.
    const int32_t w = width / 2 * 2, h = height / 2 * 2;
    for (const int32_t format : {8, 9, 11, 12, 13}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " format " << format);
      const Result result = decodeAs(stream, format);
      ASSERT_NE(result.image, nullptr);
      const uint8_t* bytes = result.image.get();
      if (format >= 12) {
        ASSERT_EQ(std::pair(result.width, result.height), std::pair(w, height));
        // Each group of four bytes holds two pixels: Y U Y V in format 12 and U Y V Y in format
        // 13.
        const int32_t luma0 = format == 12 ? 0 : 1, cb = format == 12 ? 1 : 0;
        // This runs to height and not h, because 4:2:2 halves chroma across but not down: the
        // fifth row of 7 x 5 is still there.
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t j = 0; j < w / 2; ++j) {
            const uint8_t* group = bytes + static_cast<size_t>(y) * 2 * w + 4 * j;
            ASSERT_EQ(group[luma0], at(2 * j, y, 0));
            ASSERT_EQ(group[luma0 + 2], at(2 * j + 1, y, 0));
            ASSERT_EQ(group[cb], (at(2 * j, y, 1) + at(2 * j + 1, y, 1)) >> 1);
            ASSERT_EQ(group[cb + 2], (at(2 * j, y, 2) + at(2 * j + 1, y, 2)) >> 1);
          }
        }
        continue;
      }
      ASSERT_EQ(std::pair(result.width, result.height), std::pair(w, h));
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(bytes[y * w + x], at(x, y, 0));
      }
      const uint8_t* chroma = bytes + w * h;
      for (int32_t k = 0; k < h / 2; ++k) {
        for (int32_t j = 0; j < w / 2; ++j) {
          // Sums the four samples of a block before shifting, so the cut happens once: 1 + 2 + 2 +
          // 2 = 7 gives 1.
          const auto mean = [&](int32_t c) {
            return (at(2 * j, 2 * k, c) + at(2 * j + 1, 2 * k, c) + at(2 * j, 2 * k + 1, c) +
                    at(2 * j + 1, 2 * k + 1, c)) >>
                   2;
          };
          const int32_t u = mean(1), v = mean(2);
          // Format 11 stores a whole U plane of w x h / 4 bytes and then the V plane. For 6 x 4, U
          // takes bytes 24 to 29 and V bytes 30 to 35.
          if (format == 11) {
            ASSERT_EQ(chroma[k * (w / 2) + j], u);
            ASSERT_EQ(chroma[w * h / 4 + k * (w / 2) + j], v);
          } else {
            // Formats 8 and 9 interleave the two, V first in 8 and U first in 9, so a chroma row
            // is w bytes long.
            ASSERT_EQ(chroma[k * w + 2 * j], format == 8 ? v : u);
            ASSERT_EQ(chroma[k * w + 2 * j + 1], format == 8 ? u : v);
          }
        }
      }
    }
  }
}

TEST(JpegDecoder, GreyFileGetsNeutralChroma) {
  // One row is enough for the packed layouts, while a 4:2:0 layout would round its height down to
  // 0.
  const TestPlane<> samples(2, 1, {10, 20});
  const auto stream = encodeWithLibrary(samples, 2, 1, false);
  const Result packed = decodeAs(stream, 13);
  ASSERT_NE(packed.image, nullptr);
  const uint8_t* bytes = packed.image.get();
  EXPECT_EQ(bytes[0], 128);
  EXPECT_NEAR(bytes[1], 10, 1);
  EXPECT_EQ(bytes[2], 128);
  EXPECT_NEAR(bytes[3], 20, 1);

  const auto frame = randomPlane(8, 4, 1);
  const Result nv12 = decodeAs(encodeWithLibrary(frame, 8, 4, false), 9);
  ASSERT_NE(nv12.image, nullptr);
  // The 8 x 4 luma fills bytes 0 to 31, and the 16 chroma bytes after it must be neutral.
  for (int32_t i = 32; i < 48; ++i) EXPECT_EQ(nv12.image.get()[i], 128);
  const Result rgb = decodeAs(encodeWithLibrary(frame, 8, 4, false), 6);
  ASSERT_NE(rgb.image, nullptr);
  const Result grey = decodeAs(encodeWithLibrary(frame, 8, 4, false), 1);
  ASSERT_NE(grey.image, nullptr);
  // JPEG is lossy, so the grey result may differ from the source by 2. The RGB and NV12 results
  // come from an identical stream and must match the grey one exactly.
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_NEAR(grey.image.get()[i], frame.data[i], 2) << i;
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(rgb.image.get()[3 * i + c], grey.image.get()[i]);
    EXPECT_EQ(nv12.image.get()[i], grey.image.get()[i]);
  }
  const Result yuyv = decodeAs(stream, 12);
  ASSERT_NE(yuyv.image, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(yuyv.image.get(), yuyv.image.get() + 4),
            (std::vector<uint8_t>{packed.image.get()[1], 128, packed.image.get()[3], 128}));
}

// A four-channel file stored as YCCK, C = M = Y = value everywhere: its grey picture is 255 minus
// the stored luma, which for equal C, M and Y gives the value back.
TEST(JpegDecoder, GreyOfAYcckFileInvertsItsLuma) {
  constexpr int32_t kWidth = 24, kHeight = 8;
  // The highest value is 40 + 6 x 23 + 7 = 185, which fits a byte.
  const auto value = [](int32_t x, int32_t y) { return 40 + 6 * x + y; };
  std::vector<uint8_t> cmyk;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const auto level = static_cast<uint8_t>(value(x, y));
      // A level of 40 is stored as luma 255 - 40 = 215 and is inverted back to 40. The constant K
      // of 200 plays no part in the expected grey.
      cmyk.insert(cmyk.end(), {level, level, level, 200});
    }
  }
  const std::vector<uint8_t> stream =
      encodeSamples(cmyk.data(), kWidth, kHeight, 4, JCS_CMYK, JCS_YCCK);

  const Result grey = decodeAs(stream, 1);
  ASSERT_NE(grey.image, nullptr);
  EXPECT_EQ(std::pair(grey.width, grey.height), std::pair(kWidth, kHeight));
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      EXPECT_NEAR(grey.image.get()[y * kWidth + x], value(x, y), 3) << x << ", " << y;
    }
  }
}

TEST(JpegDecoder, BadInputGivesNullAndZeroSizes) {
  const auto frame = randomPlane(3 * 16, 16, 2);
  const auto stream = encodeWithLibrary(frame, 16, 16, true);
  {
    const LogCapture log;
    const Result unsupported = decodeAs(stream, 4);
    EXPECT_EQ(unsupported.image, nullptr);
    EXPECT_EQ(std::pair(unsupported.width, unsupported.height), std::pair(0, 0));
    EXPECT_TRUE(log.contains("jpeg error: unsupported format (4)"));
  }
  // A header that promises 65500 x 65500 pixels, a truncated stream, garbage, and a picture that
  // rounds down to nothing.
  auto huge = stream;
  // After the FF C0 marker come a two-byte length and the sample precision, so height sits at i +
  // 5 and width at i + 7, high byte first. 0xFFDC is 65500, the largest dimension libjpeg accepts,
  // and its square is more than an int32_t can count.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0xFF;
      huge[i + 6] = huge[i + 8] = 0xDC;
      break;
    }
  }
  const std::vector<uint8_t> truncated(stream.begin(), stream.begin() + 200);
  const std::vector<uint8_t> garbage(300, 0x55);
  const auto column = encodeWithLibrary(randomPlane(3, 9, 3), 1, 9, true);
  // Every row decodes, and only the end of the stream, a second frame header, is corrupt.
  auto corruptTail = stream;
  for (size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
      const auto header = stream.begin() + static_cast<ptrdiff_t>(i);
      // The segment's length field counts itself but not the two marker bytes, hence the added 2.
      // With three components it reads 8 + 3 x 3 = 17, so 19 bytes are copied.
      const ptrdiff_t length = 2 + (stream[i + 2] << 8 | stream[i + 3]);
      // The copy goes in just before the closing two-byte end marker. The source iterators belong
      // to stream and not to corruptTail, because the insertion may move corruptTail's storage.
      // The library meets this second header when it finishes, after the rows are out, so the
      // decoder must still discard a complete picture.
      corruptTail.insert(corruptTail.end() - 2, header, header + length);
      break;
    }
  }
  // std::as_const gives the list elements one pointer type. The non-const vectors would otherwise
  // yield a different type, and the list could not be deduced.
  for (const std::vector<uint8_t>* bad :
       {&std::as_const(huge), &truncated, &garbage, &column, &std::as_const(corruptTail)}) {
    for (const int32_t format : {1, 8, 12}) {
      // A width of 1 rounds down to 0 in format 8, whereas format 1 has no such rounding and could
      // return the 1 x 9 picture.
      if (bad == &column && format != 8) continue;
      const LogCapture log;
      const Result result = decodeAs(*bad, format);
      if (bad == &truncated && result.image) continue;  // The library may pad a short scan.
      EXPECT_EQ(result.image, nullptr) << format;
      EXPECT_EQ(std::pair(result.width, result.height), std::pair(0, 0));
    }
  }
  // Nonzero starting values show that a failure overwrites the sizes with 0.
  int32_t width = 5, height = 5;
  const LogCapture log;
  EXPECT_EQ(zrReadJpegSizeFromMemory(garbage.data(), 300, &width, &height), 1);
  EXPECT_EQ(std::pair(width, height), std::pair(0, 0));
  EXPECT_EQ(zrReadJpegSizeFromFile("/nonexistent.jpg", &width, &height), 1);
  EXPECT_EQ(zrReadJpegFile("/nonexistent.jpg", &width, &height, 8), nullptr);
  // This path opens, unlike the one above, but yields no bytes.
  EXPECT_EQ(zrReadJpegFile("/dev/null", &width, &height, 8), nullptr);
}

// A stream cut inside its scan is padded by the library, which warns once; the picture comes back.
TEST(JpegDecoder, AStreamCutInItsScanDecodesWithOneWarning) {
  const auto stream = encodeWithLibrary(randomPlane(3 * 32, 32, 5), 32, 32, true);
  // Finds the FF DA marker that opens the scan, so that the cut falls in pixel data and not in the
  // tables before it.
  size_t scan = 0;
  while (scan + 1 < stream.size() && !(stream[scan] == 0xFF && stream[scan + 1] == 0xDA)) ++scan;
  ASSERT_LT(scan + 100, stream.size());
  // Cuts halfway between the scan marker and the end: a scan at 600 in a stream of 2600 bytes
  // would be cut at 1600.
  const std::vector<uint8_t> cut(stream.begin(), stream.begin() + (scan + stream.size()) / 2);
  const LogCapture log;
  const Result result = decodeAs(cut, 8);
  ASSERT_NE(result.image, nullptr);
  EXPECT_EQ(std::pair(result.width, result.height), std::pair(32, 32));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, kLogWarning);
  // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
  EXPECT_EQ(lines[0].text.rfind("jpeg warning: ", 0), 0u) << lines[0].text;
}

// A header of 30000 x 30000 pixels asks for 900 MB of grey samples, more than the child process
// may take: the decode gives null, with the message, and zero sizes.
TEST(JpegDecoder, AResultThatCannotBeAllocatedGivesNull) {
  auto large = encodeWithLibrary(randomPlane(3 * 16, 16, 7), 16, 16, true);
  for (size_t i = 0; i + 8 < large.size(); ++i) {
    if (large[i] == 0xFF && large[i + 1] == 0xC0) {
      // 30000 is 0x7530, written high byte first as 0x75 and 0x30.
      large[i + 5] = large[i + 7] = 30000 >> 8;
      large[i + 6] = large[i + 8] = 30000 & 0xFF;
      break;
    }
  }
  // The body runs in a child process, where a failed expectation would not reach this test, so its
  // checks are folded into one returned bool.
  const LimitedRun run = runWithDataLimit(64 << 20, [&] {
    const LogCapture log;
    const Result result = decodeAs(large, 1);
    return !result.image && result.width == 0 && result.height == 0 &&
           log.contains("jpeg error: memory allocation failed");
  });
  if (run == LimitedRun::kNoLimit) GTEST_SKIP() << "no data limit holds here";
  EXPECT_EQ(run, LimitedRun::kHeld);
}

TEST(JpegDecoder, FilesDecodeLikeMemory) {
  // 24 x 8 = 192 bytes is one 16 x 8 frame with its chroma, 128 + 64.
  const auto frame = randomPlane(24, 8, 4);
  int32_t size = 0;
  Owned stream(zrEncodeJpeg(frame.data, 16, 8, &size, 90, 8), &std::free);
  ASSERT_NE(stream, nullptr);
  // The process id keeps test runs that overlap from sharing a file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("lumenstack_jpeg_" + std::to_string(::getpid()) + ".jpg");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.get()), size);
  int32_t width = 0, height = 0;
  EXPECT_EQ(zrReadJpegSizeFromFile(path.c_str(), &width, &height), 0);
  EXPECT_EQ(std::pair(width, height), std::pair(16, 8));
  Owned fromFile(zrReadJpegFile(path.c_str(), &width, &height, 11), &std::free);
  Owned fromMemory(zrDecodeJpeg(stream.get(), static_cast<uint32_t>(size), &width, &height, 11),
                   &std::free);
  // Removed before the assertion, since a failing ASSERT returns at once and would leave the file
  // behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(fromFile && fromMemory);
  EXPECT_TRUE(std::equal(fromFile.get(), fromFile.get() + 192, fromMemory.get()));
}

}  // namespace
