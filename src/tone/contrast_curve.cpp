/*
 * Builds a 64-knot tone curve, knot k standing for level 4k, from a frame and the curve given as
 * input. The measuring modes first send sampled pixels back through the inverse of that curve, so
 * the histogram describes levels before the curve. Modes 0 and 1 derive a gamma and an input range
 * from it and blend the result with the old knots; modes 2 and 3 make a 256-entry table by
 * equalizing or stretching and thin it to knots; modes 4 to 6 use fixed gammas and ignore the
 * frame. Another mode leaves the output untouched.
 */
#include "tone/contrast_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/profile.h"
#include "base/saturate.h"
#include "tone/histogram_arithmetic.h"
#include "tone/histogram_matching.h"
#include "tone/histogram_stretch.h"
#include "tone/tone_estimate.h"

namespace {

constexpr int kKnots = 64;

// How heavily the white search weighs the samples that a stretch would clip, by strength.
constexpr int32_t kClipWeights[11] = {1024, 1024, 1024, 1024, 512, 512, 512, 256, 256, 128, 64};

// From strength 0 to 5 the share rises from 0.999 to about 1; from 6 to 10 it falls from 0.9991 to
// 0.985, leaving more samples beyond the levels found.
float stretchPercentile(int32_t strength) {
  switch (strength) {
    case 6:
      return 0.9991f;
    case 7:
      return 0.999f;
    case 8:
      return 0.998f;
    case 9:
      return 0.995f;
    case 10:
      return 0.985f;
    default:
      return 0.999f + 0.0002f * static_cast<float>(strength);
  }
}

// Knot k of the gamma curve, blended with the old knot by weight.
void gammaKnots(const uint8_t in[kKnots], uint8_t out[kKnots], float weight, float gamma,
                int32_t black, int32_t white) {
  const auto range = static_cast<float>(std::max(white - black, 1));
  for (int k = 0; k < kKnots; ++k) {
    // Levels at or below black give 0, and those above white are cut to 255 on the next line. With
    // gamma 0.5 over 0 to 255, knot 16 is 255 x sqrt(64 / 255) = 127.75, stored as 128 at full
    // weight.
    const float r = static_cast<float>(std::max(4 * k - black, 0)) / range;
    const float level = std::min(255.0f * std::pow(r, gamma), 255.0f);
    out[k] = zrTruncToByte(weight * level + (1.0f - weight) * static_cast<float>(in[k]) + 0.5f);
  }
}

// The power 0.7 lifts the middle levels and keeps 0 and 255 fixed. The result is cut, not rounded:
// an entry of 64 gives 96.89 and is stored as 96.
void powerKnots(const uint8_t table[256], uint8_t out[kKnots]) {
  for (int k = 0; k < kKnots; ++k) {
    out[k] = zrTruncToByte(255.0f * std::pow(static_cast<float>(table[4 * k]) / 255.0f, 0.7f));
  }
}

}  // namespace

void zrHistogramThroughInverseCurve(const uint8_t* data, int32_t width, int32_t height,
                                    const uint8_t curve[64], int32_t hist[256], int32_t* count) {
  uint8_t inverse[256];
  for (int level = 0; level < 256; ++level) {
    int above = -1;
    for (int k = 0; k < kKnots; ++k) {
      if (curve[k] != 0 && curve[k] > level) {
        above = k;
        break;
      }
    }
    if (above < 0) {
      // No knot exceeds this level, so it lies at or beyond the curve's highest value and goes to
      // a fixed level near the top.
      inverse[level] = 253;
      continue;
    }
    const int below = std::max(above - 1, 0);
    int32_t toAbove = std::abs(curve[above] - level);
    const int32_t toBelow = std::abs(curve[below] - level);
    if (toAbove == 0 && toBelow == 0) toAbove = 1;
    const auto sum = static_cast<double>(static_cast<float>(toAbove + toBelow));
    // Each neighbouring knot is weighted by the distance to the other one. With knots 10 and 11 at
    // 50 and 60, level 53 gives (40 x 7 + 44 x 3) / 10 = 41.2, stored as 41.
    inverse[level] = zrTruncToByte(4.0 * below * toAbove / sum + 4.0 * above * toBelow / sum + 0.5);
  }
  std::fill_n(hist, kLevels, 0);
  int32_t samples = 0;
  // One pixel in 64 is read, so the count is that of the samples, not of the frame: 1920 x 1080
  // gives 32400. Later thresholds must use this count.
  for (int32_t y = 0; y < height; y += 8) {
    const uint8_t* row = data + static_cast<ptrdiff_t>(y) * width;
    for (int32_t x = 0; x < width; x += 8) {
      ++hist[inverse[row[x]]];
      ++samples;
    }
  }
  *count = samples;
}

float zrEstimateStretchGamma(const int32_t hist[256], int32_t count, int32_t, int32_t mode,
                             int32_t strength, float* gamma, int32_t* black, int32_t* white) {
  const float percentile = stretchPercentile(strength);
  const float whiteCount = percentile * static_cast<float>(count);
  const double blackCount = (1.0 - static_cast<double>(percentile)) * count;
  int32_t whiteLevel = 255;
  int32_t blackLevel = 255;
  bool blackFound = false;
  int32_t cumulative[256];
  int32_t weighted[256];
  int64_t running = 0;
  int64_t weightedRunning = 0;
  for (int level = 0; level < kLevels; ++level) {
    running += hist[level];
    weightedRunning += int64_t{level} * hist[level];
    cumulative[level] = static_cast<int32_t>(running);
    // The sum is kept in 64 bits and capped here, since bright histograms with many samples can
    // exceed 32 bits.
    weighted[level] = static_cast<int32_t>(std::min<int64_t>(weightedRunning, INT32_MAX));
    if (whiteCount > static_cast<float>(running)) whiteLevel = level + 1;
    if (!blackFound && static_cast<double>(running) > blackCount) {
      blackLevel = level;
      blackFound = true;
    }
  }

  // The white level that gains the most brightness for the samples it clips.
  const int32_t all = cumulative[255];
  const auto clipWeight = static_cast<float>(kClipWeights[std::clamp(strength, 0, 10)]);
  float best = 0.0f;
  // Starting at 30 limits the gain to 8.5. A candidate earns the stretched brightness of the
  // samples below it and pays for those at or above it. With 100 samples all at level 100,
  // candidate 100 scores below zero and 101 wins. If no score is positive, the percentile's white
  // level stays.
  for (int level = 30; level < kLevels; ++level) {
    const float score =
        (255.0f / static_cast<float>(level)) * static_cast<float>(weighted[level - 1]) -
        clipWeight * static_cast<float>(all - cumulative[level - 1]);
    if (score > best) {
      best = score;
      whiteLevel = level;
    }
  }

  const int32_t half = static_cast<int32_t>(running / 2);
  int32_t median = 255;
  for (int level = 0; level < kLevels; ++level) {
    if (cumulative[level] >= half) {
      median = level;
      break;
    }
  }

  const float share = 0.1f * static_cast<float>(strength);
  *black = 0;
  *white = 255;
  float normalised = static_cast<float>(median) / 255.0f;
  // Strength moves both ends from the full range towards the levels found: strength 5 with levels
  // 20 and 201 gives black 10 and white 228. Only mode 1 also measures the median within that
  // range.
  if (mode != 0) {
    *black = zrTruncToInt(share * static_cast<float>(blackLevel));
    *white = zrTruncToInt(static_cast<double>(share * static_cast<float>(whiteLevel)) +
                          static_cast<double>((1.0f - share) * 255.0f));
    if (mode == 1) {
      normalised =
          static_cast<float>(median - *black) / static_cast<float>(std::max(*white - *black, 1));
    }
  }
  *gamma = normalised > 0.0f && normalised < 1.0f ? kLogHalf / std::log(normalised) : 0.0f;
  return *gamma;
}

void zrInverseCurveEqualizeLut(int32_t strength, const uint8_t* data, int32_t width, int32_t height,
                               const uint8_t curve[64], uint8_t table[256]) {
  int32_t hist[kLevels];
  int32_t count = 0;
  zrHistogramThroughInverseCurve(data, width, height, curve, hist, &count);
  // The limit passed on grows with strength: for 32400 samples it is 54 at strength 0 and 313 at
  // 10. Negative strengths keep the base share.
  float fraction = 0.001666667f;
  if (strength >= 0) fraction += 0.008f * static_cast<float>(std::min(strength, 10)) / 10.0f;
  zrSpreadExcessUniform(hist, zrTruncToInt(0.5f + static_cast<float>(count) * fraction), 10);
  zrEqualizeHistogramLut(count, hist, table);
}

void zrBlendGammaCurve64(const uint8_t in[64], uint8_t out[64], int32_t blend, int32_t, int32_t,
                         float gamma, int32_t black, int32_t white) {
  // Blend 0 gives the new curve a weight of 0.1, blend 10 the full weight.
  gammaKnots(in, out, 0.1f + 0.09f * static_cast<float>(blend), gamma, black, white);
}

void zrBuildContrastCurve64(const uint8_t* data, int32_t, int32_t width, int32_t height,
                            const uint8_t in[64], uint8_t out[64], int32_t blend, int32_t mode,
                            int32_t strength) {
  const ZRProfileScope stage("kaikki tehsty");
  int32_t hist[kLevels];
  int32_t count = 0;
  uint8_t table[256];
  switch (mode) {
    case 0:
    case 1: {
      zrHistogramThroughInverseCurve(data, width, height, in, hist, &count);
      float gamma = 0.0f;
      int32_t black = 0;
      int32_t white = 255;
      zrEstimateStretchGamma(hist, count, 0, mode, strength, &gamma, &black, &white);
      const float share = 0.1f * static_cast<float>(strength);
      // A gamma that is not a number counts as below the range.
      const float held = std::isnan(gamma) ? 0.4f : std::min(std::max(gamma, 0.4f), 1.2f);
      // Strength pulls the gamma away from 0.7: at strength 5 a measured 0.5 becomes 0.6. Holding
      // the gamma to 0.4 or more first matters because the estimate can return 0, and a power of 0
      // would make each knot white.
      const float shaped = share * held + (1.0f - share) * 0.7f;
      const float weight = 0.1f + (static_cast<float>(blend) / 10.0f) * 0.9f;
      gammaKnots(in, out, weight, shaped, black, white);
      return;
    }
    case 4:
    case 5:
    case 6: {
      const float gammas[3] = {0.5f, 0.75f, 1.0f};
      gammaKnots(in, out, 1.0f, gammas[mode - 4], 0, 255);
      return;
    }
    case 2:
      zrInverseCurveEqualizeLut(strength, data, width, height, in, table);
      powerKnots(table, out);
      return;
    case 3:
      zrHistogramThroughInverseCurve(data, width, height, in, hist, &count);
      zrBuildStretchCurve(strength, 0, table, 2, hist, 1);
      powerKnots(table, out);
      return;
    default:
      return;
  }
}
