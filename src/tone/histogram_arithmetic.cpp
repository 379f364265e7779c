/*
 * Counts, clips and maps 256-level histograms for the other tone routines. Counting goes through
 * the base histogram routine, while clipping works in place, so a caller that still needs the raw
 * counts must copy them first. The functions keep no state between calls.
 */
#include "tone/histogram_arithmetic.h"

#include <algorithm>

#include "base/histogram.h"

int32_t zrGridHistogram(const ZRGrayImage& image, const ZRRect& rect, int32_t stepX, int32_t stepY,
                        int32_t hist[kLevels]) {
  uint32_t counts[kLevels];
  uint32_t cumulative[kLevels];
  // The call also fills running sums, which are dropped here, and it takes the row step before the
  // column step.
  const uint32_t samples =
      zrHistogramRect(&image, &rect, kLevels, counts, cumulative, stepY, stepX);
  std::copy_n(counts, kLevels, hist);
  return static_cast<int32_t>(samples);
}

void zrSpreadExcess(int32_t hist[kLevels], const int32_t limits[kLevels], int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    bool cut = false;
    for (int bin = 0; bin < kLevels; ++bin) {
      if (hist[bin] <= limits[bin]) continue;
      cut = true;
      int32_t excess = hist[bin] - limits[bin];
      hist[bin] = limits[bin];
      // With limits of 10, a bin of 25 has 15 to give. A lower neighbour of 8 takes 2, leaving 13;
      // an upper neighbour of 12 takes -2, falls to 10 and raises the excess to 15 again.
      for (int distance = 1; distance < kLevels && excess != 0; ++distance) {
        for (const int neighbour : {bin - distance, bin + distance}) {
          if (neighbour < 0 || neighbour >= kLevels) continue;
          // Negative for a neighbour above its limit, whose excess then joins ours.
          const int32_t share = std::min(limits[neighbour] - hist[neighbour], excess);
          hist[neighbour] += share;
          excess -= share;
        }
      }
    }
    // A pass without a cut means that all bins are within their limits, so further passes would
    // change nothing.
    if (!cut) return;
  }
}

void zrSpreadExcessUniform(int32_t hist[kLevels], int32_t limit, int passes) {
  int32_t limits[kLevels];
  std::fill_n(limits, kLevels, limit);
  zrSpreadExcess(hist, limits, passes);
}

void zrBandSpreadAround128(const int32_t hist[kLevels], float threshold, int32_t* spread) {
  // A threshold of 100 with 50 in bin 128 and 10 in each neighbour gives bands of 70, 90 and 110,
  // so spread ends at 3.
  int64_t band = hist[128];
  for (int distance = 1; distance <= 127; ++distance) {
    band += hist[128 - distance] + hist[128 + distance];
    if (threshold > static_cast<float>(band)) *spread = distance + 1;
  }
}

void zrMapBytes(const uint8_t* src, uint8_t* dst, ptrdiff_t count, const uint8_t table[kLevels]) {
  for (ptrdiff_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

int64_t zrHistogramTotal(const int32_t hist[kLevels]) {
  int64_t total = 0;
  for (int bin = 0; bin < kLevels; ++bin) total += hist[bin];
  return total;
}
