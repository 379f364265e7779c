/*
 * Converts YUV frames, planar or NV21, into RGB previews reduced by 2 or 4 and checks the pixels.
 * Flat frames show where the window lies, since pixels outside it stay black, and random frames
 * are compared with previewByFormula, which computes each pixel directly. The last test goes
 * through the drivers that choose the reduction and place the window around a point given in frame
 * coordinates.
 */
#include "image/preview_rgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/planes.h"

namespace {

// Owns the image a converter stores through the pointer, so a failing ASSERT, which returns from
// the test early, does not leak it.
struct Preview {
  ZRRgbImage* image = nullptr;
  ~Preview() { zrReleaseRgbImage(&image); }
  const uint8_t* pixel(int32_t x, int32_t y) const {
    // Rows are packed, three bytes a pixel with no padding; the row offset is widened before the
    // multiplication.
    return image->data + 3 * (static_cast<ptrdiff_t>(y) * image->width + x);
  }
};

TEST(PreviewRgb, WindowIsConvertedAndTheRestIsBlack) {
  for (const int32_t f : {2, 4}) {
    for (const bool nv21 : {false, true}) {
      // With luma and chroma at 128 the colour terms vanish and each channel is (298 * (128 - 16)
      // + 128) >> 8 = 130.
      const TestPlane<> frame(64 * 32 * 3 / 2, 1, 128);
      Preview preview;
      (nv21 ? zrPreviewRgbFromNV21 : zrPreviewRgbFromI420)(&preview.image, frame.data, 64, 32, 2, 1,
                                                           5, 3, f);
      ASSERT_NE(preview.image, nullptr);
      EXPECT_EQ(std::pair(preview.image->width, preview.image->height), std::pair(64 / f, 32 / f));
      for (int32_t y = 0; y < preview.image->height; ++y) {
        for (int32_t x = 0; x < preview.image->width; ++x) {
          // The window 2, 1, 5, 3 is in preview pixels whatever f is, with its right and bottom
          // edges excluded: columns 2 to 4, rows 1 and 2.
          const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
          for (int c = 0; c < 3; ++c) ASSERT_EQ(preview.pixel(x, y)[c], inside ? 130 : 0);
        }
      }
    }
  }
}

// The preview as stated, pixel by pixel, for a w x h frame reduced by f.
std::vector<uint8_t> previewByFormula(const TestPlane<>& frame, int32_t w, int32_t h, int32_t f,
                                      bool nv21) {
  const uint8_t* luma = frame.data;
  const uint8_t* chroma = frame.data + w * h;
  // NV21 stores V first, so U is the odd byte of a pair and rows are w bytes apart. In the planar
  // layout U has rows of w / 2, and V follows after w * h / 4 bytes.
  const auto u = [&](int32_t x, int32_t y) {
    return nv21 ? chroma[y * w + 2 * x + 1] : chroma[y * (w / 2) + x];
  };
  const auto v = [&](int32_t x, int32_t y) {
    return nv21 ? chroma[y * w + 2 * x] : chroma[w * h / 4 + y * (w / 2) + x];
  };
  const auto clamp = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < h / f; ++y) {
    for (int32_t x = 0; x < w / f; ++x) {
      int32_t lumaSum = 0, uSum = 0, vSum = 0, shift = 0, chromaShift = 0;
      // At f = 2 one chroma sample covers exactly one preview pixel, so only the four luma samples
      // need averaging.
      if (f == 2) {
        for (int32_t dy = 0; dy < 2; ++dy) {
          for (int32_t dx = 0; dx < 2; ++dx) lumaSum += luma[(2 * y + dy) * w + 2 * x + dx];
        }
        uSum = u(x, y), vSum = v(x, y), shift = 2;
      } else {
        // At f = 4 only the first two of the four luma rows count, weighted 1 and 3. The weights
        // add up to 4 * (1 + 3) = 16, hence the shift by 4, while the four chroma samples are
        // shifted by 2.
        for (int32_t dx = 0; dx < 4; ++dx) {
          lumaSum += luma[4 * y * w + 4 * x + dx] + 3 * luma[(4 * y + 1) * w + 4 * x + dx];
        }
        for (int32_t dy = 0; dy < 2; ++dy) {
          for (int32_t dx = 0; dx < 2; ++dx) {
            uSum += u(2 * x + dx, 2 * y + dy);
            vSum += v(2 * x + dx, 2 * y + dy);
          }
        }
        shift = 4, chromaShift = 2;
      }
      // Luma 16 maps to 128 >> 8 = 0 and luma 235 to (298 * 219 + 128) >> 8 = 255; the 128 rounds
      // to nearest. Chroma can push a sum below 0 or above 255, so the clamp comes after the
      // shift.
      const int32_t luma298 = 298 * ((lumaSum >> shift) - 16) + 128;
      const int32_t cb = (uSum >> chromaShift) - 128, cr = (vSum >> chromaShift) - 128;
      rgb.push_back(clamp((luma298 + 409 * cr) >> 8));
      rgb.push_back(clamp((luma298 - 208 * cr - 100 * cb) >> 8));
      rgb.push_back(clamp((luma298 + 516 * cb) >> 8));
    }
  }
  return rgb;
}

TEST(PreviewRgb, EachReductionAndLayoutFollowsItsFormula) {
  constexpr int32_t kWidth = 72, kHeight = 40;
  const auto frame = randomPlane(kWidth * kHeight * 3 / 2, 1, 6);
  for (const int32_t f : {2, 4}) {
    for (const bool nv21 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "f " << f << (nv21 ? ", NV21" : ", planar"));
      Preview preview;
      (nv21 ? zrPreviewRgbFromNV21 : zrPreviewRgbFromI420)(
          &preview.image, frame.data, kWidth, kHeight, 0, 0, kWidth / f, kHeight / f, f);
      ASSERT_NE(preview.image, nullptr);
      // The window spans the whole preview, so no black border hides a wrong pixel.
      const std::vector<uint8_t> actual(preview.image->data,
                                        preview.image->data + 3 * (kWidth / f) * (kHeight / f));
      EXPECT_EQ(actual, previewByFormula(frame, kWidth, kHeight, f, nv21));
    }
  }
}

TEST(PreviewRgb, LimitedRangeEndsAndChromaPositions) {
  TestPlane<> frame(8 * 4 * 3 / 2, 1, 128);
  std::fill(frame.data, frame.data + 32, 16);
  // Columns 2 and 3 of rows 0 and 1 are the 2 x 2 block behind preview pixel (1, 0); the rest of
  // the luma stays at 16.
  std::fill(frame.data + 2, frame.data + 4, 235);
  std::fill(frame.data + 10, frame.data + 12, 235);
  frame.data[32 + 3] = 228;  // U of pair 1 in the NV21 chroma.
  Preview preview;
  zrPreviewRgbFromNV21(&preview.image, frame.data, 8, 4, 0, 0, 4, 2, 2);
  EXPECT_EQ(std::vector<int>(preview.pixel(0, 0), preview.pixel(0, 0) + 3),
            (std::vector<int>{0, 0, 0}));
  // Luma 235 with U 228: R 255, G (298 x 235 - 4640 - 100 x 100) >> 8 = 216, B 255.
  EXPECT_EQ(std::vector<int>(preview.pixel(1, 0), preview.pixel(1, 0) + 3),
            (std::vector<int>{255, 216, 255}));
}

TEST(PreviewRgb, DriversPickTheReductionAndCentreTheWindow) {
  const TestPlane<> large(1920 * 1080 * 3 / 2, 1, 128);
  Preview planar, nv21, nv21Quarter;
  zrPreviewRgbFromI420AroundPoint(&planar.image, large.data, 1920, 1080, 0, 0);
  zrPreviewRgbFromNV21AroundPoint(&nv21.image, large.data, 1920, 1080, 250, 0, 0);
  // The last argument is what differs in the reduction: 0 gives 960 x 540 above, 1 gives the
  // quarter size.
  zrPreviewRgbFromNV21AroundPoint(&nv21Quarter.image, large.data, 1920, 1080, 0, 0, 1);
  EXPECT_EQ(std::pair(planar.image->width, planar.image->height), std::pair(480, 270));
  EXPECT_EQ(std::pair(nv21.image->width, nv21.image->height), std::pair(960, 540));
  EXPECT_EQ(nv21Quarter.image->width, 480);
  // Around (0, 0) the window is 0..119; around column 250 at f = 2 it starts at 125 - 120 = 5,
  // rounded down to 4.
  EXPECT_EQ(planar.pixel(119, 119)[0], 130);
  EXPECT_EQ(planar.pixel(120, 0)[0], 0);
  EXPECT_EQ(nv21.pixel(4, 0)[0], 130);
  EXPECT_EQ(nv21.pixel(3, 0)[0], 0);
  // Only the start is rounded to an even column. The end stays at 125 + 120 = 245, excluded, so
  // the window covers 4 to 244.
  EXPECT_EQ(nv21.pixel(244, 0)[0], 130);
  EXPECT_EQ(nv21.pixel(245, 0)[0], 0);
}

}  // namespace
