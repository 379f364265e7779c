// The driver of both chroma filters: checks, settings, the job, three passes and the odd edges.
#pragma once

#include <cstring>

#include "base/gray_image.h"
#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "filters/chroma/chroma_pass_job.h"
#include "filters/chroma/chroma_weight_rows.h"

namespace chroma {

// The three bodies of each weight class, for one sample width.
template <class Sample>
struct Kernels;

// The planes of one call.
template <class Sample>
struct Planes {
  // Both callers fill this struct by position, so the order of the fields matters. Pass 1 writes
  // halfU1 and halfV1, pass 2 reads them and writes halfU2 and halfV2, and pass 3 reads those; the
  // mask may be null.
  const ZRImagePlane<Sample>* guide;
  const ZRImagePlane<Sample>* srcU;
  const ZRImagePlane<Sample>* srcV;
  ZRImagePlane<Sample>* dstU;
  ZRImagePlane<Sample>* dstV;
  ZRImagePlane<Sample>* halfU1;
  ZRImagePlane<Sample>* halfV1;
  ZRImagePlane<Sample>* halfU2;
  ZRImagePlane<Sample>* halfV2;
  const ZRGrayImage* mask;
};

// The neighbour distance of each pass, in full-size samples.
struct PassSteps {
  int32_t first;
  int32_t second;
  int32_t third;
};

// Every step is even because pass 2 moves step / 2 half-size samples. Steps count chroma samples,
// so with a guide four times as wide pass 1 reaches 8 * 4 = 32 guide columns; that scale is tested
// first and overrides the mode.
inline PassSteps passSteps(int mode, int32_t guideScale) {
  if (guideScale == 4) return {8, 4, 2};
  if (mode == 1 || mode == 3) return {14, 6, 2};
  return {26, 8, 2};
}

// How many columns at a row's right end each pass computes one by one; % keeps the sign of the
// dividend, as it must here.
inline int32_t firstTail(int32_t width, int32_t step) { return (width - 2 * step) % 16 + 16; }
// Leaves a whole number of groups of eight outputs between the left border and the right stretch
// of pass 2. Width 100 and step 6 give (50 - 6) % 8 + 8 = 12, so the right stretch starts at 47 -
// 12 = 35, which is 32 columns after the left border at 3.
inline int32_t secondTail(int32_t width, int32_t step) { return (width / 2 - step) % 8 + 8; }
inline int32_t thirdTail(int32_t width) { return (width / 2 - 2) % 4 + 4; }

// Counts samples and ignores the plane's own shape, since the passes address the work planes as
// packed rows of width >> 1. The product is taken in 64 bits so that it cannot overflow.
template <class Sample>
bool covers(const ZRImagePlane<Sample>* plane, int64_t samples) {
  return plane != nullptr && plane->data != nullptr && plane->width > 0 && plane->height > 0 &&
         int64_t{plane->width} * plane->height >= samples;
}

template <class Sample>
bool sameSize(const ZRImagePlane<Sample>* plane, const ZRImagePlane<Sample>* like) {
  return plane != nullptr && plane->data != nullptr && plane->width == like->width &&
         plane->height == like->height;
}

// Whether the planes are what the passes read and write; logs what is wrong.
template <class Sample>
bool planesFit(const Planes<Sample>& planes, const char* name) {
  const ZRImagePlane<Sample>* srcU = planes.srcU;
  const int32_t width = srcU->width;
  const int32_t height = srcU->height;
  if (!sameSize(planes.srcV, srcU) || !sameSize<Sample>(planes.dstU, srcU) ||
      !sameSize<Sample>(planes.dstV, srcU)) {
    zrLogError("%s: the chroma planes differ in size", name);
    return false;
  }
  const int64_t halfSamples = int64_t{width >> 1} * (height >> 1);
  if (!covers<Sample>(planes.halfU1, halfSamples) || !covers<Sample>(planes.halfV1, halfSamples) ||
      !covers<Sample>(planes.halfU2, halfSamples) || !covers<Sample>(planes.halfV2, halfSamples)) {
    zrLogError("%s: a work plane is smaller than %d x %d", name, width >> 1, height >> 1);
    return false;
  }
  const ZRImagePlane<Sample>* guide = planes.guide;
  if (guide == nullptr || guide->data == nullptr || guide->width < width) {
    zrLogError("%s: the guide is narrower than the chroma planes", name);
    return false;
  }
  const int32_t guideScale = zrTruncToInt(static_cast<float>(guide->width) / width);
  // The guide must contain the row that belongs to the last chroma row of the even height: for a
  // chroma height of 101 and scale 2 that is row 2 * 99 = 198, so 199 rows are enough.
  if (int64_t{guide->height} <= int64_t{guideScale} * ((height & ~1) - 1)) {
    zrLogError("%s: the guide is too short for the chroma planes", name);
    return false;
  }
  const ZRGrayImage* mask = planes.mask;
  if (mask != nullptr && (mask->data == nullptr || mask->width < 1 || mask->height < 1)) {
    zrLogError("%s: the mask is empty", name);
    return false;
  }
  return true;
}

// An odd last column copies the column before it, then an odd last row the row before it.
template <class Sample>
void fillOddEdges(ZRImagePlane<Sample>* plane) {
  const int32_t width = plane->width;
  const int32_t height = plane->height;
  if (width % 2 == 1) {
    for (int32_t y = 0; y < (height & ~1); ++y) plane->row(y)[width - 1] = plane->row(y)[width - 2];
  }
  // Comes after the column step so that the copied row already carries its filled last column,
  // which also settles the corner. Both copies need at least two columns and two rows, which
  // filterThreePass ensures.
  if (height % 2 == 1) {
    std::memcpy(plane->row(height - 1), plane->row(height - 2), size_t(width) * sizeof(Sample));
  }
}

template <auto Kernel, class Job>
void runKernel(Job& job) {
  Kernel(&job);
}

// Points the job at the next pass's planes.
template <class Sample>
void retarget(ZRChromaFilterJobOf<Sample>& job, int32_t step, int32_t tail,
              const ZRImagePlane<Sample>* inU, const ZRImagePlane<Sample>* inV,
              ZRImagePlane<Sample>* outU, ZRImagePlane<Sample>* outV) {
  job.step = step;
  job.tail = tail;
  job.inU = inU->data;
  job.inV = inV->data;
  job.outU = outU->data;
  job.outV = outV->data;
}

// The job is a private copy. The original planes, guide, mask and weights stay the same through
// all three passes, while retarget changes the step, the tail and the in and out planes. The order
// is fixed, as passes 2 and 3 read what the pass before them wrote.
template <class Sample, int Class>
void runPasses(ZRChromaFilterJobOf<Sample> job, const Planes<Sample>& planes, PassSteps steps,
               int cores) {
  using Job = ZRChromaFilterJobOf<Sample>;
  constexpr auto kSplit = zrChromaSplitRows<Sample>;
  {
    ZRProfileScope timer("kromafiltteri 1 iteraatio", 80);
    zrRunParallel<runKernel<Kernels<Sample>::kPass1[Class - 1], Job>, kSplit>(job, cores);
  }
  retarget(job, steps.second, secondTail(job.width, steps.second), planes.halfU1, planes.halfV1,
           planes.halfU2, planes.halfV2);
  {
    ZRProfileScope timer("kromafiltteri 2 iteraatio", 81);
    zrRunParallel<runKernel<Kernels<Sample>::kPass2[Class - 1], Job>, kSplit>(job, cores);
  }
  // The destinations are first written in this pass, after passes 1 and 2 have read the source,
  // which matters when the destinations are the sources.
  retarget(job, steps.third, thirdTail(job.width), planes.halfU2, planes.halfV2, planes.dstU,
           planes.dstV);
  {
    ZRProfileScope timer("kromafiltteri 3 iteraatio", 83);
    zrRunParallel<runKernel<Kernels<Sample>::kPass3[Class - 1], Job>, kSplit>(job, cores);
  }
}

template <class Sample>
void filterThreePass(const Planes<Sample>& planes, const ZRChromaSettings& settings, int mode,
                     int cores, const char* name) {
  if (planes.srcU == nullptr || planes.srcU->data == nullptr || planes.srcU->width < 0 ||
      planes.srcU->height < 0) {
    zrLogError("%s: no source plane", name);
    return;
  }
  const int32_t width = planes.srcU->width;
  const int32_t height = planes.srcU->height;
  const bool tooSmall = width < 2 || height < 2;
  if (tooSmall || !planesFit(planes, name)) {
    // The copy needs matching sizes itself, because planesFit may have failed on just that; if
    // they differ, the destinations are left untouched.
    if (sameSize(planes.srcV, planes.srcU) && sameSize<Sample>(planes.dstU, planes.srcU) &&
        sameSize<Sample>(planes.dstV, planes.srcU)) {
      zrCopyPlane(planes.srcU, planes.dstU);
      zrCopyPlane(planes.srcV, planes.dstV);
    }
    return;
  }

  ZRChromaWeightRows weights;
  zrBuildChromaWeightRows(settings.weightClass, weights, settings.sigmaLow, settings.sigmaHigh);
  // Without a mask its width and scale are 0, so maskLevelAt reads index 0 of this single byte for
  // every position and the whole picture shares one weight row.
  static constexpr uint8_t kNoMask = 0;
  const ZRGrayImage* mask = planes.mask;
  const int32_t guideScale = zrTruncToInt(static_cast<float>(planes.guide->width) / width);
  int32_t maskScale = 0;
  if (mask != nullptr) {
    const auto scaleFor = [](int32_t maskSize, int32_t size) {
      const float ratio = static_cast<float>(maskSize - 1) / static_cast<float>(size - 1);
      return zrTruncToInt(ratio * 256.0f * 256.0f);
    };
    // One 16.16 scale serves both axes, so the smaller one is taken to stay inside the mask on
    // both. A 101 x 51 plane with a 51 x 21 mask gives 32768 and 26214; 26214 takes row 50 to mask
    // row 19, while 32768 would take it to 25, past the last row 20.
    maskScale = std::min(scaleFor(mask->width, width), scaleFor(mask->height, height));
  }
  const PassSteps steps = passSteps(mode, guideScale);
  const int32_t evenHeight = height & ~1;
  const ZRChromaFilterJobOf<Sample> job{
      .step = steps.first,
      .firstRow = 0,
      .endRow = evenHeight,
      .guideWidth = planes.guide->width,
      .width = width,
      .height = evenHeight,
      .maskWidth = mask != nullptr ? mask->width : 0,
      .guideScale = guideScale,
      .maskScale = maskScale,
      .tail = firstTail(width, steps.first),
      .weightRows = weights.rows,
      .weightSteps = weights.steps,
      .origU = planes.srcU->data,
      .origV = planes.srcV->data,
      .guide = planes.guide->data,
      .inU = planes.srcU->data,
      .inV = planes.srcV->data,
      .outU = planes.halfU1->data,
      .outV = planes.halfV1->data,
      .mask = mask != nullptr ? mask->data : &kNoMask,
  };
  // The class is a run-time value but the pass bodies are template arguments, so each case
  // instantiates its own runPasses.
  switch (settings.weightClass) {
    case 1:
      runPasses<Sample, 1>(job, planes, steps, cores);
      break;
    case 2:
      runPasses<Sample, 2>(job, planes, steps, cores);
      break;
    case 3:
      runPasses<Sample, 3>(job, planes, steps, cores);
      break;
    case 4:
      runPasses<Sample, 4>(job, planes, steps, cores);
      break;
    default:
      runPasses<Sample, 5>(job, planes, steps, cores);
      break;
  }
  fillOddEdges(planes.dstU);
  fillOddEdges(planes.dstV);
}

}  // namespace chroma
