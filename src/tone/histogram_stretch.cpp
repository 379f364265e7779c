/*
 * Turns a luma histogram into a contrast curve and applies it to the three planes.
 * zrHistogramStretch checks the planes, samples the luma, builds the curve, optionally caps and
 * bends it, and runs the gain job in parallel. zrBuildStretchCurve does the shaping: it clips the
 * histogram in place, finds input knots from the running count, pulls them back where they lie too
 * far above their outputs, blends them with a straight line and draws the segments. The later
 * steps rely on knots that never decrease.
 */
#include "tone/histogram_stretch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "tone/curve_apply_job.h"
#include "tone/histogram_arithmetic.h"
#include "tone/tone_gain.h"

namespace {

constexpr int kSparseStep = 16;
constexpr int kKnots = 13;
constexpr int kFirstShapedLevel = 100;

// The bell-shaped share of each luma level from 100 on; the levels below take that of 100.
constexpr float kTargetShare[256 - kFirstShapedLevel] = {
    0.006205f, 0.006235f, 0.006265f, 0.006276f, 0.006306f, 0.006336f, 0.006348f, 0.006378f,
    0.006404f, 0.006415f, 0.006445f, 0.006441f, 0.006453f, 0.006464f, 0.006475f, 0.006487f,
    0.006498f, 0.006509f, 0.006520f, 0.006532f, 0.006528f, 0.006520f, 0.006532f, 0.006543f,
    0.006520f, 0.006532f, 0.006524f, 0.006520f, 0.006513f, 0.006509f, 0.006502f, 0.006479f,
    0.006490f, 0.006468f, 0.006445f, 0.006438f, 0.006434f, 0.006411f, 0.006389f, 0.006366f,
    0.006344f, 0.006321f, 0.006299f, 0.006276f, 0.006254f, 0.006250f, 0.006213f, 0.006190f,
    0.006149f, 0.006111f, 0.006089f, 0.006051f, 0.006014f, 0.005991f, 0.005954f, 0.005916f,
    0.005879f, 0.005841f, 0.005804f, 0.005766f, 0.005729f, 0.005691f, 0.005654f, 0.005601f,
    0.005545f, 0.005492f, 0.005455f, 0.005402f, 0.005365f, 0.005312f, 0.005260f, 0.005207f,
    0.005155f, 0.005102f, 0.005050f, 0.004997f, 0.004930f, 0.004896f, 0.004843f, 0.004776f,
    0.004723f, 0.004656f, 0.004588f, 0.004521f, 0.004487f, 0.004419f, 0.004352f, 0.004284f,
    0.004236f, 0.004153f, 0.004085f, 0.004037f, 0.003969f, 0.003905f, 0.003838f, 0.003774f,
    0.003692f, 0.003643f, 0.003560f, 0.003496f, 0.003414f, 0.003365f, 0.003301f, 0.003219f,
    0.003155f, 0.003091f, 0.003009f, 0.002945f, 0.002866f, 0.002802f, 0.002739f, 0.002675f,
    0.002611f, 0.002532f, 0.002469f, 0.002405f, 0.002326f, 0.002262f, 0.002198f, 0.002120f,
    0.002056f, 0.001992f, 0.001947f, 0.001868f, 0.001805f, 0.001741f, 0.001696f, 0.001617f,
    0.001553f, 0.001508f, 0.001444f, 0.001399f, 0.001336f, 0.001287f, 0.001242f, 0.001178f,
    0.001148f, 0.001103f, 0.001054f, 0.001024f, 0.000960f, 0.000930f, 0.000900f, 0.000867f,
    0.000837f, 0.000822f, 0.000792f, 0.000758f, 0.000743f, 0.000728f, 0.000728f, 0.000709f,
    0.000709f, 0.000709f, 0.000709f, 0.000709f,
};

// A bin may hold this many times its target share.
constexpr float kClipHeadroom = 4.0f;

// Each value is a knot's output and also an input level, looked up in the running count to limit
// that knot.
constexpr uint8_t kKnotOutputs[kKnots] = {1,   26,  51,  76,  101, 126, 151,
                                          176, 195, 220, 232, 249, 250};

// The cumulative fractions that the knots aim at: the first follows the bell's own sums.
constexpr float kBellFractions[kKnots] = {0.000709f, 0.025755f, 0.088448f, 0.197090f, 0.340844f,
                                          0.501806f, 0.660792f, 0.800025f, 0.905302f, 0.968802f,
                                          0.996455f, 0.998582f, 1.0f};
constexpr float kPlainFractions[kKnots] = {0.0001f, 0.005f, 0.08f, 0.2f,  0.3f,   0.45f, 0.62f,
                                           0.74f,   0.86f,  0.97f, 0.99f, 0.999f, 1.0f};

constexpr int32_t kTopOutput = 250;
constexpr double kWhiteShare = 0.9995;
constexpr int32_t kLowestWhite = 32;

int32_t clipLimit(int32_t total, int level) {
  const float share = kTargetShare[std::max(level, kFirstShapedLevel) - kFirstShapedLevel];
  // 1000 samples allow trunc(1000 * 0.006205 * 4) = 24 in a dark bin, while 40 samples allow 0.
  return zrTruncToInt((static_cast<float>(total) * share) * kClipHeadroom);
}

void identityCurve(uint8_t curve[256]) { std::iota(curve, curve + 256, 0); }

// The pre-gain that brings the white level of the clipped histogram up to 255.
float whitePreGain(const int32_t cumulative[256], int32_t samples, float blend) {
  // Stays -1 when no running count passes the share, which can happen when clipping dropped
  // samples; the lowest white is used then.
  int level = -1;
  for (int i = 0; i < 256; ++i) {
    if (static_cast<double>(cumulative[i]) > kWhiteShare * samples) {
      level = i;
      break;
    }
  }
  if (level >= 255) return 1.0f;
  const int32_t white = level < 0 ? kLowestWhite : std::max(level, kLowestWhite);
  // At blend 0.5 a white of 155 becomes 205 and the gain 255 / 205, about 1.24. The floor of 32
  // keeps the gain below 8.
  const int32_t stretchedWhite =
      zrTruncToInt(blend * static_cast<float>(white) + (1.0f - blend) * 255.0f);
  return 255.0f / static_cast<float>(std::max(stretchedWhite, 1));
}

}  // namespace

void zrClipHistogramToTarget(int32_t hist[256], int32_t total) {
  int32_t limits[256];
  for (int level = 0; level < 256; ++level) limits[level] = clipLimit(total, level);
  zrSpreadExcess(hist, limits, 10);
}

void zrBuildStretchCurve(int32_t strength, int32_t, uint8_t curve[256], int32_t mode,
                         int32_t hist[256], int32_t targetSet) {
  strength = std::clamp(strength, 0, 10);
  // Taken before clipping: the fractions below refer to this count, while cumulative[255] may be
  // smaller.
  const auto samples = static_cast<int32_t>(std::min<int64_t>(zrHistogramTotal(hist), INT32_MAX));
  // Without a sample to spare for the darkest levels the clipping would empty the histogram.
  if (strength == 0 || clipLimit(samples, 0) == 0) {
    identityCurve(curve);
    return;
  }
  zrClipHistogramToTarget(hist, samples);
  int32_t cumulative[256];
  std::partial_sum(hist, hist + 256, cumulative);
  const float blend = static_cast<float>(strength) / 10.0f;
  const float preGain = mode == 1 ? whitePreGain(cumulative, samples, blend) : 1.0f;
  const float* fractions = targetSet >= 1 ? kBellFractions : kPlainFractions;

  // The input levels at which the clipped count passes each fraction.
  int32_t knots[kKnots];
  std::fill_n(knots, kKnots, 255);
  int knot = 0;
  for (int level = 0; level < 256 && knot < kKnots; ++level) {
    // With a pre-gain of 1.5, level 150 looks up the count at level 100.
    const int at = zrTruncToInt(std::min(static_cast<float>(level) / preGain, 255.0f));
    const int32_t count = cumulative[std::clamp(at, 0, 255)];
    // A crowded level can pass several fractions at once, and those knots all land on it. The last
    // fraction, 1.0, is not passed because clipping adds no samples, so the last knot is still 255
    // after this loop.
    while (knot < kKnots &&
           fractions[knot] * static_cast<float>(samples) < static_cast<float>(count)) {
      knots[knot] = knot == 0 && level > 0 ? level - 1 : level;
      ++knot;
    }
  }

  // A knot lies above its output level only as far as a tenth of the samples reaches.
  const int32_t slack = zrTruncToInt(0.1f * static_cast<float>(cumulative[255]));
  for (int k = 0; k < kKnots; ++k) {
    // With 1000 samples left, slack is 100. If 300 lie up to the output level and 450 up to the
    // knot, the knot moves down to the first level it meets with 400 or fewer.
    const int32_t reach = cumulative[kKnotOutputs[k]] + slack;
    if (cumulative[knots[k]] - cumulative[kKnotOutputs[k]] > slack) {
      int level = std::max(knots[k] - 1, 0);
      while (level > 0 && cumulative[level] > reach) --level;
      knots[k] = level;
    }
    // A knot moved down must not fall below its predecessor, since the segments need widths of
    // zero or more.
    if (k >= 1) knots[k] = std::max(knots[k], knots[k - 1]);
  }

  // Blend each knot with its projection onto the line from (first knot, 1) to (last knot, 250).
  const int32_t span = knots[kKnots - 1] - knots[0];
  const auto norm = static_cast<float>(62001 + span * span);
  uint8_t knotX[kKnots];
  uint8_t knotY[kKnots];
  for (int k = 0; k < kKnots; ++k) {
    // The dot product of the knot's offset with the line's direction (span, 249), whose squared
    // length is norm (249 * 249 = 62001). For end knots 10 and 210, the knot (100, 126) gives 125
    // * 249 + 200 * 90 = 49125 and projects to about (106.3, 120.9); blend 0.5 stores (103, 123).
    const int32_t along = (kKnotOutputs[k] - 1) * 249 + span * (knots[k] - knots[0]);
    const float projectedX =
        static_cast<float>(int64_t{along} * span) / norm + static_cast<float>(knots[0]);
    const float projectedY = static_cast<float>(int64_t{along} * 249) / norm + 1.0f;
    knotX[k] = zrTruncToByte((1.0f - blend) * projectedX + blend * static_cast<float>(knots[k]));
    knotY[k] =
        zrTruncToByte((1.0f - blend) * projectedY + blend * static_cast<float>(kKnotOutputs[k]));
  }
  // Truncation above could lose a level, so the end knot is written exactly.
  knotX[kKnots - 1] = static_cast<uint8_t>(knots[kKnots - 1]);
  knotY[kKnots - 1] = kTopOutput;

  std::fill_n(curve, 256, 0);
  // The running output carries over from segment to segment.
  float output = 1.0f;
  // The output is multiplied by the pre-gain when stored, so the cap is divided by it: at pre-gain
  // 2 the running output rises by at most 2.5 per level and the curve by 5.
  const float steepest = 5.0f / preGain;
  for (int k = 1; k < kKnots; ++k) {
    const int width = knotX[k] - knotX[k - 1];
    // Aiming from the running output lets a later segment make up a capped one's shortfall.
    // Without pre-gain, going from 1 to 76 over 10 levels is capped at 5 and ends at 51; reaching
    // 101 over the next 20 then takes slope 2.5. The minimum of 0.1 keeps the output rising where
    // it already lies above the knot.
    float slope =
        width != 0 ? (static_cast<float>(knotY[k]) - output) / static_cast<float>(width) : 1.0f;
    slope = std::min(std::max(slope, 0.1f), steepest);
    for (int x = knotX[k - 1]; x < knotX[k]; ++x) {
      curve[x] = static_cast<uint8_t>(std::min(zrTruncToInt(preGain * output), 255));
      output += slope;
    }
  }
  std::fill(curve + knotX[kKnots - 1], curve + 256, static_cast<uint8_t>(kTopOutput));
}

void zrComputeStretchCurve(int32_t strength, const ZRGrayImage* y, uint8_t curve[256], int32_t mode,
                           int32_t targetSet) {
  int32_t hist[256];
  zrGridHistogram(*y, zrWholePlane(*y), kSparseStep, kSparseStep, hist);
  zrBuildStretchCurve(strength, 0, curve, mode, hist, targetSet);
}

void zrHistogramStretch(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t strength,
                        int32_t colourBoost, int32_t cores, float shadowChroma, int32_t mode,
                        float exponent, int32_t targetSet, ZRGrayImage* weights) {
  const ZRProfileScope stage("Histogrammin veneytys");
  // The check has to come first, since building the curve already reads y.
  if (!zrCheckChromaBlocks(y, u, v, "zrHistogramStretch")) return;
  uint8_t curve[256];
  zrComputeStretchCurve(strength, y, curve, mode, targetSet);
  // The two caps meet at level 20, where both give 40; from level 92 on the second exceeds 255 and
  // has no effect.
  if (targetSet == 1) {
    curve[0] = 0;
    for (int i = 1; i < 20; ++i) curve[i] = static_cast<uint8_t>(std::min<int>(curve[i], 2 * i));
    for (int i = 20; i < 100; ++i) {
      curve[i] = static_cast<uint8_t>(std::min<int>(curve[i], 3 * i - 20));
    }
  }
  // Comes after the caps, so an exponent below 1 can lift dark levels above them again. Exponent
  // 0.5 turns 64 into trunc(127.7) = 127.
  if (exponent != 1.0f) {
    for (uint8_t& entry : curve) {
      const float raised = 255.0f * std::pow(static_cast<float>(entry) / 255.0f, exponent);
      entry = zrTruncToByte(std::min(raised, 255.0f));
    }
  }
  ZRCurveApplyJob job = zrGainCurveJob(y, u, v, curve, strength, colourBoost, shadowChroma);
  job.weights = weights;
  zrRunParallel<zrCurveApplyBody, zrSplitCurveRows>(job, cores);
}
