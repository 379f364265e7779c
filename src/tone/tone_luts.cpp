/*
 * Turns a sparse sample of the frame into black and white points, gains and a gamma, and those
 * into lookup tables. The table builders check their arguments, take one estimate through
 * zrEstimateToneParams, then fill buffers whose release hands the tables to the caller. Luma
 * histogram statistics feed the estimates, and the chroma spread, when chroma is given, can hold
 * the gains down. zrEstimateToneTarget makes a separate, simpler estimate and builds no table.
 */
#include "tone/tone_luts.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/memory.h"
#include "base/saturate.h"
#include "tone/chroma_spread.h"
#include "tone/histogram_arithmetic.h"
#include "tone/tone_estimate.h"

namespace {

constexpr int64_t kSparseStride = 32;

struct LumaStats {
  int32_t samples;
  int32_t black;
  int32_t white;
  int32_t mean;
};

// Counts the bytes at 32k and 32k + 1 of the plane read as one run; a last byte alone past the end
// is not there to count.
template <class Sample>
int32_t sparsePairHistogram(const Sample* data, int64_t size, int32_t* hist) {
  // A size of 33 gives bytes 0, 1 and 32, so 3 samples; this count, not the plane size, is the
  // base of the percentiles.
  int32_t samples = 0;
  for (int64_t at = 0; at < size; at += kSparseStride) {
    ++hist[data[at]];
    ++samples;
    if (at + 1 < size) {
      ++hist[data[at + 1]];
      ++samples;
    }
  }
  return samples;
}

// White: one more than the last level whose running count lies below fraction x samples. Black:
// the first level whose running count exceeds (1 - fraction) x samples, 255 when none does.
LumaStats percentileLevels(const int32_t hist[kLevels], int32_t samples, float fraction) {
  // An empty histogram keeps black 255, white 0 and mean 0. For 1000 samples and fraction 0.98,
  // running counts of 970 at level 200 and 985 at 201 give white 201; counts of 15 at level 9 and
  // 25 at 10 give black 10.
  LumaStats stats{samples, 255, 0, 0};
  const float whiteCount = fraction * static_cast<float>(samples);
  const double blackCount = (1.0 - static_cast<double>(fraction)) * samples;
  bool blackFound = false;
  int64_t running = 0;
  int64_t weighted = 0;
  for (int level = 0; level < kLevels; ++level) {
    running += hist[level];
    weighted += int64_t{level} * hist[level];
    if (whiteCount > static_cast<float>(running)) stats.white = level + 1;
    if (!blackFound && static_cast<double>(running) > blackCount) {
      stats.black = level;
      blackFound = true;
    }
  }
  stats.mean = samples > 0 ? static_cast<int32_t>(weighted / samples) : 0;
  return stats;
}

LumaStats sparseLumaStats(const ZRGrayImage& y, float fraction) {
  int32_t hist[kLevels] = {};
  const int32_t samples = sparsePairHistogram(y.data, static_cast<int64_t>(y.area()), hist);
  return percentileLevels(hist, samples, fraction);
}

// Black and white apart by at least one level.
void guardPoints(int32_t& black, int32_t& white) {
  // White minus black is a divisor in the callers, so it must be above 0. A flat frame of level 90
  // measures 90 for both and becomes 127 and 128, as does an empty histogram.
  white = std::max(white, 1);
  if (black >= white) {
    black = 127;
    white = 128;
  }
}

// The colour strength of a dark frame fades to nothing between levels 20 and 10.
int32_t darkColourStrength(int32_t colour, float level) {
  if (level >= 20.0f) return colour;
  // Colour 8 at mean level 15 is halved to 4.
  return zrTruncToInt(static_cast<float>(colour) * std::max((level - 10.0f) / 10.0f, 0.0f));
}

// Entry i of a luma table of scale S: the level i / S stretched from the black point by gain.
float stretchedLevel(int64_t entry, int32_t scale, int32_t black, int32_t white, float gain) {
  const auto range = static_cast<float>(int64_t{scale} * (white - black));
  // With scale 2, black 20, white 220 and gain 1.275, entry 240 has t = 200 / 400 = 0.5 and gives
  // 127.5. Levels above white have t above 1 and are held only by the final clamp.
  const float t = std::max(static_cast<float>(entry - int64_t{black} * scale) / range, 0.0f);
  return std::clamp(gain * t * static_cast<float>(white - black), 0.0f, 255.0f);
}

// The results of zrEstimateToneParams in one record.
struct ToneParams {
  float level = 0.0f;
  int32_t black = 0;
  int32_t white = 0;
  float gain = 0.0f;
  float chromaGain = 0.0f;
  float gamma = 0.0f;
  int32_t offsetU = 0;
  int32_t offsetV = 0;
};

ToneParams estimate(int32_t lowBoost, int32_t dynamicRange, int32_t colour, const ZRGrayImage* y,
                    const ZRGrayImage* u, const ZRGrayImage* v) {
  ToneParams p;
  p.level = zrEstimateToneParams(lowBoost, dynamicRange, colour, y, u, v, &p.black, &p.white,
                                 &p.gain, &p.chromaGain, &p.gamma, &p.offsetU, &p.offsetV);
  return p;
}

}  // namespace

float zrEstimateToneParams(int32_t lowBoost, int32_t dynamicRange, int32_t colour,
                           const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                           int32_t* black, int32_t* white, float* gain, float* chromaGain,
                           float* gamma, int32_t* offsetU, int32_t* offsetV) {
  const float fraction = zrToneClipFraction(dynamicRange);
  LumaStats luma = sparseLumaStats(*y, fraction);
  const auto level = static_cast<float>(luma.mean);

  int32_t spread = 255;
  int32_t measuredU = 0;
  int32_t measuredV = 0;
  const bool withChroma = u != nullptr && v != nullptr;
  if (withChroma) zrMeasureChromaSpread(u, v, &spread, &measuredU, &measuredV, fraction);

  const int32_t darkColour = darkColourStrength(colour, level);
  guardPoints(luma.black, luma.white);
  spread = std::max(spread, 1);

  float lumaGain = 255.0f / static_cast<float>(luma.white - luma.black);
  const float colourFactor = 1.0f + 0.06f * static_cast<float>(darkColour);
  const float gammaFloor = 1.0f - 0.05f * static_cast<float>(lowBoost);
  float chroma = 1.0f;
  if (withChroma) {
    // The chroma gain may not push the spread beyond 127, and the luma gain follows it down to
    // keep their ratio, though not below 1. With levels 150 apart, colour factor 1.3 and spread
    // 80, 1.3 x 1.7 = 2.21 is cut to 1.5875 and the luma gain to about 1.22.
    chroma = std::min(colourFactor * lumaGain, 127.0f / static_cast<float>(spread));
    const float lumaShare = chroma / colourFactor;
    lumaGain = static_cast<double>(lumaShare) > 1.0 ? lumaShare : 1.0f;
  }
  float finalGain = std::min(lumaGain, 4.0f);
  if (lumaGain > 4.0f) chroma = 4.0f * colourFactor;
  if (dynamicRange <= 9) {
    const int32_t strength = std::max(dynamicRange, 0);
    // Weaker strengths pull the black point towards 0 and the gain towards 1. Strength 5 turns
    // black 20 into 10 and gain 1.8 into 1 + 0.8 x 0.3 = 1.24; strength 0 leaves black 0 and gain
    // 1.
    luma.black =
        zrTruncToInt(static_cast<float>(strength) * static_cast<float>(luma.black) / 10.0f);
    finalGain = 1.0f + (finalGain - 1.0f) * ZRToneGainBlend[strength];
    chroma = colourFactor * finalGain;
  }
  // Taken after black has moved, so the gamma fits the stretch in use. Mean 60 between 10 and 210
  // is 0.25, whose exponent is 0.5; with lowBoost 12 the floor is 0.4 and the gamma 0.45.
  const float ratio =
      static_cast<float>(luma.mean - luma.black) / static_cast<float>(luma.white - luma.black);

  *black = luma.black;
  *white = luma.white;
  *gain = finalGain;
  *chromaGain = chroma;
  *gamma = zrToneGamma(ratio, gammaFloor);
  *offsetU = zrTruncToInt(chroma * static_cast<float>(measuredU));
  *offsetV = zrTruncToInt(chroma * static_cast<float>(measuredV));
  return level;
}

float zrBuildToneLuts(int32_t lowBoost, int32_t dynamicRange, int32_t colour, int32_t percent,
                      const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                      uint8_t** lutY, uint8_t** lutU, uint8_t** lutV, int32_t lumaScale,
                      int32_t chromaScale, double* gammaOut, double* gainOut) {
  // Cleared before the checks, so a failed call leaves null tables and not stale pointers.
  if (lutY) *lutY = nullptr;
  if (lutU) *lutU = nullptr;
  if (lutV) *lutV = nullptr;
  const bool withChroma = u != nullptr && v != nullptr;
  // The scale limit keeps the table length, 255 x scale + 1, inside 32 bits. Chroma may not be
  // finer than luma because its tables are allocated at the luma length.
  if (!y || !y->data || y->width <= 0 || y->height <= 0 || !lutY || !gammaOut ||
      (withChroma && (!lutU || !lutV || !u->data || !v->data)) || lumaScale < 1 ||
      lumaScale > INT32_MAX / 255 || chromaScale < 1 || chromaScale > lumaScale) {
    zrLogError("zrBuildToneLuts: bad arguments (scales %d, %d)", lumaScale, chromaScale);
    return -1.0f;
  }
  lowBoost = std::clamp(lowBoost, 0, 15);
  dynamicRange = std::clamp(dynamicRange, 0, 15);
  colour = std::clamp(colour, 0, 10);
  const float share = percent < 1 ? 0.0f : static_cast<float>(std::min(percent, 100));

  const ToneParams p = estimate(lowBoost, dynamicRange, colour, y, withChroma ? u : nullptr,
                                withChroma ? v : nullptr);
  const float level = p.level;
  const int32_t black = p.black;
  const int32_t white = p.white;
  const float gain = p.gain;
  const float chromaGain = p.chromaGain;
  if (gainOut) *gainOut = gain;
  *gammaOut = p.gamma;

  // The shifts fade out between levels 60 and 100.
  const auto shiftOf = [&](int32_t offset) {
    // An offset of 20 is held at 15; at 100 percent and level 80 it becomes 15 x 20 / 40 = 7.5,
    // cut to 7.
    int32_t shift = zrTruncToInt(share / 100.0f * static_cast<float>(std::clamp(offset, -15, 15)));
    if (level > 100.0f) return 0;
    if (level > 60.0f) shift = zrTruncToInt(static_cast<float>(shift) * (100.0f - level) / 40.0f);
    return shift;
  };
  const int32_t shiftU = shiftOf(p.offsetU);
  const int32_t shiftV = shiftOf(p.offsetV);

  const int64_t entries = int64_t{255} * lumaScale + 1;
  // The buffers hold the tables until all are filled, so a failed allocation hands out none; the
  // gamma and gain have already been written by then.
  ZRBuffer<uint8_t> tableY, tableU, tableV;
  if (!tableY.tryAllocate(entries) ||
      (withChroma && (!tableU.tryAllocate(entries) || !tableV.tryAllocate(entries)))) {
    zrLogError("zrBuildToneLuts: no memory for tables of %lld entries",
               static_cast<long long>(entries));
    return -1.0f;
  }

  // The luma table is a straight stretch; the gamma is reported through gammaOut and not applied
  // here.
  for (int64_t i = 0; i < entries; ++i) {
    const float stretched = stretchedLevel(i, lumaScale, black, white, gain);
    tableY[i] = zrTruncToByte(static_cast<double>(stretched) + 0.5);
  }
  if (withChroma) {
    const float shiftGain = std::min(chromaGain, 2.0f);
    const int64_t chromaEntries = int64_t{255} * chromaScale + 1;
    for (int64_t i = 0; i < chromaEntries; ++i) {
      const float centred = static_cast<float>(i) / static_cast<float>(chromaScale) - 128.0f;
      // Dropping the fraction moves chroma in whole levels: with scale 4, entry 402 is level 100.5
      // with excursion -27, and entries 509 to 515 all count as neutral.
      const float excursion = std::trunc(centred);
      const float base = 128.0f + excursion * chromaGain + 0.5f;
      tableU[i] = zrClampToByte(zrTruncToInt(base + shiftGain * static_cast<float>(shiftU)));
      tableV[i] = zrClampToByte(zrTruncToInt(base + shiftGain * static_cast<float>(shiftV)));
    }
    // A coarser chroma table holds its last level up to the luma table's length.
    std::fill(tableU.begin() + chromaEntries, tableU.end(), tableU[chromaEntries - 1]);
    std::fill(tableV.begin() + chromaEntries, tableV.end(), tableV[chromaEntries - 1]);
    *lutU = tableU.release();
    *lutV = tableV.release();
  }
  *lutY = tableY.release();
  return level;
}

float zrCreateToneLuts(int32_t lowBoost, int32_t dynamicRange, int32_t colour, int32_t percent,
                       const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                       uint8_t** lutY, uint8_t** lutU, uint8_t** lutV, int32_t scale,
                       double* gammaOut, double* gainOut) {
  return zrBuildToneLuts(lowBoost, dynamicRange, colour, percent, y, u, v, lutY, lutU, lutV, scale,
                         scale, gammaOut, gainOut);
}

void zrCreatePowerToneLut(int32_t lowBoost, int32_t dynamicRange, const ZRGrayImage* y,
                          uint8_t** lut, int32_t, int32_t, int32_t scale) {
  if (!lut) return;
  *lut = nullptr;
  if (!y || !y->data || y->width <= 0 || y->height <= 0 || scale < 1 || scale > INT32_MAX / 255) {
    zrLogError("zrCreatePowerToneLut: bad arguments (scale %d)", scale);
    return;
  }
  const ToneParams p = estimate(std::clamp(lowBoost, 0, 10), std::clamp(dynamicRange, 0, 10), 0, y,
                                nullptr, nullptr);
  const int64_t entries = int64_t{255} * scale + 1;
  ZRBuffer<uint8_t> table;
  if (!table.allocate(entries)) return;
  const auto range = static_cast<float>(int64_t{scale} * (p.white - p.black));
  for (int64_t i = 0; i < entries; ++i) {
    // Held at 0 because pow of a negative base with a fractional exponent is NaN.
    const float t = std::max(static_cast<float>(i - int64_t{p.black} * scale) / range, 0.0f);
    const float raised = std::pow(t, p.gamma) * p.gain * static_cast<float>(p.white - p.black);
    // The fraction is dropped here, where zrBuildToneLuts rounds.
    table[i] = zrTruncToByte(std::clamp(raised, 0.0f, 255.0f));
  }
  *lut = table.release();
}

float zrEstimateToneTarget(int32_t target, int32_t dynamicRange, const ZRGrayImage* y,
                           const uint8_t* chroma, float* gainOut, float* targetOut) {
  float fraction = 0.9999f;
  if (dynamicRange == 8) fraction = 0.999f;
  if (dynamicRange == 9) fraction = 0.995f;
  if (dynamicRange == 10) fraction = 0.985f;
  // A dynamicRange of 3 gives strength 4; 7 or more gives 10, which skips the blend below.
  const int32_t strength = dynamicRange > 6 ? 10 : 10 * dynamicRange / 7;

  LumaStats luma = sparseLumaStats(*y, fraction);

  int32_t chromaHist[kLevels] = {};
  const int64_t chromaBytes = int64_t{2} * (y->width / 2) * (y->height / 2);
  const int32_t chromaSamples = chroma ? sparsePairHistogram(chroma, chromaBytes, chromaHist) : 0;
  int32_t spread = 0;
  zrBandSpreadAround128(chromaHist, fraction * static_cast<float>(chromaSamples), &spread);

  spread = std::max(spread, 1);
  guardPoints(luma.black, luma.white);
  float gain = std::min(127.0f / static_cast<float>(spread),
                        255.0f / static_cast<float>(luma.white - luma.black));
  if (strength <= 9) {
    // A linear blend in place of the table that zrEstimateToneParams uses: strength 4 turns gain 2
    // into 1.4 and black 20 into 8.
    const float lifted = (gain - 1.0f) * static_cast<float>(strength);
    gain = static_cast<float>(1.0 + static_cast<double>(lifted) / 10.0);
    luma.black =
        zrTruncToInt(static_cast<float>(strength) * static_cast<float>(luma.black) / 10.0f);
  }
  *gainOut = std::min(gain, 5.0f);
  // Gain 1.4, mean 60 and black 10 give 70 and an aim of 105; the aim meets its ceiling of 165
  // without a step at 110. Target 0 then yields 192, target 10 the aim itself, and target 5 yields
  // 96 + 52.5 = 148.5.
  const float lifted = std::max(*gainOut * static_cast<float>(luma.mean - luma.black), 50.0f);
  const float aim = lifted < 110.0f ? (3.0f * lifted) * 0.5f : 165.0f;
  *targetOut =
      static_cast<float>((10 - target) * 192) / 10.0f + aim * static_cast<float>(target) / 10.0f;
  return static_cast<float>(luma.mean);
}
