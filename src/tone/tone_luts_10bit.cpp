/*
 * Turns sparse histograms of 10-bit planes into tone tables along two independent paths. One takes
 * luma percentiles, derives black and white points and gains limited by the chroma spread, and
 * fills linear luma and chroma tables clipped to the sample range; its gamma goes back to the
 * caller without shaping them. The other bends a 1024-entry curve through percentile knots and
 * uses none of those estimates. No state is kept between calls, so a table depends just on the
 * arguments passed in.
 */
#include "tone/tone_luts_10bit.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/memory.h"
#include "base/saturate.h"
#include "tone/chroma_spread.h"
#include "tone/tone_estimate.h"

namespace {

constexpr int kBins = 1024;
constexpr int32_t kTop = 1023;
constexpr int kKnots = 7;
// Output level of each knot. The fractions below pair with the first six by index; the seventh
// knot is pinned at 1023 and needs none.
constexpr int32_t ZRToneKnotLevels_10Bit[kKnots] = {0, 60, 184, 304, 460, 612, 1023};
constexpr float ZRToneKnotFractions[kKnots - 1] = {0.0001f, 0.1f, 0.3f, 0.5f, 0.75f, 0.9995f};
// Must equal the sixth knot level: the knot percentiles count just the samples up to here, and the
// projection line ends here.
constexpr int32_t kShadowTop = 612;

int32_t level10(uint16_t sample) { return std::min<int32_t>(sample, kTop); }

struct Stats {
  int64_t samples = 0;
  int32_t mean = 0;
  int32_t low = kTop;
  bool highFound = false;
  int32_t high = 0;
};

// With 1000 samples and a fraction of 0.9, high is the first level whose running count reaches 900
// and low the first whose count passes 100. Without samples low stays 1023 and high 0, an overlap
// that the estimate replaces.
Stats sparseStats(const ZRGray16Image& image, float fraction) {
  int32_t hist[kBins] = {};
  Stats stats;
  const auto size = static_cast<int64_t>(image.area());
  for (int64_t at = 0; at < size; at += 16) {
    ++hist[level10(image.data[at])];
    ++stats.samples;
  }
  const float highCount = fraction * static_cast<float>(stats.samples);
  const double lowCount =
      (1.0 - static_cast<double>(fraction)) * static_cast<double>(stats.samples);
  int64_t running = 0;
  int64_t weighted = 0;
  bool lowFound = false;
  for (int level = 0; level < kBins; ++level) {
    running += hist[level];
    weighted += int64_t{level} * hist[level];
    if (highCount > static_cast<float>(running)) {
      stats.high = level + 1;
      stats.highFound = true;
    }
    if (!lowFound && lowCount < static_cast<double>(running)) {
      stats.low = level;
      lowFound = true;
    }
  }
  stats.mean = stats.samples > 0 ? static_cast<int32_t>(weighted / stats.samples) : 0;
  return stats;
}

}  // namespace

void zrHistogramStats_10Bit(const ZRGray16Image* img, int32_t* mean, int32_t* high, int32_t* low,
                            float fraction) {
  const Stats stats = sparseStats(*img, fraction);
  *mean = stats.mean;
  *low = stats.low;
  // Nothing is written when level 0 alone already holds the share, so the caller must set *high
  // beforehand.
  if (stats.highFound) *high = stats.high;
}

float zrEstimateToneParams_10Bit(int32_t lowBoost, int32_t strength, int32_t colour,
                                 const ZRGray16Image* y, const ZRGray16Image* u,
                                 const ZRGray16Image* v, int32_t* low, int32_t* high,
                                 double* lumaGainOut, float* chromaGainOut, double* gammaOut) {
  const float fraction = zrToneClipFraction(strength);
  const Stats stats = sparseStats(*y, fraction);
  int32_t black = stats.low;
  int32_t white = stats.high;
  // Without chroma planes this full spread caps the gain at 511 / 1023, which leaves lumaShare at
  // 1 and the luma unstretched.
  int32_t spread = kTop;
  if (u && v) zrMeasureChromaSpread_10Bit(u, v, &spread, fraction);

  const auto level = static_cast<float>(stats.mean);
  // Dark frames fade the colour boost out: a mean of 15 with colour 10 gives 5, and a mean of 10
  // or less gives 0.
  const int32_t boost =
      stats.mean <= 19
          ? zrTruncToInt(std::max(0.0f, (level - 10.0f) / 10.0f) * static_cast<float>(colour))
          : colour;
  white = std::max(white, 1);
  spread = std::max(spread, 1);
  // A frame of one flat level can put both points on the same value. The substitute pair keeps
  // white - black at 1 or more, as the divisions here and in the table builder need.
  if (black >= white) {
    black = 511;
    white = 512;
  }
  const float colourFactor = 1.0f + 0.06f * static_cast<float>(boost);
  const float gain = colourFactor * 1023.0f / static_cast<float>(white - black);
  float chromaGain = std::min(gain, 511.0f / static_cast<float>(spread));
  float lumaShare = std::max(1.0f, chromaGain / colourFactor);
  // Tests the share before the next line caps it; in the other order the chroma gain would never
  // be limited.
  if (lumaShare > 4.0f) chromaGain = 4.0f * colourFactor;
  lumaShare = std::min(lumaShare, 4.0f);
  const float gammaFloor = 1.0f - 0.05f * static_cast<float>(lowBoost);

  float lumaGain = lumaShare;
  if (strength <= 9) {
    const int32_t index = std::max(strength, 0);
    // Below strength 10 the black point moves only part of the way: 100 at strength 5 becomes 50.
    // White stays, so the difference below remains positive.
    black = zrTruncToInt(static_cast<float>(index) * static_cast<float>(black) / 10.0f);
    lumaGain = 1.0f + (lumaShare - 1.0f) * ZRToneGainBlend[index];
    chromaGain = colourFactor * lumaGain;
  }
  const float ratio = static_cast<float>(stats.mean - black) / static_cast<float>(white - black);

  *low = black;
  *high = white;
  *lumaGainOut = lumaGain;
  *chromaGainOut = chromaGain;
  *gammaOut = zrToneGamma(ratio, gammaFloor);
  return level;
}

float zrBuildToneLuts_10Bit(int32_t lowBoost, int32_t strength, int32_t colour,
                            const ZRGray16Image* y, const ZRGray16Image* u, const ZRGray16Image* v,
                            uint16_t** lumaTable, uint16_t** chromaTableU, uint16_t** chromaTableV,
                            int32_t subSteps, double* gammaOut, double* lumaGainOut) {
  *lumaTable = nullptr;
  *chromaTableU = nullptr;
  *chromaTableV = nullptr;
  int32_t low = 0;
  int32_t high = 0;
  double lumaGain = 0.0;
  float chromaGain = 0.0f;
  const float level = zrEstimateToneParams_10Bit(
      std::clamp(lowBoost, 0, 15), std::clamp(strength, 0, 15), std::clamp(colour, 0, 10), y, u, v,
      &low, &high, &lumaGain, &chromaGain, gammaOut);
  *lumaGainOut = lumaGain;
  if (subSteps < 1) return level;

  const int64_t entries = int64_t{subSteps} * kTop + 1;
  ZRBuffer<uint16_t> luma, chromaU, chromaV;
  // The caller's pointers are set only after all three allocations succeed, so a partial failure
  // hands out no table.
  if (!luma.tryAllocate(entries) || !chromaU.tryAllocate(entries) ||
      !chromaV.tryAllocate(entries)) {
    zrLogError("zrBuildToneLuts_10Bit: no memory for tables of %lld entries",
               static_cast<long long>(entries));
    return -1.0f;
  }
  const auto gain = static_cast<float>(lumaGain);
  const auto range = static_cast<float>(int64_t{subSteps} * (high - low));
  for (int64_t e = 0; e < entries; ++e) {
    // The factor high - low cancels out below, leaving (level - low) x gain. With low 50, gain 1.5
    // and 4 sub-steps, entry 1000 is level 250 and gives 300.
    const float t = std::max(0.0f, static_cast<float>(e - int64_t{low} * subSteps) / range);
    const float stretched =
        std::min(std::max(t * gain * static_cast<float>(high - low), 0.0f), 1023.0f);
    luma[e] = static_cast<uint16_t>(zrTruncToInt(stretched + 0.5f));
    const float centred = static_cast<float>(e) / static_cast<float>(subSteps) - 512.0f;
    // The distance from neutral is cut to whole levels towards zero, so everything strictly
    // between 511 and 513 stays 512. At gain 1.5, level 520 becomes 524.
    const float value = 512.0f + std::trunc(centred) * chromaGain + 0.5f;
    chromaU[e] = chromaV[e] = static_cast<uint16_t>(std::clamp(zrTruncToInt(value), 0, kTop));
  }
  *lumaTable = luma.release();
  *chromaTableU = chromaU.release();
  *chromaTableV = chromaV.release();
  return level;
}

void zrCreateToneCurve_10Bit(int32_t strength, const ZRGray16Image* image, uint16_t table[1024]) {
  int32_t cumulative[kBins] = {};
  int64_t total = 0;
  int64_t shadows = 0;
  for (int32_t y = 0; y < image->height; y += 16) {
    const uint16_t* row = image->row(y);
    for (int32_t x = 0; x < image->width; x += 16) {
      const int32_t level = level10(row[x]);
      ++cumulative[level];
      ++total;
      if (level <= kShadowTop) ++shadows;
    }
  }
  for (int level = 1; level < kBins; ++level) cumulative[level] += cumulative[level - 1];
  const float blend = static_cast<float>(strength) / 10.0f;

  // Stays -1 only when no sample was read; the floor of 128 below then applies.
  int whiteLevel = -1;
  for (int level = 0; level < kBins; ++level) {
    if (static_cast<double>(cumulative[level]) > 0.9995 * static_cast<double>(total)) {
      whiteLevel = level;
      break;
    }
  }
  float scale = 1.0f;
  if (whiteLevel <= 1022) {
    // The floor limits the scale to about 8. A white level of 512 at strength 5 gives 767, hence a
    // scale of about 1.33; strength 0 gives exactly 1.
    const int32_t white = std::max(whiteLevel, 128);
    const int32_t stretched =
        zrTruncToInt(blend * static_cast<float>(white) + (1.0f - blend) * 1023.0f);
    scale = 1023.0f / static_cast<float>(std::max(stretched, 1));
  }

  int32_t knots[kKnots];
  std::fill_n(knots, kKnots, kTop);
  int next = 0;
  // Walks the scaled levels and looks up the count at the unscaled one: at scale 1.33, x = 400
  // reads level 299. One x can settle several knots when a single level holds many samples.
  for (int32_t x = 0; x < kBins && next < kKnots - 1; ++x) {
    const int32_t at = zrTruncToInt(std::min(static_cast<float>(x) / scale, 1023.0f));
    const int32_t count = cumulative[std::clamp(at, 0, kTop)];
    while (next < kKnots - 1 &&
           ZRToneKnotFractions[next] * static_cast<float>(shadows) < static_cast<float>(count)) {
      knots[next++] = x;
    }
  }
  knots[0] = 0;
  // A knot's input never exceeds its output level, so knots lift the shadows or leave them. If
  // half the shadow samples lie by 200, knot 3 maps 200 to 304; if by 400, it is cut to 304.
  for (int j = 1; j < kKnots - 1; ++j) knots[j] = std::min(knots[j], ZRToneKnotLevels_10Bit[j]);
  knots[kKnots - 1] = kTop;

  // Each knot blends with its projection onto the line from (0, 0) to (x5, 612).
  const int32_t lineEnd = zrTruncToInt(blend * static_cast<float>(knots[5]) +
                                       (1.0f - blend) * static_cast<float>(kShadowTop));
  // At least 612 squared, so the division is always defined.
  const auto norm = static_cast<float>(int64_t{lineEnd} * lineEnd + kShadowTop * kShadowTop);
  int32_t knotX[kKnots];
  int32_t knotY[kKnots];
  for (int j = 0; j < kKnots - 1; ++j) {
    const int32_t output = ZRToneKnotLevels_10Bit[j];
    const float along =
        static_cast<float>(int64_t{lineEnd} * knots[j] + int64_t{kShadowTop} * output) / norm;
    // Strength 0 puts the knots on the diagonal, (200, 304) becoming (252, 252); strength 10 keeps
    // them as found.
    knotX[j] = std::clamp(zrTruncToInt((1.0f - blend) * along * static_cast<float>(lineEnd) +
                                       blend * static_cast<float>(knots[j])),
                          0, kTop);
    knotY[j] = zrTruncToInt((1.0f - blend) * along * static_cast<float>(kShadowTop) +
                            blend * static_cast<float>(output));
  }
  knotX[kKnots - 1] = knotY[kKnots - 1] = kTop;

  std::fill_n(table, kBins, uint16_t{0});
  float level = 0.0f;
  for (int j = 1; j < kKnots; ++j) {
    // Skips a knot that does not advance, which would divide by zero. The level carries over, so
    // the next segment starts from the value actually reached.
    if (knotX[j] <= knotX[j - 1]) continue;
    const float slope =
        (static_cast<float>(knotY[j]) - level) / static_cast<float>(knotX[j] - knotX[j - 1]);
    for (int32_t e = knotX[j - 1]; e < knotX[j]; ++e) {
      // Stepping before storing makes the last entry ahead of a knot reach that knot's output.
      level += slope;
      table[e] = static_cast<uint16_t>(std::clamp(zrTruncToInt(scale * level), 0, kTop));
    }
  }
  // The last knot sits at 1023, so this sets just the final entry, which the half-open segments
  // leave out.
  std::fill(table + knotX[kKnots - 1], table + kBins, static_cast<uint16_t>(kTop));
}
