/*
 * Checks the functions that take the chroma of an image apart into U and V planes: full size,
 * averaged to half size, cropped, and in 16 bits, together with the splits that share out their
 * rows. A frame of random bytes serves as the source, and the expected samples are computed from
 * the layout's own address formula. Destinations filled with a known value show which bytes were
 * left alone. Most work is run with several core counts or in several bands, which must agree with
 * the same formula.
 */
#include "image/chroma_split.h"

#include <gtest/gtest.h>

#include "base/parallel_for.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

// A frame of the given type: luma of (width + padCols) x (height + padRows), then a random chroma
// block large enough for any layout, read through the block pointer.
struct Frame {
  Frame(ZRImageType type, int32_t width, int32_t height, int32_t padCols, int32_t padRows)
      : bytes(randomPlane((width + padCols) * 4, height + padRows + 2, width + height)) {
    image.type = type;
    image.width = width;
    image.height = height;
    image.yPixelStep = 1;
    image.yRowStride = width + padCols;
    image.yRows = height + padRows;
    image.y = bytes.data;
    image.u = bytes.data + (width + padCols) * (height + padRows);
    // V starts one plane row later than it would if it followed U directly: for 64 x 32 that is
    // 544 bytes after U instead of 512. The crop test reads V through this pointer, while
    // storedSample finds it by offset from U, so mixing up the two conventions gives wrong
    // samples.
    image.v = image.u + (width + padCols) / 2 * (height / 2 + 1);
  }
  TestPlane<> bytes;
  ZRYUVMultiPlaneImage image{};
};

// The chroma sample (U when wantU) at plane position (k, r) as each layout stores it.
uint8_t storedSample(const ZRYUVMultiPlaneImage& image, int32_t padCols, int32_t padRows, int32_t k,
                     int32_t r, bool wantU) {
  const int32_t stride = image.width + padCols;
  switch (image.type) {
    case ZRImageType::kNV21:
      return image.u[r * stride + 2 * k + (wantU ? 1 : 0)];
    case ZRImageType::kNV12:
      return image.u[r * stride + 2 * k + (wantU ? 0 : 1)];
    case ZRImageType::kSemiPlanar422:
      // Chroma rows are as frequent as luma rows here, and every second one is used, hence the
      // doubled stride.
      return image.u[r * 2 * stride + 2 * k + (wantU ? 0 : 1)];
    default: {
      // A quarter of the padded luma size separates the planes. For 52 x 14 with pads 6 and 2 this
      // is 16 * 58 / 4 = 232, which is 8 rows of 29 bytes, so the row pad moves V as well.
      const int32_t planeOffset = wantU ? 0 : (image.height + padRows) * stride / 4;
      return image.u[planeOffset + r * (stride / 2) + k];
    }
  }
}

TEST(ChromaSplit, FullSplitReadsEachLayoutWithItsPadsOnEveryThreadCount) {
  const ScopedPool pool;
  for (const ZRImageType type :
       {ZRImageType::kNV21, ZRImageType::kNV12, ZRImageType::kSemiPlanar422, ZRImageType::kI420}) {
    for (const int32_t padCols : {0, 6}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(type) << " pad " << padCols);
      const Frame frame(type, 52, 14, padCols, 2);
      // Zero and negative counts are included because they must still split the whole image.
      for (const int32_t cores : {-3, 0, 1, 4}) {
        TestPlane<> u(26, 7), v(26, 7);
        zrSplitUV(&frame.image, &u, &v, padCols, 2, cores);
        for (int32_t r = 0; r < 7; ++r) {
          for (int32_t k = 0; k < 26; ++k) {
            ASSERT_EQ(u.at(k, r), storedSample(frame.image, padCols, 2, k, r, true)) << cores;
            ASSERT_EQ(v.at(k, r), storedSample(frame.image, padCols, 2, k, r, false)) << cores;
          }
        }
      }
    }
  }
  for (const ZRImageType type : {ZRImageType::kQuarterChroma, ZRImageType::kYUYV}) {
    const Frame frame(type, 16, 8, 0, 0);
    // The full split does not handle these two types, so the fill of 9 has to survive.
    TestPlane<> u(8, 4, 9), v(8, 4, 9);
    zrSplitUV(&frame.image, &u, &v, 0, 0, 2);
    EXPECT_TRUE(samePixels(u, TestPlane<>(8, 4, 9)));
    EXPECT_TRUE(samePixels(v, TestPlane<>(8, 4, 9)));
  }
}

TEST(ChromaSplit, HalfSplitAveragesWholePairsOfRows) {
  const ScopedPool pool;
  // 1, 2 over 2, 2: rounded for the pairs, truncated for the planes.
  for (const ZRImageType type : {ZRImageType::kNV21, ZRImageType::kI420}) {
    Frame frame(type, 4, 4, 0, 0);
    for (int32_t i = 0; i < 8; ++i) frame.image.u[i] = 2;
    // Byte 1 is the first U sample in NV21 and byte 0 is the first in I420. Either way the block
    // sums to 7: (7 + 2) >> 2 = 2 for pairs, 7 >> 2 = 1 for planes.
    frame.image.u[type == ZRImageType::kNV21 ? 1 : 0] = 1;
    TestPlane<> u(2, 2), v(2, 2);
    // The split writes the halved size into the views it is given, while the pixels go to the
    // memory of the planes behind them.
    ZRGrayImage uView = u, vView = v;
    zrSplitUVHalf(&frame.image, &uView, &vView, 0, 0, 1);
    EXPECT_EQ(u.at(0, 0), type == ZRImageType::kNV21 ? 2 : 1);
    EXPECT_EQ(std::pair(uView.width, uView.height), std::pair(1, 1));
  }
  // Seven chroma rows: three whole pairs, the last row unused; every core count agrees.
  for (const ZRImageType type : {ZRImageType::kNV12, ZRImageType::kI420}) {
    const int32_t padCols = 4;
    const Frame frame(type, 68, 14, padCols, 0);
    for (const int32_t cores : {1, 3, 8}) {
      TestPlane<> u(34, 7), v(34, 7);
      ZRGrayImage uView = u, vView = v;
      zrSplitUVHalf(&frame.image, &uView, &vView, padCols, 0, cores);
      ASSERT_EQ(std::pair(uView.width, uView.height), std::pair(17, 3));
      for (int32_t r = 0; r < 3; ++r) {
        for (int32_t k = 0; k < 17; ++k) {
          for (const bool wantU : {true, false}) {
            int32_t sum = 0;
            for (int32_t dy = 0; dy < 2; ++dy) {
              for (int32_t dx = 0; dx < 2; ++dx) {
                const int32_t row = 2 * r + dy, column = 2 * k + dx;
                // Pairs are read from rows 2P + padCols apart, planes as in the full split.
                sum += type == ZRImageType::kNV12
                           ? frame.image.u[row * (68 + padCols) + 2 * column + (wantU ? 0 : 1)]
                           : storedSample(frame.image, padCols, 0, column, row, wantU);
              }
            }
            const int32_t expected = type == ZRImageType::kNV12 ? (sum + 2) >> 2 : sum >> 2;
            // Output rows are packed to the new width, so they lie 17 apart and not the 34 of the
            // plane they were put into.
            ASSERT_EQ((wantU ? uView : vView).data[r * 17 + k], expected) << cores;
          }
        }
      }
    }
  }
}

TEST(ChromaSplit, EvenRowSplitGivesDisjointWholePairs) {
  // Returns a half-open range, unlike the row bands of the box blur, where the last index is
  // included.
  const auto band = [](int32_t total, int32_t part, int32_t parts) {
    ZRChromaPlanesJob job{nullptr, nullptr, nullptr, total, 0, 0, 0};
    zrEvenRowSplit(part, parts, 1, &job);
    return std::pair(job.first, job.last);
  };
  EXPECT_EQ(band(100, 0, 8), std::pair(0, 12));
  // 100 / 8 = 12 rows per part, so the last part starts at 7 * 12 = 84 and also takes the
  // remainder of 4.
  EXPECT_EQ(band(100, 7, 8), std::pair(84, 100));
  // The share of 3 rows among 4 parts would be 0, but a band gets at least one pair of rows. Later
  // parts have no rows and signal it with a last of -1.
  EXPECT_EQ(band(3, 0, 4), std::pair(0, 2));
  EXPECT_EQ(band(3, 1, 4), std::pair(2, 3));
  EXPECT_EQ(band(3, 2, 4).second, -1);
  EXPECT_EQ(band(1, 0, 4), std::pair(0, 1));
  for (int32_t total = 1; total < 40; ++total) {
    for (const int32_t parts : {1, 2, 5, 16}) {
      std::vector<int> hits(total);
      for (int32_t part = 0; part < parts; ++part) {
        const auto [first, last] = band(total, part, parts);
        if (last > first) {
          // An even start means that the two rows averaged into one output row are never divided
          // between bands. Empty bands are exempt, as their start is not used.
          EXPECT_EQ(first % 2, 0);
        }
        for (int32_t r = first; r < last; ++r) ++hits[r];
      }
      EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), total) << total << " " << parts;
    }
  }
}

TEST(ChromaSplit, CropBandsReadTheirWindowAndNeverShareARow) {
  constexpr int32_t kWidth = 64, kHeight = 32, kPairs = 12;
  for (const ZRImageType type :
       {ZRImageType::kNV21, ZRImageType::kNV12, ZRImageType::kSemiPlanar422, ZRImageType::kI420,
        ZRImageType::kQuarterChroma}) {
    for (const auto& [cropX, cropY] : {std::pair(6, 4), std::pair(7, 6), std::pair(2, 2)}) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(type) << " at " << cropX << ", " << cropY);
      const Frame frame(type, kWidth, kHeight, 0, 0);
      const ZRYUVMultiPlaneImage& image = frame.image;
      const bool quarter = type == ZRImageType::kQuarterChroma;
      // The quarter layout has half as many plane rows, so 8 chroma rows of the window fill only
      // 4.
      const int32_t chromaRows = 8, planeRows = quarter ? 4 : 8;
      // One band for the whole window, then bands of 3, 2 and 3 chroma rows.
      TestPlane<> u(kPairs, planeRows, 9), v(kPairs, planeRows, 9);
      zrSplitUVRows(&image, &u, &v, cropY, 0, chromaRows, cropX);
      TestPlane<> bandU(kPairs, planeRows, 9), bandV(kPairs, planeRows, 9);
      int32_t first = 0;
      for (const int32_t rows : {3, 2, 3}) {
        // The start of a band is given in luma rows but its length in chroma rows, hence 2 *
        // first. Bands start at chroma rows 0, 3 and 5, so in the quarter layout the odd starts
        // cut through a plane row, and the bands together must still match the single pass.
        zrSplitUVRows(&image, &bandU, &bandV, cropY, 2 * first, rows, cropX);
        first += rows;
      }
      EXPECT_TRUE(samePixels(bandU, u));
      EXPECT_TRUE(samePixels(bandV, v));
      const int32_t s = kWidth;
      for (int32_t r = 0; r < planeRows; ++r) {
        for (int32_t k = 0; k < kPairs; ++k) {
          uint8_t expectedU, expectedV;
          const uint8_t* src;
          switch (type) {
            case ZRImageType::kI420: {
              // U and V have the same position in their own planes, so one index serves both. An
              // odd cropX rounds down: 7 / 2 = 3.
              const int32_t at = (s / 2) * ((cropY / 2) + r) + cropX / 2 + k;
              expectedU = image.u[at];
              expectedV = image.v[at];
              break;
            }
            case ZRImageType::kSemiPlanar422:
              // Clearing the low bit of cropX starts the read at a whole pair: 7 becomes 6.
              // Without it U and V would change places.
              src = image.u + s * (cropY + 2 * r) + (cropX & ~1) + 2 * k;
              expectedU = src[0];
              expectedV = src[1];
              break;
            case ZRImageType::kQuarterChroma:
              // Here the column is halved first and then made even, so cropX 6 and 7 both give 2,
              // and cropX 2 gives 0. Rows divide by four: cropY 6 starts at row 1.
              src = image.u + s * (cropY / 4 + r) + ((cropX / 2) & ~1) + 2 * k;
              expectedV = src[0];
              expectedU = src[1];
              break;
            default: {
              src = image.u + s * ((cropY / 2) + r) + (cropX & ~1) + 2 * k;
              const bool vFirst = type == ZRImageType::kNV21;
              expectedV = src[vFirst ? 0 : 1];
              expectedU = src[vFirst ? 1 : 0];
            }
          }
          ASSERT_EQ(u.at(k, r), expectedU) << k << ", " << r;
          ASSERT_EQ(v.at(k, r), expectedV) << k << ", " << r;
        }
      }
    }
  }
}

TEST(ChromaSplit, QuarterChromaDeinterleavesEachRowOnceInAnyNumberOfParts) {
  const ScopedPool pool;
  constexpr int32_t kWidth = 40, kHeight = 24, kPadCols = 4;
  const Frame frame(ZRImageType::kQuarterChroma, kWidth, kHeight, kPadCols, 0);
  for (const int32_t cores : {1, 2, 8}) {
    TestPlane<> u(kWidth / 4, kHeight / 4), v(kWidth / 4, kHeight / 4);
    // The job has no row range of its own here; the split hands the parts out. With 8 cores there
    // are more parts than the 6 plane rows.
    const ZRDeinterleaveJob job{frame.image, u, v, kPadCols, 0};
    // Both lambdas capture nothing, so they can be passed as plain function pointers, and they
    // turn the void pointer back into the job type.
    const auto body = [](void* copy) {
      zrDeinterleaveUVBody(static_cast<ZRDeinterleaveJob*>(copy));
    };
    const auto split = [](int part, int parts, int pooled, void* copy) {
      zrDeinterleaveUVSplit(part, parts, pooled, static_cast<ZRDeinterleaveJob*>(copy));
      return 0;
    };
    zrParallelFor(body, split, const_cast<ZRDeinterleaveJob*>(&job), sizeof job, cores);
    for (int32_t r = 0; r < kHeight / 4; ++r) {
      for (int32_t k = 0; k < kWidth / 4; ++k) {
        // Rows are a full padded luma width apart, though only the first 20 of those 44 bytes hold
        // pairs.
        const uint8_t* pair = frame.image.u + r * (kWidth + kPadCols) + 2 * k;
        ASSERT_EQ(v.at(k, r), pair[0]) << cores;
        ASSERT_EQ(u.at(k, r), pair[1]) << cores;
      }
    }
  }
}

TEST(ChromaSplit, DeinterleaveReadsPaddedPlanarRows) {
  constexpr int32_t kPadCols = 6;
  // The row pads count too: padded rows are 26 wide and 10 high, so V begins 65 bytes after U,
  // five rows of 13, although only four rows are read.
  const Frame frame(ZRImageType::kI420, 20, 8, kPadCols, 2);
  TestPlane<> u(10, 4), v(10, 4);
  zrDeinterleaveUV(&frame.image, &u, &v, kPadCols, 2);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t k = 0; k < 10; ++k) {
      ASSERT_EQ(u.at(k, r), storedSample(frame.image, kPadCols, 2, k, r, true));
      ASSERT_EQ(v.at(k, r), storedSample(frame.image, kPadCols, 2, k, r, false));
    }
  }
}

TEST(ChromaSplit, DeinterleaveReadsTheSemiPlanarStrides) {
  constexpr int32_t kPairs = 10, kPadCols = 3;
  for (const ZRImageType type : {ZRImageType::kNV21, ZRImageType::kSemiPlanar422}) {
    const Frame frame(type, 2 * kPairs, 8, kPadCols, 0);
    TestPlane<> u(kPairs, 4), v(kPairs, 4);
    zrDeinterleaveUV(&frame.image, &u, &v, kPadCols, 0);
    // The odd pad is used as it is: 20 + 3 = 23 bytes per row for NV21, and twice that, 46, for
    // the 422 layout, which skips every second row.
    const int32_t stride =
        type == ZRImageType::kNV21 ? 2 * kPairs + kPadCols : 4 * kPairs + 2 * kPadCols;
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t k = 0; k < kPairs; ++k) {
        const uint8_t* pair = frame.image.u + r * stride + 2 * k;
        const bool vFirst = type == ZRImageType::kNV21;
        ASSERT_EQ(v.at(k, r), pair[vFirst ? 0 : 1]);
        ASSERT_EQ(u.at(k, r), pair[vFirst ? 1 : 0]);
      }
    }
  }
}

TEST(ChromaSplit, RowCopiesDropThePadsAndSplitsCoverTheRange) {
  const auto src = randomPlane(13, 6, 1);
  for (const int32_t pad : {0, 3}) {
    const int32_t width = 13 - pad;
    TestPlane<> dst(width, 6);
    for (int32_t part = 0; part < 4; ++part) {
      // The range 0 to 5 is inclusive and covers all six rows. The split narrows it to one part
      // before the body copies, so each part needs a fresh job.
      ZRRowCopyJob job{0, 5, dst.data, src.data, width, pad};
      zrRowRangeSplit(part, 4, 1, &job);
      zrCopyRowsBody(&job);
    }
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        ASSERT_EQ(dst.at(x, y), src.data[y * (width + pad) + x]);
      }
    }
  }
  TestPlane<> crop(4, 2);
  // Copies 4 columns and then skips 9 to reach the next source row of 13. The window starts at row
  // 3, column 5, so its last pixel is column 8 of row 4.
  ZRCropRowCopyJob job{0, 1, crop.data, src.data, 4, 9, 3, 5};
  zrCopyCropRowsBody(&job);
  EXPECT_EQ(crop.at(0, 0), src.at(5, 3));
  EXPECT_EQ(crop.at(3, 1), src.at(8, 4));
}

TEST(ChromaSplit, SixteenBitPairsSplitVFirst) {
  const auto src = randomPlane<uint16_t>(40, 3, 1, 0, 65535);
  TestPlane<uint16_t> u(18, 3), v(18, 3);
  // The stride counts samples, not bytes: 18 pairs use 36 of the 40, and the last 4 must be
  // skipped.
  zrSplitUV16(src.data, u.data, v.data, 18, 3, 40);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t k = 0; k < 18; ++k) {
      ASSERT_EQ(v.at(k, r), src.at(2 * k, r));
      ASSERT_EQ(u.at(k, r), src.at(2 * k + 1, r));
    }
  }
}

}  // namespace
