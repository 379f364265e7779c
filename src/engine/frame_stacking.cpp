/*
 * Sums planes sample by sample and writes each sum's table entry to an output plane, splitting the
 * rows among parallel parts. The splitter narrows a job to one band of rows, and the body passes
 * that band to a row loop picked by frame count. The tone-mapping entry point runs this once per
 * plane with a single input, after building the tables. Row ranges are inclusive in the job but
 * half-open inside the splitter and the row loop.
 */
#include "engine/frame_stacking.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/work_split.h"
#include "tone/tone_luts.h"

namespace {

// One body for every frame count; Count 0 reads the count at run time.
template <int32_t Count>
void stackRows(const ZRGrayImage* planes, const uint8_t* lut, int32_t y0, int32_t y1,
               int32_t count) {
  // With a nonzero Count the inner loop's length is a compile-time constant, so the compiler can
  // unroll it.
  const int32_t n = Count > 0 ? Count : count;
  const ptrdiff_t pitch = planes[0].width;
  const ptrdiff_t first = pitch * y0;
  const ptrdiff_t end = pitch * (y1 + 1);
  uint8_t* out = planes[n].data;
  for (ptrdiff_t i = first; i < end; ++i) {
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += planes[k].data[i];
    // Inputs 10, 20 and 30 read lut[60]; any averaging is done by the table, not here.
    out[i] = lut[sum];
  }
}

using StackRows = void (*)(const ZRGrayImage*, const uint8_t*, int32_t, int32_t, int32_t);

// The index is the frame count, so the order matters; counts 0 and 1 take the run-time loop.
constexpr StackRows kStackers[] = {stackRows<0>, stackRows<0>, stackRows<2>, stackRows<3>,
                                   stackRows<4>, stackRows<5>, stackRows<6>, stackRows<7>,
                                   stackRows<8>, stackRows<9>, stackRows<10>};

}  // namespace

int32_t zrStackAllFixedsize(const ZRGrayImage* planes, const uint8_t* lut, const ZRRect* rows,
                            int32_t count) {
  if (rows->y1 < rows->y0 || count < 1) return 0;
  const StackRows stack =
      count < static_cast<int32_t>(std::size(kStackers)) ? kStackers[count] : stackRows<0>;
  stack(planes, lut, rows->y0, rows->y1, count);
  return 0;
}

int32_t zrStackBody(ZRStackJob* job) {
  return zrStackAllFixedsize(job->planes, job->lut, &job->rows, job->count);
}

void zrSplitStackRows(int32_t part, int32_t parts, int32_t, ZRStackJob* job) {
  // Rows 0 to 99 become the span {0, 100}. An empty share ends up with y1 one below y0, which
  // zrStackAllFixedsize turns away.
  const ZRSpan band = zrEvenShare(part, parts, {job->rows.y0, job->rows.y1 + 1});
  job->rows.y0 = band.first;
  job->rows.y1 = band.empty() ? band.first - 1 : band.last();
}

int32_t zrStackFramesParallel(const ZRGrayImage* planes, const uint8_t* lut, int32_t count,
                              int32_t cores) {
  ZRStackJob job = {planes, lut, {0, 0, planes[0].width - 1, planes[0].height - 1}, count};
  const ZRParallelBody body = [](void* copy) { zrStackBody(static_cast<ZRStackJob*>(copy)); };
  const ZRParallelSplitter splitter = [](int part, int parts, int pooled, void* copy) {
    zrSplitStackRows(part, parts, pooled, static_cast<ZRStackJob*>(copy));
    return 0;
  };
  zrParallelFor(body, splitter, &job, sizeof job, cores);
  return 0;
}

void zrApplyToneLutsToFrame(ZRLumenstackEngine* e, ZRGrayImage** y, ZRGrayImage** u,
                            ZRGrayImage** v) {
  // These settings change before the plane checks, so they shift even when nothing is mapped, and
  // again on each call. Noise reduction that is off stays off; 9.5 becomes 10, not 10.5.
  e->sharpening = std::max(e->sharpening - 1.0f, 0.0f);
  if (e->noiseReduction > 0.0f) e->noiseReduction = std::min(e->noiseReduction + 1.0f, 10.0f);
  if (e->colorNoiseReduction > 0.0f) {
    e->colorNoiseReduction = std::min(e->colorNoiseReduction + 1.0f, 10.0f);
  }
  ZRBurstTables& t = e->burst;
  if (!t.warpPlanesY || !t.warpPlanesU || !t.warpPlanesV || !e->workImage->u || !e->workImage->v) {
    return;
  }
  const ZRGrayImage* frame[3] = {*y, *u, *v};
  ZRGrayImage* planes[3] = {t.warpPlanesY.data(), t.warpPlanesU.data(), t.warpPlanesV.data()};
  uint8_t* work[3] = {e->workImage->y, e->workImage->u, e->workImage->v};
  for (int32_t p = 0; p < 3; ++p) {
    // Entries 0 and 1 of the burst's warp tables are overwritten as input and output, the order
    // stackRows expects for one frame.
    planes[p][0] = *frame[p];
    planes[p][1] = {frame[p]->width, frame[p]->height, work[p]};
  }
  uint8_t* luts[3] = {nullptr, nullptr, nullptr};
  zrCreateToneLuts(e->lowIntensityBoost, e->dynamicRangeBoost, e->colorBoost, e->toneChromaPercent,
                   &planes[0][0], &planes[1][0], &planes[2][0], &luts[0], &luts[1], &luts[2], 1,
                   &e->toneCurveOut, &e->toneStretchLevel);
  // A table that could not be made leaves its plane untouched.
  for (int32_t p = 0; p < 3; ++p) {
    if (luts[p]) zrStackFramesParallel(planes[p], luts[p], 1, e->cores);
    zrFree(luts[p]);
  }
}
