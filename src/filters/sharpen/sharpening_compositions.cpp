/*
 * Sharpens and smooths whole planes by chaining separable passes. The entries by mode run a row
 * pass from img into work and a column pass from work back into img, the mode choosing the bodies.
 * The masked ones store the difference from a blur around 128 as a detail plane, smooth that into
 * a gate, and add the detail back scaled by the gate. work and tmp are scratch and lose their
 * contents; the in-place entries change img only in their last pass.
 */
#include "filters/sharpen/sharpening_compositions.h"

#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "filters/sharpen/q10_passes.h"
#include "filters/sharpen/rect_sharpening.h"
#include "filters/sharpen/separable_filter.h"
#include "filters/sharpen/unsharp_columns.h"
#include "image/box_blur.h"
#include "image/row_band_job.h"
#include "image/seven_tap_lowpass.h"

namespace {

// The gain of a smoothed detail byte: 2 for no detail, up to 15 for strong detail.
int32_t detailGain(int32_t smoothedDetail) {
  // A byte of 118 is 10 from the middle and gives 12; a distance of 12 gives 14 and 13 gives 15,
  // so the gain has no jump.
  const int32_t size = std::abs(smoothedDetail - 128);
  return size < 13 ? size + 2 : 15;
}

// Two planes of one size, released on every return.
struct TwoPlanes {
  ZRGrayImage* first = nullptr;
  ZRGrayImage* second = nullptr;

  // second is tried only after first succeeded, so testing second alone covers both. Keep the
  // object a local: a copy would release the same planes again.
  TwoPlanes(int width, int height, const char* caller) {
    first = zrTryCreateGrayImage(width, height);
    second = first ? zrTryCreateGrayImage(width, height) : nullptr;
    if (!second) zrLogError("Memory allocation failed: %s", caller);
  }
  ~TwoPlanes() {
    zrReleaseGrayImage(&first);
    zrReleaseGrayImage(&second);
  }
  explicit operator bool() const { return second != nullptr; }
};

using RowKernel = void (*)(ZRRowBandJob*);
using ColumnKernel = void (*)(ZRColumnBandJob*);

void runRowPass(RowKernel body, const ZRGrayImage* src, ZRGrayImage* dst, int threads,
                bool temporaryOnNegative, const int32_t* taps = nullptr) {
  zrRunBandPass(body, {src, dst, nullptr, 0, src->height - 1, 0, taps}, threads,
                temporaryOnNegative);
}

void runColumnPass(ColumnKernel body, const ZRGrayImage* rowPassed, ZRGrayImage* image,
                   float strength, float noiseLevel, int threads) {
  zrRunColumnBandPass(
      body, {rowPassed, image, rowPassed->width - 1, 0, strength, noiseLevel, 0, nullptr}, threads);
}

// Adds up to 1024, unit gain in Q10, so flat areas keep their level. Static storage keeps the
// pointer valid in each band's job.
constexpr int32_t kGaussFive[5] = {101, 246, 330, 246, 101};

void lowpassRowBody(ZRRowBandJob* c) {
  zrLowpassQ10Rows7TapKernel(c->src, c->dst, c->first, c->last);
}

// Mode 7 of the step unsharp: the seven-tap detail, gated by that detail smoothed.
void detailMaskSharpen(ZRGrayImage* img, ZRGrayImage* work, float strength, int threads) {
  TwoPlanes planes(work->width, work->height, "zrStepUnsharpByMode");
  if (!planes) return;
  ZRGrayImage* detail = planes.first;
  ZRGrayImage* gate = planes.second;
  // work is used twice: for the row pass of the blur and, once detail is complete, for the row
  // pass of the gate.
  zrLowpassQ10Rows7Tap(img, work, threads);
  zrLowpassQ10Columns7Tap(work, detail, threads);
  zrDiffImageRows(img, detail, 0, img->height - 1);
  zrSmoothQ10Rows5Tap(detail, work, threads);
  zrSmoothQ10Columns5Tap(work, gate, threads);
  const size_t area = img->area();
  for (size_t i = 0; i < area; ++i) gate->data[i] = static_cast<uint8_t>(detailGain(gate->data[i]));
  for (size_t i = 0; i < area; ++i) {
    // Detail 138 with a gate of 12 and strength 2.5 adds 10 x 12 x 2.5 / 25 = 12 levels.
    const float gained = static_cast<float>(detail->data[i] - 128) *
                         static_cast<float>(gate->data[i]) * strength / 25.0f;
    img->data[i] =
        zrTruncToByte(std::clamp(gained + static_cast<float>(img->data[i]), 0.0f, 255.0f));
  }
}

}  // namespace

// b comes in as the blur and leaves as the difference, so a row must be run once only. 200 over a
// blur of 170 gives 158, clamped to 148: detail is limited to 20 levels either way.
void zrDiffImageRows(const ZRGrayImage* a, ZRGrayImage* b, int firstRow, int lastRow) {
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, a->height - 1); ++y) {
    const uint8_t* in = a->row(y);
    uint8_t* out = b->row(y);
    for (int x = 0; x < a->width; ++x)
      out[x] = static_cast<uint8_t>(std::clamp(128 + in[x] - out[x], 108, 148));
  }
}

void zrAddMaskedDetailRows(ZRGrayImage* img, const ZRGrayImage* detail, const ZRGrayImage* mask,
                           float strength, int firstRow, int lastRow) {
  // Dividing by the largest gain makes strength the factor at full gate. With strength 1.5, detail
  // 138 and mask 138 add 10 x 0.1 x 12 = 12 levels.
  const float perLevel = strength / 15.0f;
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, img->height - 1); ++y) {
    uint8_t* out = img->row(y);
    const uint8_t* d = detail->row(y);
    const uint8_t* m = mask->row(y);
    for (int x = 0; x < img->width; ++x) {
      const float gain = perLevel * static_cast<float>(detailGain(m[x]));
      const float value = static_cast<float>(out[x]) + static_cast<float>(d[x] - 128) * gain;
      out[x] = zrTruncToByte(std::clamp(value, 0.0f, 255.0f));
    }
  }
}

void zrAddMaskedDetailBand(ZRMaskedDetailJob* job) {
  zrAddMaskedDetailRows(job->image, job->detail, job->mask, job->strength, job->firstRow,
                        job->lastRow);
}

void zrAddMaskedDetail(ZRGrayImage* img, const ZRGrayImage* detail, const ZRGrayImage* mask,
                       float strength, int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), detail, "zrAddMaskedDetail") ||
      !zrCheckPlanePair(detail, mask, "zrAddMaskedDetail")) {
    return;
  }
  // The splitter also marks the plane's first and last row for skipping, but zrAddMaskedDetailBand
  // doesn't read those marks, so these rows are sharpened as well.
  zrRunJob<zrAddMaskedDetailBand, zrSplitRowsWithEdges<ZRMaskedDetailJob>>(
      ZRMaskedDetailJob{img, detail, mask, 0, 0, img->height - 1, 0, strength}, threads);
}

// The unnamed argument has no effect. img has to stay unmodified until the last step, because the
// difference is taken against its original pixels.
void zrSharpenWithMask(ZRGrayImage* img, ZRGrayImage* tmp, int window, float strength, int,
                       int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(tmp),
                        "zrSharpenWithMask")) {
    return;
  }
  TwoPlanes planes(img->width, img->height, "zrSharpenWithMask");
  if (!planes) return;
  ZRGrayImage* detail = planes.first;
  ZRGrayImage* gate = planes.second;
  zrProfileStart(10);
  zrBoxBlurVertical(img, tmp, window, threads);
  zrBoxBlurHorizontal(tmp, detail, window, threads);
  zrProfileStop("XX eka filtteri", 10);
  zrProfileStart(11);
  zrDiffImageRows(img, detail, 0, img->height - 1);
  zrProfileStop("XX getDiffImage", 11);
  zrProfileStart(12);
  // tmp is free again once detail is complete. The gate's window is fixed at 7, whatever window
  // the detail used.
  zrBoxBlurVertical(detail, tmp, 7, threads);
  zrBoxBlurHorizontal(tmp, gate, 7, threads);
  zrProfileStop("XX tokafiltterit", 12);
  zrProfileStart(13);
  zrAddMaskedDetail(img, detail, gate, strength, threads);
  zrProfileStop("XX sharpwithmask", 13);
}

void zrUnsharpByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, float strength,
                     float noiseLevel, int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(work),
                        "zrUnsharpByMode")) {
    return;
  }
  switch (mode) {
    case 3:
      runRowPass(zrTriQ10Rows3TapBody, img, work, threads, false);
      runColumnPass(zrUnsharpSoftQ10Columns3TapBody, work, img, strength, noiseLevel, threads);
      return;
    case 5:
      runRowPass(zrTapsQ10Rows5TapBody, img, work, threads, false, kGaussFive);
      runColumnPass(zrUnsharpGaussQ10Columns5TapBody, work, img, strength, noiseLevel, threads);
      return;
    case 7:
      runRowPass(lowpassRowBody, img, work, threads, false);
      runColumnPass(zrUnsharpLowpassQ10Columns7TapBody, work, img, strength, noiseLevel, threads);
      return;
    default: {
      // Only this row pass accepts a negative count for temporary threads; the column pass then
      // runs on the caller. Mode 4 is the same filter with its column pass timed.
      runRowPass(zrSmoothQ10Rows5TapBody, img, work, threads, true);
      const bool timed = mode == 4;
      if (timed) zrProfileStart(51);
      runColumnPass(zrUnsharpSmoothQ10Columns5TapBody, work, img, strength, noiseLevel, threads);
      if (timed) zrProfileStop("negaver4", 51);
    }
  }
}

void zrStepUnsharpByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, float strength,
                         float noiseLevel, int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(work),
                        "zrStepUnsharpByMode")) {
    return;
  }
  switch (mode) {
    case 3:
      runRowPass(zrTriQ10Rows3TapBody, img, work, threads, false);
      runColumnPass(zrStepUnsharpTriQ10Columns3TapBody, work, img, strength, noiseLevel, threads);
      return;
    case 5:
      runRowPass(zrTapsQ10Rows5TapBody, img, work, threads, false, kGaussFive);
      runColumnPass(zrStepUnsharpGaussQ10Columns5TapBody, work, img, strength, noiseLevel, threads);
      return;
    case 7:
      // Ignores noiseLevel and allocates two planes on each call, so it can return with img
      // unchanged when memory runs out.
      detailMaskSharpen(img, work, strength, threads);
      return;
    default:
      runRowPass(zrSmoothQ10Rows5TapBody, img, work, threads, true);
      runColumnPass(zrTableUnsharpSmoothQ10Columns5TapBody, work, img, strength, noiseLevel,
                    threads);
  }
}

void zrSmoothByMode(ZRGrayImage* img, ZRGrayImage* work, int mode, int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(work),
                        "zrSmoothByMode")) {
    return;
  }
  if (mode == 3) {
    zrTriQ10Rows3Tap(img, work, threads);
    zrTriQ10Columns3Tap(work, img, threads);
  } else {
    zrSmoothQ10Rows5Tap(img, work, threads);
    zrSmoothQ10Columns5Tap(work, img, threads);
  }
}

// Only img and work are checked here; weights goes straight to the column pass, and the unnamed
// argument is ignored.
void zrMaskedGaussSmooth(ZRGrayImage* img, ZRGrayImage* work, const ZRGrayImage* weights, int,
                         int threads) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(work),
                        "zrMaskedGaussSmooth")) {
    return;
  }
  zrGaussQ10Rows5Tap(img, work, threads);
  zrMaskedGaussQ10Columns5Tap(work, img, weights, threads);
}

void zrBoxUnsharpThreshold(int window, float amount, int threshold, int edgeGate,
                           const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp,
                           int threads) {
  // The negated comparison makes a NaN amount return too. dst is left unwritten in these cases.
  if (window < 1 || !(amount > 0.0f)) return;
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "zrBoxUnsharpThreshold") ||
      !zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(tmp), "zrBoxUnsharpThreshold")) {
    return;
  }
  // dst serves as scratch for the vertical blur, so it can't be src, whose original pixels the
  // loop below still reads.
  zrBoxBlurVertical(src, dst, window, threads);
  zrBoxBlurHorizontal(dst, tmp, window, threads);
  const int width = src->width;
  const int height = src->height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src->row(y);
    for (int x = 0; x < width; ++x) {
      int32_t difference = s[x] - tmp->row(y)[x];
      // Above the threshold the whole difference counts, not its excess: with threshold 4 and
      // amount 0.5, a difference of 4 changes nothing, while 5 adds 2.5 and turns 100 into 102.
      if (std::abs(difference) <= threshold) difference = 0;
      const float sharpened = static_cast<float>(s[x]) + static_cast<float>(difference) * amount;
      uint8_t value = zrClampToByte(zrTruncToInt(sharpened));
      const bool rim = y == 0 || y == height - 1 || x == 0 || x == width - 1;
      // Rim pixels lack some of the neighbours read here, so they skip the gate and keep the
      // sharpened value.
      if (edgeGate && !rim) {
        const uint8_t* above = src->row(y - 1);
        const uint8_t* below = src->row(y + 1);
        // Three neighbours on the upper right side minus three on the lower left. Where the sums
        // differ by 10 or less the source value stays; a ramp rising toward the upper left cancels
        // to 0 and so counts as flat.
        const int32_t gradient =
            above[x] + above[x + 1] + s[x + 1] - s[x - 1] - below[x - 1] - below[x];
        if (std::abs(2 * gradient) <= 20) value = s[x];
      }
      dst->row(y)[x] = value;
    }
  }
}
