/*
 * Expands twelve sets of 15 knots into full 256-entry tables at compile time and applies one of
 * them to a YUV image. The call copies the chosen table, bends the copy by gamma if asked, and
 * passes it through a gain job to the parallel runner, so the shared tables stay unchanged.
 */
#include "tone/preset_curves.h"

#include <cmath>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "tone/curve_apply_job.h"
#include "tone/tone_gain.h"

namespace {

constexpr int kKnots = 15;
constexpr int kKnotLevels[kKnots] = {0,   8,   16,  32,  48,  64,  96, 128,
                                     160, 192, 208, 224, 240, 248, 255};

// The curves' outputs at kKnotLevels; between them the curves run straight.
constexpr uint8_t kKnotOutputs[kPresetCurveCount][kKnots] = {
    {0, 8, 16, 32, 48, 64, 96, 128, 160, 192, 208, 224, 240, 248, 255},
    {0, 3, 8, 24, 43, 64, 100, 132, 162, 192, 207, 222, 239, 247, 255},
    {0, 7, 15, 30, 45, 61, 94, 128, 162, 195, 211, 226, 241, 249, 255},
    {0, 7, 13, 28, 43, 59, 93, 128, 163, 197, 213, 228, 243, 249, 255},
    {0, 6, 12, 25, 40, 56, 91, 128, 165, 200, 216, 231, 244, 250, 255},
    {0, 5, 11, 23, 37, 53, 89, 128, 167, 203, 218, 233, 245, 251, 255},
    {0, 4, 9, 21, 35, 51, 88, 128, 169, 205, 221, 235, 246, 251, 255},
    {0, 4, 8, 19, 32, 48, 86, 128, 170, 208, 224, 237, 248, 252, 255},
    {0, 3, 7, 16, 30, 46, 84, 128, 172, 211, 226, 239, 249, 253, 255},
    {0, 2, 5, 14, 27, 43, 83, 128, 174, 213, 229, 241, 250, 253, 255},
    {0, 1, 4, 12, 24, 40, 81, 128, 175, 216, 232, 244, 252, 254, 255},
    {0, 1, 2, 10, 22, 38, 79, 128, 177, 218, 234, 246, 253, 255, 255},
};

constexpr std::array<std::array<uint8_t, 256>, kPresetCurveCount> interpolatePresets() {
  std::array<std::array<uint8_t, 256>, kPresetCurveCount> curves{};
  for (int c = 0; c < kPresetCurveCount; ++c) {
    for (int k = 0; k + 1 < kKnots; ++k) {
      const int x0 = kKnotLevels[k];
      const int x1 = kKnotLevels[k + 1];
      const int y0 = kKnotOutputs[c][k];
      const int y1 = kKnotOutputs[c][k + 1];
      // Both ends are included, so an inner knot is written by two segments; the formula gives
      // exactly the knot's output at either end, so they agree.
      for (int x = x0; x <= x1; ++x) {
        // Rounded to nearest in whole numbers: the outputs never fall, so the sum is positive.
        const int span = x1 - x0;
        // For curve 1 at level 4, between (0, 0) and (8, 3): (0 + 3 x 4 + 4) / 8 = 2, from an
        // exact 1.5.
        curves[c][x] = static_cast<uint8_t>((y0 * span + (y1 - y0) * (x - x0) + span / 2) / span);
      }
    }
  }
  return curves;
}

}  // namespace

constinit const std::array<std::array<uint8_t, 256>, kPresetCurveCount> ZRPresetCurves =
    interpolatePresets();

void zrApplyPresetCurve(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t index,
                        int32_t colourBoost, float gamma, int32_t cores) {
  if (index < 0 || index >= kPresetCurveCount) {
    zrLogError("zrApplyPresetCurve: no preset curve %d", index);
    return;
  }
  if (!zrCheckChromaBlocks(y, u, v, "zrApplyPresetCurve")) return;
  std::array<uint8_t, 256> curve = ZRPresetCurves[index];
  if (gamma != 1.0f) {
    for (uint8_t& entry : curve) {
      // Gamma acts on the curve's output, not its input: with gamma 2 an entry of 128 becomes
      // 64.25, stored as 64. A negative gamma sends entry 0 to infinity, which the next line turns
      // into 255.
      const float raised = 255.0f * std::pow(static_cast<float>(entry) / 255.0f, gamma);
      entry = raised >= 255.0f || std::isnan(raised) ? 255 : zrTruncToByte(raised);
    }
  }
  const ZRCurveApplyJob job = zrGainCurveJob(y, u, v, curve.data(), index, colourBoost, 1.0f);
  zrRunParallel<zrCurveApplyBody, zrSplitCurveRows>(job, cores);
}
