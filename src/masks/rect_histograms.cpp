/*
 * Counts pixels on a grid over a rectangle, then turns the counts into running sums. Both entry
 * points clear their tables before checking the image and rectangle, so a null one leaves zeros,
 * and pass a counting lambda to one shared grid walk that adds up its 0 or 1 results.
 */
#include "masks/rect_histograms.h"

#include <algorithm>

namespace {

void accumulate(const uint32_t* hist, uint32_t* cumulative, int32_t bins) {
  uint32_t total = 0;
  // Counts 2, 0, 3 become 2, 2, 5, so the last entry equals the number of pixels counted.
  for (int32_t i = 0; i < bins; ++i) cumulative[i] = total += hist[i];
}

// Calls count(row, x) for each sampled column x of each sampled row of the clipped rectangle.
template <class Count>
uint32_t sampleRect(const ZRGrayImage& img, const ZRRect& rect, int32_t yStep, int32_t xStep,
                    Count count) {
  const int32_t x0 = std::max(rect.x0, 0);
  const int32_t y0 = std::max(rect.y0, 0);
  // The far edges are inclusive; a rectangle wholly outside the image leaves a start beyond its
  // end, and nothing is counted.
  const int32_t x1 = std::min(rect.x1, img.width - 1);
  const int32_t y1 = std::min(rect.y1, img.height - 1);
  uint32_t samples = 0;
  for (int32_t y = y0; y <= y1; y += std::max(yStep, 1)) {
    for (int32_t x = x0; x <= x1; x += std::max(xStep, 1)) samples += count(img.row(y), x);
  }
  return samples;
}

}  // namespace

uint32_t zrHistogramRect(const ZRGrayImage* img, const ZRRect* rect, int32_t bins, uint32_t* hist,
                         uint32_t* cumulative, int32_t yStep, int32_t xStep) {
  if (!hist || !cumulative || bins < 1) return 0;
  std::fill_n(hist, bins, 0u);
  std::fill_n(cumulative, bins, 0u);
  if (!img || !img->data || !rect) return 0;
  const uint32_t samples =
      sampleRect(*img, *rect, yStep, xStep, [&](const uint8_t* row, int32_t x) {
        if (row[x] >= bins) return 0;
        ++hist[row[x]];
        return 1;
      });
  accumulate(hist, cumulative, bins);
  return samples;
}

uint32_t zrHistogramRectTwoChannel(const ZRGrayImage* img, const ZRRect* rect, int32_t bins,
                                   uint32_t* histA, uint32_t* cumA, uint32_t* histB, uint32_t* cumB,
                                   int32_t yStep, int32_t xStep) {
  if (!histA || !cumA || !histB || !cumB || bins < 1) return 0;
  for (uint32_t* table : {histA, cumA, histB, cumB}) std::fill_n(table, bins, 0u);
  if (!img || !img->data || !rect) return 0;
  const uint32_t samples =
      sampleRect(*img, *rect, yStep, xStep, [&](const uint8_t* row, int32_t x) {
        // A pair counts whole or not at all, which keeps both histograms at the same total. At x =
        // x1 the second byte comes from one column beyond the rectangle.
        if (x + 1 >= img->width || row[x] >= bins || row[x + 1] >= bins) return 0;
        ++histA[row[x]];
        ++histB[row[x + 1]];
        return 1;
      });
  accumulate(histA, cumA, bins);
  accumulate(histB, cumB, bins);
  return samples;
}
