// Whole bursts through the exported functions, looking at the picture: the colours on the side
// they were on, the bright part where it was, every pixel written, nothing written outside the
// host's buffers, and the same picture from a second burst on the same engine.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/host.h"

namespace {

// Where scene point (x, y) of a w x h picture lands after the mirror and the rotation.
struct Orientation {
  int32_t flip;
  int32_t rotation;

  // The scene position of picture position (px, py), in fractions of the scene's size.
  void sceneOf(double px, double py, double* sx, double* sy) const {
    double x = px, y = py;
    switch (rotation) {
      case 90:
        x = py, y = 1 - px;
        break;
      case 180:
        x = 1 - px, y = 1 - py;
        break;
      case 270:
        x = 1 - py, y = px;
        break;
      default:
        break;
    }
    if (flip) x = 1 - x;
    *sx = x;
    *sy = y;
  }
};

// The left half of the scene is reddish, the right half bluish (grey input: neutral everywhere),
// and the scene brightens downward.
void expectSceneLaidOut(const HostResult& r, Orientation o, bool grey) {
  const PlanarFrame& p = r.picture;
  const int32_t cw = p.width / 2, ch = p.height / 2;
  int32_t wrongColour = 0, checked = 0;
  double topLuma = 0, bottomLuma = 0;
  int32_t top = 0, bottom = 0;
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      double sx, sy;
      o.sceneOf((x + 0.5) / cw, (y + 0.5) / ch, &sx, &sy);
      if (grey) {
        wrongColour += p.uAt(x, y) != 128 || p.vAt(x, y) != 128;
        ++checked;
      } else if (std::abs(sx - 0.5) > 0.2) {
        const bool left = sx < 0.5;
        const bool reddish = p.uAt(x, y) < 128 && p.vAt(x, y) > 128;
        const bool bluish = p.uAt(x, y) > 128 && p.vAt(x, y) < 128;
        wrongColour += left ? !reddish : !bluish;
        ++checked;
      }
      const double luma = p.lumaAt(2 * x, 2 * y);
      if (sy < 0.25) {
        topLuma += luma;
        ++top;
      }
      if (sy > 0.75) {
        bottomLuma += luma;
        ++bottom;
      }
    }
  }
  ASSERT_GT(checked, 0);
  EXPECT_LE(wrongColour, checked / 50) << wrongColour << " of " << checked << " chroma samples";
  ASSERT_GT(top, 0);
  ASSERT_GT(bottom, 0);
  EXPECT_GT(bottomLuma / bottom, topLuma / top + 15) << "the scene brightens downward";
}

struct BurstCase {
  const char* name;
  HostBurst burst;
};

HostBurst with(void (*edit)(HostBurst&)) {
  HostBurst b;
  edit(b);
  return b;
}

const BurstCase kCases[] = {
    {"Nv21", with([](HostBurst&) {})},
    {"Nv12Copied",
     with([](HostBurst& b) { b.type = 9, b.call = FrameCall::kAddFrameAndAllocate; })},
    {"Grey", with([](HostBurst& b) { b.type = 1; })},
    {"SemiPlanar422", with([](HostBurst& b) { b.type = 10; })},
    {"Planar", with([](HostBurst& b) { b.type = 11; })},
    {"PackedYuyv", with([](HostBurst& b) { b.type = 12; })},
    {"PackedUyvyPadded", with([](HostBurst& b) { b.type = 13, b.padCols = 16, b.padRows = 6; })},
    {"QuarterChroma", with([](HostBurst& b) { b.type = 15; })},
    {"SecondChromaBuffer",
     with([](HostBurst& b) { b.type = 16, b.call = FrameCall::kAddFramePlanar; })},
    {"Multiplane", with([](HostBurst& b) { b.call = FrameCall::kAddMultiplane; })},
    {"PaddedInputStridedOutput", with([](HostBurst& b) {
       b.padCols = 24, b.padRows = 8, b.rowStride = 352, b.colStride = 256;
     })},
    {"SeparateOutputChroma", with([](HostBurst& b) { b.separateChromaOutput = true; })},
    {"Zoomed", with([](HostBurst& b) { b.zoom = 1.6f; })},
    {"Region", with([](HostBurst& b) {
       b.region[0] = 40, b.region[1] = 30, b.region[2] = 279, b.region[3] = 209;
     })},
    {"SmallerOutput", with([](HostBurst& b) { b.outputCols = 160, b.outputRows = 120; })},
    {"LargerOutput", with([](HostBurst& b) { b.outputCols = 640, b.outputRows = 480; })},
    {"WiderOutput", with([](HostBurst& b) { b.outputCols = 320, b.outputRows = 180; })},
    {"Mirrored", with([](HostBurst& b) { b.split = true, b.flip = 1; })},
    {"Rotated90Strided", with([](HostBurst& b) {
       b.split = true, b.rotation = 90, b.rowStride = 336, b.colStride = 256;
     })},
    {"Rotated180", with([](HostBurst& b) { b.split = true, b.rotation = 180; })},
    {"Rotated270Mirrored",
     with([](HostBurst& b) { b.split = true, b.rotation = 270, b.flip = 1; })},
    {"RotatedPacked", with([](HostBurst& b) { b.type = 12, b.split = true, b.rotation = 90; })},
    {"PlainEngine", with([](HostBurst& b) { b.variantFlag = 1; })},
    {"HostBaseOfEight",
     with([](HostBurst& b) { b.scene.frames = 8, b.hostBase = 3, b.scene.shiftPerFrame = 0.4f; })},
    {"MovingObject", with([](HostBurst& b) { b.scene.movingSquare = true, b.scene.frames = 5; })},
    {"OneFrameDirect", with([](HostBurst& b) {
       b.scene.frames = 1, b.noiseReduction = 0, b.colorNoiseReduction = 0, b.sharpening = 0;
     })},
    // The plain engine adds no zoom sharpening, and ISO 100 no noise reduction: nothing to filter.
    {"OneFrameDirectPlainEngine", with([](HostBurst& b) {
       b.scene.frames = 1, b.noiseReduction = 0, b.colorNoiseReduction = 0, b.sharpening = 0;
       b.variantFlag = 1, b.iso = 100;
     })},
    {"ZoomedToSmallerOutput",
     with([](HostBurst& b) { b.zoom = 2.0f, b.outputCols = 192, b.outputRows = 144; })},
    {"QuarterChromaZoomed",
     with([](HostBurst& b) { b.type = 15, b.zoom = 1.8f, b.scene.shiftPerFrame = 0.5f; })},
    {"TinyOutput", with([](HostBurst& b) { b.outputCols = 64, b.outputRows = 48; })},
    {"PackedWiderOutput", with([](HostBurst& b) {
       b.type = 13, b.padCols = 8, b.outputCols = 320, b.outputRows = 200;
     })},
    {"RotatedSeparateChroma",
     with([](HostBurst& b) { b.split = true, b.rotation = 270, b.separateChromaOutput = true; })},
    {"PackedFrameBesideAChromaBuffer",
     with([](HostBurst& b) { b.type = 13, b.padCols = 3, b.call = FrameCall::kAddFramePlanar; })},
    {"GreyFrameBesideAChromaBuffer",
     with([](HostBurst& b) { b.type = 1, b.call = FrameCall::kAddFramePlanar; })},
    {"PackedLeavesTheChromaBufferAlone",
     with([](HostBurst& b) { b.type = 12, b.separateChromaOutput = true; })},
    {"PlanarOddWidthPaddedInput", with([](HostBurst& b) {
       b.type = 11, b.padCols = 7, b.padRows = 3, b.outputCols = 161, b.outputRows = 120;
       b.separateChromaOutput = true;
     })},
    {"OddOutputWidth", with([](HostBurst& b) { b.outputCols = 161, b.outputRows = 121; })},
    {"QuarterChromaOddWidth",
     with([](HostBurst& b) { b.type = 15, b.outputCols = 161, b.outputRows = 121; })},
    {"OddRowStride", with([](HostBurst& b) { b.rowStride = 321, b.colStride = 241; })},
    {"OddWidthAndRowStrideMirrored", with([](HostBurst& b) {
       b.split = true, b.flip = 1, b.outputCols = 161, b.outputRows = 120, b.rowStride = 163,
       b.colStride = 121;
     })},
    {"PlanarRotatedStrided", with([](HostBurst& b) {
       b.type = 11, b.split = true, b.rotation = 90, b.rowStride = 336, b.colStride = 248;
     })},
    {"OneCore", with([](HostBurst& b) { b.cores = 1, b.scene.shiftPerFrame = 0.7f; })},
    {"ToneAndContrast",
     with([](HostBurst& b) { b.dynamicRangeBoost = 4, b.contrastStretching = 3; })},
};

class WholeBurst : public testing::TestWithParam<BurstCase> {};

TEST_P(WholeBurst, WritesTheWholeSceneInPlace) {
  const HostBurst& burst = GetParam().burst;
  Host host(burst);
  const HostResult dark = host.run(0);
  ASSERT_EQ(dark.initResult, 0);
  ASSERT_EQ(dark.processResult, 0);
  if (burst.split) {
    EXPECT_GE(dark.phase1Result, 1);
  }
  expectSceneLaidOut(dark, {burst.flip, burst.rotation}, burst.type == 1);

  // A second burst on the same engine, into a buffer of another fill: the same picture shows
  // that it is deterministic and that every one of its pixels was written.
  const HostResult bright = host.run(255);
  ASSERT_EQ(bright.processResult, 0);
  EXPECT_EQ(bright.picture.y, dark.picture.y);
  EXPECT_EQ(bright.picture.u, dark.picture.u);
  EXPECT_EQ(bright.picture.v, dark.picture.v);
}

// The merge is the same for any number of cores.
TEST(WholeBurst, PictureDoesNotDependOnTheCoreCount) {
  HostBurst burst;
  burst.scene.shiftPerFrame = 0.6f;
  burst.scene.movingSquare = true;
  burst.zoom = 1.3f;
  std::vector<uint8_t> first;
  for (const int32_t cores : {1, 3, 8}) {
    burst.cores = cores;
    Host host(burst);
    const HostResult r = host.run(0);
    ASSERT_EQ(r.processResult, 0);
    if (first.empty()) {
      first = r.lumaBuffer;
    } else {
      EXPECT_EQ(r.lumaBuffer, first) << cores << " cores";
    }
  }
}

// Phase 2 takes nothing from what phase 1 left in the engine's work buffer: the host gets the same
// bytes whatever the buffer holds between the phases, mirrored, turned and laid out at odd sizes.
TEST(WholeBurst, PhaseTwoReadsNoWorkBufferBytesLeftByPhaseOne) {
  struct Case {
    const char* name;
    int32_t type, outputCols, outputRows, flip, rotation;
  };
  const Case cases[] = {
      {"NV21 turned to an odd width", 8, 155, 117, 0, 90},
      {"NV21 mirrored and turned to an odd width", 8, 155, 117, 1, 270},
      {"NV21 mirrored at an odd width", 8, 155, 117, 1, 0},
      {"planar turned to an odd width", 11, 155, 115, 1, 270},
      {"packed turned", 13, 156, 116, 0, 90},
      {"packed turned to an odd width", 13, 155, 115, 0, 270},
      {"packed mirrored at an odd width", 12, 155, 115, 1, 0},
      {"NV21 mirrored and turned half at an odd size", 8, 155, 115, 1, 180},
      {"planar turned half at an odd size", 11, 155, 115, 0, 180},
      {"packed mirrored and turned half at an odd size", 13, 155, 115, 1, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostBurst b;
    b.type = c.type, b.outputCols = c.outputCols, b.outputRows = c.outputRows;
    b.split = true, b.flip = c.flip, b.rotation = c.rotation;
    std::vector<uint8_t> first;
    // First as phase 1 left the buffer, then with it overwritten.
    for (const int left : {-1, 0x00, 0xC3}) {
      if (left >= 0) {
        b.betweenPhases = [left](ZRLumenstackEngine* e) {
          std::fill_n(e->workBuffer, e->workBufferSize, static_cast<uint8_t>(left));
        };
      }
      Host host(b);
      const HostResult r = host.run(0x5A);
      ASSERT_EQ(r.processResult, 0);
      if (first.empty()) {
        first = r.lumaBuffer;
      } else {
        EXPECT_EQ(r.lumaBuffer, first);
      }
    }
  }
}

// A burst with tone tables leaves nothing behind for a burst without them.
TEST(WholeBurst, SecondBurstForgetsTheTonesOfTheFirst) {
  HostBurst plain;
  HostBurst toned = plain;
  toned.dynamicRangeBoost = 6;
  toned.contrastStretching = 4;
  Host fresh(plain);
  const HostResult expected = fresh.run(0);
  Host reused(toned);
  ASSERT_EQ(reused.run(0).processResult, 0);
  Host& again = reused;
  (void)again;
  // The same engine, now with the plain burst's parameters.
  ZRLumenstackEngine* engine = reused.engine();
  std::vector<uint8_t> output(expected.lumaBuffer.size(), 0);
  ZRLumenstack_AddOutputBuffer(output.data(), engine);
  std::vector<LayoutFrame> frames;
  for (int32_t i = 0; i < plain.scene.frames; ++i) {
    frames.push_back(toLayout(plain.scene.frame(i), 8, 0, 0));
    ASSERT_EQ(ZRLumenstack_AddFrame(frames.back().luma.data(), engine), 0);
  }
  ASSERT_EQ(ZRLumenstack_Process(plain.noiseReduction, plain.colorNoiseReduction, plain.sharpening,
                                 0, 400, 2.0f, 0, 0, 0, 60, engine),
            0);
  EXPECT_EQ(output, expected.lumaBuffer);
}

// With a named base the selection keeps frames beyond five, but never more than a merge takes.
TEST(WholeBurst, NamedBaseKeepsAtMostFiftyFrames) {
  HostBurst burst;
  burst.scene.width = 192;
  burst.scene.height = 144;
  burst.scene.frames = 56;
  burst.scene.noise = 0.0f;
  burst.split = true;
  burst.hostBase = 10;
  Host host(burst);
  const HostResult r = host.run(0);
  EXPECT_EQ(r.processResult, 0);
  EXPECT_GT(r.phase1Result, 5);
  EXPECT_LE(r.phase1Result, 50);
  EXPECT_EQ(ZRLumenstack_GetBaseFrameIndex(host.engine()), 10);
}

// Merging still frames averages their noise away. The merge alone halves it; the sharpening that
// follows, steered by the measured noise, gives some back.
TEST(WholeBurst, MergingFourStillFramesLowersTheNoise) {
  const auto residualDeviation = [](int32_t frames, int32_t deghosting) {
    HostBurst burst;
    burst.deghosting = deghosting;
    burst.noiseReduction = burst.colorNoiseReduction = burst.sharpening = 0;
    burst.scene.frames = frames;
    burst.scene.noise = 0.0f;
    Host clean(burst);
    const HostResult reference = clean.run(0);
    burst.scene.noise = 6.0f;
    Host noisy(burst);
    const HostResult r = noisy.run(0);
    EXPECT_EQ(r.processResult, 0);
    double sum = 0, squares = 0;
    const size_t n = r.picture.y.size();
    for (size_t i = 0; i < n; ++i) {
      const double d = double(r.picture.y[i]) - reference.picture.y[i];
      sum += d;
      squares += d * d;
    }
    return std::sqrt(squares / n - (sum / n) * (sum / n));
  };
  const double single = residualDeviation(1, 60);
  EXPECT_GT(single, 3.0);
  for (const int32_t deghosting : {0, 60}) {
    EXPECT_LT(residualDeviation(4, deghosting), 0.8 * single) << single << " for one frame";
  }
}

// A square that jumps between frames shows only where it is in the base frame: de-ghosting leaves
// the other frames out where they differ, and without it their square shows through.
TEST(WholeBurst, DeghostingKeepsAMovingObjectFromShowingTwice) {
  const auto ghostLevel = [](int32_t deghosting) {
    HostBurst burst;
    burst.scene.frames = 5;
    burst.scene.noise = 2.0f;
    burst.hostBase = 2;
    burst.deghosting = deghosting;
    burst.split = true;
    burst.sharpnessRatio = 0.3f;  // The square changes the sharpness; keep every frame.
    HostBurst clean = burst;
    clean.scene.movingSquare = false;
    burst.scene.movingSquare = true;
    Host withSquare(burst), without(clean);
    const HostResult r = withSquare.run(0);
    const HostResult reference = without.run(0);
    EXPECT_EQ(r.processResult, 0);
    EXPECT_GE(r.phase1Result, 3);
    // Frame 0's square, at columns 40 .. 79 and rows 100 .. 139, is not in the base frame.
    double difference = 0;
    for (int32_t y = 105; y < 135; ++y) {
      for (int32_t x = 45; x < 75; ++x)
        difference += std::abs(r.picture.lumaAt(x, y) - reference.picture.lumaAt(x, y));
    }
    return difference / (30 * 30);
  };
  EXPECT_LT(ghostLevel(60), 8.0);
  EXPECT_GT(ghostLevel(0), 20.0) << "without de-ghosting the square shows through";
}

// A de-ghosting strength outside 0 to 100 is 60 on both roads and both engines: the single call
// hands its value to phase 1 as the two phases take theirs, and neither merges what 0 or 100
// would. Phase 2's value is only logged. Both roads give this scene the same picture, so every
// burst is held to the single call's at 60.
TEST(WholeBurst, DeghostingOutOfRangeMergesWhatSixtyMerges) {
  const auto pictureOf = [](int32_t variantFlag, bool split, int32_t deghosting,
                            std::optional<int32_t> phase2Deghosting = {}) {
    HostBurst burst;
    // Large enough that the square leaves every frame sharp enough for the selection's ratio.
    burst.scene.width = 384;
    burst.scene.height = 288;
    burst.scene.frames = 5;
    burst.scene.noise = 1.0f;
    burst.scene.movingSquare = true;
    burst.hostBase = 2;
    burst.variantFlag = variantFlag;
    burst.split = split;
    burst.deghosting = deghosting;
    burst.phase2Deghosting = phase2Deghosting;
    Host host(burst);
    const HostResult r = host.run(0);
    EXPECT_EQ(r.processResult, 0);
    return r.lumaBuffer;
  };
  struct Case {
    bool split;
    int32_t deghosting;
    std::optional<int32_t> phase2Deghosting;
  };
  const Case outOfRange[] = {{false, -1, {}},     {false, INT_MAX, {}}, {true, 101, {}},
                             {true, INT_MIN, {}}, {true, 60, 100},      {true, 60, -1}};
  for (const int32_t variantFlag : {0, 1}) {
    SCOPED_TRACE(variantFlag == 1 ? "plain engine" : "normal engine");
    const std::vector<uint8_t> sixty = pictureOf(variantFlag, false, 60);
    EXPECT_NE(pictureOf(variantFlag, false, 0), sixty) << "0 is not told from 60";
    EXPECT_NE(pictureOf(variantFlag, false, 100), sixty) << "100 is not told from 60";
    for (const Case& c : outOfRange) {
      SCOPED_TRACE(testing::Message()
                   << (c.split ? "phases apart, " : "single call, ") << c.deghosting << ", phase 2 "
                   << c.phase2Deghosting.value_or(c.deghosting));
      EXPECT_EQ(pictureOf(variantFlag, c.split, c.deghosting, c.phase2Deghosting), sixty);
    }
  }
}

// The multi-plane intake crops the frame that it packed on several cores. Wherever the crop lies,
// below the top row by a zoom centre or a region, or in a window cut to the output's shape, the
// burst gives the bytes of the same frames copied whole as NV21 (the thread sanitizer runs this).
TEST(WholeBurst, MultiplaneFramesGiveTheBytesOfCopiedNv21Frames) {
  const struct {
    const char* name;
    void (*edit)(HostBurst&);
  } cases[] = {
      {"zoom centre",
       [](HostBurst& b) { b.zoom = 2.0f, b.zoomCenter[0] = 220, b.zoomCenter[1] = 170; }},
      {"region",
       [](HostBurst& b) {
         b.region[0] = 140, b.region[1] = 130, b.region[2] = 299, b.region[3] = 229;
       }},
      {"window cut to the output",
       [](HostBurst& b) { b.zoom = 1.5f, b.outputCols = 320, b.outputRows = 160; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostBurst burst;
    burst.cores = 4;
    burst.scene.frames = 3;
    c.edit(burst);
    HostBurst copied = burst;
    burst.call = FrameCall::kAddMultiplane;
    copied.call = FrameCall::kAddFrameAndAllocate;
    Host multiplane(burst), nv21(copied);
    const HostResult a = multiplane.run(0);
    const HostResult b = nv21.run(0);
    ASSERT_EQ(a.processResult, 0);
    ASSERT_EQ(b.processResult, 0);
    EXPECT_GT(multiplane.engine()->cropY, 0);
    EXPECT_EQ(a.lumaBuffer, b.lumaBuffer);
  }
}

// Whether byte i of rows `pitch` bytes apart lies within the first `bytes` bytes of one of the
// first `rows` rows.
bool inRows(size_t i, int32_t pitch, int32_t rows, int32_t bytes) {
  return i / size_t(pitch) < size_t(rows) && i % size_t(pitch) < size_t(bytes);
}

// The header's words on the bytes outside the picture, held for every output layout, mirror and
// rotation, with strides wider and taller than the picture, odd ones among them: with W x H the
// output size and S x T the strides, only the working areas that the header names change (the
// first W x H luma bytes, the first W bytes of the first H luma rows, the first H / 2 chroma rows
// and, for an odd width, the byte after each chroma row's pairs), and in an NV21 output that no
// quarter turn moved, the chroma pads of those rows are 128. The last pixel of an odd packed row
// is outside the picture too.
TEST(WholeBurst, BytesOutsideThePictureAreOnlyThoseTheHeaderNames) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t outputCols, outputRows, rowStride, colStride;
    bool separateChroma = false;
    float zoom = 1.0f;
    int32_t frames = 2;
  };
  const Case cases[] = {
      {"NV21", 8, 96, 64, 104, 70},
      {"NV21 odd strides", 8, 96, 64, 97, 67},
      {"NV21 odd height", 8, 78, 51, 81, 55},
      {"NV21 odd width", 8, 77, 52, 80, 55},
      {"NV21 chroma buffer", 8, 96, 64, 104, 70, true},
      {"NV21 zoomed", 8, 96, 64, 97, 67, false, 1.6f},
      {"NV21 one frame unfiltered", 8, 96, 64, 104, 70, false, 1.0f, 1},
      {"grey", 1, 96, 64, 97, 67},
      {"quarter chroma", 15, 96, 64, 104, 70},
      {"quarter chroma one frame", 15, 96, 64, 97, 67, false, 1.0f, 1},
      {"planar", 11, 96, 64, 104, 70},
      {"planar odd strides", 11, 96, 64, 97, 67},
      {"planar odd width", 11, 77, 52, 80, 55},
      {"packed", 12, 96, 64, 104, 70},
      {"packed odd strides", 13, 96, 64, 97, 67},
      {"packed odd width", 12, 77, 51, 80, 55},
      {"packed beside a chroma buffer", 12, 96, 64, 104, 70, true},
  };
  constexpr uint8_t kFill = 0x5A;
  for (const Case& c : cases) {
    for (const int32_t flip : {0, 1}) {
      for (const int32_t rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << ", flip " << flip << ", rotation " << rotation);
        HostBurst b;
        b.type = c.type;
        b.scene.width = 96;
        b.scene.height = 64;
        b.scene.frames = c.frames;
        b.zoom = c.zoom;
        b.outputCols = c.outputCols, b.outputRows = c.outputRows;
        b.rowStride = c.rowStride, b.colStride = c.colStride;
        b.separateChromaOutput = c.separateChroma;
        b.split = true, b.flip = flip, b.rotation = rotation;
        if (c.frames == 1) b.noiseReduction = b.colorNoiseReduction = b.sharpening = 0;
        Host host(b);
        const HostResult r = host.run(kFill);
        ASSERT_EQ(r.processResult, 0);

        const int32_t w = c.outputCols, h = c.outputRows, s = c.rowStride, t = c.colStride;
        const bool packed = r.outputLayout == 12 || r.outputLayout == 13;
        const bool planar = r.outputLayout == 11;
        const bool quarterTurn = rotation == 90 || rotation == 270;
        // The picture as written: turned, with the strides turned alike.
        const int32_t pw = r.width, ph = r.height;
        const int32_t pitch = quarterTurn ? t : s, rowsBefore = quarterTurn ? s : t;
        const size_t lumaBytes = size_t(s) * t * (packed ? 2 : 1);
        std::vector<uint8_t> luma = r.lumaBuffer, chroma = r.chromaBuffer;
        if (!c.separateChroma) {
          chroma.assign(luma.begin() + ptrdiff_t(lumaBytes), luma.end());
          luma.resize(lumaBytes);
        }
        const auto lumaPicture = [&](size_t i) {
          // A packed row holds whole pairs only: the last pixel of an odd row lies outside.
          return packed ? inRows(i, 2 * pitch, ph, 4 * (pw / 2)) : inRows(i, pitch, ph, pw);
        };
        const auto chromaPicture = [&](size_t i) {
          if (!planar) return inRows(i, pitch, ph / 2, 2 * (pw / 2));
          const size_t plane = size_t(pitch / 2) * (rowsBefore / 2);
          return inRows(i < plane ? i : i - plane, pitch / 2, ph / 2, pw / 2) && i < 2 * plane;
        };
        // The working areas in the picture's NV21 form before it is turned.
        const auto lumaWork = [&](size_t i) { return i < size_t(w) * h || inRows(i, s, h, w); };
        const auto chromaWork = [&](size_t i) { return i < size_t(h / 2) * s; };
        const bool neutralPads = !packed && !planar && !quarterTurn;
        int32_t changed = 0, notNeutral = 0;
        for (size_t i = 0; i < luma.size(); ++i) {
          if (lumaPicture(i) || lumaWork(i)) continue;
          // The packed picture's NV21 chroma was built behind its luma.
          if (packed && i >= size_t(s) * t && chromaWork(i - size_t(s) * t)) continue;
          changed += luma[i] != kFill;
        }
        for (size_t i = 0; i < chroma.size(); ++i) {
          if (packed) {
            changed += chroma[i] != kFill;  // A packed output has no chroma buffer.
          } else if (chromaPicture(i)) {
            continue;
          } else if (chromaWork(i) && neutralPads) {
            notNeutral += chroma[i] != 128;
          } else if (!chromaWork(i)) {
            // The byte after the last pair of an odd-width NV21 picture's rows is written with the
            // row; a planar picture has no such byte.
            const bool pairTail = !planar && pw % 2 == 1 && inRows(i, pitch, ph / 2, pw);
            changed += !pairTail && chroma[i] != kFill;
          }
        }
        EXPECT_EQ(changed, 0) << "bytes outside the named areas changed";
        EXPECT_EQ(notNeutral, 0) << "chroma pad bytes other than 128";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WholeBurst, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
