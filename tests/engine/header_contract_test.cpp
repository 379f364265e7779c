// More of what the public header tells a host, held against the library: the layout codes it
// takes, the values that fall back or change nothing, what phase 1 leaves out, the sizes and the
// handle it reports, colours it does not convert, and where its log goes and who reads its setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/host.h"
#include "support/intercept.h"

namespace {

constexpr int32_t kCols = 192, kRows = 144;

// One burst of NV21 frames copied into the engine, on one core, with every argument that a host
// passes, and the two phases apart so that flip and rotation can be given.
struct Burst {
  int32_t variantFlag = 0;
  float zoom = 1.0f;
  int32_t base = -1;
  float sharpnessRatio = 0.85f;
  int32_t noiseReduction = 3, colorNoiseReduction = 3, sharpening = 2, contrastStretching = 0;
  int32_t iso = 400;
  float gain = 1.0f;
  int32_t dynamicRangeBoost = 0, lowIntensityBoost = 0, colorBoost = 0, deghosting = 60;
  int32_t flip = 0, rotation = 0;
};

// The scene's frames, moving half a pixel a frame, so that the base sets where the picture lies.
const std::vector<LayoutFrame>& movingFrames() {
  static const std::vector<LayoutFrame> frames = [] {
    BurstScene scene;
    scene.width = kCols, scene.height = kRows, scene.frames = 3, scene.shiftPerFrame = 0.5f;
    std::vector<LayoutFrame> nv21;
    for (int32_t i = 0; i < scene.frames; ++i) nv21.push_back(toLayout(scene.frame(i), 8, 0, 0));
    return nv21;
  }();
  return frames;
}

// An NV21 engine of three frames of kCols x kRows on one core, with an output of the given size;
// null when it cannot be made.
ZRLumenstackEngine* nv21Engine(float zoom = 1.0f, int32_t outCols = kCols,
                               int32_t outRows = kRows) {
  ZRLumenstackEngine* e = nullptr;
  EXPECT_EQ(ZRInitializeLumenstackWithCores(3, 8, kCols, kRows, 0, 0, zoom, outCols, outRows, 0, 0,
                                            -1, -1, -1, -1, -1, -1, 1, 0, &e),
            0);
  return e;
}

// Adds a copy of each frame with ZRLumenstack_AddFrameAndAllocate. The number of frames taken.
int32_t addCopies(const std::vector<LayoutFrame>& frames, ZRLumenstackEngine* e) {
  int32_t taken = 0;
  for (const LayoutFrame& frame : frames) {
    std::vector<uint8_t> copy = frame.luma;
    taken += ZRLumenstack_AddFrameAndAllocate(copy.data(), e) == 0;
  }
  return taken;
}

struct Outcome {
  int32_t merged = 0;
  int32_t result = 1;
  std::vector<uint8_t> output;
};

// The burst of `frames` on an engine of their size, made for it and released after it.
Outcome run(const Burst& b, const std::vector<LayoutFrame>& frames = movingFrames(),
            int32_t cols = kCols, int32_t rows = kRows) {
  Outcome outcome;
  ZRLumenstackEngine* e = nullptr;
  EXPECT_EQ(ZRLumenstack_InitializeWithSpecificCores(static_cast<int32_t>(frames.size()), 8, cols,
                                                     rows, 0, 0, b.zoom, cols, rows, 0, 0, -1, -1,
                                                     -1, -1, -1, -1, 1, -1, b.variantFlag, &e),
            0);
  if (!e) return outcome;
  outcome.output.assign(size_t(cols) * rows * 3 / 2, 0);
  ZRLumenstack_AddOutputBuffer(outcome.output.data(), e);
  ZRLumenstack_SetBaseFrameIndex(b.base, e);
  EXPECT_EQ(addCopies(frames, e), static_cast<int32_t>(frames.size()));
  outcome.merged =
      ZRLumenstack_Process_phase1(b.deghosting, nullptr, b.sharpnessRatio, nullptr, 0, 0, e);
  outcome.result = ZRLumenstack_Process_phase2(
      b.noiseReduction, b.colorNoiseReduction, b.sharpening, b.contrastStretching, b.iso, b.gain,
      b.dynamicRangeBoost, b.lowIntensityBoost, b.colorBoost, b.deghosting, b.flip, b.rotation, e);
  EXPECT_EQ(outcome.result, 0);
  ZRReleaseLumenstack(&e);
  return outcome;
}

// Each row names bursts that must give the bytes of the first, and a control that must not, so
// that the scene shows the argument at all (none where the argument is said to change nothing).
TEST(HeaderContract, ValuesOutsideTheirRangeGiveThePictureOfTheirFallBack) {
  using Edit = std::function<void(Burst&)>;
  struct Case {
    const char* name;
    Edit given;
    std::vector<Edit> same;
    Edit other;
    bool eachEngine = true;
  };
  const Case cases[] = {
      {"contrast above 10 is 5",
       [](Burst& b) { b.contrastStretching = 5; },
       {[](Burst& b) { b.contrastStretching = 11; }},
       [](Burst& b) { b.contrastStretching = 0; }},
      {"negative contrast is 0",
       [](Burst& b) { b.contrastStretching = 0; },
       {[](Burst& b) { b.contrastStretching = -1; }},
       [](Burst& b) { b.contrastStretching = 5; }},
      {"dynamic range boost outside 0 to 10 is 5",
       [](Burst& b) { b.dynamicRangeBoost = 5; },
       {[](Burst& b) { b.dynamicRangeBoost = 11; }, [](Burst& b) { b.dynamicRangeBoost = -1; }},
       [](Burst& b) { b.dynamicRangeBoost = 0; }},
      {"colour boost outside 0 to 10 is 5",
       [](Burst& b) { b.colorBoost = 5; },
       {[](Burst& b) { b.colorBoost = 11; }, [](Burst& b) { b.colorBoost = -1; }},
       [](Burst& b) { b.colorBoost = 0; }},
      {"an ISO outside 1 to 16000 is unknown",
       [](Burst& b) { b.iso = -1; },
       {[](Burst& b) { b.iso = 0; }, [](Burst& b) { b.iso = 16001; }},
       [](Burst& b) { b.iso = 16000; }},
      // Where the tone tables are built, which a dynamic range boost asks for.
      {"the low intensity boost changes no pixel",
       [](Burst& b) { b.dynamicRangeBoost = 5, b.lowIntensityBoost = 0; },
       {[](Burst& b) { b.dynamicRangeBoost = 5, b.lowIntensityBoost = 5; },
        [](Burst& b) { b.dynamicRangeBoost = 5, b.lowIntensityBoost = 10; },
        [](Burst& b) { b.dynamicRangeBoost = 5, b.lowIntensityBoost = -1; }},
       nullptr},
      {"the gain has no effect",
       [](Burst& b) { b.gain = 1.0f; },
       {[](Burst& b) { b.gain = 50.0f; }, [](Burst& b) { b.gain = 0.0f; },
        [](Burst& b) { b.gain = 1000.0f; }, [](Burst& b) { b.gain = NAN; }},
       nullptr},
      {"a rotation other than 90, 180 or 270 is 0",
       [](Burst& b) { b.rotation = 0; },
       {[](Burst& b) { b.rotation = 45; }, [](Burst& b) { b.rotation = -90; },
        [](Burst& b) { b.rotation = 360; }},
       [](Burst& b) { b.rotation = 180; }},
      {"any flag but 1 makes the normal engine",
       [](Burst& b) { b.variantFlag = 0; },
       {[](Burst& b) { b.variantFlag = 2; }, [](Burst& b) { b.variantFlag = -1; }},
       [](Burst& b) { b.variantFlag = 1; },
       false},
      {"a base index outside the burst lets the engine pick",
       [](Burst& b) { b.base = -1; },
       {[](Burst& b) { b.base = 3; }, [](Burst& b) { b.base = -2; }},
       [](Burst& b) { b.base = 2; }},
  };
  for (const Case& c : cases) {
    for (const int32_t variantFlag : {0, 1}) {
      if (variantFlag == 1 && !c.eachEngine) continue;
      SCOPED_TRACE(testing::Message() << c.name << (variantFlag == 1 ? ", plain engine" : ""));
      const auto picture = [variantFlag](const Edit& edit) {
        Burst b;
        b.variantFlag = variantFlag;
        edit(b);
        return run(b).output;
      };
      const std::vector<uint8_t> given = picture(c.given);
      for (size_t k = 0; k < c.same.size(); ++k) {
        EXPECT_EQ(picture(c.same[k]), given) << "value " << k;
      }
      if (c.other) {
        EXPECT_NE(picture(c.other), given) << "the scene does not show the argument";
      }
    }
  }
}

// Every code from -2 to 21 on both engines: the listed layouts make an engine, any other is refused
// with one line and a null handle.
TEST(HeaderContract, LayoutsOutsideTheListAreRefused) {
  const std::vector<int32_t> listed = {1, 8, 9, 10, 11, 12, 13, 15, 16};
  for (const int32_t variantFlag : {0, 1}) {
    for (int32_t code = -2; code <= 21; ++code) {
      SCOPED_TRACE(testing::Message() << "layout " << code << ", flag " << variantFlag);
      const bool accepted = std::find(listed.begin(), listed.end(), code) != listed.end();
      const LogCapture log;
      ZRLumenstackEngine* e = nullptr;
      EXPECT_EQ(
          ZRLumenstack_InitializeWithSpecificCores(1, code, 64, 48, 0, 0, 1.0f, 64, 48, 0, 0, -1,
                                                   -1, -1, -1, -1, -1, 1, -1, variantFlag, &e),
          accepted ? 0 : 1);
      EXPECT_EQ(e != nullptr, accepted);
      EXPECT_EQ(log.errorCount(), accepted ? 0 : 1);
      ZRReleaseLumenstack(&e);
    }
  }
  // An output size below 1 is refused as well.
  for (const int32_t size : {0, -3}) {
    SCOPED_TRACE(size);
    const LogCapture log;
    ZRLumenstackEngine* e = nullptr;
    EXPECT_EQ(ZRInitializeLumenstackWithCores(1, 8, 64, 48, 0, 0, 1.0f, size, 48, 0, 0, -1, -1, -1,
                                              -1, -1, -1, 1, 0, &e),
              1);
    EXPECT_EQ(ZRInitializeLumenstackWithCores(1, 8, 64, 48, 0, 0, 1.0f, 64, size, 0, 0, -1, -1, -1,
                                              -1, -1, -1, 1, 0, &e),
              1);
    EXPECT_EQ(log.errorCount(), 2);
    EXPECT_EQ(e, nullptr);
  }
}

// Still, noiseless copies of the scene's first frame at cols x rows, with `offset` added to every
// luma sample, or moved by `shift` pixels right and down.
LayoutFrame stillFrame(int32_t cols, int32_t rows, int32_t offset, float shift = 0.0f) {
  BurstScene scene;
  scene.width = cols, scene.height = rows, scene.noise = 0.0f;
  scene.shiftPerFrame = shift;
  PlanarFrame frame = scene.frame(shift != 0.0f ? 1 : 0);
  for (uint8_t& sample : frame.y)
    sample = static_cast<uint8_t>(std::clamp(sample + offset, 0, 255));
  return toLayout(frame, 8, 0, 0);
}

// Copies of one frame, so that only the rule under test can leave one out. The scene's mean luma is
// about 110, so 3 levels more or less is about 2.7 % brighter or darker: beyond the 1 % of a burst
// at zoom 1, within the 5 % of a zoomed one. The scene repeats nearly enough that alignment can
// take a frame made brighter for one moved by several pixels, and leave it out for that; at
// 192 x 144 unzoomed and at 320 x 240 zoomed it finds such frames still, so the brightness rule
// alone decides. Among frames that did not move, one moved by 2 pixels is left out for small
// motion; the selection's sparse grid sees it less sharp and of another brightness, so that burst
// is zoomed and asks for no sharpness ratio.
TEST(HeaderContract, PhaseOneLeavesOutBrightMovedAndSurplusFrames) {
  struct Case {
    const char* name;
    std::vector<int32_t> offsets;
    float zoom;
    int32_t base, merged;
    int32_t moved = -1;  // The frame drawn moved.
  };
  const Case cases[] = {
      {"at most five without a named base", std::vector<int32_t>(6, 0), 1.0f, -1, 5},
      {"beyond five with a named base", std::vector<int32_t>(6, 0), 1.0f, 0, 6},
      {"2.7 % brighter at zoom 1", {0, 3, 3}, 1.0f, 0, 1},
      {"2.7 % darker at zoom 1", {0, -3, -3}, 1.0f, 0, 1},
      {"0.9 % brighter at zoom 1", {0, 1, 1}, 1.0f, 0, 3},
      {"2.7 % brighter when zoomed", {0, 3, 3}, 1.5f, 0, 3},
      {"2.7 % darker when zoomed", {0, -3, -3}, 1.5f, 0, 3},
      {"one moved among still frames", {0, 0, 0, 0}, 1.5f, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t cols = c.zoom > 1.0f ? 320 : kCols, rows = c.zoom > 1.0f ? 240 : kRows;
    std::vector<LayoutFrame> frames;
    for (const int32_t offset : c.offsets) {
      const bool moved = static_cast<int32_t>(frames.size()) == c.moved;
      frames.push_back(stillFrame(cols, rows, offset, moved ? 2.0f : 0.0f));
    }
    Burst b;
    b.zoom = c.zoom, b.base = c.base;
    if (c.moved >= 0) b.sharpnessRatio = 0.0f;
    EXPECT_EQ(run(b, frames, cols, rows).merged, c.merged);
  }
}

// Nothing expands limited-range frames: flat frames at its ends, 16 and 235 with neutral chroma,
// come out at those levels on both engines, not at black and white.
TEST(HeaderContract, LimitedRangeFramesKeepTheirLevels) {
  for (const int32_t variantFlag : {0, 1}) {
    for (const int32_t level : {16, 235}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", flag " << variantFlag);
      std::vector<uint8_t> flat(size_t(kCols) * kRows * 3 / 2, 128);
      std::fill_n(flat.begin(), kCols * kRows, static_cast<uint8_t>(level));
      Burst b;
      b.variantFlag = variantFlag;
      b.noiseReduction = b.colorNoiseReduction = b.sharpening = 0, b.iso = 100;
      const Outcome outcome = run(b, std::vector<LayoutFrame>(3, LayoutFrame{flat, {}}));
      ASSERT_EQ(outcome.output.size(), flat.size());
      for (size_t i = 0; i < flat.size(); ++i) {
        ASSERT_NEAR(outcome.output[i], flat[i], 1) << "byte " << i;
      }
    }
  }
}

// The output size stays the one given at initialisation after a burst turned by 90 degrees, and a
// release nulls the handle; a second release of it is a null engine's failure.
TEST(HeaderContract, SizesOutliveATurnAndReleaseNullsTheHandle) {
  constexpr int32_t outCols = 160, outRows = 120;
  ZRLumenstackEngine* e = nv21Engine(1.0f, outCols, outRows);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> output(size_t(outCols) * outRows * 3 / 2);
  ZRLumenstack_AddOutputBuffer(output.data(), e);
  ASSERT_EQ(addCopies(movingFrames(), e), 3);
  ASSERT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, e), 1);
  ASSERT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 90, e), 0);
  EXPECT_EQ(ZRLumenstack_GetOuputWidth(e), outCols);
  EXPECT_EQ(ZRLumenstack_GetOuputHeight(e), outRows);
  EXPECT_EQ(ZRReleaseLumenstack(&e), 0);
  EXPECT_EQ(e, nullptr);
  const LogCapture log;
  EXPECT_EQ(ZRReleaseLumenstack(&e), 1);
  EXPECT_EQ(log.errorCount(), 1);
}

// Off Android an error line goes to standard error with the tag, while progress messages are off.
TEST(HeaderContract, ErrorsGoToStandardErrorWithTheTag) {
  const int32_t verboseBefore = zrVerboseLogEnabled;
  zrVerboseLogEnabled = 0;
  uint8_t frame[16] = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZRLumenstack_AddFrame(frame, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "E/Tamvero: ZRLumenstack_AddFrame: engine is NULL\n");
  zrVerboseLogEnabled = verboseBefore;
}

// The progress setting is read when a frame is added and at the start of each phase, and by no
// other function: with the setting on and the flag cleared before each call, only those calls set
// it again.
TEST(HeaderContract, OnlyTheFrameFunctionsAndThePhasesReadTheLogSetting) {
  constexpr char kVariable[] = "PERSIST_CAMERA_LUMENSTACK_LOG";
  const char* before = std::getenv(kVariable);
  const std::string saved = before ? before : "";
  const int32_t verboseBefore = zrVerboseLogEnabled;
  setenv(kVariable, "1", 1);
  testing::internal::CaptureStderr();  // The progress lines of the calls that read it.

  const auto reads = [](const std::function<void()>& call) {
    zrVerboseLogEnabled = 0;
    call();
    return zrVerboseLogEnabled != 0;
  };
  ZRLumenstackEngine* e = nullptr;
  const auto initialise = [&e](int32_t which) {
    ZRReleaseLumenstack(&e);
    const int32_t made =
        which == 0 ? ZRInitializeLumenstack(4, 8, kCols, kRows, 0, 0, 1.0f, kCols, kRows, 0, 0, -1,
                                            -1, -1, -1, -1, -1, 0, &e)
        : which == 1
            ? ZRInitializeLumenstackWithCores(4, 8, kCols, kRows, 0, 0, 1.0f, kCols, kRows, 0, 0,
                                              -1, -1, -1, -1, -1, -1, 1, 0, &e)
            : ZRLumenstack_InitializeWithSpecificCores(4, 8, kCols, kRows, 0, 0, 1.0f, kCols, kRows,
                                                       0, 0, -1, -1, -1, -1, -1, -1, 1, -1, 0, &e);
    EXPECT_EQ(made, 0);
  };
  for (int32_t which = 0; which < 3; ++which) {
    EXPECT_FALSE(reads([&] { initialise(which); })) << "initialiser " << which;
  }
  std::vector<uint8_t> output(size_t(kCols) * kRows * 3 / 2);
  std::vector<std::vector<uint8_t>> frames;  // Frames in place stay with the host to the end.
  const auto frame = [&frames] {
    return frames.emplace_back(movingFrames()[frames.size() % 3].luma).data();
  };
  const std::vector<uint8_t> image = movingFrames()[0].luma;
  const struct {
    const char* name;
    bool reads;
    std::function<void()> call;
  } calls[] = {
      {"AddOutputBufferPlanes", false,
       [&] { ZRLumenstack_AddOutputBufferPlanes(output.data(), nullptr, e); }},
      {"AddOutputBuffer", false, [&] { ZRLumenstack_AddOutputBuffer(output.data(), e); }},
      {"SetBaseFrameIndex", false, [&] { ZRLumenstack_SetBaseFrameIndex(-1, e); }},
      {"GetBaseFrameIndex", false, [&] { ZRLumenstack_GetBaseFrameIndex(e); }},
      {"GetOuputWidth", false, [&] { ZRLumenstack_GetOuputWidth(e); }},
      {"GetOuputHeight", false, [&] { ZRLumenstack_GetOuputHeight(e); }},
      {"CancelRequest", false, [&] { ZRLumenstack_CancelRequest(e); }},
      {"GetVersion", false, [] { ZRLumenstack_GetVersion(); }},
      {"GetLowLightSceneValue", false,
       [&] { ZRLumenstack_GetLowLightSceneValue(100, image.data(), kCols, kRows); }},
      {"ConvertNV21_To_JPEG", false,
       [&] {
         int32_t size = 0;
         std::free(ZRLumenstack_ConvertNV21_To_JPEG(90, &size, image.data(), kCols, kRows));
       }},
      {"AddFrame", true, [&] { ZRLumenstack_AddFrame(frame(), e); }},
      {"AddFramePlanar", true, [&] { ZRLumenstack_AddFramePlanar(frame(), nullptr, 0, e); }},
      {"AddFrameAndAllocate", true, [&] { ZRLumenstack_AddFrameAndAllocate(frame(), e); }},
      {"AddMultiplaneYUV420Frame", true,
       [&] {
         uint8_t* y = frame();
         uint8_t* chroma = y + size_t(kCols) * kRows;
         ZRLumenstack_AddMultiplaneYUV420Frame(y, chroma + 1, chroma, 0, kCols, 2, kCols, 2, kCols,
                                               e);
       }},
      {"Process_phase1", true,
       [&] { EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0, e), 1); }},
      {"Process_phase2", true,
       [&] {
         EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, e), 0);
       }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(reads(c.call), c.reads) << c.name;
  }
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(frame(), e), 0);
  EXPECT_TRUE(reads([&] {
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), 0);
  })) << "Process";
  EXPECT_FALSE(reads([&] { ZRReleaseLumenstack(&e); })) << "ReleaseLumenstack";

  testing::internal::GetCapturedStderr();
  if (before) {
    setenv(kVariable, saved.c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
  zrVerboseLogEnabled = verboseBefore;
}

ZRLumenstackEngine* normalEngine(int32_t cols, int32_t rows, float zoom, int32_t centreX,
                                 int32_t centreY, const std::vector<int32_t>& region) {
  ZRLumenstackEngine* e = nullptr;
  EXPECT_EQ(
      ZRInitializeLumenstackWithCores(1, 8, cols, rows, 0, 0, zoom, cols, rows, centreX, centreY,
                                      region[0], region[1], region[2], region[3], -1, -1, 1, 0, &e),
      0);
  return e;
}

// The framing rules as the engine records them. A region is in use only past its bounds, and then
// its zoom is the smaller of the input's sides over the region's; at zoom 1 the processed part is
// the window with its sides rounded down to multiples of 4; a zoom area at the window's corner
// keeps less margin than a centred one, and both lie within the window.
TEST(HeaderContract, FramingFollowsTheHeadersRules) {
  const std::vector<int32_t> none = {-1, -1, -1, -1};
  struct RegionCase {
    std::vector<int32_t> region;
    float zoom;
  };
  const RegionCase regions[] = {
      {{0, 0, 128, 200}, 1.0f},  // The right edge lies in the first 129 columns.
      {{0, 0, 200, 128}, 1.0f},  // The bottom edge lies in the first 129 rows.
      {{-1, 0, 200, 200}, 1.0f},
      {{0, -1, 200, 200}, 1.0f},
      {{0, 0, 129, 129}, 240.0f / 129.0f},    // min(320 / 129, 240 / 129)
      {{40, 20, 199, 139}, 320.0f / 159.0f},  // min(320 / 159, 240 / 119)
      {{10, 30, 289, 129}, 320.0f / 279.0f},  // min(320 / 279, 240 / 99)
  };
  for (const RegionCase& c : regions) {
    SCOPED_TRACE(testing::Message()
                 << c.region[0] << " " << c.region[1] << " " << c.region[2] << " " << c.region[3]);
    ZRLumenstackEngine* e = normalEngine(320, 240, 1.0f, 0, 0, c.region);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->zoom, c.zoom);
    ZRReleaseLumenstack(&e);
  }

  ZRLumenstackEngine* e = normalEngine(202, 150, 1.0f, 0, 0, none);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::vector<int32_t>({e->cropX, e->cropY, e->cropCols, e->cropRows}),
            std::vector<int32_t>({0, 0, 200, 148}));
  ZRReleaseLumenstack(&e);

  ZRLumenstackEngine* centred = normalEngine(800, 600, 2.0f, 0, 0, none);
  ZRLumenstackEngine* corner = normalEngine(800, 600, 2.0f, 2, 2, none);
  ASSERT_NE(centred, nullptr);
  ASSERT_NE(corner, nullptr);
  for (const ZRLumenstackEngine* framed : {centred, corner}) {
    EXPECT_GE(framed->cropX, 0);
    EXPECT_GE(framed->cropY, 0);
    EXPECT_LE(framed->cropX + framed->cropCols, 800);
    EXPECT_LE(framed->cropY + framed->cropRows, 600);
    EXPECT_GE(framed->cropCols, framed->zoomCols);
    EXPECT_GE(framed->cropRows, framed->zoomRows);
  }
  EXPECT_EQ(std::pair(corner->cropX, corner->cropY), std::pair(0, 0));
  EXPECT_LT(corner->cropCols, centred->cropCols);
  EXPECT_LT(corner->cropRows, centred->cropRows);
  ZRReleaseLumenstack(&centred);
  ZRReleaseLumenstack(&corner);
}

// The cores of each initialiser: 8 for the one without a count and for a count of 0, and at most
// 32.
TEST(HeaderContract, InitialisersRunTheCoresTheySay) {
  const auto coresOf = [](const std::function<int(ZRLumenstackEngine**)>& initialise) {
    ZRLumenstackEngine* e = nullptr;
    EXPECT_EQ(initialise(&e), 0);
    const int32_t cores = e ? e->cores : -1;
    ZRReleaseLumenstack(&e);
    return cores;
  };
  EXPECT_EQ(coresOf([](ZRLumenstackEngine** e) {
              return ZRInitializeLumenstack(1, 8, 64, 48, 0, 0, 1, 64, 48, 0, 0, -1, -1, -1, -1, -1,
                                            -1, 0, e);
            }),
            8);
  for (const std::pair<int32_t, int32_t>& cores :
       {std::pair(0, 8), std::pair(3, 3), std::pair(33, 32)}) {
    const int32_t given = cores.first;
    EXPECT_EQ(coresOf([given](ZRLumenstackEngine** e) {
                return ZRInitializeLumenstackWithCores(1, 8, 64, 48, 0, 0, 1, 64, 48, 0, 0, -1, -1,
                                                       -1, -1, -1, -1, given, 0, e);
              }),
              cores.second)
        << given;
  }
}

// "ZRLumenstackAPI v2.5.1 (<platform>, <Mmm dd yyyy> <hh:mm:ss>, <40 hexadecimal digits>)", the
// same string at every call.
TEST(HeaderContract, VersionNamesTheBuild) {
  const char* version = ZRLumenstack_GetVersion();
  EXPECT_EQ(version, ZRLumenstack_GetVersion());
  const std::string text = version;
  const std::string platform = sizeof(void*) == 8 ? "Linux/64-bit" : "Linux/32-bit";
  const std::string start = "ZRLumenstackAPI v2.5.1 (" + platform + ", ";
  ASSERT_EQ(text.rfind(start, 0), 0u) << text;
  const std::string stamp = text.substr(start.size());  // "Mmm dd yyyy hh:mm:ss, <rev>)"
  ASSERT_EQ(stamp.size(), 20u + 2u + 40u + 1u) << text;
  EXPECT_EQ(stamp.substr(11, 1), " ");
  EXPECT_EQ(stamp.substr(14, 1), ":");
  EXPECT_EQ(stamp.substr(17, 1), ":");
  EXPECT_EQ(stamp.substr(20, 2), ", ");
  EXPECT_EQ(stamp.find_first_not_of("0123456789abcdef", 22), 62u);
  EXPECT_EQ(stamp.back(), ')');
}

// Only every 32nd sample of every 32nd row counts, and their mean is rounded down; a missing or
// empty image gives 0 with one error line.
TEST(HeaderContract, LowLightClassSamplesEvery32ndRowAndRoundsDown) {
  constexpr int32_t width = 40, height = 33;
  const auto classOf = [](const std::vector<uint8_t>& luma) {
    return ZRLumenstack_GetLowLightSceneValue(100, luma.data(), width, height);
  };
  // Samples at columns 0 and 32 of rows 0 and 32, rows 40 bytes apart.
  std::vector<uint8_t> luma(size_t(width) * height, 0);
  for (const int32_t row : {0, 32}) {
    for (const int32_t column : {0, 32}) luma[size_t(row) * width + column] = 101;
  }
  EXPECT_EQ(classOf(luma), 0) << "a mean of 101 is above the reference";
  luma[32] = 100;  // A mean of 100.75, rounded down to 100: no longer above it.
  EXPECT_EQ(classOf(luma), 1);
  luma[1] = luma[size_t(31) * width] = 255;  // Neither is sampled.
  EXPECT_EQ(classOf(luma), 1);

  const struct {
    const uint8_t* image;
    int32_t width, height;
  } empty[] = {{nullptr, width, height}, {luma.data(), 0, height}, {luma.data(), width, -1}};
  for (const auto& c : empty) {
    const LogCapture log;
    EXPECT_EQ(ZRLumenstack_GetLowLightSceneValue(100, c.image, c.width, c.height), 0);
    EXPECT_EQ(log.errorCount(), 1);
  }
}

// A base named once holds for the bursts after it: it is the base of each, whichever frame the
// engine would have picked.
TEST(HeaderContract, NamedBaseHoldsForLaterBursts) {
  ZRLumenstackEngine* e = nv21Engine();
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> output(size_t(kCols) * kRows * 3 / 2);
  ZRLumenstack_AddOutputBuffer(output.data(), e);
  const auto burst = [e] {
    EXPECT_EQ(addCopies(movingFrames(), e), 3);
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), 0);
    return ZRLumenstack_GetBaseFrameIndex(e);
  };
  const int32_t picked = burst();
  ASSERT_GE(picked, 0);
  const int32_t named = (picked + 1) % 3;
  ZRLumenstack_SetBaseFrameIndex(named, e);
  EXPECT_EQ(burst(), named);
  EXPECT_EQ(burst(), named) << "the next burst";
  ZRReleaseLumenstack(&e);
}

// The scene's frames as three planes: tight U and V planes, or one chroma buffer with its pairs in
// either order, rows padded. The engine copies them and writes none of their bytes, and the burst
// gives the bytes of the same frames copied in the engine's own layout, packed output included.
TEST(HeaderContract, MultiplaneFramesInAnyArrangementGiveTheEnginesPicture) {
  BurstScene scene;
  scene.width = kCols, scene.height = kRows, scene.frames = 3, scene.shiftPerFrame = 0.5f;
  std::vector<PlanarFrame> planar;
  for (int32_t i = 0; i < scene.frames; ++i) planar.push_back(scene.frame(i));
  constexpr int32_t stride = kCols + 6;
  enum class Arrangement { kPlanes, kVuPairs, kUvPairs };
  for (const int32_t layout : {8, 12}) {
    const auto burst = [&](const std::function<int(const PlanarFrame&, ZRLumenstackEngine*)>& add) {
      ZRLumenstackEngine* e = nullptr;
      EXPECT_EQ(ZRInitializeLumenstackWithCores(3, layout, kCols, kRows, 0, 0, 1.0f, kCols, kRows,
                                                0, 0, -1, -1, -1, -1, -1, -1, 1, 0, &e),
                0);
      std::vector<uint8_t> output(size_t(kCols) * kRows * (layout == 12 ? 2 : 3) /
                                  (layout == 12 ? 1 : 2));
      ZRLumenstack_AddOutputBuffer(output.data(), e);
      for (const PlanarFrame& f : planar) EXPECT_EQ(add(f, e), 0);
      EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), 0);
      ZRReleaseLumenstack(&e);
      return output;
    };
    const std::vector<uint8_t> copied =
        burst([layout](const PlanarFrame& f, ZRLumenstackEngine* e) {
          std::vector<uint8_t> frame = toLayout(f, layout, 0, 0).luma;
          return ZRLumenstack_AddFrameAndAllocate(frame.data(), e);
        });
    for (const Arrangement arrangement :
         {Arrangement::kPlanes, Arrangement::kVuPairs, Arrangement::kUvPairs}) {
      SCOPED_TRACE(testing::Message()
                   << "layout " << layout << ", arrangement " << static_cast<int>(arrangement));
      bool untouched = true;
      const std::vector<uint8_t> picture = burst([&](const PlanarFrame& f, ZRLumenstackEngine* e) {
        if (arrangement == Arrangement::kPlanes) {
          PlanarFrame planes = f;
          const int32_t result = ZRLumenstack_AddMultiplaneYUV420Frame(
              planes.y.data(), planes.u.data(), planes.v.data(), 0, kCols, 1, kCols / 2, 1,
              kCols / 2, e);
          untouched = untouched && planes.y == f.y && planes.u == f.u && planes.v == f.v;
          return result;
        }
        std::vector<uint8_t> buffer(size_t(stride) * (kRows + kRows / 2), 7);
        uint8_t* chroma = buffer.data() + size_t(stride) * kRows;
        for (int32_t y = 0; y < kRows; ++y) {
          std::copy_n(&f.y[size_t(y) * kCols], kCols, &buffer[size_t(y) * stride]);
        }
        const bool vFirst = arrangement == Arrangement::kVuPairs;
        for (int32_t r = 0; r < kRows / 2; ++r) {
          for (int32_t x = 0; x < kCols / 2; ++x) {
            chroma[r * stride + 2 * x] = vFirst ? f.vAt(x, r) : f.uAt(x, r);
            chroma[r * stride + 2 * x + 1] = vFirst ? f.uAt(x, r) : f.vAt(x, r);
          }
        }
        const std::vector<uint8_t> before = buffer;
        uint8_t* u = vFirst ? chroma + 1 : chroma;
        uint8_t* v = vFirst ? chroma : chroma + 1;
        const int32_t result = ZRLumenstack_AddMultiplaneYUV420Frame(buffer.data(), u, v, 0, stride,
                                                                     2, stride, 2, stride, e);
        untouched = untouched && buffer == before;
        return result;
      });
      EXPECT_EQ(picture, copied);
      EXPECT_TRUE(untouched) << "a plane of the host was written";
    }
  }
}

// Weight rectangles count only with region weights and a count of 1 or more, and then without a
// line: each half's rectangle makes the frame that is sharp there the base, where rectangles
// without weights or without a count give the burst of no rectangles, its base and its picture.
TEST(HeaderContract, WeightRectanglesCountOnlyWithRegionWeightsAndACount) {
  const std::vector<LayoutFrame> frames = halfBlurredFrames(kCols, kRows);
  const float ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int32_t leftHalf[4] = {0, 0, kCols / 2 - 1, kRows};
  const int32_t rightHalf[4] = {kCols / 2, 0, kCols, kRows};
  struct Selected {
    int32_t merged, base;
    std::vector<uint8_t> picture;
  };
  const auto run = [&](const float* regionWeights, const int32_t* rects, int32_t count,
                       float zoom = 1.0f) {
    ZRLumenstackEngine* e = nv21Engine(zoom);
    Selected selected{0, -1, std::vector<uint8_t>(size_t(kCols) * kRows * 3 / 2)};
    ZRLumenstack_AddOutputBuffer(selected.picture.data(), e);
    EXPECT_EQ(addCopies(frames, e), 3);
    const LogCapture log;
    selected.merged = ZRLumenstack_Process_phase1(60, regionWeights, 0.85f, rects, count, 50.0f, e);
    selected.base = ZRLumenstack_GetBaseFrameIndex(e);
    EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, e), 0);
    EXPECT_EQ(log.errorCount(), 0);
    ZRReleaseLumenstack(&e);
    return selected;
  };
  EXPECT_EQ(run(ones, leftHalf, 1).base, 1);
  EXPECT_EQ(run(ones, rightHalf, 1).base, 0);

  const Selected weightsAlone = run(ones, nullptr, 0);
  const Selected nothing = run(nullptr, nullptr, 0);
  const struct {
    const char* name;
    const float* regionWeights;
    const int32_t* rects;
    int32_t count;
    const Selected& same;
  } cases[] = {
      {"a count of 0", ones, rightHalf, 0, weightsAlone},
      {"a negative count", ones, rightHalf, -3, weightsAlone},
      {"no rectangles with a count", ones, nullptr, 2, weightsAlone},
      {"the left half without region weights", nullptr, leftHalf, 1, nothing},
      {"the right half without region weights", nullptr, rightHalf, 1, nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Selected selected = run(c.regionWeights, c.rects, c.count);
    EXPECT_EQ(selected.merged, c.same.merged);
    EXPECT_EQ(selected.base, c.same.base);
    EXPECT_EQ(selected.picture, c.same.picture);
  }

  // Zoomed, a rectangle is counted from the processed part's top left: the right half of the part
  // lies right of the frame's middle, where frame 0 is the sharp one, though in the frame's own
  // columns it would lie mostly left of it.
  const std::vector<int32_t> noRegion = {-1, -1, -1, -1};
  ZRLumenstackEngine* probe = normalEngine(kCols, kRows, 2.0f, 0, 0, noRegion);
  ASSERT_NE(probe, nullptr);
  const int32_t partCols = probe->cropCols, partRows = probe->cropRows, partX = probe->cropX;
  ZRReleaseLumenstack(&probe);
  ASSERT_EQ(partX + partCols / 2, kCols / 2) << "the part is centred";
  const int32_t partRight[4] = {partCols / 2, 0, partCols / 2, partRows};
  const int32_t partLeft[4] = {0, 0, partCols / 2 - 1, partRows};
  EXPECT_EQ(run(ones, partRight, 1, 2.0f).base, 0);
  EXPECT_EQ(run(ones, partLeft, 1, 2.0f).base, 1);
}

// The single call is phase 1 at a sharpness ratio of 0.85, then phase 2 without a mirror or a
// turn: the frame blurred all over is too soft beside the half-blurred ones at 0.85, not at 0.5.
TEST(HeaderContract, ProcessSelectsAtEightyFivePerCentAndTurnsNothing) {
  const std::vector<LayoutFrame> frames = halfBlurredFrames(kCols, kRows);
  const auto burst = [&](bool single, float ratio) {
    ZRLumenstackEngine* e = nv21Engine();
    std::vector<uint8_t> output(size_t(kCols) * kRows * 3 / 2);
    ZRLumenstack_AddOutputBuffer(output.data(), e);
    EXPECT_EQ(addCopies(frames, e), 3);
    if (single) {
      EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), 0);
    } else {
      EXPECT_GE(ZRLumenstack_Process_phase1(60, nullptr, ratio, nullptr, 0, 0, e), 1);
      EXPECT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, 0, 0, e), 0);
    }
    ZRReleaseLumenstack(&e);
    return output;
  };
  const std::vector<uint8_t> single = burst(true, 0);
  EXPECT_EQ(single, burst(false, 0.85f));
  EXPECT_NE(single, burst(false, 0.5f)) << "the ratio does not change what this burst merges";
}

// However the single call ends, the frame count starts again from 0: a whole burst of frames fits
// on the same engine afterwards, and the store takes no frame more.
TEST(HeaderContract, ProcessStartsTheFrameCountAgainAfterAnyEnd) {
  const struct {
    const char* name;
    bool outputBuffer, cancel;
    int32_t result;
  } cases[] = {{"success", true, false, 0},
               {"no output buffer", false, false, 1},
               {"cancel", true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZRLumenstackEngine* e = nv21Engine();
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> output(size_t(kCols) * kRows * 3 / 2);
    if (c.outputBuffer) ZRLumenstack_AddOutputBuffer(output.data(), e);
    EXPECT_EQ(addCopies(movingFrames(), e), 3);
    if (c.cancel) ZRLumenstack_CancelRequest(e);
    {
      const LogCapture quiet;
      EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), c.result);
    }
    EXPECT_EQ(addCopies(movingFrames(), e), 3) << "a whole burst fits again";
    std::vector<uint8_t> extra = movingFrames()[0].luma;
    {
      const LogCapture quiet;
      EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(extra.data(), e), 1) << "and no frame more";
    }
    ZRLumenstack_AddOutputBuffer(output.data(), e);
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1, 0, 0, 0, 60, e), 0);
    ZRReleaseLumenstack(&e);
  }
}

// Each slot of the frame store holds a weight map from initialisation on: a quarter of the
// processed part (half its width and height) while its shorter side is below 2000, a sixteenth
// from there, so that the memory of an engine grows with the frames it is made for.
TEST(HeaderContract, EachSlotHoldsAWeightMapFromInitialisation) {
  const struct {
    int32_t cols, rows, mapCols, mapRows;
  } sizes[] = {{320, 240, 160, 120}, {1996, 2000, 998, 1000}, {2000, 2000, 500, 500}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.cols);
    ZRLumenstackEngine* e = nullptr;
    ASSERT_EQ(ZRInitializeLumenstackWithCores(2, 8, c.cols, c.rows, 0, 0, 1.0f, c.cols, c.rows, 0,
                                              0, -1, -1, -1, -1, -1, -1, 1, 0, &e),
              0);
    for (int32_t slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(std::pair(e->weightMaps[slot]->width, e->weightMaps[slot]->height),
                std::pair(c.mapCols, c.mapRows));
    }
    ZRReleaseLumenstack(&e);
  }
  const auto bytesFor = [](int32_t frameCount) {
    const AllocationWatch watch;
    ZRLumenstackEngine* e = nullptr;
    EXPECT_EQ(ZRInitializeLumenstackWithCores(frameCount, 8, 320, 240, 0, 0, 1.0f, 320, 240, 0, 0,
                                              -1, -1, -1, -1, -1, -1, 1, 0, &e),
              0);
    ZRReleaseLumenstack(&e);
    return watch.peakBytes();
  };
  const int64_t perSlot = (bytesFor(6) - bytesFor(2)) / 4;
  EXPECT_GE(perSlot, 160 * 120);
  EXPECT_LT(perSlot, 160 * 120 + 1024) << "a slot costs about its map";
}

// The low intensity boost changes no pixel, so its fall-back shows only where phase 2 lists the
// stored parameters in its progress messages.
TEST(HeaderContract, LowIntensityBoostFallsBackToFiveInTheParameterList) {
  constexpr char kVariable[] = "PERSIST_CAMERA_LUMENSTACK_LOG";
  const char* before = std::getenv(kVariable);
  const std::string saved = before ? before : "";
  setenv(kVariable, "1", 1);
  for (const auto& [given, stored] : {std::pair(11, 5), std::pair(-1, 5), std::pair(7, 7)}) {
    SCOPED_TRACE(given);
    const LogCapture log;
    Burst b;
    b.lowIntensityBoost = given;
    run(b);
    EXPECT_TRUE(log.contains("Low intensity boost: " + std::to_string(stored)));
  }
  if (before) {
    setenv(kVariable, saved.c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
  zrReadLogProperty(kLogProperty);
}

// Contrast stretching measures the picture at every 16th pixel of every 16th row: with 40 such
// pixels (128 x 80) it changes nothing on either engine, with 42 (112 x 96) it stretches.
TEST(HeaderContract, ContrastStretchingNeedsMoreThanFortySampledPixels) {
  const struct {
    int32_t cols, rows;
    bool stretched;
  } sizes[] = {{128, 80, false}, {112, 96, true}};
  for (const auto& size : sizes) {
    BurstScene scene;
    scene.width = size.cols, scene.height = size.rows, scene.frames = 3, scene.shiftPerFrame = 0.5f;
    std::vector<LayoutFrame> frames;
    for (int32_t i = 0; i < scene.frames; ++i) frames.push_back(toLayout(scene.frame(i), 8, 0, 0));
    for (const int32_t variantFlag : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << size.cols << " x " << size.rows << ", flag " << variantFlag);
      Burst b;
      b.variantFlag = variantFlag;
      const std::vector<uint8_t> plain = run(b, frames, size.cols, size.rows).output;
      b.contrastStretching = 10;
      EXPECT_EQ(run(b, frames, size.cols, size.rows).output != plain, size.stretched);
    }
  }
}

}  // namespace
