/*
 * Smooths 8-bit planes, and sharpens one against its own low-pass, mostly as a pass along the rows
 * followed by a pass down the columns. The five-tap blurs take their taps from the caller or
 * derive them from a sigma, then run both passes in bands, with the scratch plane carrying the
 * result from one to the other. The seven-tap filters work in place through such a scratch plane
 * and take no thread count. A failed plane check ends a call before any pixel is written.
 */
#include "filters/sharpen/smoothing_filters.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "filters/sharpen/plane_checks.h"
#include "filters/sharpen/q10_fir.h"
#include "filters/sharpen/q10_passes.h"
#include "image/binomial_smoothing.h"
#include "image/row_band_job.h"

namespace {

void separablePasses(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp,
                     const int32_t* taps, int threads) {
  // Every band of the row pass has to be done before the columns start, since a column reads tmp
  // over the full height. After that src is no longer needed, which is what lets dst be src.
  const ZRRowBandJob rows{src, tmp, nullptr, 0, src->height - 1, 0, taps};
  zrRunJob<zrTapsQ10Rows5TapBody, zrSplitRowBands<ZRGrayImage>>(rows, threads);
  const ZRRowBandJob columns{tmp, dst, nullptr, 0, src->width - 1, 0, taps};
  zrRunJob<zrTapsQ10Columns5TapBody, zrSplitRowBands<ZRGrayImage>>(columns, threads);
}

bool checkThree(const ZRGrayImage* src, const ZRGrayImage* dst, const ZRGrayImage* tmp,
                const char* caller) {
  if (!zrCheckPlanePair(src, dst, caller) || !zrCheckPlanePair(src, tmp, caller)) return false;
  // Compares pixel pointers, so two plane structs over the same data are caught too; src equal to
  // dst is let through.
  if (tmp->data == src->data || tmp->data == dst->data) {
    zrLogError("%s: the scratch plane is one of the others", caller);
    return false;
  }
  return true;
}

constexpr double kDoubleTaps[7] = {0.070159, 0.131075, 0.190713, 0.216106,
                                   0.190713, 0.131075, 0.070159};

}  // namespace

void zrFilterImageFastHalf(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "zrFilterImageFastHalf")) {
    return;
  }
  const ZRRect whole{0, 0, src->width - 1, src->height - 1};
  zrSmooth3x3Weighted161Rect(src, dst, &whole, threads);
}

void zrGaussianTaps5(float sigma, int32_t taps[5]) {
  const float square = sigma * sigma;
  if (square == 0.0f) {
    std::fill(taps, taps + 5, 0);
    taps[2] = 1024;
    return;
  }
  const float scale = -1.0f / (square + square);
  float rowSums[5];
  for (int j = -2; j <= 2; ++j) {
    float sum = 0.0f;
    for (int i = -2; i <= 2; ++i) {
      const float exponent = scale * static_cast<float>(j * j + i * i);
      // A square so tiny that scale overflows to -infinity makes the centre exponent NaN, which
      // fails this test like the rest. All sums are then 0, and the taps end as 0, 0, 1024, 0, 0.
      sum += exponent > -20.0f ? std::exp(exponent) : 0.0f;
    }
    rowSums[j + 2] = sum;
  }
  float total = 0.0f;
  for (float sum : rowSums) total += sum;
  if (total == 0.0f) total = 1.0f;
  int32_t tapSum = 0;
  for (int j = 0; j < 5; ++j) {
    // Sigma 1 gives 55, 250, 412, 250, 55, which sum to 1,022; the centre then becomes 414, so
    // flat areas keep their level.
    taps[j] = zrTruncToInt(rowSums[j] / total * 1024.0f);
    tapSum += taps[j];
  }
  taps[2] += 1024 - tapSum;
}

void zrGaussianBlur5Tap(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp, float sigma,
                        int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "zrGaussianBlur5Tap")) return;
  // Tested before the scratch plane is checked, so tmp may be unusable here.
  if (sigma * sigma == 0.0f) {
    zrCopyPlane(src, dst);
    return;
  }
  if (!checkThree(src, dst, tmp, "zrGaussianBlur5Tap")) return;
  int32_t taps[5];
  zrGaussianTaps5(sigma, taps);
  separablePasses(src, dst, tmp, taps, threads);
}

void zrSeparableFilter5Tap(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* tmp,
                           const int32_t* taps, int threads) {
  if (!taps || !checkThree(src, dst, tmp, "zrSeparableFilter5Tap")) return;
  separablePasses(src, dst, tmp, taps, threads);
}

void zrLowpass7TapTruncating(ZRGrayImage* img, ZRGrayImage* tmp) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(tmp),
                        "zrLowpass7TapTruncating")) {
    return;
  }
  zrQ10FilterRows(img, tmp, kLowpassTaps, 0, img->height - 1, 0);
  zrQ10FilterColumns(tmp, img, kLowpassTaps, 0, img->width - 1, 0);
}

void zrUnsharp7TapDouble(ZRGrayImage* img, ZRGrayImage* tmp) {
  if (!zrCheckPlanePair(static_cast<const ZRGrayImage*>(img), static_cast<const ZRGrayImage*>(tmp),
                        "zrUnsharp7TapDouble")) {
    return;
  }
  const int width = img->width;
  const int height = img->height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = img->row(y);
    for (int x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int k = -3; k <= 3; ++k) sum += kDoubleTaps[k + 3] * in[std::clamp(x + k, 0, width - 1)];
      tmp->row(y)[x] = zrTruncToByte(sum);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double lowPass = 0.0;
      for (int k = -3; k <= 3; ++k) {
        lowPass += kDoubleTaps[k + 3] * tmp->row(std::clamp(y + k, 0, height - 1))[x];
      }
      // The columns read only tmp, so img can be overwritten on the way. A sample of 100 over a
      // low-pass of 90.4 gives 109.6, stored as 109.
      const double sharpened = 2.0 * img->row(y)[x] - lowPass;
      img->row(y)[x] = zrTruncToByte(std::clamp(sharpened, 0.0, 255.0));
    }
  }
}
