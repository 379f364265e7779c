// The engine's geometry, work-buffer size and parameter rules, worked out by hand from the rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/engine_init.h"
#include "engine/host.h"
#include "engine/parameter_init.h"
#include "engine/processing_parameters.h"
#include "engine_record.h"
#include "masks/connected_components.h"
#include "support/intercept.h"

namespace {

// An engine record with only its defaults, for the geometry rules.
struct Record : EngineRecord {
  Record() : EngineRecord(1, 1) {}
};

ZREngineGeometry camera(float zoom, int32_t outCols, int32_t outRows) {
  return {6, 8, 4000, 3000, 0, 0, zoom, outCols, outRows, 0, 0, -1, -1, -1, -1, -1, -1};
}

TEST(Geometry, FullSizeOutputProcessesTheWholeFrame) {
  Record e;
  ASSERT_TRUE(zrSetEngineGeometry(e.get(), camera(1.0f, 4000, 3000)));
  EXPECT_EQ(e->windowCols, 4000);
  EXPECT_EQ(e->windowRows, 3000);
  EXPECT_EQ(e->zoomCols, 4000);
  EXPECT_EQ(e->zoomRows, 3000);
  EXPECT_EQ(e->scaledCols, 0);
  EXPECT_EQ(e->scaleMode, 0);
  EXPECT_EQ((ZRRect{e->cropX, e->cropY, e->cropCols, e->cropRows}), (ZRRect{0, 0, 4000, 3000}));
  EXPECT_EQ(e->cropMarginCols, 0);
  EXPECT_EQ(e->cropMarginRows, 0);
  EXPECT_EQ(e->outputRowStride, 4000);
  EXPECT_EQ(e->outputColStride, 3000);
}

TEST(Geometry, ZoomCentresTheAreaWithMarginsAndAnIntermediateSize) {
  Record e;
  ASSERT_TRUE(zrSetEngineGeometry(e.get(), camera(2.0f, 4000, 3000)));
  EXPECT_EQ(e->zoomCols, 2000);
  EXPECT_EQ(e->zoomRows, 1500);
  EXPECT_EQ(e->scaledCols, 3000);
  EXPECT_EQ(e->scaledRows, 2248);  // trunc(1.5 x 1500) = 2250, a multiple of 4 below.
  EXPECT_EQ(e->scaleMode, 1);
  EXPECT_EQ(e->cropMarginRows, 148);
  EXPECT_EQ(e->cropMarginCols, 200);
  EXPECT_EQ((ZRRect{e->cropX, e->cropY, e->cropCols, e->cropRows}), (ZRRect{900, 676, 2200, 1648}));
}

TEST(Geometry, WiderOutputCutsTheInputAtItsTopLeft) {
  Record e;
  ASSERT_TRUE(zrSetEngineGeometry(e.get(), camera(1.0f, 1920, 1080)));
  EXPECT_EQ(e->windowCols, 4000);
  EXPECT_EQ(e->windowRows, 2250);
  EXPECT_EQ(e->extraPadRows, 750);
}

struct ZoomCase {
  float zoom;
  int32_t frames;
  int32_t region[4];
  float expectedZoom;
  int32_t expectedScaleMode;
};

TEST(Geometry, ZoomFallsBackAndRegionsReplaceIt) {
  const ZoomCase cases[] = {
      {0.5f, 6, {-1, -1, -1, -1}, 1.0f, 0},         // Below 1 means none.
      {NAN, 6, {-1, -1, -1, -1}, 1.0f, 0},          // So does not-a-number.
      {2.0f, 1, {-1, -1, -1, -1}, 2.0f, 1},         // One frame: no intermediate size.
      {3.0f, 6, {0, 0, 128, 2999}, 3.0f, 1},        // x1 of 128 is no region.
      {1.0f, 6, {1000, 750, 3000, 2250}, 2.0f, 1},  // 4000 / 2000 and 3000 / 1500.
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.zoom);
    Record e;
    ZREngineGeometry g = camera(c.zoom, 4000, 3000);
    g.frameCount = c.frames;
    g.regionX0 = c.region[0], g.regionY0 = c.region[1], g.regionX1 = c.region[2],
    g.regionY1 = c.region[3];
    ASSERT_TRUE(zrSetEngineGeometry(e.get(), g));
    EXPECT_FLOAT_EQ(e->zoom, c.expectedZoom);
    EXPECT_EQ(e->scaleMode, c.expectedScaleMode);
    if (c.frames == 1) {
      EXPECT_EQ(e->scaledCols, 0);
    }
  }
}

// Each branch of the intermediate-size rule, worked out by hand: 1.5 or 2 times the zoom area
// (rounded down to a multiple of 4), or none.
TEST(Geometry, IntermediateSizeFollowsTheZoomAndTheEnlargement) {
  struct Case {
    int32_t cols, rows;
    float zoom;
    int32_t outCols, outRows;
    int32_t scaledCols, scaledRows, scaleMode;
  };
  const Case cases[] = {
      {4000, 3000, 1.25f, 4000, 3000, 0, 0, 1},       // Small zoom: none, yet mode 1.
      {4000, 3000, 3.5f, 4000, 3000, 1708, 1284, 1},  // Zoom area 1140 x 856, times 1.5.
      {4000, 3000, 5.0f, 4000, 3000, 1600, 1200, 1},  // Zoom area 800 x 600, times 2.
      {640, 480, 1.0f, 704, 528, 0, 0, 0},            // Enlarged by 1.1: none.
      {640, 480, 1.0f, 896, 672, 0, 0, 1},            // By 1.4: none, mode 1.
      {640, 480, 1.0f, 1280, 960, 960, 720, 1},       // By 2: 1.5 times.
      {640, 480, 1.0f, 3200, 2400, 1280, 960, 1},     // By 5 from a small window: 2 times.
      {2000, 1500, 1.0f, 8000, 6000, 3000, 2248, 1},  // By 4 from a large one: 1.5 times.
      {640, 480, 2.0f, 1600, 1200, 480, 360, 1},      // Zoomed and enlarged: 1.5 times.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " zoom " << c.zoom << " to "
                                    << c.outCols << " x " << c.outRows);
    Record e;
    const ZREngineGeometry g = {6, 8, c.cols, c.rows, 0,  0,  c.zoom, c.outCols, c.outRows,
                                0, 0, -1,     -1,     -1, -1, -1,     -1};
    ASSERT_TRUE(zrSetEngineGeometry(e.get(), g));
    EXPECT_EQ(e->scaledCols, c.scaledCols);
    EXPECT_EQ(e->scaledRows, c.scaledRows);
    EXPECT_EQ(e->scaleMode, c.scaleMode);
  }
}

TEST(Geometry, WorkBufferHoldsEveryStageThatLaysPlanesInIt) {
  Record e;
  e->cores = 8;
  ASSERT_TRUE(zrSetEngineGeometry(e.get(), camera(1.0f, 4000, 3000)));
  // The tracking and labelling terms of a 4000 x 3000 crop on 8 cores: 31,400,016 bytes.
  const int64_t components = zrConnectedComponentsWorkSize();
  EXPECT_GE(zrWorkBufferSize(4000, 3000, 1, e.get()), components + 24000000);

  struct Case {
    ZREngineGeometry geometry;
    int32_t cores;
  };
  const Case cases[] = {
      {{6, 8, 8000, 6000, 0, 0, 1.0f, 1920, 1440, 0, 0, -1, -1, -1, -1, -1, -1}, 1},
      {{6, 8, 1280, 960, 0, 0, 1.0f, 640, 480, 0, 0, -1, -1, -1, -1, -1, -1}, 4},
      {{6, 8, 4000, 3000, 0, 0, 1.6f, 1920, 1440, 0, 0, -1, -1, -1, -1, -1, -1}, 8},
      {{6, 8, 4000, 3000, 0, 0, 1.0f, 1000, 750, 0, 0, -1, -1, -1, -1, 1600, 1200}, 8},
  };
  for (const Case& c : cases) {
    Record r;
    r->cores = c.cores;
    ASSERT_TRUE(zrSetEngineGeometry(r.get(), c.geometry));
    const int64_t crop = int64_t{r->cropCols} * r->cropRows;
    const int64_t output = int64_t{r->outputCols} * r->outputRows;
    const int64_t scaled = int64_t{r->scaledCols} * r->scaledRows;
    const int64_t f = std::min(r->cropCols, r->cropRows) < 2000 ? 2 : 4;
    const int64_t maps = 2 * (r->cropCols / f) * (r->cropRows / f);
    const int64_t size = zrWorkBufferSize(r->outputCols, r->outputRows, 1, r.get());
    SCOPED_TRACE(c.geometry.cols);
    EXPECT_GE(size, crop);
    EXPECT_GE(size, 2 * (crop / 3) + 4 + std::max(maps, components));
    EXPECT_GE(size, 2 * scaled);
    EXPECT_GE(size, output + scaled);
    EXPECT_GE(size, 2 * int64_t{r->outputRowStride} * r->outputColStride);
  }
}

TEST(Parameters, OutOfRangeValuesTakeTheirFallBacks) {
  struct Case {
    ZRProcessingParameters in;
    float noiseReduction, colorNoiseReduction;
    int32_t contrast, iso;
    float gain;
    int32_t dynamicRange, deghosting;
  };
  const Case cases[] = {
      {{11, 11, 2, 11, 16000, 100.0f, 10, 0, 0, 101}, 3.0f, 5.0f, 5, 16000, 100.0f, 10, 60},
      {{-1, -1, -3, -1, 16001, 0.0f, -1, 0, 0, -5}, 3.0f, 5.0f, 0, -1, -1.0f, 5, 60},
      {{0, 0, 0, 10, 0, 2.5f, 0, 0, 0, 0}, 0.0f, 0.0f, 10, -1, 2.5f, 0, 0},
  };
  for (const Case& c : cases) {
    Record e;
    zrSetProcessingParameters(c.in, e.get());
    EXPECT_EQ(e->noiseReduction, c.noiseReduction);
    EXPECT_EQ(e->colorNoiseReduction, c.colorNoiseReduction);
    EXPECT_EQ(e->contrastStretching, c.contrast);
    EXPECT_EQ(e->iso, c.iso);
    EXPECT_EQ(e->gain, c.gain);
    EXPECT_EQ(e->dynamicRangeBoost, c.dynamicRange);
    EXPECT_EQ(e->deghosting, c.deghosting);
    EXPECT_EQ(e->filterIterations, 5);
  }
}

TEST(Parameters, TuningFollowsTheZoomAndTheIsoBucket) {
  struct Case {
    int32_t iso;
    float zoom;
    int32_t sharpening, noiseReduction, colorNoiseReduction;
    float expectedSharpening, expectedSecondary, expectedNoiseReduction,
        expectedColorNoiseReduction;
  };
  const Case cases[] = {
      {-1, 1.0f, 3, 0, 0, 3.33f, 1.998f, 0.0f, 0.0f},
      {800, 1.0f, 10, 9, 3, 7.231f, 2.1693f, 10.0f, 3.0f},  // NR 9 + 2, capped; no chroma yet.
      {150, 1.0f, 0, 2, 0, 0.9f * 0.33f, 0.5f * 0.9f * 0.33f, 3.0f, 0.0f},
      {900, 1.0f, 0, 0, 0, 0.6f * 0.33f, 0.25f * 0.6f * 0.33f, 2.0f, 1.0f},  // The 1200 bucket.
      {1601, 20.0f, 14, 1, 8, 0.4f * 15.0f, 0.25f * 6.0f, 4.0f, 10.0f},  // Detail 5, sums capped.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    Record e;
    zrSetProcessingParameters(
        {c.noiseReduction, c.colorNoiseReduction, c.sharpening, 0, c.iso, 1.0f, 0, 0, 0, 60},
        e.get());
    e->zoom = c.zoom;
    zrTuneProcessingParameters(e.get());
    EXPECT_NEAR(e->sharpening, c.expectedSharpening, 1e-5);
    EXPECT_NEAR(e->secondarySharpening, c.expectedSecondary, 1e-5);
    EXPECT_FLOAT_EQ(e->noiseReduction, c.expectedNoiseReduction);
    EXPECT_FLOAT_EQ(e->colorNoiseReduction, c.expectedColorNoiseReduction);
  }
}

// Values below and above the bounds that both parameter paths share.
ZRInitParameters outOfRange() {
  ZRInitParameters p{};
  p.noiseReduction = -1;
  p.colorNoiseReduction = -1;
  p.deghosting = -1;
  p.dynamicRangeBoost = 15;
  p.sharpening = 31;
  return p;
}

TEST(Parameters, PlainEngineClampsWithItsOwnBounds) {
  ZRInitParameters p = outOfRange();
  p.contrastStretching = 12;
  p.filterIterations = 7;
  zrClampParameterRecord(&p);
  EXPECT_EQ(p.noiseReduction, 3);
  EXPECT_EQ(p.colorNoiseReduction, 5);
  EXPECT_EQ(p.deghosting, 50);
  EXPECT_EQ(p.dynamicRangeBoost, 15);
  EXPECT_EQ(p.sharpening, 30);
  EXPECT_EQ(p.contrastStretching, 10);
  EXPECT_EQ(p.filterIterations, 2);
}

TEST(Parameters, RecordIsClampedAndStoredInTheEngine) {
  EngineRecord record;
  ZRInitParameters p = outOfRange();
  p.toneStrength = 140;
  p.filterIterations = 5;
  zrApplyParameterRecord(p, 0, record.address());
  ZRLumenstackEngine* e = record.get();
  EXPECT_EQ(e->noiseReduction, 3.0f);
  EXPECT_EQ(e->colorNoiseReduction, 5.0f);
  EXPECT_EQ(e->deghosting, 50);
  EXPECT_EQ(e->dynamicRangeBoost, 15);
  EXPECT_EQ(e->sharpening, 30.0f);
  EXPECT_EQ(e->toneStrength, 100);
  EXPECT_EQ(e->toneChromaPercent, 100);
  EXPECT_EQ(e->filterIterations, 5);
}

// With verbose logging the burst reports its steps, and phase 2 lists the parameters as they were
// stored: out-of-range values already replaced, the ISO's additions not yet made.
TEST(Parameters, VerboseLogListsTheStoredValuesBeforeTuning) {
  setenv("PERSIST_CAMERA_LUMENSTACK_LOG", "1", 1);
  HostBurst burst;
  burst.noiseReduction = 11;      // Stored as 3; ISO 400 then adds 1.
  burst.contrastStretching = 12;  // Stored as 5.
  std::vector<LogCapture::Line> lines;
  {
    LogCapture log;
    Host host(burst);
    EXPECT_EQ(host.run(0).processResult, 0);
    lines = log.lines();
  }
  unsetenv("PERSIST_CAMERA_LUMENSTACK_LOG");
  zrReadLogProperty(kLogProperty);
  const std::string expected[] = {
      "AddFrame start",
      "AddFrame end",
      "Phase 1",
      "Phase 2",
      "Parameters",
      "Input image type: 8",
      "Noise reduction strength: 3.000000",
      "Color noise reduction strength: 3.000000",
      "ISO value: 400",
      "Gain: 2.000000",
      "Contrast streching: 5",
      "De-ghosting strength: 60",
      "Cols: 320",
      "Rows: 240",
      "Ouput cols: 320",
      "Ouput row stride: 320",
      "Output col stride: 240",
      "Total input frames: " + std::to_string(burst.scene.frames),
      "Scale mode: 0",
      "Process end",
  };
  // Each text is found after the one before it.
  size_t at = 0;
  for (const std::string& text : expected) {
    while (at < lines.size() && lines[at].text != text) ++at;
    ASSERT_LT(at, lines.size()) << "\"" << text << "\" missing or out of order";
  }
}

// The saved parameters come back as they were; nothing in a burst restores them, so this is the
// only road that runs the restoring direction.
TEST(Parameters, SavedParametersRestoreTheLiveOnes) {
  Record e;
  e->processingInputType = 9;
  e->noiseReduction = 4.5f;
  e->sharpening = 2.5f;
  e->toneStrength = 70;
  e->deghosting = 33;
  e->cols = 64;
  e->extraPadRows = 3;
  e->totalFrames = 7;
  zrSaveRestoreParameters(e.get(), 0);
  EXPECT_EQ(e->savedParameters.inputType, 9);
  EXPECT_EQ(e->savedParameters.totalFrames, 7);
  e->processingInputType = e->toneStrength = e->deghosting = e->cols = e->extraPadRows = 0;
  e->totalFrames = 0;
  e->noiseReduction = e->sharpening = 0.0f;
  zrSaveRestoreParameters(e.get(), 1);
  EXPECT_EQ(e->processingInputType, 9);
  EXPECT_EQ(e->noiseReduction, 4.5f);
  EXPECT_EQ(e->sharpening, 2.5f);
  EXPECT_EQ(e->toneStrength, 70);
  EXPECT_EQ(e->deghosting, 33);
  EXPECT_EQ(e->cols, 64);
  EXPECT_EQ(e->extraPadRows, 3);
  EXPECT_EQ(e->totalFrames, 7);
}

// The strides' rules in the order the engine applies them, on a 200 x 150 input: a stride below a
// size other than the input's replaces that size, and a size so made below 1 is refused; then
// either stride being -1 sets both to the output size; otherwise a stride below its size is
// refused. A refusal is one line that names the strides and the output size that were asked for.
TEST(Geometry, StridesReplaceASizeThenResetThenMustHoldTheOutput) {
  struct Case {
    int32_t outCols, outRows, rowStride, colStride;
    int32_t wantCols, wantRows, wantRowStride, wantColStride;  // 0: refused.
  };
  const Case cases[] = {
      {100, 75, 50, -1, 50, 75, 50, 75},
      {100, 75, -1, 40, 100, 40, 100, 40},
      {100, 75, -1, 100, 100, 75, 100, 75},
      {100, 75, 120, 90, 100, 75, 120, 90},
      {100, 75, 50, 40, 50, 40, 50, 40},
      {100, 75, 0, -1, 0, 0, 0, 0},
      {100, 75, -2, -1, 0, 0, 0, 0},
      {100, 75, 120, 0, 0, 0, 0, 0},
      // An output of the input's size has no size to replace.
      {200, 150, 0, -1, 200, 150, 200, 150},
      {200, 150, 256, 150, 200, 150, 256, 150},
      {200, 150, 100, 150, 0, 0, 0, 0},
      {200, 150, -2, -2, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strides " << c.rowStride << " x " << c.colStride << " for "
                                    << c.outCols << " x " << c.outRows);
    const LogCapture log;
    ZRLumenstackEngine* e = nullptr;
    const int32_t result = ZRLumenstack_InitializeWithSpecificCores(
        1, 8, 200, 150, 0, 0, 1.0f, c.outCols, c.outRows, 0, 0, -1, -1, -1, -1, c.rowStride,
        c.colStride, 1, -1, 0, &e);
    if (c.wantCols == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(log.errorCount(), 1);
      const std::string line = "zrInitializeEngine: output strides " + std::to_string(c.rowStride) +
                               " x " + std::to_string(c.colStride) + " do not hold a " +
                               std::to_string(c.outCols) + " x " + std::to_string(c.outRows) +
                               " output";
      EXPECT_TRUE(log.contains(line)) << errorLines(log);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(ZRLumenstack_GetOuputWidth(e), c.wantCols);
    EXPECT_EQ(ZRLumenstack_GetOuputHeight(e), c.wantRows);
    EXPECT_EQ(e->outputRowStride, c.wantRowStride);
    EXPECT_EQ(e->outputColStride, c.wantColStride);
    ZRReleaseLumenstack(&e);
  }
}

// Of the geometry arguments the plain engine refuses only an output size below 1, and an output
// size or strides whose buffers do not fit 32 bits, as the normal engine does; it refuses no zoom,
// centre or region and takes any strides, where the normal engine refuses several of them.
TEST(Geometry, PlainEngineRefusesOnlyAnOutputBelowOneOrBeyond32Bits) {
  struct Case {
    const char* name;
    float zoom;
    int32_t centre;
    int32_t region[4];
    int32_t outCols, outRows, rowStride, colStride;
    int32_t normalResult, plainResult;
  };
  const Case cases[] = {
      {"none", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, -1, -1, 0, 0},
      {"zoom without an area", 500.0f, 0, {-1, -1, -1, -1}, 192, 144, -1, -1, 1, 0},
      {"negative zoom", -3.0f, 0, {-1, -1, -1, -1}, 192, 144, -1, -1, 0, 0},
      {"not-a-number zoom", NAN, 0, {-1, -1, -1, -1}, 192, 144, -1, -1, 0, 0},
      {"centre far outside", 2.0f, 100000, {-1, -1, -1, -1}, 192, 144, -1, -1, 0, 0},
      {"empty region", 1.0f, 0, {150, 10, 140, 140}, 192, 144, -1, -1, 1, 0},
      {"strides -2 x -2", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, -2, -2, 1, 0},
      {"strides 0 x 0", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, 0, 0, 1, 0},
      {"strides below the output", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, 10, 10, 1, 0},
      {"strides of the smallest int", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, INT_MIN, INT_MIN, 1, 0},
      {"another output size", 1.0f, 0, {-1, -1, -1, -1}, 100, 60, 120, 80, 0, 0},
      {"output width 0", 1.0f, 0, {-1, -1, -1, -1}, 0, 144, -1, -1, 1, 1},
      {"output height -1", 1.0f, 0, {-1, -1, -1, -1}, 192, -1, -1, -1, 1, 1},
      {"output of the largest int", 1.0f, 0, {-1, -1, -1, -1}, INT_MAX, INT_MAX, -1, -1, 1, 1},
      {"strides beyond 32 bits", 1.0f, 0, {-1, -1, -1, -1}, 192, 144, 100000, 100000, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int32_t variantFlag : {0, 1}) {
      const LogCapture log;
      ZRLumenstackEngine* e = nullptr;
      const int32_t result = ZRLumenstack_InitializeWithSpecificCores(
          2, 8, 192, 144, 0, 0, c.zoom, c.outCols, c.outRows, c.centre, c.centre, c.region[0],
          c.region[1], c.region[2], c.region[3], c.rowStride, c.colStride, 1, -1, variantFlag, &e);
      EXPECT_EQ(result, variantFlag == 1 ? c.plainResult : c.normalResult) << variantFlag;
      EXPECT_EQ(log.errorCount(), result);
      if (result == 0 && variantFlag == 1) {
        EXPECT_EQ(ZRLumenstack_GetOuputWidth(e), 192);
        EXPECT_EQ(ZRLumenstack_GetOuputHeight(e), 144);
        EXPECT_EQ(e->outputRowStride, 192);
        EXPECT_EQ(e->outputColStride, 144);
      }
      ZRReleaseLumenstack(&e);
    }
  }
}

}  // namespace
