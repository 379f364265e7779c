/*
 * Turns each frame of a burst into a map of where it differs from the base, written over the frame
 * itself. A median difference sets a motion level, the level scales a 256 x 256 look-up table, and
 * kynnystaKuva applies that table, then smooths, thresholds and cleans the result. The plain and
 * steep modes share one table between the frames and try the pool before the serial loop; the
 * saturation modes adapt a copy for each frame. Medians must be read before any map is built,
 * because building one overwrites its frame and clears the base's border. A negative fraction
 * means failure and ends as level 0.
 */
#include "masks/thresholded_masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "image/binomial_smoothing.h"
#include "image/box_blur.h"
#include "masks/binary_morphology.h"
#include "masks/connected_components.h"
#include "masks/ghost_mask_jobs.h"
#include "masks/intensity_weights.h"
#include "masks/outside_fill.h"
#include "masks/saturation_masks.h"

namespace {

constexpr int32_t kMaxDifferenceSamples = 484;
constexpr uint8_t kAgree = kDifferenceAgree;
// Six steps above kAgree, on the scale of the smoothed table values it is compared with.
constexpr uint8_t kSaturationThreshold = 134;
constexpr uint8_t kSaturationMaskValue = 16;
constexpr int32_t kHighlightMargin = 10;

ZRRect clipped(const ZRRect& region, const ZRGrayImage& img) {
  return zrClippedRegion(region, img);
}

using Interior = ZRMaskInterior;

// Outside the interior the difference image reads as agreement (128) and both pictures as 0.
// The interior's last row and column are cleared as well, so their differences come out as 128.
void frameImages(ZRGrayImage* a, ZRGrayImage* base, ZRGrayImage* frame, const Interior& inner) {
  // The base is written as well and stays cleared for the frames that follow. They share its size
  // and region, hence the same interior, so clearing it again changes nothing.
  for (ZRGrayImage* img : {a, base, frame}) {
    zrFillOutsideRect(img, inner.top, inner.bottom - 1, inner.left, inner.right - 1,
                      img == a ? kAgree : 0);
  }
}

uint8_t* alignedTo8(uint8_t* address) {
  // The outer remainder keeps an aligned address where it is: a remainder of 3 moves it by 5
  // bytes, a remainder of 0 by 8 % 8 = 0. Up to 7 bytes of the buffer are given up.
  return address + (8 - reinterpret_cast<uintptr_t>(address) % 8) % 8;
}

// Powers computed in double precision and rounded once: the single-precision power functions of
// the C libraries round differently.
float power(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

void fillAll(float* values, int32_t count, float value) {
  // A null array means that the caller does not want the values. Failure paths come here before
  // count is known to be positive, so a negative count has to write nothing.
  if (values) std::fill_n(values, std::max(count, 0), value);
}

// The level divides the factor of the difference table, so more motion makes the comparison more
// tolerant; openWindow is the size of the first erosion of the thresholded mask.
struct MotionLevel {
  float level;
  int32_t openWindow;
};

MotionLevel motionLevel(int32_t mode, float median, float scale) {
  if (mode == kThresholdedMaskPlain) {
    // A median of 4 gives 4^1.2, about 5.3. The floor of 2.5 holds for medians up to about 2.1,
    // and the limit of 10 is reached at about 6.8.
    const float level = power(std::max(median, 0.1f), 1.2f);
    return {std::max(std::min(level, 10.0f), 2.5f), scale > 4.0f ? 2 : 3};
  }
  const float m = std::max(median, 0.1f);
  // The square of the median below 2 and twice the median above it: 1.8 gives 3.24 and 3 gives 6.
  // From a median of 4 on it stays at 8.
  const float level = std::min(m * std::min(m, 2.0f), 8.0f);
  return {std::max(std::min(level, 10.0f), 2.5f), 3};
}

// The first level t at which more than `kept` of the samples lie at or below t; -1 if none.
int32_t levelAbove(const uint32_t rec[513], int64_t kept) {
  for (int32_t t = 0; t < 256; ++t) {
    // The cumulative counts end at the sample total. When the other image has no clipped samples,
    // kept equals that total, no level qualifies, and the caller leaves its table as it is.
    if (rec[257 + t] > kept) return t;
  }
  return -1;
}

// The difference table of one frame: agreement wherever both pixels may be clipped highlights.
// When the frame has fewer clipped pixels than the base, the base's clipped share is cut off at the
// frame's level t; otherwise the frame's share at the base's level.
void neutraliseHighlights(uint8_t* table, const uint32_t baseRec[513], uint32_t baseTotal,
                          const uint32_t frameRec[513], uint32_t frameTotal) {
  const uint32_t baseClipped = baseRec[0];
  const uint32_t frameClipped = frameRec[0];
  if (frameClipped < baseClipped) {
    // With 10,000 samples in each image and 500 clipped in the base, kept is 9,500, so t is the
    // frame's 501st brightest sample: about as many frame samples lie at the top of its range as
    // the base has clipped.
    const int32_t t = levelAbove(frameRec, int64_t{frameTotal} - baseClipped);
    if (t < 0) return;
    for (int32_t p = t; p < 256; ++p) {
      // Rows are base values and columns frame values, so one fill covers a run of frame values.
      // With t = 240, base values from 240 up agree with frame values from 230 up.
      std::memset(table + p * 256 + std::max(t - kHighlightMargin, 0), kAgree,
                  static_cast<size_t>(256 - std::max(t - kHighlightMargin, 0)));
    }
  } else {
    const int32_t t = levelAbove(baseRec, int64_t{baseTotal} - frameClipped);
    if (t < 0) return;
    for (int32_t q = t; q < 256; ++q) {
      // The frame value is the column here, so the cells are not contiguous and are set one by
      // one. The margin follows each q: with t = 240, a frame value of 250 agrees with base values
      // from 240 up.
      for (int32_t p = std::max(q - kHighlightMargin, 0); p < 256; ++p) table[p * 256 + q] = kAgree;
    }
  }
}

}  // namespace

void zrBuildDifferenceLut(float divisor, float factor, uint8_t* lut) {
  if (!lut) return;
  // The divisor must not be 0: k would be infinite, and equal pixels would give infinity times 0,
  // which is not a number. With factor 3 and divisor 2.5, k is 1.2: a difference of 10 maps to
  // 140, and differences from 106 up reach 255.
  const float k = factor / divisor;
  for (int32_t base = 0; base < 256; ++base) {
    for (int32_t frame = 0; frame < 256; ++frame) {
      const float value = 128.0f + k * static_cast<float>(std::abs(base - frame));
      lut[base * 256 + frame] = zrTruncToByte(std::clamp(value, 1.0f, 255.0f));
    }
  }
}

uint32_t zrHistogramWithSaturation(uint32_t rec[513], const ZRGrayImage* img, const ZRRect* rect) {
  if (!rec) return 0;
  // Cleared before the other arguments are checked, so a missing image or rectangle leaves an
  // empty histogram rather than stale counts.
  std::fill_n(rec, 513, 0u);
  if (!img || !img->data || !rect) return 0;
  const ZRRect area = clipped(*rect, *img);
  uint32_t samples = 0;
  for (int32_t y = area.y0 + 1; y < area.y1 - 1; y += 2) {
    const uint8_t* row = img->row(y);
    for (int32_t x = area.x0 + 1; x < area.x1 - 1; x += 2) {
      ++rec[row[x] + 1];
      // A saturated sample is counted here in addition to its own bin. rec[0] stays out of the
      // running sums below, which would otherwise count it twice; the last sum, rec[512],
      // therefore equals the sample count.
      if (row[x] >= kSaturatedLevel) ++rec[0];
      ++samples;
    }
  }
  rec[257] = rec[1];
  for (int32_t i = 2; i <= 256; ++i) rec[256 + i] = rec[256 + i - 1] + rec[i];
  return samples;
}

float zrMedianWeightedDifference(const ZRGrayImage* base, ZRGrayImage* const* frames, int32_t count,
                                 const ZRRect* region, int32_t limit) {
  if (count < 1 || !base || !base->data || !frames || !region) return 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (!zrIsSameSize(base, frames[i])) {
      zrLogError("zrMedianWeightedDifference: frame %d does not match the base image", i);
      return 0.0f;
    }
  }
  const ZRRect area = clipped(*region, *base);
  const auto stepOf = [](int32_t first, int32_t last) {
    // Adding 0.99999 before truncating rounds a twentieth of the span up: a span of 1,000 gives a
    // step of 50, and 1,001 gives 51. With one step left out at both ends, this keeps the grid to
    // at most 18 points a side.
    return zrTruncToInt(std::max(1.0f, static_cast<float>(last + 1 - first) / 20.0f + 0.99999f));
  };
  const int32_t stepY = stepOf(area.y0, area.y1);
  const int32_t stepX = stepOf(area.x0, area.x1);
  float samples[kMaxDifferenceSamples];
  int32_t taken = 0;
  for (int32_t y = area.y0 + stepY; y <= area.y1 - stepY; y += stepY) {
    for (int32_t x = area.x0 + stepX; x <= area.x1 - stepX; x += stepX) {
      const int32_t b = base->row(y)[x];
      if (b >= limit || frames[0]->row(y)[x] >= limit) continue;
      if (taken == kMaxDifferenceSamples) {
        zrLogInfo("KUSEE RANKASTI");
        continue;
      }
      int32_t sum = 0;
      for (int32_t i = 0; i < count; ++i) sum += std::abs(b - frames[i]->row(y)[x]);
      samples[taken++] = static_cast<float>(sum) * ZRIntensityDiffWeights[b];
    }
  }
  // The samples are sums over the frames. As count is the same for all of them, dividing the
  // median once equals taking the median of the per-frame averages.
  return zrMedianFloat(samples, taken) / static_cast<float>(count);
}

float zrBlurredExceedFraction(ZRGrayImage* src, ZRGrayImage* tmp1, ZRGrayImage* tmp2,
                              int32_t window, int32_t threshold, const ZRRect* rect,
                              int32_t cores) {
  if (!src || !src->data || !rect) {
    zrLogError("zrBlurredExceedFraction: bad arguments");
    return kFractionFailed;
  }
  // Holds only the images made here, so that release never touches a temporary of the caller. Each
  // way out from here on has to call release.
  ZRGrayImage* created[2] = {nullptr, nullptr};
  ZRGrayImage* temporaries[2] = {tmp1, tmp2};
  bool usable = true;
  for (int32_t i = 0; i < 2; ++i) {
    if (!temporaries[i]) {
      created[i] = zrTryCreateGrayImage(src->width, src->height);
      temporaries[i] = created[i];
    }
    usable = usable && zrIsSameSize(src, temporaries[i]);
  }
  const auto release = [&] {
    for (ZRGrayImage*& image : created) zrReleaseGrayImage(&image);
  };
  if (!usable) {
    zrLogError("Memory allocation failed: zrBlurredExceedFraction");
    release();
    return kFractionFailed;
  }
  zrBoxBlurHorizontal(src, temporaries[0], window, cores);
  // The vertical blur writes every pixel, on its slower road too; the fill only makes sure that a
  // pixel it ever left out would count against the frame rather than judge it by stale bytes.
  std::memset(temporaries[1]->data, 255, temporaries[1]->area());
  zrBoxBlurVertical(temporaries[0], temporaries[1], window, cores);

  const ZRRect area = clipped(*rect, *src);
  int64_t exceeding = 0;
  for (int32_t y = area.y0; y < area.y1; ++y) {
    const uint8_t* row = temporaries[1]->row(y);
    // The subtraction is done in int, so values below 128 turn negative and do not count. With a
    // threshold of 10, 139 is the first value that does.
    for (int32_t x = area.x0; x < area.x1; ++x) exceeding += row[x] - kAgree > threshold;
  }
  release();
  const int64_t pixels = int64_t{area.x1 - area.x0} * (area.y1 - area.y0);
  // Has to come before the division, as an empty area has no pixels to divide by.
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return 0.0f;
  return static_cast<float>(exceeding) / static_cast<float>(pixels);
}

float kynnystaKuva(ZRGrayImage* base, ZRGrayImage* frame, const uint8_t* lut, const uint8_t* lut2,
                   const ZRRect* region, uint8_t* buffer, int32_t variant,
                   int32_t fractionThreshold, int32_t openWindow, int32_t cores) {
  const bool saturation = variant == 1;
  if (!zrIsSameSize(base, frame) || !lut || !region || !buffer || (saturation && !lut2) ||
      (variant != 0 && variant != 4 && !saturation)) {
    zrLogError("kynnystaKuva: bad arguments (variant %d)", variant);
    return kFractionFailed;
  }
  const int32_t w = base->width;
  const int32_t h = base->height;
  const ZRRect area = clipped(*region, *base);
  const Interior inner = zrMaskInteriorOf(area);
  const uint8_t value = saturation ? kSaturationMaskValue : kGhostMaskValue;
  if (inner.empty()) {
    // Nothing can be compared; the frame is kept out of the merge everywhere.
    std::memset(frame->data, value, frame->area());
    return 1.0f;
  }
  // A, B and the half-size image are views into the caller's buffer, one after the other, and own
  // nothing. A takes the raw differences and B the smoothed ones; the half-size image is filled
  // only in the saturation variant.
  ZRGrayImage a{w, h, buffer};
  ZRGrayImage b{w, h, buffer + static_cast<size_t>(w) * h};
  ZRGrayImage half{w / 2, h / 2, buffer + 2 * static_cast<size_t>(w) * h};

  frameImages(&a, base, frame, inner);
  if (saturation) {
    zrHalfSizeDifference(*base, *frame, lut, lut2, &a, &half, inner.left, inner.top, inner.right,
                         inner.bottom);
    // A map without the neutralised edges would mark every clipped highlight; the line is logged.
    if (!zrNeutraliseSaturationEdgesOf(*base, *frame, &a, inner.left, inner.top, inner.right,
                                       inner.bottom, cores)) {
      return kFractionFailed;
    }
  } else {
    zrDifferenceRows(*base, *frame, lut, &a, inner.left, inner.right, inner.top, inner.bottom);
  }
  zrSmooth3x3BinomialRect(&a, &b, &area, cores);
  // Outside the region the smoothing writes nothing, and the fraction's blur reads all of B.
  zrFillOutsideRect(&b, area.y0, area.y1 + 1, area.x0, area.x1 + 1, kAgree);

  // A third plane is needed because the fraction's two blur passes may overwrite A but not B,
  // which the threshold still has to read.
  ZRGrayImage* scratch = zrTryCreateGrayImage(w, h);
  if (!scratch) {
    zrLogError("Memory allocation failed: kynnystaKuva");
    return kFractionFailed;
  }
  const int32_t fractionWindow = zrFractionBlurWindow(*base);
  float fraction = 0.0f;
  if (saturation) {
    // Reuses the start of A, whose differences have already been smoothed into B. The half-size
    // image lies behind B, so the blur's source is not overwritten.
    ZRGrayImage halfBlurred{half.width, half.height, buffer};
    ZRGrayImage halfScratch{half.width, half.height, scratch->data};
    // The start is rounded up and the end down, so the half-size region does not reach past the
    // full one: columns 5 to 21 become 3 to 10, which is 6 to 20 at full size.
    const ZRRect halfRegion{(area.x0 + 1) / 2, (area.y0 + 1) / 2, area.x1 / 2, area.y1 / 2};
    fraction = zrBlurredExceedFraction(&half, &halfBlurred, &halfScratch, fractionWindow, 10,
                                       &halfRegion, cores);
  } else {
    fraction =
        zrBlurredExceedFraction(&b, &a, scratch, fractionWindow, fractionThreshold, &area, cores);
  }
  zrReleaseGrayImage(&scratch);
  if (fraction < 0.0f) return kFractionFailed;

  // From here on the frame's pixels are gone and its image holds the mask, so everything that
  // compares it with the base has to be done before. Outside the interior it has been 0 since
  // frameImages, which reads as agreement.
  zrThresholdRows(b, frame, inner.left, inner.right, inner.top, inner.bottom,
                  saturation ? kSaturationThreshold : kPlainMaskThreshold, value);
  // B has been read for the last time; the morphology passes through it.
  zrErodeBinaryThrough(frame, &b, openWindow, value, &area, cores);
  if (saturation) {
    return zrMarkAroundMask(frame, &a, &b, fractionWindow / 2, cores) ? fraction : kFractionFailed;
  }
  // Dilating before the holes are filled bridges small breaks in an outline, so that the area
  // inside counts as enclosed. The erosion afterwards takes back most of the growth.
  zrDilateBinaryThrough(frame, &b, kClosingDilation, value, &area, cores);
  {
    ZRProfileScope timing("fill holes");
    // The filling works from the start of the buffer, over A and B. Neither holds a needed result
    // any more: afterwards B only passes the erosion through and A the blur.
    zrFillHoles(frame, value, alignedTo8(buffer), nullptr, nullptr);
  }
  zrErodeBinaryThrough(frame, &b, kClosingErosion, value, &area, cores);
  {
    ZRProfileScope timing("Gauss filter");
    zrBoxBlurHorizontal(frame, &a, kMapBlurWindow, cores);
    zrBoxBlurVertical(&a, frame, kMapBlurWindow, cores);
  }
  return fraction;
}

float zrThresholdedImagesMatchingSaturation(ZRGrayImage* base, ZRGrayImage** frames, int32_t count,
                                            const ZRRect* region, uint8_t* buffer, float g,
                                            uint8_t* lut, uint8_t* halfLut, float* outFractions,
                                            int32_t fractionThreshold, float cap, float* outMedians,
                                            int32_t cores) {
  float largest = 0.1f;
  // A loop of its own, because the level needs the medians of all frames while their pixels are
  // still intact.
  for (int32_t i = 0; i < count; ++i) {
    const float median = zrMedianWeightedDifference(base, &frames[i], 1, region, 255);
    if (outMedians) outMedians[i] = median;
    largest = std::max(largest, median);
  }
  // The cap is applied after the floor of 2.5, so a lower cap wins. A largest median of 6 with a
  // cap of 4 gives 4.
  const float level = std::min(std::min(std::max(largest, 2.5f), cap), 10.0f);

  ZRBuffer<uint8_t> frameLut;
  if (!frameLut.tryAllocate(kDifferenceLutSize)) {
    zrLogError("Memory allocation failed: zrCalculateThresholdedImages (2)");
    if (outFractions) std::fill_n(outFractions, count, 1.0f);
    return 0.0f;
  }
  uint32_t baseRec[513];
  // One base histogram serves all frames. It is taken before the first kynnystaKuva clears the
  // base's border.
  const uint32_t baseTotal = zrHistogramWithSaturation(baseRec, base, region);
  zrBuildDifferenceLut(level, g, lut);
  zrBuildDifferenceLut(level, 3.0f, halfLut);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t frameRec[513];
    const uint32_t frameTotal = zrHistogramWithSaturation(frameRec, frames[i], region);
    // Each frame starts from the unchanged table, since neutraliseHighlights only ever adds
    // agreement and one frame's cut must not carry over to the next.
    std::copy_n(lut, kDifferenceLutSize, frameLut.data());
    neutraliseHighlights(frameLut.data(), baseRec, baseTotal, frameRec, frameTotal);
    const float fraction = kynnystaKuva(base, frames[i], frameLut.data(), halfLut, region, buffer,
                                        1, fractionThreshold, 2, cores);
    if (fraction < 0.0f) {
      fillAll(outFractions, count, 1.0f);
      return 0.0f;
    }
    if (outFractions) outFractions[i] = fraction;
  }
  return level;
}

float zrCalculateThresholdedImages(ZRGrayImage* base, ZRGrayImage** frames, int32_t, int32_t count,
                                   const ZRRect* region, uint8_t* buffer, int64_t bufferSize,
                                   float g, int32_t mode, float* outFractions,
                                   int32_t fractionThreshold, float scale, float cap,
                                   float* outMedians, int32_t cores) {
  bool usable = base && base->data && base->width > 0 && base->height > 0 && frames && region &&
                buffer && count >= 1 && mode >= kThresholdedMaskPlain &&
                mode <= kThresholdedMaskSteep;
  // The loop reads frames only while usable holds, so a null array is not dereferenced, and it
  // stops at the first frame that does not match.
  for (int32_t i = 0; usable && i < count; ++i) usable = zrIsSameSize(base, frames[i]);
  if (!usable) {
    zrLogError("zrCalculateThresholdedImages: bad arguments");
    fillAll(outFractions, count, 1.0f);
    return 0.0f;
  }
  ZRBuffer<uint8_t> lut;
  ZRBuffer<uint8_t> halfLut;
  if (!lut.tryAllocate(kDifferenceLutSize) || !halfLut.tryAllocate(kDifferenceLutSize)) {
    zrLogError("Memory allocation failed: zrCalculateThresholdedImages");
    fillAll(outFractions, count, 1.0f);
    return 0.0f;
  }
  const bool saturation =
      mode == kThresholdedMaskSaturation || mode == kThresholdedMaskSaturationAlt;
  // No 8-bit value reaches 256, so the plain mode samples every grid point; 255 leaves out those
  // where the base or the first frame is fully white.
  const int32_t limit = mode == kThresholdedMaskPlain ? 256 : 255;
  const float median = zrMedianWeightedDifference(base, frames, count, region, limit);
  // In the saturation modes this common median is only provisional: the call below replaces it
  // with each frame's own.
  fillAll(outMedians, count, median);

  if (saturation) {
    return zrThresholdedImagesMatchingSaturation(base, frames, count, region, buffer, g, lut.data(),
                                                 halfLut.data(), outFractions, fractionThreshold,
                                                 cap, outMedians, cores);
  }
  const MotionLevel motion = motionLevel(mode, median, scale);
  zrBuildDifferenceLut(motion.level, g, lut.data());
  // On one core the pool is not asked. When it returns false, the loop below builds the maps one
  // by one from the same table, reusing the one buffer for each frame.
  if (cores > 1 && zrGhostMasksOnPool(base, frames, count, lut.data(), region, buffer, bufferSize,
                                      fractionThreshold, motion.openWindow, cores, outFractions)) {
    return motion.level;
  }
  for (int32_t i = 0; i < count; ++i) {
    const float fraction = kynnystaKuva(base, frames[i], lut.data(), nullptr, region, buffer, 0,
                                        fractionThreshold, motion.openWindow, cores);
    // A frame whose map could not be built is not a ghost: the burst fails, the line is logged.
    if (fraction < 0.0f) {
      // Also replaces the fractions of frames that were already finished, so a caller cannot
      // mistake a partly built burst for a usable one.
      fillAll(outFractions, count, 1.0f);
      return 0.0f;
    }
    if (outFractions) outFractions[i] = fraction;
  }
  return motion.level;
}
