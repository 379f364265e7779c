/*
 * Estimates the noise of a burst by comparing each input with the reference at sparse positions.
 * For every block of the output, sampled rows are mapped into each input by that block's transform
 * and walked in equal steps. Each position yields one weighted sum of absolute differences, and
 * the median of these, divided by the number of compared inputs, is the result. One template
 * serves 8-bit and 10-bit samples, and the two public functions only choose the sample type and
 * whether masks apply.
 */
#include "engine/noise_factors.h"

#include <algorithm>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/saturate.h"
#include "masks/intensity_weights.h"

namespace {

// A 40 by 40 grid needs 1600 entries. Every block starts its own grid at its corner, so many small
// blocks can ask for more.
constexpr int32_t kMaxSamples = 4096;
constexpr double kSamplesPerSide = 40.0;

// Where one input is read along a sampled row: a position and its step per output pixel.
struct RowWalk {
  double x;
  double y;
  double stepX;
  double stepY;
};

template <class Sample>
struct PlaneReader {
  const ZRImagePlane<Sample>* planes;
  int32_t width;  // Of entry 0: the pitch and the bounds of every input.
  int32_t height;

  // Clamping makes a position that the transform puts outside the input read its edge sample.
  int32_t at(int32_t k, double x, double y) const {
    const int32_t column = std::clamp(zrTruncToInt(x), 0, width - 1);
    const int32_t row = std::clamp(zrTruncToInt(y), 0, height - 1);
    return planes[k].data[static_cast<ptrdiff_t>(row) * width + column];
  }
};

template <class Sample>
float estimateNoise(const ZRImagePlane<Sample>* planes, ZRGrayImage* const* masks,
                    const ZRTransform3x3* sampleMaps, int32_t x0, int32_t x1, int32_t y0,
                    int32_t y1, int32_t count, int32_t scaled, int32_t blocksX, int32_t blocksY) {
  ZRBuffer<float> samples;
  if (!samples.tryAllocate(kMaxSamples)) {
    zrLogError("Memory allocation failed: getNoiseFactors");
    return kNoiseFactorWithoutMemory;
  }
  // planes needs count + 1 entries. Of this last one only the size is used, not its pixels.
  const ZRImagePlane<Sample>& output = planes[count];
  const int32_t width = output.width;
  const int32_t height = output.height;
  const PlaneReader<Sample> reader = {planes, planes[0].width, planes[0].height};
  const int32_t reference = count - 1;
  // Adding 0.9999 before the cut rounds up: a width of 4000 steps by 100, one of 4001 by 101. The
  // step is at least 1 for any positive width, so the loops advance.
  const auto stepX = static_cast<int32_t>(width / kSamplesPerSide + 0.9999);
  const auto stepY = static_cast<int32_t>(height / kSamplesPerSide + 0.9999);
  // Mask cells per input pixel, 0.125 for a mask 500 wide over a plane 4000 wide. The first mask's
  // scale serves all of them.
  const float maskScale =
      masks && masks[0] ? static_cast<float>(masks[0]->width) / static_cast<float>(planes[0].width)
                        : 0.0f;
  int32_t taken = 0;
  int32_t wanted = 0;
  ZRBuffer<RowWalk> walks;
  if (!walks.tryAllocate(count)) {
    zrLogError("Memory allocation failed: zrCalculateNoiseFactorFromWarpedImages");
    return kNoiseFactorWithoutMemory;
  }
  for (int32_t by = 0; by < blocksY; ++by) {
    for (int32_t bx = 0; bx < blocksX; ++bx) {
      int32_t xs = bx * width / blocksX;
      // xe and ye are the block's last column and row, and the loops stop before them. A width of
      // 4000 in 4 blocks gives block 1 the range 1000 to 1999.
      int32_t xe = (bx + 1) * width / blocksX - 1;
      int32_t ys = by * height / blocksY;
      int32_t ye = (by + 1) * height / blocksY - 1;
      if (scaled == 0) {
        xs = std::max(xs, x0);
        xe = std::min(xe, x1);
        ys = std::max(ys, y0);
        ye = std::min(ye, y1);
      }
      // Also keeps xe - xs, the divisor of the steps below, above zero after the clipping.
      if (xe <= xs) continue;
      const int32_t block = by * blocksX + bx;
      for (int32_t y = ys; y < ye; y += stepY) {
        for (int32_t k = 0; k < count; ++k) {
          if (scaled == 0 && k == reference) {
            walks[k] = {static_cast<double>(xs), static_cast<double>(y), 1.0, 0.0};
            continue;
          }
          // Maps are stored input by input, each with one transform per block: on a 4 x 3 grid,
          // input 2 and block 5 use entry 2 * 12 + 5 = 29.
          const float* m = sampleMaps[static_cast<int64_t>(k) * blocksX * blocksY + block].m;
          const double startX = double{m[0]} * xs + double{m[1]} * y + m[2];
          const double startY = double{m[3]} * xs + double{m[4]} * y + m[5];
          const double endX = double{m[0]} * xe + double{m[1]} * y + m[2];
          const double endY = double{m[3]} * xe + double{m[4]} * y + m[5];
          // The map is affine, so a row becomes a straight line and its two ends fix the step. The
          // added 0.5 makes the later truncation pick the nearest sample.
          walks[k] = {startX + 0.5, startY + 0.5, (endX - startX) / (xe - xs),
                      (endY - startY) / (xe - xs)};
        }
        for (int32_t x = xs; x < xe; x += stepX) {
          RowWalk& ref = walks[reference];
          const int32_t r = reader.at(reference, ref.x, ref.y);
          ref.x += stepX * ref.stepX;
          ref.y += stepX * ref.stepY;
          double sum = 0.0;
          int32_t used = 0;
          for (int32_t k = 0; k < reference; ++k) {
            RowWalk& walk = walks[k];
            const bool masked =
                masks && masks[k] &&
                masks[k]->data[static_cast<ptrdiff_t>(
                                   std::clamp(zrTruncToInt(maskScale * static_cast<float>(ref.y)),
                                              0, masks[k]->height - 1)) *
                                   masks[k]->width +
                               std::clamp(zrTruncToInt(maskScale * static_cast<float>(x)), 0,
                                          masks[k]->width - 1)] != 0;
            if (!masked) {
              ++used;
              sum += std::abs(reader.at(k, walk.x, walk.y) - r);
            }
            // The position moves on even when the mask left this input out, or it would fall
            // behind x for the rest of the row.
            walk.x += stepX * walk.stepX;
            walk.y += stepX * walk.stepY;
          }
          // 10-bit samples take the weight of their 8-bit level.
          const int32_t level = sizeof(Sample) == 1 ? r : std::min(r >> 2, 255);
          const float weight = ZRIntensityNoiseWeights[level];
          // Without masks every other input counts, and the 16-bit estimate leaves the count out.
          const float scaled = static_cast<float>(sum) * weight;
          // Scales the sum up as if no input had been masked. With 5 inputs, 2 of 4 used, a sum of
          // 20 and weight 1, the value is 20 * 4 / 2 = 40, and the final division by 4 gives 10,
          // the mean difference. A position with every input masked still adds a 0 to the median.
          const float value = used == 0 || count < 2 ? 0.0f
                              : sizeof(Sample) == 2  ? scaled
                                                     : scaled * static_cast<float>(count - 1) /
                                                          static_cast<float>(used);
          ++wanted;
          // Once the buffer is full, later samples are only counted, so the blocks visited last
          // are the ones left out.
          if (taken < kMaxSamples) samples[taken++] = value;
        }
      }
    }
  }
  if (wanted > kMaxSamples) zrLogInfo("KUSEEESE");
  const float median = zrMedianFloat(samples.data(), taken);
  return count > 1 ? median / static_cast<float>(count - 1) : median;
}

}  // namespace

float getNoiseFactors(const ZRGrayImage* planes, ZRGrayImage* const* masks, const ZRTransform3x3*,
                      const ZRTransform3x3* sampleMaps, int32_t x0, int32_t x1, int32_t y0,
                      int32_t y1, int32_t count, int32_t scaled, int32_t blocksX, int32_t blocksY) {
  return estimateNoise(planes, masks, sampleMaps, x0, x1, y0, y1, count, scaled, blocksX, blocksY);
}

float zrNoiseFactor16(const ZRGray16Image* planes, const ZRTransform3x3* sampleMaps, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, int32_t count, int32_t scaled,
                      int32_t blocksX, int32_t blocksY) {
  // Without masks used always equals count - 1, so the correction for masked inputs would be a
  // factor of 1.
  return estimateNoise(planes, nullptr, sampleMaps, x0, x1, y0, y1, count, scaled, blocksX,
                       blocksY);
}
