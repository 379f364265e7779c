/*
 * Counts bytes into one or more histograms in a single walk over the rectangle, then turns each
 * histogram into running sums. The one-channel and two-channel entry points differ only in the
 * list of output arrays they hand to the shared template.
 */
#include "base/histogram.h"

#include <algorithm>

namespace {

struct Channel {
  uint32_t* hist;
  uint32_t* cumulative;
};

template <size_t Channels>
uint32_t countRect(const ZRGrayImage& img, const ZRRect& rect, int32_t bins,
                   const Channel (&channels)[Channels], int32_t yStep, int32_t xStep) {
  // Leaves the output arrays untouched; without this, lastBin would wrap round to the largest
  // unsigned value.
  if (bins < 1) return 0;
  for (const Channel& channel : channels) std::fill_n(channel.hist, bins, 0u);
  yStep = std::max(yStep, 1);
  xStep = std::max(xStep, 1);
  const uint32_t lastBin = static_cast<uint32_t>(bins - 1);
  uint32_t samples = 0;
  for (int32_t y = rect.y0; y <= rect.y1; y += yStep) {
    const uint8_t* row = img.row(y);
    for (int32_t x = rect.x0; x <= rect.x1; x += xStep) {
      // Channel c reads the byte c columns to the right. With 64 bins, a byte of 200 lands in bin
      // 63.
      for (size_t c = 0; c < Channels; ++c)
        ++channels[c].hist[std::min<uint32_t>(row[x + c], lastBin)];
      ++samples;
    }
  }
  // The last running sum equals the returned number of samples.
  for (const Channel& channel : channels) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < bins; ++i) channel.cumulative[i] = sum += channel.hist[i];
  }
  return samples;
}

}  // namespace

uint32_t zrHistogramRect(const ZRGrayImage* img, const ZRRect* rect, int32_t bins, uint32_t* hist,
                         uint32_t* cumulative, int32_t yStep, int32_t xStep) {
  const Channel channels[] = {{hist, cumulative}};
  return countRect(*img, *rect, bins, channels, yStep, xStep);
}

uint32_t zrHistogramRectTwoChannel(const ZRGrayImage* img, const ZRRect* rect, int32_t bins,
                                   uint32_t* histA, uint32_t* cumulativeA, uint32_t* histB,
                                   uint32_t* cumulativeB, int32_t yStep, int32_t xStep) {
  const Channel channels[] = {{histA, cumulativeA}, {histB, cumulativeB}};
  return countRect(*img, *rect, bins, channels, yStep, xStep);
}
