// More of what the public header tells a host, held against the library: the layout codes it
// takes, the values that fall back or change nothing, what phase 1 leaves out, the sizes and the
// handle it reports, colours it does not convert, and where its log goes and who reads its setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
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

struct Outcome {
  int32_t merged = 0;
  int32_t result = 1;
  std::vector<uint8_t> output;
};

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
  for (const LayoutFrame& frame : frames) {
    std::vector<uint8_t> copy = frame.luma;
    EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(copy.data(), e), 0);
  }
  outcome.merged = ZRLumenstack_Process_phase1(b.deghosting, nullptr, 0.85f, nullptr, 0, 0, e);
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

// Large enough for a zoom of 1.5 to leave the alignment corners to hold on to.
constexpr int32_t kStillCols = 320, kStillRows = 240;

// The scene's first frame, noiseless, with `offset` added to every luma sample.
LayoutFrame stillFrame(int32_t offset) {
  BurstScene scene;
  scene.width = kStillCols, scene.height = kStillRows, scene.noise = 0.0f;
  PlanarFrame frame = scene.frame(0);
  for (uint8_t& sample : frame.y)
    sample = static_cast<uint8_t>(std::clamp(sample + offset, 0, 255));
  return toLayout(frame, 8, 0, 0);
}

// Still copies of one frame, so that only the rule under test can leave one out. The scene's mean
// luma is about 110, so 3 levels more or less is about 2.7 % brighter or darker: beyond
// the 1 % of a burst at zoom 1, within the 5 % of a zoomed one.
TEST(HeaderContract, PhaseOneLeavesOutBrightFramesAndFramesBeyondFive) {
  struct Case {
    const char* name;
    std::vector<int32_t> offsets;
    float zoom;
    int32_t base, merged;
  };
  const Case cases[] = {
      {"at most five without a named base", std::vector<int32_t>(8, 0), 1.0f, -1, 5},
      {"beyond five with a named base", std::vector<int32_t>(8, 0), 1.0f, 0, 8},
      {"2.7 % brighter at zoom 1", {0, 3, 3}, 1.0f, 0, 1},
      {"2.7 % brighter when zoomed", {0, 3, 3}, 1.5f, 0, 3},
      {"2.7 % darker when zoomed", {0, -3, -3}, 1.5f, 0, 3},
      {"0.9 % brighter at zoom 1", {0, 1, 1}, 1.0f, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LayoutFrame> frames;
    for (const int32_t offset : c.offsets) frames.push_back(stillFrame(offset));
    Burst b;
    b.zoom = c.zoom, b.base = c.base;
    EXPECT_EQ(run(b, frames, kStillCols, kStillRows).merged, c.merged);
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
  ZRLumenstackEngine* e = nullptr;
  ASSERT_EQ(ZRInitializeLumenstackWithCores(3, 8, kCols, kRows, 0, 0, 1.0f, outCols, outRows, 0, 0,
                                            -1, -1, -1, -1, -1, -1, 1, 0, &e),
            0);
  std::vector<uint8_t> output(size_t(outCols) * outRows * 3 / 2);
  ZRLumenstack_AddOutputBuffer(output.data(), e);
  for (const LayoutFrame& frame : movingFrames()) {
    std::vector<uint8_t> copy = frame.luma;
    ASSERT_EQ(ZRLumenstack_AddFrameAndAllocate(copy.data(), e), 0);
  }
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

}  // namespace
