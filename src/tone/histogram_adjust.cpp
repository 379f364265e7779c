/*
 * Applies a caller's table to image planes in row bands spread over several cores. The two curve
 * functions differ only in the body handed to adjust, which checks the planes, packs the arguments
 * into a curve job and runs it. The plain lookup has a job of its own: zrSplitLutRows narrows it
 * to one part's band and zrApplyLutRowsBody maps that band, both taking last as inclusive.
 */
#include "tone/histogram_adjust.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "tone/curve_apply_job.h"
#include "tone/curve_jobs.h"
#include "tone/histogram_arithmetic.h"
#include "tone/tone_gain.h"

namespace {

constexpr int32_t kAdjustStage = 49;

template <auto Body>
void adjust(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t level, int32_t colourBoost,
            int32_t cores, float shadowChroma, const uint8_t* curve, const char* caller) {
  // Start and stop sit outside the check, so the stage stays balanced when the curve is null or
  // the planes are refused.
  zrProfileStart(kAdjustStage);
  if (curve && zrCheckChromaBlocks(y, u, v, caller)) {
    zrRunParallel<Body, zrSplitCurveRows>(
        zrGainCurveJob(y, u, v, curve, level, colourBoost, shadowChroma), cores);
  }
  zrProfileStop("zrAdjustHistogramFunc", kAdjustStage);
}

}  // namespace

void zrAdjustHistogramFunc(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t level,
                           int32_t colourBoost, int32_t cores, float shadowChroma,
                           const uint8_t* curve) {
  adjust<zrCurveApplyBody>(y, u, v, level, colourBoost, cores, shadowChroma, curve,
                           "zrAdjustHistogramFunc");
}

void zrAdjustHistogramFuncByLuma(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t level,
                                 int32_t colourBoost, int32_t cores, float shadowChroma,
                                 const uint8_t* curve) {
  adjust<zrToneGainByLumaBody>(y, u, v, level, colourBoost, cores, shadowChroma, curve,
                               "zrAdjustHistogramFuncByLuma");
}

void zrApplyLutInPlace(ZRGrayImage* image, const uint8_t* lut, int32_t cores) {
  if (!image || !lut || !image->data || image->width <= 0 || image->height <= 0) return;
  zrRunParallel<zrApplyLutRowsBody, zrSplitLutRows>(ZRLutRowsJob{image, lut, 0, image->height - 1},
                                                    cores);
}

void zrApplyLutRowsBody(ZRLutRowsJob& job) {
  // A band can be empty (last = first - 1). A full one is mapped as a single run, so its rows must
  // lie exactly width bytes apart.
  const int64_t rows = int64_t{job.last} - job.first + 1;
  if (rows <= 0 || job.first < 0) return;
  uint8_t* start = job.image->row(job.first);
  zrMapBytes(start, start, rows * job.image->width, job.lut);
}

void zrSplitLutRows(int part, int parts, bool, ZRLutRowsJob& job) {
  // The bands count from row 0. Ten rows in 4 parts give trunc(9 / 4) = 2: rows 0-1, 2-3, 4-5 and
  // 6-9. Three rows in 4 parts give 0, so the last part does all the work.
  const int32_t per =
      zrTruncToInt(static_cast<float>(job.last - job.first) / static_cast<float>(parts));
  const int32_t first = per * part;
  job.last = part == parts - 1 ? job.image->height - 1 : per * (part + 1) - 1;
  job.first = first;
}

void zrSparseHistogram256(const ZRGrayImage* img, uint32_t hist[256]) {
  int32_t counts[kLevels];
  zrGridHistogram(*img, zrWholePlane(*img), 16, 16, counts);
  std::copy_n(counts, kLevels, hist);
}
