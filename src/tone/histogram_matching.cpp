/*
 * Builds 256-entry tone tables by lining up the percentiles of two histograms. zrHistogramMatchLut
 * finds 99 points in each, merges those that share a source level, joins them with straight
 * segments and then patches the bright end by mode. Equalisation is the same match against a flat
 * target, and the clipped variant feeds it a histogram whose bins were limited first. The totals
 * passed in should agree with the counts, since the percentile thresholds come from them.
 */
#include "tone/histogram_matching.h"

#include <algorithm>
#include <numeric>

#include "base/saturate.h"
#include "tone/histogram_arithmetic.h"
#include "tone/histograms.h"

namespace {

constexpr int kPoints = 99;
constexpr double kSteepest = 6.0;

// The first bin whose running count exceeds each percentile k %, k = 1 to 99; 255 where none.
void percentilePoints(const int32_t hist[256], int32_t total, int32_t points[kPoints + 1]) {
  for (int k = 1; k <= kPoints; ++k) {
    const auto threshold = zrTruncTo<int64_t>(k * 0.01 * total);
    int64_t running = 0;
    points[k] = 255;
    for (int level = 0; level < kLevels; ++level) {
      running += hist[level];
      if (running > threshold) {
        points[k] = level;
        break;
      }
    }
  }
}

bool liftsCap(int32_t mode) { return mode == 2 || mode == 3 || mode == 4; }

uint8_t tableValue(double value) { return zrTruncToByte(std::min(value, 255.0)); }

void identity(uint8_t table[256]) { std::iota(table, table + 256, 0); }

}  // namespace

void zrHistogramMatchLut(const int32_t source[256], const int32_t target[256], int32_t sourceTotal,
                         int32_t targetTotal, uint8_t table[256], int32_t mode) {
  int32_t from[kPoints + 1];
  int32_t to[kPoints + 1];
  percentilePoints(source, sourceTotal, from);
  percentilePoints(target, targetTotal, to);

  // Points that share a source level share one target level: the run's mean, or its first point
  // for a run that reaches the last percentile.
  for (int k = 1; k <= kPoints;) {
    int end = k + 1;
    while (end <= kPoints && from[end] == from[k]) ++end;
    const int length = end - k;
    int32_t value = to[k];
    if (end <= kPoints || mode == 1 || mode > 4 || mode < 0) {
      // Targets 40, 41 and 45 on one source level become 126 / 3 = 42.
      const int64_t sum = std::accumulate(to + k, to + end, int64_t{0});
      value = zrTruncToInt(static_cast<float>(sum) / static_cast<float>(length));
    }
    std::fill(to + k, to + end, value);
    k = end;
  }

  int32_t x = 0;
  double y = 0.0;
  double slope = 0.0;
  bool complete = false;
  for (int k = 1; k <= kPoints && !complete; ++k) {
    // Each segment starts from the exact target point, not from where a capped slope ended. From
    // (10, 10) to (20, 100) the slope 9 is cut to 6 and entry 20 gets 70, which the next segment
    // overwrites with 100.
    slope = from[k] != x ? (to[k] - y) / (from[k] - x) : 0.0;
    if (!(to[k] == 255 && liftsCap(mode))) slope = std::min(slope, kSteepest);
    double value = y;
    for (int32_t at = x; at <= from[k]; ++at) {
      table[at] = tableValue(value);
      value += slope;
    }
    complete = from[k] == 255;
    x = from[k];
    y = to[k];
  }
  // Levels above the last percentile continue on the slope of the last segment.
  if (!complete && x < 255) {
    double value = y;
    for (int32_t at = x; at <= 255; ++at) {
      table[at] = tableValue(value);
      value += slope;
    }
  }

  if (mode == 1) std::fill(table + 251, table + 256, uint8_t{255});
  if (mode == 4) {
    int32_t top = 0;
    for (int level = 255; level >= 0; --level) {
      if (target[level] != 0) {
        top = level;
        break;
      }
    }
    table[255] = static_cast<uint8_t>(top);
    table[254] = zrClampToByte((table[254] + top - 1) / 2);
  }
}

void zrEqualizeHistogramLut(int32_t total, const int32_t hist[256], uint8_t table[256]) {
  // Recounted from the bins, because clipping may have dropped samples that total still includes.
  const int64_t sourceTotal = zrHistogramTotal(hist);
  const int32_t perBin = total / 256;
  if (sourceTotal <= 0 || perBin <= 0) {
    identity(table);
    return;
  }
  int32_t flat[kLevels];
  std::fill_n(flat, kLevels, perBin);
  std::fill_n(table, 256, uint8_t{0});
  // The target's total is rounded along with its bins: 1000 samples give 3 per bin and 768 in all,
  // so its percentiles stay consistent.
  zrHistogramMatchLut(hist, flat, static_cast<int32_t>(std::min<int64_t>(sourceTotal, INT32_MAX)),
                      perBin * 256, table, 0);
}

void zrClippedEqualizationLut(int32_t strength, const ZRGrayImage* image, uint8_t table[256]) {
  float fraction = 1.0f / 600.0f;
  // Strength 50 gives 1/600 + 0.004, about 0.0057; a negative strength keeps the bare 1/600.
  if (strength >= 0) {
    fraction += 0.008f * static_cast<float>(std::min(strength, 100)) / 100.0f;
  }
  int32_t hist[kLevels];
  const int32_t samples = zrClippedHistogram256(image, fraction, hist);
  zrEqualizeHistogramLut(samples, hist, table);
}
