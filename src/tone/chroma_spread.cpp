/*
 * Measures chroma spread by sampling a frame sparsely into a histogram and finding where its
 * running count reaches a given share of the samples. The planar forms count distances from
 * neutral, U and V into one histogram, while the interleaved form counts raw levels and leaves the
 * banding around 128 to a shared helper. The planar searches may leave the result unwritten, so
 * the caller must set it beforehand.
 */
#include "tone/chroma_spread.h"

#include <algorithm>
#include <cstdlib>

#include "tone/histogram_arithmetic.h"

namespace {

constexpr int kStep = 4;
constexpr double kMarginShare = 0.1;
constexpr double kMostMargin = 60.0;

// A size of 485 gives 48, and sizes from 600 up give 60.
int32_t margin(int32_t size) {
  return static_cast<int32_t>(std::min(size * kMarginShare, kMostMargin));
}

struct WindowCount {
  int64_t samples = 0;
  int64_t sum = 0;
};

// Adds |s - neutral| of the window's samples to hist.
template <class Sample>
WindowCount countWindow(const ZRImagePlane<Sample>& plane, int32_t rowMargin, int32_t colMargin,
                        int32_t neutral, int32_t highest, int32_t* hist) {
  WindowCount count;
  for (int32_t y = 0; y < plane.height - rowMargin; y += kStep) {
    const Sample* row = plane.row(y);
    for (int32_t x = 0; x < plane.width - colMargin; x += kStep) {
      // The cap keeps the histogram index in range: with 10-bit samples held to 1023, the distance
      // from 512 is at most 512. The sum takes the capped value too.
      const int32_t value = std::min<int32_t>(row[x], highest);
      ++hist[std::abs(value - neutral)];
      ++count.samples;
      count.sum += value;
    }
  }
  return count;
}

// *spread = level + 1 for the last level whose running count lies below the threshold.
template <int Bins>
void spreadFromHistogram(const int32_t* hist, float threshold, int32_t* spread) {
  int64_t running = 0;
  for (int level = 0; level < Bins; ++level) {
    running += hist[level];
    // The running count never falls, so the last write belongs to the widest level still short of
    // the threshold. Counts of 70, 20 and 10 with a threshold of 95 run 70, 90, 100 and give 2.
    if (threshold > static_cast<float>(running)) *spread = level + 1;
  }
}

}  // namespace

void zrMeasureChromaSpread(const ZRGrayImage* u, const ZRGrayImage* v, int32_t* spread,
                           int32_t* offsetU, int32_t* offsetV, float percentile) {
  int32_t hist[kLevels] = {};
  const int32_t rowMargin = margin(u->height);
  const int32_t colMargin = margin(u->width);
  const WindowCount countU = countWindow(*u, rowMargin, colMargin, 128, 255, hist);
  const WindowCount countV = countWindow(*v, rowMargin, colMargin, 128, 255, hist);
  const int64_t samples = countU.samples + countV.samples;
  // Halving is right only because both planes have one size and so give equally many samples.
  const int64_t perPlane = samples / 2;
  *offsetU = perPlane > 0 ? static_cast<int32_t>(128 - countU.sum / perPlane) : 0;
  *offsetV = perPlane > 0 ? static_cast<int32_t>(128 - countV.sum / perPlane) : 0;
  spreadFromHistogram<kLevels>(hist, static_cast<float>(samples) * percentile, spread);
}

void zrMeasureChromaSpread_10Bit(const ZRGray16Image* u, const ZRGray16Image* v, int32_t* out,
                                 float fraction) {
  int32_t hist[1024] = {};
  const int32_t rowMargin = margin(u->height);
  const int32_t colMargin = margin(u->width);
  const int64_t samples = countWindow(*u, rowMargin, colMargin, 512, 1023, hist).samples +
                          countWindow(*v, rowMargin, colMargin, 512, 1023, hist).samples;
  spreadFromHistogram<1024>(hist, fraction * static_cast<float>(samples), out);
}

void zrInterleavedChromaSpread(const uint8_t* chroma, int32_t pairsPerRow, int32_t rows,
                               int32_t* spread, float fraction) {
  const int64_t bytes = int64_t{2} * std::max(pairsPerRow, 0) * std::max(rows, 0);
  int32_t hist[kLevels] = {};
  int64_t samples = 0;
  // The buffer is walked as one run, so the sampled columns shift from row to row unless a row
  // holds a multiple of 16 pairs.
  for (int64_t i = 0; i < bytes; i += 32) {
    ++hist[chroma[i]];
    ++hist[chroma[i + 1]];
    samples += 2;
  }
  zrBandSpreadAround128(hist, static_cast<float>(samples) * fraction, spread);
}
