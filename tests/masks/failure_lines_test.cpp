// A mask step that cannot get its memory says so in exactly one error line, and leaves what it
// documents; a refusal that it can work around costs no line and no byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "masks/connected_components.h"
#include "masks/difference_masks.h"
#include "masks/grey_morphology.h"
#include "masks/skin_masks.h"
#include "masks/thresholded_masks.h"
#include "support/intercept.h"
#include "support/planes.h"
#include "support/pool.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Prefilled into output planes, so that a step which fails after writing something into them is
// caught by the byte comparison.
constexpr uint8_t kUnwritten = 7;
const ZRRect kRegion{2, 2, kWidth - 3, kHeight - 3};

// Blocks of a few values, so that components, differences and extremes all have something to find;
// at a high of 255 the blocks are clipped highlights.
TestPlane<> blocks(uint32_t seed, int offset = 0, int high = 200) {
  // One generator serves the whole plane, so the noise depends on the seed and on the order in
  // which the pixels are filled.
  Random random(seed);
  return makePlane(kWidth, kHeight, [&](int x, int y) {
    // In row 0 an offset of 0 makes columns 0..7, 24..31 and 48..55 bright; an offset of 3 moves
    // that to 0..4, 21..28 and 45..52, so two planes differ along the block edges.
    const bool inside = ((x + offset) / 8 + y / 8) % 3 == 0;
    // At a high of 255 the noise can reach 259, which would wrap to 3 in a byte; the limit keeps
    // it at 255.
    return std::min((inside ? high : 60) + random.between(0, 4), 255);
  });
}

// The labels' count, and whether the tables came back, which are then released.
template <class Run>
std::vector<uint8_t> labelled(int32_t count, ZRBlob* blobs, Run* runs) {
  // Taken before the tables are freed. A failed step is expected to leave both pointers null with
  // a count of 0.
  const bool handed = blobs && runs;
  zrFree(blobs);
  zrFree(runs);
  return bytesOf(count, handed);
}

// The fractions and the level, and the maps of the frames that were kept: the map of a frame that
// was dropped or failed is not to be used.
std::vector<uint8_t> thresholded(float level, const std::vector<float>& fractions,
                                 const std::vector<TestPlane<>>& maps) {
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < maps.size(); ++i) {
    // A fraction of 0 still has its map compared; a negative one or exactly 1 leaves the map out.
    // The fractions themselves are always in the result, so a frame that changes sides still
    // shows.
    if (fractions[i] >= 0.0f && fractions[i] != 1.0f) {
      kept.insert(kept.end(), maps[i].begin(), maps[i].end());
    }
  }
  return bytesOf(level, fractions, kept);
}

// What a whole burst's masks give when any step of any frame fails: no level, every frame's
// fraction 1, no map.
std::vector<uint8_t> failedMasks(int frameCount) {
  // The same three kinds of value in the same order as in thresholded(), because the two results
  // are compared as bytes.
  return bytesOf(0.0f, std::vector<float>(static_cast<size_t>(frameCount), 1.0f),
                 std::vector<uint8_t>());
}

std::vector<uint8_t> ghostMasks(int mode, int frameCount, int cores) {
  const int high = mode == kThresholdedMaskPlain ? 200 : 255;
  TestPlane<> base = blocks(1, 0, high);
  std::vector<TestPlane<>> maps;
  // Frames 0, 1 and 2 are shifted by 2, 5 and 8 columns, so each differs from the base by more
  // than its noise.
  for (int i = 0; i < frameCount; ++i) maps.push_back(blocks(2 + i, 3 * i + 2, high));
  std::vector<ZRGrayImage*> frames;
  // The addresses are taken only once all maps are in place; a later push_back could move them and
  // leave the pointers dangling.
  for (TestPlane<>& map : maps) frames.push_back(&map);
  // Four planes of 64 x 48 = 3072 bytes for each frame on top of the labelling work space, so
  // 12288 bytes a frame. The fill is not zero, so a step that counted on cleared scratch would
  // show.
  std::vector<uint8_t> scratch(
      static_cast<size_t>(zrConnectedComponentsWorkSize()) +
          4 * static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(frameCount),
      0xEE);
  // Starts at a value that failedMasks() does not contain, so a failure that forgets to set some
  // frame's fraction to 1 is noticed.
  std::vector<float> fractions(static_cast<size_t>(frameCount), -1.0f);
  const float level =
      zrCalculateThresholdedImages(&base, frames.data(), 0, frameCount, &kRegion, scratch.data(),
                                   static_cast<int64_t>(scratch.size()), 1.5f, mode,
                                   fractions.data(), 4, 1.0f, 8.0f, nullptr, cores);
  return thresholded(level, fractions, maps);
}

TEST(MaskFailures, EachRefusedAllocationLogsOneLineOrNone) {
  const ScopedPool pool(4);
  const TestPlane<> source = blocks(9);
  const TestPlane<> other = blocks(10, 3);
  const auto source16 = randomPlane<uint16_t>(kWidth, kHeight, 11, 0, 1023);
  const TestPlane<> unwritten(kWidth, kHeight, kUnwritten);
  std::vector<uint8_t> lut(65536);
  for (size_t i = 0; i < lut.size(); ++i) {
    // The high byte of the index minus the low one, times 4, around 128: 62 against 60 gives 136,
    // and a difference of 32 or more saturates at 255. The casts to int come first because an
    // unsigned difference would wrap below zero.
    lut[i] = static_cast<uint8_t>(std::clamp(128 + 4 * (int(i >> 8) - int(i & 255)), 0, 255));
  }
  const std::vector<uint8_t> allSkin(256, 255);
  // Each entry holds a label, a run and the bytes that the run must give when its step fails.
  // Every run builds its own planes and buffers, so it can be repeated and starts from the same
  // input.
  expectOneLinePerFailure({
      {"zrErodeGray",
       [&] {
         TestPlane<> img(source);
         const bool done = zrErodeGray(&img, 0, kHeight - 1, 3);
         return bytesOf(img, done);
       },
       bytesOf(source, false)},
      {"zrDilateGrayTwoImage",
       [&] {
         // Both planes go into the result: a failure must come before the first write to the image
         // and to the temporary plane alike.
         TestPlane<> img(source), tmp(kWidth, kHeight, kUnwritten);
         const bool done = zrDilateGrayTwoImage(&img, &tmp, 5);
         return bytesOf(img, tmp, done);
       },
       bytesOf(source, unwritten, false)},
      {"zrErodeGray16",
       [&] {
         // The 16-bit form is given the height here, where zrErodeGray above gets the index of the
         // last row.
         TestPlane<uint16_t> img(source16), tmp(kWidth, kHeight, kUnwritten);
         const bool done = zrErodeGray16(&img, &tmp, kHeight, 3);
         return bytesOf(img, tmp, done);
       },
       bytesOf(source16, TestPlane<uint16_t>(kWidth, kHeight, kUnwritten), false)},
      {"zrLabelBinaryComponents",
       [&] {
         ZRBlob* blobs = nullptr;
         ZRRun* runs = nullptr;
         const int32_t count = zrLabelBinaryComponents(&source, &blobs, &runs);
         return labelled(count, blobs, runs);
       },
       bytesOf(int32_t{0}, false)},
      {"zrLabelGray16Components",
       [&] {
         ZRBlob* blobs = nullptr;
         ZRRangeRun* runs = nullptr;
         const int32_t count = zrLabelGray16Components(&source16, &blobs, &runs, 40);
         return labelled(count, blobs, runs);
       },
       bytesOf(int32_t{0}, false)},
      {"zrLabelComponentStats",
       [&] {
         TestPlane<> labels(kWidth, kHeight, kUnwritten);
         // The records are left out of the comparison; only the label plane and the returned
         // number count.
         std::vector<ZRBlobStats> stats(kComponentBlobs);
         const int32_t records = zrLabelComponentStats(&source, &labels, stats.data(), 0);
         return bytesOf(labels, records);
       },
       bytesOf(unwritten, int32_t{0})},
      {"zrPaintTouchedComponents",
       [&] {
         TestPlane<> target =
             makePlane(kWidth, kHeight, [](int x, int y) { return x == 20 && y == 3; });
         // Nothing is returned, so the target is the only evidence: after a failure it must still
         // hold just its one marked pixel.
         zrPaintTouchedComponents(&target, &source);
         return bytesOf(target);
       },
       bytesOf(makePlane(kWidth, kHeight, [](int x, int y) { return x == 20 && y == 3; }))},
      {"zrTwoPass4ConnectedComponentsGray",
       [&] {
         TestPlane<int32_t> labels(kWidth, kHeight, kUnwritten);
         uint32_t* counts = nullptr;
         const int32_t count =
             zrTwoPass4ConnectedComponentsGray(&source, &labels, &counts, 8, nullptr);
         // Noted before the release, since the pointer's value may not be used afterwards. The
         // label plane is not compared, so a failure may leave anything in it.
         const bool handed = counts != nullptr;
         zrFree(counts);
         return bytesOf(count, handed);
       },
       bytesOf(int32_t{0}, false)},
      {"zrOffsetDifferenceMask",
       [&] {
         TestPlane<> mask(kWidth, kHeight, kUnwritten);
         zrOffsetDifferenceMask(&source, &other, &mask, 6, 1.0f, 2.0f, 2);
         return bytesOf(mask);
       },
       bytesOf(unwritten)},
      {"zrBlurredExceedFraction",
       [&] {
         TestPlane<> img(source);
         // Only the fraction is compared; the image is a copy that the call may change even when
         // it fails.
         return bytesOf(zrBlurredExceedFraction(&img, nullptr, nullptr, 5, 10, &kRegion, 2));
       },
       bytesOf(kFractionFailed)},
      {"kynnystaKuva",
       [&] {
         TestPlane<> base(source);
         std::vector<TestPlane<>> maps{TestPlane<>(other)};
         // The labelling work space and three planes, 9216 bytes, for the single frame handled
         // here.
         std::vector<uint8_t> buffer(static_cast<size_t>(zrConnectedComponentsWorkSize()) +
                                     3 * static_cast<size_t>(kWidth) * kHeight);
         const float fraction = kynnystaKuva(&base, &maps[0], lut.data(), nullptr, &kRegion,
                                             buffer.data(), 0, 4, 3, 2);
         // This step gives no level, so 0 stands in its place. The expected bytes hold no map,
         // which relies on kFractionFailed being one of the values that thresholded() leaves out.
         return thresholded(0.0f, {fraction}, maps);
       },
       bytesOf(0.0f, std::vector<float>{kFractionFailed}, std::vector<uint8_t>())},
      // A frame whose own step fails is no ghost to drop: the whole call fails, whichever frame.
      {"zrCalculateThresholdedImages, 1 core",
       [] { return ghostMasks(kThresholdedMaskPlain, 2, 1); }, failedMasks(2)},
      {"zrCalculateThresholdedImages, 4 cores",
       [] { return ghostMasks(kThresholdedMaskPlain, 3, 4); }, failedMasks(3)},
      {"zrCalculateThresholdedImages, saturation",
       [] { return ghostMasks(kThresholdedMaskSaturation, 2, 2); }, failedMasks(2)},
      {"zrSkinLutProductMask",
       [&] {
         // Smaller than the 16 x 8 grid that steps of 2 make of a 32 x 16 frame. With every table
         // entry at 255 a completed run writes the gain, 200, so it cannot be mistaken for the
         // untouched 7.
         TestPlane<> mask(12, 6, kUnwritten);
         const TestPlane<> luma(32, 16, 90), chroma(32, 8, 128);
         zrSkinLutProductMask(&mask, luma.data, chroma.data, 32, 16, 2, 2, allSkin.data(),
                              allSkin.data(), allSkin.data(), 200.0f, 0);
         return bytesOf(mask);
       },
       bytesOf(TestPlane<>(12, 6, kUnwritten))},
  });
}

}  // namespace
