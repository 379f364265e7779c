/*
 * Sharpens a grey plane in two row-parallel passes that meet in one temporary plane.
 * zrAdaptiveSmoothRows fills tmp from src, and zrAdaptiveDetailRows then builds dst from tmp
 * alone, which is why dst may be src. Output pixels start from the smoothed value, so the
 * smoothing stays in the picture even where the curve gives no detail. A detail row reads tmp two
 * rows either side, so the smoothing has to be finished first.
 */
#include "filters/sharpen/adaptive_sharpening.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/parallel_splits.h"
#include "base/plane_checks.h"
#include "base/saturate.h"

namespace {

// Folds once about the edge sample: with n = 4, -2 gives 2 and 5 gives 1. The reach must stay
// below n, so a 5 x 5 window needs at least 3 rows and columns.
int mirror(int i, int n) {
  if (i < 0) return -i;
  if (i >= n) return 2 * n - 2 - i;
  return i;
}

using Kernel = float[5][5];

constexpr Kernel kVertical = {{-0.0556f, -0.1111f, 0.3333f, -0.1111f, -0.0556f},
                              {-0.1111f, -0.2222f, 0.6667f, -0.2222f, -0.1111f},
                              {-0.1667f, -0.3333f, 1.0f, -0.3333f, -0.1667f},
                              {-0.1111f, -0.2222f, 0.6667f, -0.2222f, -0.1111f},
                              {-0.0556f, -0.1111f, 0.3333f, -0.1111f, -0.0556f}};
constexpr Kernel kHorizontal = {{-0.0556f, -0.1111f, -0.1667f, -0.1111f, -0.0556f},
                                {-0.1111f, -0.2222f, -0.3333f, -0.2222f, -0.1111f},
                                {0.3333f, 0.6667f, 1.0f, 0.6667f, 0.3333f},
                                {-0.1111f, -0.2222f, -0.3333f, -0.2222f, -0.1111f},
                                {-0.0556f, -0.1111f, -0.1667f, -0.1111f, -0.0556f}};
constexpr Kernel kRising = {{-0.0556f, -0.1111f, -0.1667f, -0.2222f, 0.3333f},
                            {-0.0556f, -0.1111f, -0.3333f, 0.6667f, -0.1111f},
                            {-0.1111f, -0.2222f, 1.0f, -0.2222f, -0.1111f},
                            {-0.1111f, 0.6667f, -0.3333f, -0.1111f, -0.0556f},
                            {0.3333f, -0.2222f, -0.1667f, -0.1111f, -0.0556f}};
constexpr Kernel kFalling = {{0.3333f, -0.1111f, -0.1111f, -0.0556f, -0.0556f},
                             {-0.2222f, 0.6667f, -0.2222f, -0.1111f, -0.1111f},
                             {-0.1667f, -0.3333f, 1.0f, -0.3333f, -0.1667f},
                             {-0.1111f, -0.1111f, -0.2222f, 0.6667f, -0.2222f},
                             {-0.0556f, -0.0556f, -0.1111f, -0.1111f, 0.3333f}};

// The dead zone, the quarter-gain knees and the cap, tested in this order.
struct TransferCurve {
  float threshold;
  float sixth;
  float minusSixth;
  float minusThreshold;
  float belowCap;  // threshold - 48

  explicit TransferCurve(float t)
      : threshold(t),
        sixth(t / 6.0f),
        minusSixth(-(t / 6.0f)),
        minusThreshold(-t),
        belowCap(t + -48.0f) {}

  // With threshold 12, a response of 1 gives 0, 8 gives 2, 20 gives 8, and 60 is capped to 48 and
  // gives 36. The negative side mirrors this: -60 gives 12 - 48 = -36. The tests climb through d,
  // so each relies on the earlier ones having failed.
  float operator()(float d) const {
    if (d < -48.0f) return belowCap;
    if (d < minusThreshold) return d + threshold;
    if (d <= minusSixth) return 0.25f * d;
    if (d <= sixth) return 0.0f;
    if (d <= threshold) return 0.25f * d;
    return std::min(d, 48.0f) - threshold;
  }
};

}  // namespace

void zrAdaptiveSmoothRows(const ZRGrayImage* src, ZRGrayImage* tmp, int begin, int end) {
  const int width = src->width;
  const int height = src->height;
  for (int y = std::max(begin, 0); y < std::min(end, height); ++y) {
    const uint8_t* rows[3] = {src->row(mirror(y - 1, height)), src->row(y),
                              src->row(mirror(y + 1, height))};
    uint8_t* out = tmp->row(y);
    for (int x = 0; x < width; ++x) {
      const int columns[3] = {mirror(x - 1, width), x, mirror(x + 1, width)};
      float sum = 0.0f;
      for (int dy = 0; dy < 3; ++dy) {
        for (int dx = 0; dx < 3; ++dx) {
          // The nine weights add up to 0.9999 and the sum is truncated, so a flat 100 gives 99.99
          // and is stored as 99.
          const float weight = dy == 1 && dx == 1 ? 0.9111f : 0.0111f;
          sum += static_cast<float>(rows[dy][columns[dx]]) * weight;
        }
      }
      out[x] = zrTruncToByte(sum);
    }
  }
}

void zrAdaptiveDetailRows(const ZRGrayImage* tmp, ZRGrayImage* dst, float gain, float threshold,
                          int begin, int end) {
  const int width = tmp->width;
  const int height = tmp->height;
  const TransferCurve curve(threshold);
  for (int y = std::max(begin, 0); y < std::min(end, height); ++y) {
    const uint8_t* rows[5];
    // These rows may belong to a neighbouring split; that works because this pass only reads tmp
    // and writes only its own rows of dst.
    for (int k = 0; k < 5; ++k) rows[k] = tmp->row(mirror(y + k - 2, height));
    uint8_t* out = dst->row(y);
    for (int x = 0; x < width; ++x) {
      int columns[5];
      for (int k = 0; k < 5; ++k) columns[k] = mirror(x + k - 2, width);
      float vertical = 0.0f, horizontal = 0.0f, rising = 0.0f, falling = 0.0f;
      for (int dy = 0; dy < 5; ++dy) {
        for (int dx = 0; dx < 5; ++dx) {
          const auto p = static_cast<float>(rows[dy][columns[dx]]);
          vertical += p * kVertical[dy][dx];
          horizontal += p * kHorizontal[dy][dx];
          rising += p * kRising[dy][dx];
          falling += p * kFalling[dy][dx];
        }
      }
      const float detail = curve(vertical) + curve(horizontal) + curve(rising) + curve(falling);
      // The sum is cut to an integer before the clamp: smoothed centre 100, detail 8 and gain 0.5
      // give 104.
      out[x] = zrClampToByte(zrTruncToInt(detail * gain + static_cast<float>(rows[2][x])));
    }
  }
}

void ZRAdaptiveImageSharpening(const ZRGrayImage* src, ZRGrayImage* dst, float gain,
                               float threshold, int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "ZRAdaptiveImageSharpening")) {
    return;
  }
  // Copying small planes keeps mirror within its limit: with a side of 2, index -2 would fold to
  // 2, outside the plane.
  if (src->width < 4 || src->height < 4) {
    zrCopyPlane(src, dst);
    return;
  }
  ZRGrayImage* tmp = zrTryCreateGrayImage(src->width, src->height);
  if (!tmp) {
    zrLogError("Memory allocation failed: ZRAdaptiveImageSharpening");
    return;
  }
  {
    ZRParallel smoothing(threads, 2, false);
    smoothing.run(src->width, src->height, [src, tmp](const ZRParallelSplit& split) {
      zrAdaptiveSmoothRows(src, tmp, split.begin, split.end);
    });
  }
  {
    // Every row of tmp is complete before any row of dst is computed.
    ZRParallel sharpening(threads, 2, false);
    sharpening.run(src->width, src->height,
                   [dst, tmp, gain, threshold](const ZRParallelSplit& split) {
                     zrAdaptiveDetailRows(tmp, dst, gain, threshold, split.begin, split.end);
                   });
  }
  // tmp belongs to this function; the earlier returns leave before there is a plane to release.
  zrReleaseGrayImage(&tmp);
}
