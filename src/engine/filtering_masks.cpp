/*
 * Builds small masks that hold a filter strength or a skin weight for each block of the picture.
 * The usual path fits colour ranges to a region, turns them into lookup tables, marks matching
 * samples in two ways, blurs the marks and blends levels by them. One marking stays inside a box
 * around the region, the other looks at the whole picture, so similar colours elsewhere count too.
 * The functions return no status: a failed allocation is logged and ends the work early.
 */
#include "engine/filtering_masks.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/saturate.h"
#include "image/box_blur.h"
#include "masks/grey_morphology.h"
#include "motion/nearest_downscale.h"

namespace {

// A strength of 0 .. 10 as a mask level of 3 .. 64.
int32_t level(float value) { return zrTruncToInt(value / 10.0f * 61.0f + 3.0f); }

// One table for each plane, with an entry for every value of an 8-bit sample.
struct SkinTables {
  uint8_t y[256];
  uint8_t u[256];
  uint8_t v[256];
};

// The three trapezoid tables of the skin inside the box; false when the box has no samples.
bool skinTablesOf(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                  const ZRRect& box, SkinTables* tables) {
  ZRTrapezoidBreakpoints breakpoints{};
  if (!zrFitSkinRangesFromRegion(y, u, v, box.x0, box.y0, box.x1, box.y1, &breakpoints)) {
    return false;
  }
  zrBuildTrapezoidLuts(tables->y, tables->u, tables->v, &breakpoints);
  return true;
}

// The box widened by half its height left and right and half its width above and below.
ZRRect widened(const ZRRect& box, int32_t width, int32_t height) {
  const int32_t w = box.x1 - box.x0;
  const int32_t h = box.y1 - box.y0;
  // A box from (100, 100) to (200, 300) in a 1000 x 1000 picture becomes (0, 50) to (300, 350).
  // The limits are the last valid column and row, not the size.
  return {std::max(box.x0 - h / 2, 0), std::max(box.y0 - w / 2, 0),
          std::min(box.x1 + h / 2, width - 1), std::min(box.y1 + w / 2, height - 1)};
}

ZRRect boxOf(const ZRSkinRegion& region) { return {region.x0, region.y0, region.x1, region.y1}; }

// src blurred by `window` into dst through tmp.
void blur(ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, int32_t window, int32_t cores) {
  // The source is fully read before the second pass writes, so src and dst may be the same image;
  // tmp must be a different one.
  zrBoxBlurHorizontal(src, tmp, window, cores);
  zrBoxBlurVertical(tmp, dst, window, cores);
}

// The masks own their memory, so each early return releases whatever was allocated.
struct ScratchImages {
  ZROwnedPlane<uint8_t> a;
  ZROwnedPlane<uint8_t> b;
  ZROwnedPlane<uint8_t> c;
};

}  // namespace

// Each mask sample starts from a level looked up by the local luma, to which the warp weight is
// added. Where skin was marked, the result is drawn towards the two skin levels of the engine.
void zrCreateNoiseReductionFilteringMask(ZRLumenstackEngine* e, const ZRGrayImage* y,
                                         const ZRGrayImage* u, const ZRGrayImage* v,
                                         ZRGrayImage* out, const ZRGrayImage* weights) {
  // Cleared before anything can fail, so an allocation error leaves a mask of zeros.
  std::memset(out->data, 0, out->area());
  ScratchImages s;
  if (!s.a.tryAllocate(out->width, out->height) || !s.b.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateNoiseReductionFilteringMask");
    return;
  }
  if (!s.c.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateNoiseReductionFilteringMask (2)");
    return;
  }
  std::memset(s.a.data, 0, s.a.area());
  std::memset(s.b.data, 0, s.b.area());
  // The luma is shrunk to the mask's size and blurred, so that the level lookup follows the
  // brightness of an area and not single samples. The blur uses s.a as its temporary, which is why
  // s.a is cleared again afterwards.
  zrResizeGrayNearest(y, &s.c);
  blur(&s.c, &s.c, &s.a, 15, 1);
  std::memset(s.a.data, 0, s.a.area());
  // Weights given by the caller win over the engine's own map; with neither, the weight counts as
  // 0 everywhere.
  if (!weights && e->warpWeightMaps) weights = e->warpWeightMaps[e->alignedFrameCount];

  const int32_t slot = e->alignBaseSlot;
  // A slot without records counts as having no regions.
  const int32_t regions = e->regionRecords[slot] ? e->regionCounts[slot] : 0;
  for (int32_t i = 0; i < regions; ++i) {
    const ZRRect box = boxOf(e->regionRecords[slot][i]);
    SkinTables tables;
    // A region whose colours cannot be fitted adds no marks, but it still counts as a region, so
    // the blending path below is taken.
    if (!skinTablesOf(y, u, v, box, &tables)) continue;
    const ZRRect wide = widened(box, y->width, y->height);
    zrSkinLutMaskRandomPhase(&s.a, &wide, y->data, u->data, v->data, y->width, y->height, u->width,
                             8, 8, tables.y, tables.u, tables.v, 10, 255.0f);
    zrAccumulateSkinMask(&s.b, y->data, u->data, v->data, y->width, y->height, u->width, u->height,
                         8, 8, tables.y, tables.u, tables.v, 255.0f, 10);
  }
  const auto weightAt = [&](size_t i) { return weights ? int32_t{weights->data[i]} : 0; };
  const auto lumaLevel = [&](size_t i) { return level(e->lumaLevelTable[s.c.data[i] >> 2]); };
  if (regions == 0) {
    for (size_t i = 0; i < out->area(); ++i) {
      // Without regions the weight counts twice. A strength of 5 gives level 33, and with a weight
      // of 10 the sample becomes 33 + 20 = 53; 64 is the ceiling.
      out->data[i] = static_cast<uint8_t>(std::min(lumaLevel(i) + 2 * weightAt(i), 64));
    }
    return;
  }
  ZROwnedPlane<uint8_t> temporary;
  if (!temporary.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask (3)");
    return;
  }
  blur(&s.a, &s.a, &temporary, 7, 1);
  blur(&s.b, &s.b, &temporary, 7, 1);
  const float accumulatedLevel = static_cast<float>(level(static_cast<float>(e->skinLevelA)));
  const float randomPhaseLevel = static_cast<float>(level(static_cast<float>(e->skinLevelB)));
  // A mark of 128 stands for full weight. With a value of 40, an accumulated mark of 64 and a
  // level of 15, the first blend gives 20 + 7.5, cut to 27. The random-phase level is blended in
  // last, so at a mark of 128 it replaces the rest.
  for (size_t i = 0; i < out->area(); ++i) {
    const float value = static_cast<float>(std::min(lumaLevel(i) + weightAt(i), 64));
    const float b = static_cast<float>(s.b.data[i]) / 128.0f;
    const float a = static_cast<float>(s.a.data[i]) / 128.0f;
    const float blended =
        static_cast<float>(zrTruncToInt((1.0f - b) * value + b * accumulatedLevel));
    out->data[i] = zrTruncToByte((1.0f - a) * blended + a * randomPhaseLevel);
  }
}

void zrCreateFilteringMask(const ZRSkinRegion* regions, int32_t count, const ZRGrayImage* y,
                           const ZRGrayImage* u, const ZRGrayImage* v, ZRGrayImage* out,
                           int32_t levelA, int32_t levelB) {
  const int32_t strongest = std::max(levelA, levelB);
  // Without regions there is nothing to tell skin from the rest, so the stronger level covers the
  // whole mask.
  if (!regions || count < 1) {
    std::memset(out->data, level(static_cast<float>(strongest)), out->area());
    return;
  }
  ScratchImages s;
  if (!s.a.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask");
    return;
  }
  if (!s.b.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask (2)");
    return;
  }
  if (!s.c.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask (3)");
    return;
  }
  std::memset(s.a.data, 0, s.a.area());
  std::memset(s.b.data, 0, s.b.area());
  ZRRect box{};
  SkinTables tables;
  // Only the first region is used: the pick is given a count of 1, and the widened box comes from
  // the same region. When the pick or the fit fails, both masks stay zero and so does the result.
  if (zrPickWidestRegion(&box, regions, 1, y->width, y->height, 0) &&
      skinTablesOf(y, u, v, box, &tables)) {
    const ZRRect wide = widened(boxOf(regions[0]), y->width, y->height);
    zrSkinLutMaskRandomPhase(&s.a, &wide, y->data, u->data, v->data, y->width, y->height, u->width,
                             8, 8, tables.y, tables.u, tables.v, 10, 382.5f);
    zrAccumulateSkinMask(&s.b, y->data, u->data, v->data, y->width, y->height, u->width, u->height,
                         8, 8, tables.y, tables.u, tables.v, 255.0f, 10);
  }
  for (ZRGrayImage* mask : {static_cast<ZRGrayImage*>(&s.a), static_cast<ZRGrayImage*>(&s.b)}) {
    // Dilating before eroding closes small gaps between marked samples; the opposite order would
    // remove small marks instead.
    if (!zrTryDilateGray(mask, mask->height - 1, 11) ||
        !zrTryErodeGray(mask, mask->height - 1, 9)) {
      zrLogError("Memory allocation failed: zrCreateFilteringMask (4)");
      return;
    }
    blur(mask, mask, &s.c, 7, 1);
  }
  // Turns a percentage into a byte: 50 gives 127, and values above 100 stop at 255.
  const float high =
      static_cast<float>(std::min(zrTruncToInt(static_cast<float>(levelB) * 2.55f), 255));
  const float low =
      static_cast<float>(std::min(zrTruncToInt(static_cast<float>(levelA) * 2.55f), 255));
  // The accumulated mask scales the high level, then the random-phase mask pulls the result
  // towards the low one. With high 127, low 76, b at 1 and a at 0.5, the sample is 63.5 + 38, cut
  // to 101.
  for (size_t i = 0; i < out->area(); ++i) {
    const float b = static_cast<float>(s.b.data[i]) / 128.0f;
    const float a = static_cast<float>(s.a.data[i]) / 128.0f;
    const float first = static_cast<float>(zrTruncToInt(b * high));
    out->data[i] = zrTruncToByte((1.0f - a) * first + a * low);
  }
}

void zrBuildRegionSkinMask(ZRLumenstackEngine* e, const ZRGrayImage* y, const ZRGrayImage* u,
                           const ZRGrayImage* v, ZRGrayImage* out) {
  std::memset(out->data, 0, out->area());
  const int32_t slot = e->alignBaseSlot;
  const int32_t regions = e->regionRecords[slot] ? e->regionCounts[slot] : 0;
  // The steps follow the ratio of picture to mask, so 4000 columns on a mask of 500 give a step of
  // 8. The inner limit prevents a division by zero for an empty mask, the outer one keeps the step
  // at 1 or more.
  const int32_t xStep = std::max(y->width / std::max(out->width, 1), 1);
  const int32_t yStep = std::max(y->height / std::max(out->height, 1), 1);
  for (int32_t i = 0; i < regions; ++i) {
    const ZRRect box = boxOf(e->regionRecords[slot][i]);
    SkinTables tables;
    if (!skinTablesOf(y, u, v, box, &tables)) continue;
    // Both passes mark the same mask here, and the region's box is used as it is, without
    // widening.
    zrSkinLutMaskRandomPhase(out, &box, y->data, u->data, v->data, y->width, y->height, u->width,
                             xStep, yStep, tables.y, tables.u, tables.v, e->skinLevelB, 255.0f);
    zrAccumulateSkinMask(out, y->data, u->data, v->data, y->width, y->height, u->width, u->height,
                         xStep, yStep, tables.y, tables.u, tables.v, 255.0f, e->skinLevelA);
  }
  if (regions == 0) return;
  ZROwnedPlane<uint8_t> temporary;
  if (!temporary.tryAllocate(out->width, out->height)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask (3)");
    return;
  }
  blur(out, out, &temporary, 7, 1);
}

void zrBuildSkinMaskFromImage(const ZRSkinRegion* regions, int32_t count,
                              const ZRYUVMultiPlaneImage* image, ZRGrayImage* out, ZRGrayImage* tmp,
                              ZRGrayImage* tmp2, int32_t, int32_t levelValue) {
  std::memset(out->data, 0, out->area());
  std::memset(tmp2->data, 0, tmp2->area());
  if (!regions || count < 1) {
    std::memset(out->data, std::min(zrTruncToInt(static_cast<float>(levelValue) * 2.56f), 255),
                out->area());
    return;
  }
  std::memset(tmp->data, 0, tmp->area());
  // The colour ranges are fitted on the middle third of the region, away from its edges: a region
  // from 100 to 400 is sampled from 200 to 300. The marks of all regions gather in tmp.
  for (int32_t i = 0; i < count; ++i) {
    const ZRSkinRegion& r = regions[i];
    const int32_t w = r.x1 - r.x0;
    const int32_t h = r.y1 - r.y0;
    ZRTrapezoidBreakpoints breakpoints{};
    if (!zrFitSkinRangesFromRegionAlt(image, r.x0 + w / 3, r.y0 + h / 3, r.x1 - w / 3, r.y1 - h / 3,
                                      &breakpoints)) {
      continue;
    }
    SkinTables tables;
    zrBuildTrapezoidLuts(tables.y, tables.u, tables.v, &breakpoints);
    // Widening by the side on which the body lies.
    float left = 0.2f, right = 0.2f, top = 0.75f, bottom = 0.5f;
    // With orientation 1 and a height of 200, the box grows by 100 above and 150 below.
    // Orientations other than 1, 2 and 8 keep the first set, which grows more above than below.
    if (r.orientation == 1) left = 0.2f, right = 0.2f, top = 0.5f, bottom = 0.75f;
    if (r.orientation == 2) left = 0.75f, right = 0.5f, top = 0.2f, bottom = 0.2f;
    if (r.orientation == 8) left = 0.5f, right = 0.75f, top = 0.2f, bottom = 0.2f;
    const ZRRect box = {
        std::max(r.x0 - zrTruncToInt(left * static_cast<float>(w)), 0),
        std::max(r.y0 - zrTruncToInt(top * static_cast<float>(h)), 0),
        std::min(r.x1 + zrTruncToInt(right * static_cast<float>(w)), image->width - 1),
        std::min(r.y1 + zrTruncToInt(bottom * static_cast<float>(h)), image->height - 1)};
    // Each chroma table goes with the samples it was fitted on.
    zrSkinLutMaskRandomPhaseAlt(tmp, &box, image, 8, 8, tables.y, tables.u, tables.v, 20, 382.5f);
  }
  // On a failure here the output is still the zero mask set at the start, since the marks have so
  // far gone only to tmp.
  if (!zrTryDilateGray(tmp, tmp->height - 1, 11) || !zrTryErodeGray(tmp, tmp->height - 1, 9)) {
    zrLogError("Memory allocation failed: zrCreateFilteringMask (4)");
    return;
  }
  zrBoxBlurHorizontal(tmp, tmp2, 7, 1);
  zrBoxBlurVertical(tmp2, out, 7, 1);
}

void zrSetBoundariesWeightMask(ZRGrayImage* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t cores) {
  // One mask sample covers 8 pixels. With x0 = 80 and x1 = 800, columns 0 to 10 and those from 99
  // on are set to 8, while 11 to 98 keep their values unless their row lies in the border.
  const int32_t left = x0 >> 3, top = y0 >> 3, right = x1 >> 3, bottom = y1 >> 3;
  for (int32_t r = 0; r < mask->height; ++r) {
    uint8_t* row = mask->row(r);
    for (int32_t c = 0; c < mask->width; ++c) {
      const bool outsideRows = r <= top || r >= bottom - 1;
      const bool outsideColumns = c <= left || c >= right - 1;
      if (outsideRows || outsideColumns) row[c] = 8;
    }
  }
  ZROwnedPlane<uint8_t> temporary;
  if (!temporary.tryAllocate(mask->width, mask->height)) {
    zrLogError("Memory allocation failed: zrSetBoundariesWeightMask");
    return;
  }
  // Softens the step between the border value and the inside. If the temporary cannot be
  // allocated, the border stays in place with a hard edge.
  blur(mask, mask, &temporary, 3, cores);
}
