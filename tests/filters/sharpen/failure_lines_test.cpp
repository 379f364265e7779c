// A sharpening step that cannot get its memory says so in exactly one error line, and leaves what
// it documents; a refusal that it can work around costs no line and no byte.
#include <gtest/gtest.h>

#include <vector>

#include "filters/sharpen/adaptive_sharpening.h"
#include "filters/sharpen/difference_mask_sharpening.h"
#include "filters/sharpen/image_sharpening_buffered.h"
#include "filters/sharpen/interleaved_box_filters.h"
#include "filters/sharpen/sharpening_compositions.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 23;
// Destinations start with this value, so an output that still holds it everywhere shows that the
// failed step wrote nothing.
constexpr uint8_t kUnwritten = 7;

// Built once and shared by the cases as a constant. A step that works in place has to take a copy,
// and the plane itself then serves as the expected result.
const TestPlane<>& source() {
  static const TestPlane<> plane = randomPlane(kWidth, kHeight, 21);
  return plane;
}

const TestPlane<uint16_t>& source16() {
  static const TestPlane<uint16_t> plane = randomPlane<uint16_t>(kWidth, kHeight, 22, 0, 1023);
  return plane;
}

std::vector<uint8_t> unwritten() { return bytesOf(TestPlane<>(kWidth, kHeight, kUnwritten)); }
std::vector<uint8_t> unwritten16() {
  return bytesOf(TestPlane<uint16_t>(kWidth, kHeight, kUnwritten));
}

// Each entry gives a name, an action that returns the bytes it produced, and the bytes expected
// after a failure. The actions build their own destination or working copy, so a run cannot
// inherit what an earlier one wrote.
TEST(SharpeningFailures, EachRefusedAllocationLogsOneLineOrNone) {
  const ScopedPool pool(4);
  expectOneLinePerFailure({
      {"ZRAdaptiveImageSharpening",
       [] {
         TestPlane<> dst(kWidth, kHeight, kUnwritten);
         ZRAdaptiveImageSharpening(&source(), &dst, 1.0f, 6.0f, 2);
         return bytesOf(dst);
       },
       unwritten()},
      {"zrSmooth3x3RGB",
       [] {
         TestPlane<> dst(kWidth, kHeight, kUnwritten);
         // The width is passed in RGB pixels: 37 / 3 = 12, so 36 of the 37 bytes in a row belong
         // to the image.
         zrSmooth3x3RGB(source().data, dst.data, kHeight, kWidth / 3);
         return bytesOf(dst);
       },
       unwritten()},
      {"zrBoxBlurVertical2Ch",
       [] {
         const TestPlane<> src = randomPlane(2 * kWidth, kHeight, 23);
         TestPlane<> dst(2 * kWidth, kHeight, kUnwritten);
         // The header counts pairs while the plane counts bytes, so 37 pairs need a plane 74 bytes
         // wide. The header only points at `src.data`, which must outlive the call.
         const ZRGrayImage pairs{kWidth, kHeight, src.data};
         ZRGrayImage pairsOut{kWidth, kHeight, dst.data};
         zrBoxBlurVertical2Ch(&pairs, &pairsOut, 5, 0, kWidth - 1);
         return bytesOf(dst);
       },
       bytesOf(TestPlane<>(2 * kWidth, kHeight, kUnwritten))},
      {"zrStepUnsharpByMode",
       [] {
         // Sharpened in place, so a failure has to leave the original picture in `img`; the
         // content of `work` is not compared.
         TestPlane<> img(source()), work(kWidth, kHeight);
         zrStepUnsharpByMode(&img, &work, 7, 5.0f, 3.0f, 2);
         return bytesOf(img);
       },
       bytesOf(source())},
      {"zrSharpenWithMask",
       [] {
         TestPlane<> img(source()), tmp(kWidth, kHeight);
         zrSharpenWithMask(&img, &tmp, 5, 2.0f, 0, 2);
         return bytesOf(img);
       },
       bytesOf(source())},
      {"zrSharpenWithDifferenceMask",
       [] {
         TestPlane<> dst(kWidth, kHeight, kUnwritten);
         zrSharpenWithDifferenceMask(&source(), &dst, 0.5f, 2);
         return bytesOf(dst);
       },
       unwritten()},
      {"zrSharpenRowsBuffered",
       [] {
         TestPlane<> dst(kWidth, kHeight, kUnwritten);
         zrSharpenRowsBuffered(&source(), &dst, nullptr, 2.0f, 6.0f, 4, 3, kHeight - 3);
         return bytesOf(dst);
       },
       unwritten()},
      {"zrSharpenEdgeBands16",
       [] {
         TestPlane<uint16_t> dst(kWidth, kHeight, kUnwritten);
         zrSharpenEdgeBands16(&source16(), &dst, nullptr, 2.0f, 6.0f);
         return bytesOf(dst);
       },
       unwritten16()},
      // The interior and the edge bands have a buffer each.
      {"zrImageSharpening16",
       [] {
         // No expected bytes are given, because the outcome depends on which of the two buffers is
         // refused: the part that got its memory may still write its rows.
         TestPlane<uint16_t> dst(kWidth, kHeight, kUnwritten);
         zrImageSharpening16(&source16(), &dst, nullptr, 2.0f, 6.0f, 4);
         return bytesOf(dst);
       },
       std::nullopt},
  });
}

}  // namespace
