// The alignment's side routines and the selection measures that the processing does not run, on
// inputs whose answers follow from the rules by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "engine/aligned_frame_tables.h"
#include "engine/alignment.h"
#include "engine/block_weight_mask.h"
#include "engine/engine.h"
#include "engine/filtering_masks.h"
#include "engine/frame_selection.h"
#include "engine/frame_selection_extended.h"
#include "engine/motion_solving.h"
#include "engine/track_records.h"
#include "engine_record.h"
#include "motion/tracker_context.h"
#include "support/intercept.h"
#include "support/planes.h"

namespace {

TEST(AlignmentRules, LevelsReductionsAndSizesFollowTheFrameSize) {
  EXPECT_EQ(zrFeatureDetectionLevel(4001, 3000, 1), 1);
  EXPECT_EQ(zrFeatureDetectionLevel(4000, 3000, 1), 0);
  EXPECT_EQ(zrFeatureDetectionLevel(2001, 1500, 1), 0);
  EXPECT_EQ(zrFeatureDetectionLevel(2000, 1500, 1), -1);
  EXPECT_EQ(zrWeightMapReduction(4000, 1999, 1, -1, -1), 2);
  EXPECT_EQ(zrWeightMapReduction(2000, 2000, 1, -1, -1), 4);
  // 4000 x 3000 tracks at a quarter: 1000 x 750; two or more cores add 4ab and a taller image
  // of trunc(1 + 1.13 x 750) = 848 rows.
  EXPECT_EQ(zrTrackingWorkSize(4000, 3000, 1, 1), 16 * 1000 * 750);
  EXPECT_EQ(zrTrackingWorkSize(4000, 3000, 1, 2), 4 * 1000 * 750 + 16 * 1000 * 848);
  EXPECT_EQ(zrTrackingWorkSize(4002, 3000, 1, 1), 16 * 500 * 375);
  EXPECT_EQ(zrTrackingWorkSize(640, 480, 1, 1), 16 * 320 * 240);

  struct IsoCase {
    float level;
    int32_t iso;
  };
  const IsoCase isoCases[] = {{1.0f, 200},   {2.0f, 200},  {4.25f, 600}, {6.5f, 1000},
                              {7.25f, 1500}, {7.5f, 1666}, {8.5f, 2000}};
  for (const IsoCase& c : isoCases) EXPECT_EQ(zrIsoFromNoiseLevel(c.level), c.iso) << c.level;

  const int32_t xs[] = {0, 10, 20};
  const int32_t intYs[] = {0, 100, 50};
  const float floatYs[] = {0.0f, 100.0f, 50.0f};
  const int32_t at[] = {-5, 0, 5, 10, 15, 20, 25};
  const float want[] = {0.0f, 0.0f, 50.0f, 100.0f, 75.0f, 50.0f, 50.0f};
  for (size_t i = 0; i < std::size(at); ++i) {
    EXPECT_FLOAT_EQ(zrInterpolateIntTable(xs, intYs, 3, at[i]), want[i]) << at[i];
    EXPECT_FLOAT_EQ(zrInterpolateFloatTable(xs, floatYs, 3, at[i]), want[i]) << at[i];
  }
}

TEST(AlignmentRules, MarginsNarrowTheValidAreaAndAskForTheScaledWarp) {
  struct Case {
    int32_t marginCols, marginRows;
    float zoom;
    ZRValidCrop crop, want;
    int32_t wantScaled;
  };
  const Case cases[] = {
      // 4000 wide, 100 margin columns: x1 3995 ends at 4000 - 50 - 1; 3900 stays.
      {100, 0, 1.0f, {0, 3995, 0, 2995}, {50, 3949, 0, 2995}, 1},
      {100, 0, 1.0f, {60, 3900, 0, 2995}, {60, 3900, 0, 2995}, 1},
      {0, 80, 1.0f, {0, 3995, 30, 2999}, {0, 3995, 40, 2959}, 1},
      // Margins of at most one pixel and no zoom keep the warp as it was.
      {1, -1, 1.0f, {2, 3995, 2, 2995}, {2, 3995, 2, 2995}, 0},
      {0, 0, 1.5f, {2, 3995, 2, 2995}, {2, 3995, 2, 2995}, 1},
  };
  for (const Case& c : cases) {
    EngineRecord e;
    e->cropMarginCols = c.marginCols;
    e->cropMarginRows = c.marginRows;
    e->zoom = c.zoom;
    e->validCrop = c.crop;
    e->scaledWarp = 0;
    zrApplyMarginsToValidCrop(e.get(), 4000, 3000);
    EXPECT_EQ(e->validCrop.x0, c.want.x0);
    EXPECT_EQ(e->validCrop.x1, c.want.x1);
    EXPECT_EQ(e->validCrop.y0, c.want.y0);
    EXPECT_EQ(e->validCrop.y1, c.want.y1);
    EXPECT_EQ(e->scaledWarp, c.wantScaled);
  }
}

// Alignment tables of `frames` aligned frames and the base's output-geometry block after them;
// every transform of frame k carries k in its translation, the base's 99.
void fillAlignmentTables(ZRLumenstackEngine* e, int32_t frames, std::vector<ZRGrayImage>& maps,
                         std::vector<ZRGrayImage*>& mapTable) {
  ZRBurstTables& t = e->burst;
  const int64_t blocks = int64_t{kBlocksPerFrame} * (frames + 1);
  ASSERT_TRUE(t.toReferenceGrids.allocate(blocks) && t.toFrameGrids.allocate(blocks) &&
              t.warpPlanesY.allocateZeroed(frames + 2) &&
              t.warpPlanesU.allocateZeroed(frames + 2) && t.warpPlanesV.allocateZeroed(frames + 2));
  for (int32_t k = 0; k <= frames; ++k) {
    for (int32_t b = 0; b < kBlocksPerFrame; ++b) {
      ZRTransform3x3& m = t.toReferenceGrids[k * kBlocksPerFrame + b];
      m = kIdentityTransform;
      m.m[2] = k == frames ? 99.0f : static_cast<float>(k);
      t.toFrameGrids[k * kBlocksPerFrame + b] = m;
    }
    t.warpPlanesY[k].width = k;
  }
  maps.assign(static_cast<size_t>(frames + 1), ZRGrayImage{});
  mapTable.clear();
  for (int32_t k = 0; k <= frames; ++k) {
    maps[static_cast<size_t>(k)].width = 1000 + k;
    mapTable.push_back(&maps[static_cast<size_t>(k)]);
  }
  e->warpWeightMaps = mapTable.data();
}

TEST(AlignmentRules, GhostedFramesLeaveAndTheBaseGeometryFollows) {
  struct Case {
    std::vector<float> scores;
    std::vector<int32_t> kept;  // The frames that stay, in order.
  };
  const Case cases[] = {
      {{0.1f, 0.9f, 0.2f}, {0, 2}},
      {{0.6f, 0.7f, 0.8f}, {}},
      {{0.5f, NAN, 0.51f}, {0, 1}},
      {{0.0f, 0.0f, 0.0f}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    EngineRecord e;
    std::vector<ZRGrayImage> maps;
    std::vector<ZRGrayImage*> mapTable;
    fillAlignmentTables(e.get(), 3, maps, mapTable);
    int32_t count = 3;
    int32_t flags[3] = {0, 0, 0};
    const auto kept = static_cast<int32_t>(c.kept.size());
    EXPECT_EQ(zrDropGhostedFrames(e.get(), &count, c.scores.data(), 0.5f, flags), kept);
    EXPECT_EQ(count, kept);
    const ZRBurstTables& t = e->burst;
    for (int32_t k = 0; k < kept; ++k) {
      const int32_t frame = c.kept[static_cast<size_t>(k)];
      for (int32_t b = 0; b < kBlocksPerFrame; ++b) {
        EXPECT_EQ(t.toReferenceGrids[k * kBlocksPerFrame + b].m[2], frame);
        EXPECT_EQ(t.toFrameGrids[k * kBlocksPerFrame + b].m[2], frame);
      }
      EXPECT_EQ(t.warpPlanesY[k].width, frame);
      EXPECT_EQ(e->warpWeightMaps[k]->width, 1000 + frame);
    }
    EXPECT_EQ(t.toReferenceGrids[kept * kBlocksPerFrame].m[2], 99.0f);
    EXPECT_EQ(t.toFrameGrids[kept * kBlocksPerFrame + 15].m[2], 99.0f);
    // The base's map pointer moves with its entries.
    EXPECT_EQ(e->warpWeightMaps[kept]->width, 1003);
    // No map is lost: every one of them is still in the table.
    std::vector<int32_t> widths;
    for (int32_t k = 0; k <= 3; ++k) widths.push_back(e->warpWeightMaps[k]->width);
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<int32_t>{1000, 1001, 1002, 1003}));
    for (int32_t j = 0; j < 3; ++j) {
      const bool stays = std::find(c.kept.begin(), c.kept.end(), j) != c.kept.end();
      EXPECT_EQ(flags[j], stays ? 0 : 1) << "frame " << j;
    }
  }
}

TEST(AlignmentRules, TrackerPointsAndRecordsGoWhereTheyAreAsked) {
  ZRTrackerContext* context = nullptr;
  ASSERT_EQ(zrCreateTrackerContext(64, 64, 0, &context), 0);
  const float points[] = {1.5f, 2.5f, 3.0f, 4.0f};
  zrSetTrackerPoints(context, 2, points, 1);
  EXPECT_EQ(context->featureCount, 2);
  EXPECT_EQ(context->referencePoints[1].x, 3.0f);
  EXPECT_EQ(context->referencePoints[0].y, 2.5f);
  zrSetTrackerPoints(context, 1, points + 2, 0);
  EXPECT_EQ(context->keptCount, 1);
  EXPECT_EQ(context->trackedPoints[0].x, 3.0f);
  EXPECT_EQ(context->featureCount, 2);
  zrReleaseTrackerContext(&context);

  EngineRecord e;
  constexpr int32_t kFrames = 3;
  ASSERT_TRUE(e->frameY.allocateZeroed(kFrames) && e->frameU.allocateZeroed(kFrames) &&
              e->frameV.allocateZeroed(kFrames));
  ZRGrayImage maps[kFrames] = {};
  ZRGrayImage* mapTable[kFrames] = {&maps[0], &maps[1], &maps[2]};
  ZRGrayImage* aligned[kFrames] = {};
  ZRGrayImage** savedMaps = e->weightMaps;
  e->weightMaps = mapTable;
  e->warpWeightMaps = aligned;
  e->alignFrameCount = kFrames;
  ASSERT_TRUE(zrInitTrackRecords(e.get()));
  for (int32_t k = 0; k < kFrames; ++k) {
    EXPECT_EQ(e->trackRecords[k].luma, &e->frameY[k]);
    EXPECT_EQ(e->trackRecords[k].weightMap, &maps[k]);
    EXPECT_EQ(aligned[k], &maps[k]);
    EXPECT_EQ(e->trackRecords[k].bounds[3], -1);
  }
  EXPECT_EQ(zrCountValidTrackRecords(e.get()), 0);
  e->trackRecords[0].valid = e->trackRecords[2].valid = 1;
  EXPECT_EQ(zrCountValidTrackRecords(e.get()), 2);
  e->weightMaps = savedMaps;
  e->warpWeightMaps = nullptr;
}

TEST(AlignmentRules, BlockWeightsAreRaisedOrHalvedOnlyAfterAMerge) {
  EngineRecord e;
  TestPlane<uint8_t> weights(3, 2, 6);
  ZRGrayImage* mask = &weights;
  ZRGrayImage* own = e->blockWeightMask;
  e->blockWeightMask = mask;
  e->alignedFrameCount = 0;
  zrAdjustBlockWeightMask(e.get(), 3);
  EXPECT_EQ(mask->data[0], 6);
  e->alignedFrameCount = 2;
  zrAdjustBlockWeightMask(e.get(), 3);
  EXPECT_EQ(mask->data[mask->area() - 1], 9);
  zrAdjustBlockWeightMask(e.get(), 0);
  EXPECT_EQ(mask->data[0], 4);
  e->blockWeightMask = own;
}

// Steps of amplitude a every eight columns: every sampled step response is 2a.
TestPlane<uint8_t> steps(int32_t amplitude) {
  return makePlane(64, 48, [&](int x, int) { return 100 + (x % 8 < 4 ? amplitude : 0); });
}

TEST(SelectionMeasures, RegionsRectanglesAndTheOtherMeasures) {
  const TestPlane<uint8_t> plane = steps(10);
  EXPECT_FLOAT_EQ(zrGradientL1Sharpness(&plane), 20.0f);
  // The grid has 7 x 6 samples; regions are 16 columns wide and 16 rows high. With the weight of
  // each region its own index, the weights of one grid row sum to 0 + 0 + 1 + 1 + 2 + 2 + 3 = 9
  // plus 7 x 4 x its region row (0, 0, 1, 1, 2, 2): 54 + 168 = 222 over 42 samples.
  float weights[16];
  for (int32_t i = 0; i < 16; ++i) weights[i] = static_cast<float>(i);
  EXPECT_FLOAT_EQ(zrRegionWeightedSharpness(&plane, weights, nullptr, 0, 0.0f),
                  400.0f * 222.0f / 42.0f);
  // A rectangle over the first two grid columns of every row adds its weight at 12 samples.
  const int32_t rect[] = {0, 0, 8, 47};
  EXPECT_FLOAT_EQ(zrRegionWeightedSharpness(&plane, weights, rect, 1, 5.0f),
                  400.0f * (222.0f + 12.0f * 5.0f) / 42.0f);
  // Inside means on or within the edges.
  const int32_t rects[] = {10, 10, 0, 0, 20, 30, 5, 5};
  EXPECT_EQ(zrRectWeightAt(10, 10, rects, 2, 3.0f), 3.0f);
  EXPECT_EQ(zrRectWeightAt(25, 35, rects, 2, 3.0f), 3.0f);
  EXPECT_EQ(zrRectWeightAt(11, 10, rects, 2, 3.0f), 0.0f);
  EXPECT_EQ(zrRectWeightAt(10, 10, rects, 0, 3.0f), 0.0f);
  // Corners and sizes at the ends of the integers are taken exactly: {1, 1, INT_MAX, INT_MAX} is a
  // host's way of naming everything right of and below (1, 1).
  const struct {
    int32_t rect[4];
    int32_t x, y;
    bool inside;
  } limits[] = {
      {{1, 1, INT_MAX, INT_MAX}, 1, 1, true},
      {{1, 1, INT_MAX, INT_MAX}, INT_MAX, INT_MAX, true},
      {{1, 1, INT_MAX, INT_MAX}, 0, 5, false},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, INT_MAX, INT_MAX, true},
      {{INT_MIN, 0, INT_MAX, 0}, -1, 0, true},  // The right edge is INT_MIN + INT_MAX = -1.
      {{INT_MIN, 0, INT_MAX, 0}, 0, 0, false},
      {{INT_MIN, INT_MIN, -1, -1}, INT_MIN, INT_MIN, false},  // Edges before the corners.
  };
  for (const auto& c : limits) {
    EXPECT_EQ(zrRectWeightAt(c.x, c.y, c.rect, 1, 3.0f), c.inside ? 3.0f : 0.0f)
        << c.rect[0] << ", " << c.rect[1] << ", " << c.rect[2] << ", " << c.rect[3] << " at " << c.x
        << ", " << c.y;
  }

  EngineRecord e;
  e->cols = 64;
  e->rows = 48;
  TestPlane<uint8_t> frames[] = {steps(5), steps(12), steps(9)};
  uint8_t* luma[] = {frames[0].data, frames[1].data, frames[2].data};
  EXPECT_EQ(zrFindSharpestFrame(e.get(), luma, 3), 1);
}

TEST(SelectionMeasures, BrightnessChecksFollowTheMajority) {
  // The bright frames are the majority: the dark one loses its sharpness.
  {
    const float brightness[] = {100, 100, 100, 120, 50};
    float sharpness[] = {1, 1, 1, 1, 1};
    EXPECT_EQ(zrBrightnessMajorityCheck(brightness, sharpness, 5, 0.05f), 1);
    EXPECT_EQ(sharpness[4], 0.0f);
    EXPECT_EQ(sharpness[0], 1.0f);  // 100 / 105 is within 5 %.
  }
  // The dark ones are: the bright one goes.
  {
    const float brightness[] = {50, 52, 51, 100};
    float sharpness[] = {1, 1, 1, 1};
    EXPECT_EQ(zrBrightnessMajorityCheck(brightness, sharpness, 4, 0.05f), 1);
    EXPECT_EQ(sharpness[3], 0.0f);
    EXPECT_EQ(sharpness[1], 1.0f);
  }
  // Black ones are, of mean 0: every brighter frame is infinitely brighter and goes.
  {
    const float brightness[] = {0, 0, 0, 120, 130};
    float sharpness[] = {1, 1, 1, 1, 1};
    EXPECT_EQ(zrBrightnessMajorityCheck(brightness, sharpness, 5, 0.05f), 2);
    const float want[] = {1, 1, 1, 0, 0};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(sharpness[i], want[i]) << i;
  }
  // Frames 0, 1 and 2 each have three within 2 %; the tie goes to the sharpest, frame 2, and the
  // two far brighter frames lose their sharpness, unless the host named one as the base.
  {
    const float brightness[] = {100, 101, 102, 130, 131};
    float sharpness[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(zrBrightnessReferenceCheck(brightness, sharpness, 5, 0.02f, 3), 102.0f);
    const float want[] = {1, 2, 3, 4, 0};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(sharpness[i], want[i]) << i;
  }
}

TEST(SelectionMeasures, RawFramesBeyondTheEleventhAreMeasuredToo) {
  // Thirteen frames, one part each for the first eleven: the last two are measured as well, so
  // the blurred thirteenth frame is the one left behind.
  std::vector<TestPlane<uint8_t>> planes;
  for (int32_t i = 0; i < 13; ++i) planes.push_back(steps(i == 12 ? 2 : 20 + (i == 11)));
  std::vector<const uint8_t*> frames;
  for (const TestPlane<uint8_t>& plane : planes) frames.push_back(plane.data);
  const ZRSelectionRules rules = {0, 0.0f, 0.85f, nullptr, 0, 0.0f, -1, 0};
  int32_t kept = 0;
  int32_t order[13];
  takeSharpestFramesFromOriginalYUV({frames.data(), 13, 8, 64, 48, 64}, 13, &kept, order, rules);
  EXPECT_EQ(kept, 12);
  EXPECT_EQ(order[0], 11);
  EXPECT_EQ(order[12], 12);
}

TEST(AlignmentRules, BlockWarpOfTheFitMovesEachBlockAtTheMapsScale) {
  // A shift of 4 full-scale pixels is 2 at half scale: the target reads the source 2 to the right.
  const TestPlane<uint8_t> source = makePlane(32, 24, [](int x, int y) { return x + 4 * y; });
  ZRTransform3x3 toFrame[kBlocksPerFrame];
  ZRTransform3x3 toReference[kBlocksPerFrame];
  for (int32_t b = 0; b < kBlocksPerFrame; ++b) {
    toFrame[b] = toReference[b] = kIdentityTransform;
    toFrame[b].m[2] = 4.0f;
    toReference[b].m[2] = -4.0f;
  }
  for (const int32_t lastBlock : {15, 0, -1}) {
    SCOPED_TRACE(testing::Message() << "blocks 0 to " << lastBlock);
    TestPlane<uint8_t> target(32, 24, 255);
    ZRFitJob job = {};
    job.firstBlock = lastBlock < 0 ? -1 : 0;
    job.lastBlock = lastBlock;
    job.gridX = job.gridY = kGridBlocks;
    job.toReference = toReference;
    job.toFrame = toFrame;
    job.reduction = 2;
    job.warpSource = &source;
    job.warpTarget = &target;
    zrWarpBlocksValidRegionBody(job);
    // Block 0 covers columns 0 to 7 and rows 0 to 5; the last column and row stay clear of the
    // frame's edge.
    for (int32_t y = 0; y < 23; ++y) {
      for (int32_t x = 0; x < 29; ++x) {
        const bool warped = lastBlock == 15 || (lastBlock == 0 && x < 8 && y < 6);
        ASSERT_EQ(target.at(x, y), warped ? source.at(x + 2, y) : 255) << x << ", " << y;
      }
    }
  }
}

TEST(AlignmentRules, SmallWarpBodyWritesItsOwnBlockInsideTheCrop) {
  // Frame 0 reads the source 2 pixels to the right, frame 1 in place. Blocks are 8 x 6 of the
  // 32 x 24 maps.
  const TestPlane<uint8_t> source = makePlane(32, 24, [](int x, int y) { return x + 4 * y; });
  ZRTransform3x3 toFrame[2][kBlocksPerFrame];
  ZRTransform3x3 toReference[2][kBlocksPerFrame];
  for (int32_t b = 0; b < kBlocksPerFrame; ++b) {
    toFrame[0][b] = toReference[0][b] = toFrame[1][b] = toReference[1][b] = kIdentityTransform;
    toFrame[0][b].m[2] = 2.0f;
    toReference[0][b].m[2] = -2.0f;
  }
  const ZRRect crop = {3, 2, 27, 20};
  const auto inCrop = [&](int x, int y) {
    return x >= crop.x0 && x <= crop.x1 && y >= crop.y0 && y <= crop.y1;
  };
  TestPlane<uint8_t> maps[2] = {TestPlane<uint8_t>(32, 24, 255), TestPlane<uint8_t>(32, 24, 255)};
  ZRSmallWarp warps[2];
  for (int frame = 0; frame < 2; ++frame) {
    warps[frame] = {toReference[frame], toFrame[frame], crop, 1, &source, &maps[frame]};
  }
  const ZRSmallWarpList list = {warps, kGridBlocks, kGridBlocks};

  // One block of frame 1 (row 1, column 1): only its rectangle changes, and no other map.
  zrSmallWarpBody(list, 1, 5);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool block = x >= 8 && x < 16 && y >= 6 && y < 12;
      ASSERT_EQ(maps[1].at(x, y), block ? source.at(x, y) : 255) << x << ", " << y;
      ASSERT_EQ(maps[0].at(x, y), 255) << x << ", " << y;
    }
  }
  // Every block of frame 0, last first: the blocks tile the crop, and outside it nothing moves.
  for (int32_t b = kBlocksPerFrame - 1; b >= 0; --b) zrSmallWarpBody(list, 0, b);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      ASSERT_EQ(maps[0].at(x, y), inCrop(x, y) ? source.at(x + 2, y) : 255) << x << ", " << y;
    }
  }
}

TEST(FilteringMasks, SkinMasksWithoutRegionsTakeTheirLevel) {
  EngineRecord e;
  TestPlane<uint8_t> out(12, 9, 7), tmp(12, 9, 7), tmp2(12, 9, 7);
  ZRYUVMultiPlaneImage image;
  for (const auto& [level, want] : {std::pair{50, 128}, std::pair{99, 253}, std::pair{200, 255}}) {
    zrBuildSkinMaskFromImage(nullptr, 0, &image, &out, &tmp, &tmp2, 0, level);
    EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(12, 9, static_cast<uint8_t>(want)))) << level;
  }
  // The engine has no regions for its base slot, so the mask stays clear.
  TestPlane<uint8_t> y(24, 18, 100), u(12, 9, 128), v(12, 9, 128);
  zrBuildRegionSkinMask(e.get(), &y, &u, &v, &out);
  EXPECT_TRUE(samePixels(out, TestPlane<uint8_t>(12, 9, 0)));
}

}  // namespace

#include "motion/corner_detection.h"
#include "support/scene.h"

namespace {

TEST(AlignmentRules, TrackOnlySolveFitsEveryBlockOfAShiftedFrame) {
  constexpr int32_t kW = 320, kH = 240, kGrid = 4, kBlocks = kGrid * kGrid;
  constexpr double kShiftX = 3.4, kShiftY = -2.2;
  const Texture texture(5);
  const TestPlane<> reference = renderFrame(texture, kW, kH, Affine::shift(0, 0), 2.0f, 1);
  const TestPlane<> frame = renderFrame(texture, kW, kH, Affine::shift(kShiftX, kShiftY), 2.0f, 2);
  ZRTrackerContext* context = zrLoadReferenceFrame(&reference, nullptr, 1);
  ASSERT_NE(context, nullptr);
  float errors[kBlocks];
  ZRTransform3x3 toReference[kBlocks], toFrame[kBlocks];

  // No points yet: no block can be fitted, and each failed block reads 999.
  context->featureCount = 0;
  EXPECT_EQ(zrSolveMotionTrackOnly(context, 0, 0, kNormalEngine, &frame, errors, toReference,
                                   toFrame, kGrid, kGrid, 1),
            0);
  for (const float error : errors) EXPECT_EQ(error, 999.0f);

  int32_t found = 0;
  ASSERT_EQ(zrFindPoints(&reference, context->savedFeatures, &found, 800, 0, nullptr, 1), 0);
  context->featureCount = found;
  // Margins of 40 and 20 pull the block centres inwards: (c + 0.5) x 280 / 4 + 20, and so on.
  constexpr int32_t kMarginCols = 40, kMarginRows = 20;
  EXPECT_EQ(zrSolveMotionTrackOnly(context, kMarginCols, kMarginRows, kNormalEngine, &frame, errors,
                                   toReference, toFrame, kGrid, kGrid, 1),
            kBlocks);
  for (int32_t b = 0; b < kBlocks; ++b) {
    SCOPED_TRACE(testing::Message() << "block " << b);
    EXPECT_GE(errors[b], 0.0f);
    EXPECT_LT(errors[b], 999.0f);
    const double cx = std::trunc((b % kGrid + 0.5) * (kW - kMarginCols) / kGrid + kMarginCols / 2);
    const double cy = std::trunc((b / kGrid + 0.5) * (kH - kMarginRows) / kGrid + kMarginRows / 2);
    const float* m = toFrame[b].m;
    EXPECT_NEAR(m[0] * cx + m[1] * cy + m[2], cx + kShiftX, 0.3);
    EXPECT_NEAR(m[3] * cx + m[4] * cy + m[5], cy + kShiftY, 0.3);
    const float* r = toReference[b].m;
    EXPECT_NEAR(r[0] * cx + r[1] * cy + r[2], cx - kShiftX, 0.3);
    EXPECT_NEAR(r[3] * cx + r[4] * cy + r[5], cy - kShiftY, 0.3);
  }
  zrReleaseTrackerContext(&context);
}

}  // namespace

namespace {

// A 256 x 192 frame, dark and grey but for a square of one skin colour at 112 .. 143 x 80 .. 111,
// as planes and as NV21; every mask is 32 x 24, so one mask pixel stands for 8 x 8.
struct SkinScene {
  static constexpr int32_t kW = 256, kH = 192;
  static bool inside(int32_t x, int32_t y) { return x >= 112 && x <= 143 && y >= 80 && y <= 111; }
  TestPlane<uint8_t> y = makePlane(kW, kH, [](int x, int y) { return inside(x, y) ? 160 : 30; });
  TestPlane<uint8_t> u =
      makePlane(kW / 2, kH / 2, [](int x, int y) { return inside(2 * x, 2 * y) ? 100 : 128; });
  TestPlane<uint8_t> v =
      makePlane(kW / 2, kH / 2, [](int x, int y) { return inside(2 * x, 2 * y) ? 170 : 128; });
  TestPlane<uint8_t> vu = makePlane(
      kW, kH / 2, [this](int x, int y) { return x % 2 == 0 ? v.at(x / 2, y) : u.at(x / 2, y); });
  ZRSkinRegion region{};
  SkinScene() { region.x0 = 112, region.y0 = 80, region.x1 = 143, region.y1 = 111; }
};

TEST(FilteringMasks, SkinRegionsChangeTheMaskAroundThemAndNowhereElse) {
  SkinScene scene;
  EngineRecord e(SkinScene::kW, SkinScene::kH);
  std::fill(std::begin(e->lumaLevelTable), std::end(e->lumaLevelTable), 0.0f);
  e->skinLevelA = e->skinLevelB = 10;
  e->alignBaseSlot = 0;
  e->regionCounts[0] = 1;
  e->regionRecords[0] = &scene.region;
  ZRYUVMultiPlaneImage nv21;
  nv21.width = nv21.yRowStride = SkinScene::kW;
  nv21.height = SkinScene::kH;
  nv21.y = scene.y.data;
  nv21.u = scene.vu.data;
  TestPlane<uint8_t> weights(32, 24, 0), tmp(32, 24), tmp2(32, 24);

  struct Case {
    const char* name;
    std::function<void(ZRGrayImage*)> build;
    uint8_t away;  // What the mask holds far from the region: its value without regions.
  };
  const Case cases[] = {
      {"noise-reduction mask",
       [&](ZRGrayImage* out) {
         zrCreateNoiseReductionFilteringMask(e.get(), &scene.y, &scene.u, &scene.v, out, &weights);
       },
       3},
      {"filtering mask",
       [&](ZRGrayImage* out) {
         zrCreateFilteringMask(&scene.region, 1, &scene.y, &scene.u, &scene.v, out, 10, 10);
       },
       0},
      {"region skin mask",
       [&](ZRGrayImage* out) { zrBuildRegionSkinMask(e.get(), &scene.y, &scene.u, &scene.v, out); },
       0},
      {"skin mask of one image",
       [&](ZRGrayImage* out) {
         zrBuildSkinMaskFromImage(&scene.region, 1, &nv21, out, &tmp, &tmp2, 0, 10);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlane<uint8_t> out(32, 24, 99);
    c.build(&out);
    // The region covers mask pixels 14 .. 17 x 10 .. 13; widening, morphology and the blurs reach
    // at most nine pixels beyond it.
    for (int32_t y = 0; y < 24; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        if (x >= 5 && x <= 26 && y >= 1 && y <= 22) continue;
        ASSERT_EQ(out.at(x, y), c.away) << x << ", " << y;
      }
    }
    EXPECT_NE(out.at(15, 11), c.away);
    EXPECT_NE(out.at(16, 12), c.away);
  }
  e->regionRecords[0] = nullptr;
  e->regionCounts[0] = 0;
}

// The skin masks' morphology takes its buffers quietly: the mask's own line is the failure's one
// line. A refusal with another road costs no line and no byte.
TEST(FilteringMasks, AMorphologyWithoutMemoryIsToldByTheMaskInOneLine) {
  SkinScene scene;
  ZRYUVMultiPlaneImage nv21;
  nv21.width = nv21.yRowStride = SkinScene::kW;
  nv21.height = SkinScene::kH;
  nv21.y = scene.y.data;
  nv21.u = scene.vu.data;
  const std::pair<const char*, std::function<void(ZRGrayImage*)>> masks[] = {
      {"filtering mask",
       [&](ZRGrayImage* out) {
         zrCreateFilteringMask(&scene.region, 1, &scene.y, &scene.u, &scene.v, out, 10, 10);
       }},
      {"skin mask of one image",
       [&](ZRGrayImage* out) {
         TestPlane<uint8_t> tmp(32, 24), tmp2(32, 24);
         zrBuildSkinMaskFromImage(&scene.region, 1, &nv21, out, &tmp, &tmp2, 0, 10);
       }},
  };
  for (const auto& [name, build] : masks) {
    SCOPED_TRACE(name);
    const std::function<void(ZRGrayImage*)>& run = build;
    TestPlane<uint8_t> whole(32, 24, 99);
    run(&whole);
    int morphologyFailures = 0;
    refuseEachAllocation([&](const AllocationWatch& watch) {
      const LogCapture log;
      TestPlane<uint8_t> out(32, 24, 99);
      run(&out);
      if (!watch.refusedAny()) return;
      std::vector<std::string> errors;
      for (const LogCapture::Line& line : log.lines()) {
        if (line.priority == kLogError) errors.push_back(line.text);
      }
      if (errors.empty()) {
        EXPECT_TRUE(samePixels(out, whole));
        return;
      }
      ASSERT_EQ(errors.size(), 1u) << errorLines(log);
      morphologyFailures += errors[0] == "Memory allocation failed: zrCreateFilteringMask (4)";
    });
    EXPECT_GT(morphologyFailures, 0);
  }
}

// The fourth row of regions holds the one or two rows below three thirds of the height, and the
// measure samples every 8th row: with weight only on regions 12 to 15, a plane of steps scores
// only where a sampled row lies in those rows, at heights 2 more than a multiple of 24. There one
// grid row of 7 samples, each a step response of 20, counts: 7 x 400 over all the samples.
TEST(SelectionMeasures, TheFourthRowOfRegionsHoldsASampleOnlyTwoRowsPastAMultipleOf24) {
  float weights[16] = {};
  std::fill(weights + 12, weights + 16, 1.0f);
  const struct {
    int32_t height;
    float sharpness;
  } cases[] = {{26, 7.0f * 400.0f / 28.0f},
               {50, 7.0f * 400.0f / 49.0f},
               {44, 0.0f},
               {48, 0.0f},
               {52, 0.0f},
               {100, 0.0f},
               {98, 7.0f * 400.0f / 91.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const TestPlane<uint8_t> plane =
        makePlane(64, c.height, [](int x, int) { return 100 + (x % 8 < 4 ? 10 : 0); });
    EXPECT_FLOAT_EQ(zrRegionWeightedSharpness(&plane, weights, nullptr, 0, 0.0f), c.sharpness);
  }
}

}  // namespace
