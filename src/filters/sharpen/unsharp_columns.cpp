#include "filters/sharpen/unsharp_columns.h"

#include <algorithm>
#include <cstdlib>

#include "base/saturate.h"
#include "filters/sharpen/plane_checks.h"
#include "filters/sharpen/q10_fir.h"

namespace {

void linearColumns(const ZRGrayImage* A, ZRGrayImage* B, const ZRQ10Taps& taps, float strength,
                   int firstCol, int lastCol) {
  const int32_t gain = zrTruncToInt(strength * 256.0f);
  zrQ10UnsharpColumns(A, B, taps, firstCol, lastCol, [gain](int32_t sample, int32_t sum, int, int) {
    return zrLinearUnsharp(sample, sum, gain);
  });
}

void stepColumns(const ZRGrayImage* A, ZRGrayImage* B, const ZRQ10Taps& taps, float strength,
                 float noiseLevel, int firstCol, int lastCol) {
  const int32_t full = zrTruncToInt(strength * 256.0f);
  const int32_t half = zrTruncToInt(strength * 0.5f * 256.0f);
  const int32_t quarter = zrTruncToInt(strength * 0.25f * 256.0f);
  const int32_t lowLimit = zrTruncToInt(noiseLevel * 0.75f);
  const int32_t highLimit = zrTruncToInt(noiseLevel * 1.5f);
  const int height = A->height;
  const int r = taps.radius;
  zrQ10UnsharpColumns(A, B, taps, firstCol, lastCol, [&](int32_t sample, int32_t sum, int, int y) {
    int32_t gain = full;
    if (y >= r && y < height - r) {
      const int32_t detail = std::abs(sample - (sum >> 10));
      gain = detail <= lowLimit ? quarter : detail <= highLimit ? half : full;
    }
    return zrLinearUnsharp(sample, sum, gain);
  });
}

void tableColumns(const ZRGrayImage* A, ZRGrayImage* B, float strength, float noiseLevel,
                  int firstCol, int lastCol) {
  ZRSharpenGainTable table;
  zrBuildPlainGainTable(table.entries + ZRSharpenGainTable::kReach, ZRSharpenGainTable::kReach,
                        strength, noiseLevel, 255.0f);
  const int32_t linear = zrTruncToInt(strength * 256.0f);
  const int height = A->height;
  zrQ10UnsharpColumns(A, B, kSmoothTaps, firstCol, lastCol,
                      [&](int32_t sample, int32_t sum, int, int y) {
                        if (y < 2 || y >= height - 2) return zrLinearUnsharp(sample, sum, linear);
                        return std::clamp(sample + table.at(4 * sample - (sum >> 8)), 0, 255);
                      });
}

void runColumns(void (*body)(ZRColumnBandJob*), const ZRColumnBandJob& job, int threads,
                const char* caller) {
  if (!zrCheckPlanePair(job.rowPassed, static_cast<const ZRGrayImage*>(job.image), caller)) return;
  if (threads > 1) {
    zrRunBody<zrSplitColumnBands>(body, job, threads);
  } else {
    ZRColumnBandJob whole = job;
    body(&whole);
  }
}

ZRColumnBandJob columnJob(const ZRGrayImage* A, ZRGrayImage* B, float strength, float noiseLevel,
                          const ZRGrayImage* weights = nullptr, int flag = 0) {
  return {A, B, A ? A->width - 1 : -1, 0, strength, noiseLevel, flag, weights};
}

}  // namespace

void zrUnsharpLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                          float, int firstCol, int lastCol) {
  linearColumns(A, B, kLowpassTaps, strength, firstCol, lastCol);
}
void zrUnsharpGaussQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength, float,
                                        int firstCol, int lastCol) {
  linearColumns(A, B, kGaussTaps, strength, firstCol, lastCol);
}
void zrUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                         float, int firstCol, int lastCol) {
  linearColumns(A, B, kSmoothTaps, strength, firstCol, lastCol);
}
void zrUnsharpSoftQ10Columns3TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength, float,
                                       int firstCol, int lastCol) {
  linearColumns(A, B, kSoftTaps, strength, firstCol, lastCol);
}
void zrStepUnsharpLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                              float noiseLevel, int firstCol, int lastCol) {
  stepColumns(A, B, kLowpassTaps, strength, noiseLevel, firstCol, lastCol);
}
void zrStepUnsharpGaussQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                            float noiseLevel, int firstCol, int lastCol) {
  stepColumns(A, B, kGaussTaps, strength, noiseLevel, firstCol, lastCol);
}
void zrStepUnsharpTriQ10Columns3TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                          float noiseLevel, int firstCol, int lastCol) {
  stepColumns(A, B, kTriTaps, strength, noiseLevel, firstCol, lastCol);
}
void zrTableUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                              float noiseLevel, int firstCol, int lastCol) {
  tableColumns(A, B, strength, noiseLevel, firstCol, lastCol);
}

void zrUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* c) {
  zrUnsharpLowpassQ10Columns7TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first,
                                       c->last);
}
void zrUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* c) {
  zrUnsharpGaussQ10Columns5TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first,
                                     c->last);
}
void zrUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* c) {
  zrUnsharpSmoothQ10Columns5TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first,
                                      c->last);
}
void zrUnsharpSoftQ10Columns3TapBody(ZRColumnBandJob* c) {
  zrUnsharpSoftQ10Columns3TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first,
                                    c->last);
}
void zrStepUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* c) {
  zrStepUnsharpLowpassQ10Columns7TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel,
                                           c->first, c->last);
}
void zrStepUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* c) {
  zrStepUnsharpGaussQ10Columns5TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel,
                                         c->first, c->last);
}
void zrStepUnsharpTriQ10Columns3TapBody(ZRColumnBandJob* c) {
  zrStepUnsharpTriQ10Columns3TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first,
                                       c->last);
}
void zrTableUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* c) {
  zrTableUnsharpSmoothQ10Columns5TapKernel(c->rowPassed, c->image, c->strength, c->noiseLevel,
                                           c->first, c->last);
}

void zrUnsharpLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                    float noiseLevel, int threads) {
  runColumns(zrUnsharpLowpassQ10Columns7TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrUnsharpLowpassQ10Columns7Tap");
}
void zrUnsharpGaussQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                  float noiseLevel, int threads) {
  runColumns(zrUnsharpGaussQ10Columns5TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrUnsharpGaussQ10Columns5Tap");
}
void zrUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                   float noiseLevel, int threads) {
  runColumns(zrUnsharpSmoothQ10Columns5TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrUnsharpSmoothQ10Columns5Tap");
}
void zrUnsharpSoftQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                 float noiseLevel, int threads) {
  runColumns(zrUnsharpSoftQ10Columns3TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrUnsharpSoftQ10Columns3Tap");
}
void zrStepUnsharpLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                        float noiseLevel, int threads) {
  runColumns(zrStepUnsharpLowpassQ10Columns7TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrStepUnsharpLowpassQ10Columns7Tap");
}
void zrStepUnsharpGaussQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, int threads) {
  runColumns(zrStepUnsharpGaussQ10Columns5TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrStepUnsharpGaussQ10Columns5Tap");
}
void zrStepUnsharpTriQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                    float noiseLevel, int threads) {
  runColumns(zrStepUnsharpTriQ10Columns3TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrStepUnsharpTriQ10Columns3Tap");
}
void zrTableUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                        float noiseLevel, int threads) {
  runColumns(zrTableUnsharpSmoothQ10Columns5TapBody, columnJob(A, B, strength, noiseLevel), threads,
             "zrTableUnsharpSmoothQ10Columns5Tap");
}
void zrMaskedUnsharpSmoothQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                         float noiseLevel, const ZRGrayImage* weights, int flag,
                                         int threads) {
  runColumns(zrMaskedUnsharpSmoothQ10Columns5TapBody,
             columnJob(A, B, strength, noiseLevel, weights, flag), threads,
             "zrMaskedUnsharpSmoothQ10Columns5Tap");
}
void zrMaskedUnsharpFlatQ10Columns5Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                       float noiseLevel, const ZRGrayImage* weights, int flag,
                                       int threads) {
  runColumns(zrMaskedUnsharpFlatQ10Columns5TapBody,
             columnJob(A, B, strength, noiseLevel, weights, flag), threads,
             "zrMaskedUnsharpFlatQ10Columns5Tap");
}
void zrMaskedUnsharpWideQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                       float noiseLevel, const ZRGrayImage* weights, int flag,
                                       int threads) {
  runColumns(zrMaskedUnsharpWideQ10Columns7TapBody,
             columnJob(A, B, strength, noiseLevel, weights, flag), threads,
             "zrMaskedUnsharpWideQ10Columns7Tap");
}
void zrMaskedUnsharpBoxQ10Columns9Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, const ZRGrayImage* weights, int flag,
                                      int threads) {
  runColumns(zrMaskedUnsharpBoxQ10Columns9TapBody,
             columnJob(A, B, strength, noiseLevel, weights, flag), threads,
             "zrMaskedUnsharpBoxQ10Columns9Tap");
}
void zrMaskedUnsharpTriQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, const ZRGrayImage* weights, int threads) {
  runColumns(zrMaskedUnsharpTriQ10Columns3TapBody, columnJob(A, B, strength, noiseLevel, weights),
             threads, "zrMaskedUnsharpTriQ10Columns3Tap");
}
