/*
 * Finishes separable unsharp masks: A holds the row-passed plane, B the original samples, and each
 * pixel of B is replaced by itself plus a gained difference from the column low-pass of A. A
 * driver packs its arguments into a job, the two planes are checked, and the band runner calls a
 * body that unpacks the job for its kernel. The kernels here lead to one of three workers, which
 * differ in how they choose the gain: fixed, stepped by detail size, or looked up in a table. A is
 * only read and a pixel of B depends on no other pixel of B, so column bands can run side by side.
 */
#include "filters/sharpen/unsharp_columns.h"

#include <algorithm>
#include <cstdlib>

#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "filters/sharpen/q10_fir.h"

namespace {

// Sixteen interior pixels of a row: the column sums and the linear form in 32-bit lanes.
void linearGroup(const uint8_t* const rows[9], const ZRQ10Taps& taps, const uint8_t* sample,
                 uint8_t* out, int32_t gain) {
  int32x4_t sums[4] = {vdupq_n_s32(0), vdupq_n_s32(0), vdupq_n_s32(0), vdupq_n_s32(0)};
  // Bytes reach at most 255, so reading the widened 16-bit lanes as signed changes no value.
  const auto widen = [](uint8x16_t bytes, int32x4_t lanes[4]) {
    const int16x8_t low = vreinterpretq_s16_u16(zrWidenLow(bytes));
    const int16x8_t high = vreinterpretq_s16_u16(zrWidenHigh(bytes));
    lanes[0] = zrWidenLow(low);
    lanes[1] = zrWidenHigh(low);
    lanes[2] = zrWidenLow(high);
    lanes[3] = zrWidenHigh(high);
  };
  // Runs over 2 x radius + 1 rows; the nine row pointers limit the radius to 4.
  for (int j = 0; j <= 2 * taps.radius; ++j) {
    int32x4_t lanes[4];
    widen(vld1q_u8(rows[j]), lanes);
    for (int i = 0; i < 4; ++i) sums[i] = vmlaq_n_s32(sums[i], lanes[i], taps.taps[j]);
  }
  int32x4_t samples[4];
  widen(vld1q_u8(sample), samples);
  int32x4_t values[4];
  // The gain has 8 fraction bits and the column sum 10, hence the shifts by 8 and 18. Sample 120
  // over a low-pass of 100 (sum 102,400) at gain 128 gives 46,080 >> 8 = 180 less 13,107,200 >> 18
  // = 50, so 130, which is 120 plus half of 20. Each term is floored by itself, so merging the
  // shifts would change results. The outcome has to agree with zrLinearUnsharp, because one row
  // mixes both forms.
  for (int i = 0; i < 4; ++i) {
    values[i] = vsubq_s32(vshrq_n_s32(vmulq_n_s32(samples[i], gain + 256), 8),
                          vshrq_n_s32(vmulq_n_s32(sums[i], gain), 18));
  }
  // Up to the largest vector gain the values stay between about -8,200 and 8,500, so the step to
  // 16 bits loses nothing; the limit to 0..255 falls to the last narrowing.
  vst1q_u8(out, zrNarrowToBytes(zrNarrowToInt16(values[0], values[1]),
                                zrNarrowToInt16(values[2], values[3])));
}

// The linear form's products stay inside 32 bits up to this gain; beyond it every row takes the
// 64-bit scalar form.
constexpr int32_t kMaxVectorGain = 8192;

void linearColumns(const ZRGrayImage* A, ZRGrayImage* B, const ZRQ10Taps& taps, float strength,
                   int firstCol, int lastCol) {
  // Strength 1.5 becomes 384. A strength below 1/256 truncates to 0, which leaves the samples as
  // they are.
  const int32_t gain = zrTruncToInt(strength * 256.0f);
  const auto scalar = [gain](int32_t sample, int32_t sum, int, int) {
    return zrLinearUnsharp(sample, sum, gain);
  };
  const int height = A->height;
  const int r = taps.radius;
  // A range reaching past the plane is cut to it; if nothing remains, the loops below do not run.
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, A->width - 1);
  // At gain 8,192, a strength of 32, the largest sum of taps adding up to 1,025 gives 255 x 1,025
  // x 8,192 = 2,141,184,000, just under the 32-bit limit of 2,147,483,647. Taps with a larger
  // total would need a lower bound. With height at most 2r no row has all its taps inside the
  // plane, so there is nothing to do in groups.
  if (std::abs(gain) > kMaxVectorGain || height <= 2 * r) {
    zrQ10UnsharpColumns(A, B, taps, firstCol, lastCol, scalar);
    return;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* out = B->row(y);
    int x = firstCol;
    // Rows whose taps fold onto the edge, and the columns after the last whole group, go one by
    // one.
    if (y >= r && y < height - r) {
      const uint8_t* rows[9];
      // A group covers x to x + 15 and must end at lastCol or before, as the next column may
      // belong to another band. For columns 0 to 39 the groups start at 0 and 16, and 32 to 39 are
      // left to the loop below.
      for (; x + 16 <= lastCol + 1; x += 16) {
        for (int j = 0; j <= 2 * r; ++j) rows[j] = A->row(y + j - r) + x;
        // Input and output are the same sixteen bytes of B; linearGroup loads them before it
        // stores.
        linearGroup(rows, taps, out + x, out + x, gain);
      }
    }
    for (; x <= lastCol; ++x) {
      out[x] = static_cast<uint8_t>(zrLinearUnsharp(out[x], zrQ10ColumnSum(A, taps, x, y), gain));
    }
  }
}

// Picks one of three gains for each pixel from the size of its detail, then applies the same
// linear form as the fixed-gain kernels. Weak detail, more likely to be noise, is thus raised less
// than strong edges.
void stepColumns(const ZRGrayImage* A, ZRGrayImage* B, const ZRQ10Taps& taps, float strength,
                 float noiseLevel, int firstCol, int lastCol) {
  // Each gain is truncated from the strength by itself, so the smaller ones are not exact
  // fractions of the full one: strength 0.3 gives 76, 38 and 19.
  const int32_t full = zrTruncToInt(strength * 256.0f);
  const int32_t half = zrTruncToInt(strength * 0.5f * 256.0f);
  const int32_t quarter = zrTruncToInt(strength * 0.25f * 256.0f);
  // Noise level 10 gives the limits 7 and 15: a detail of 7 gets a quarter of the gain, 8 to 15
  // half, and 16 or more all of it.
  const int32_t lowLimit = zrTruncToInt(noiseLevel * 0.75f);
  const int32_t highLimit = zrTruncToInt(noiseLevel * 1.5f);
  const int height = A->height;
  const int r = taps.radius;
  zrQ10UnsharpColumns(A, B, taps, firstCol, lastCol, [&](int32_t sample, int32_t sum, int, int y) {
    int32_t gain = full;
    if (y >= r && y < height - r) {
      // The low-pass is floored to a whole level for this choice only; the sharpening below uses
      // the sum with its fraction bits.
      const int32_t detail = std::abs(sample - (sum >> 10));
      gain = detail <= lowLimit ? quarter : detail <= highLimit ? half : full;
    }
    return zrLinearUnsharp(sample, sum, gain);
  });
}

// Builds its gain table on each call, so every band has its own and shares nothing that is
// written. The taps are fixed to kSmoothTaps, whose radius of 2 the row test below relies on.
void tableColumns(const ZRGrayImage* A, ZRGrayImage* B, float strength, float noiseLevel,
                  int firstCol, int lastCol) {
  ZRSharpenGainTable table;
  // The builder gets a pointer to the middle entry, so that negative details index the entries
  // before it.
  zrBuildPlainGainTable(table.entries + ZRSharpenGainTable::kReach, ZRSharpenGainTable::kReach,
                        strength, noiseLevel, 255.0f);
  const int32_t linear = zrTruncToInt(strength * 256.0f);
  const int height = A->height;
  zrQ10UnsharpColumns(A, B, kSmoothTaps, firstCol, lastCol,
                      [&](int32_t sample, int32_t sum, int, int y) {
                        // In a plane of four rows or fewer every row counts as an edge row, and
                        // the table is not used.
                        if (y < 2 || y >= height - 2) return zrLinearUnsharp(sample, sum, linear);
                        // The index is the detail in quarter levels: shifting the sum by 8 instead
                        // of 10 keeps two fraction bits, matched by 4 x sample. Sample 120 over a
                        // low-pass of 100 gives 480 - 400 = 80. It runs from -1,020 to 1,020,
                        // which the table's reach has to cover.
                        return std::clamp(sample + table.at(4 * sample - (sum >> 8)), 0, 255);
                      });
}

// Planes that fail the check leave B untouched, and the caller gets no return value to tell.
void runColumns(void (*body)(ZRColumnBandJob*), const ZRColumnBandJob& job, int threads,
                const char* caller) {
  if (zrCheckPlanePair(job.rowPassed, static_cast<const ZRGrayImage*>(job.image), caller)) {
    zrRunColumnBandPass(body, job, threads);
  }
}

// The job is built before runColumns checks the planes, so a null A must not be dereferenced here;
// it gets the empty range 0 to -1 instead. In the initializer the last column comes before the
// first.
ZRColumnBandJob columnJob(const ZRGrayImage* A, ZRGrayImage* B, float strength, float noiseLevel,
                          const ZRGrayImage* weights = nullptr, int flag = 0) {
  return {A, B, A ? A->width - 1 : -1, 0, strength, noiseLevel, flag, weights};
}

}  // namespace

// The linear kernels leave the noise level unnamed but keep it in the signature, so that
// zrColumnBandBody can call every kernel the same way.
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

// The bodies bind a kernel at compile time as a template argument, which gives the band runner a
// plain function taking only the job.
void zrUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrUnsharpLowpassQ10Columns7TapKernel>(copy);
}
void zrUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrUnsharpGaussQ10Columns5TapKernel>(copy);
}
void zrUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrUnsharpSmoothQ10Columns5TapKernel>(copy);
}
void zrUnsharpSoftQ10Columns3TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrUnsharpSoftQ10Columns3TapKernel>(copy);
}
void zrStepUnsharpLowpassQ10Columns7TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrStepUnsharpLowpassQ10Columns7TapKernel>(copy);
}
void zrStepUnsharpGaussQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrStepUnsharpGaussQ10Columns5TapKernel>(copy);
}
void zrStepUnsharpTriQ10Columns3TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrStepUnsharpTriQ10Columns3TapKernel>(copy);
}
void zrTableUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrTableUnsharpSmoothQ10Columns5TapKernel>(copy);
}

// The linear drivers also put noiseLevel into the job, though their kernels ignore it.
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
// The masked drivers add weights and flag to the job. The check in runColumns covers A and B;
// weights are handed on as given.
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
// This variant takes no flag, so the body receives columnJob's default of 0.
void zrMaskedUnsharpTriQ10Columns3Tap(const ZRGrayImage* A, ZRGrayImage* B, float strength,
                                      float noiseLevel, const ZRGrayImage* weights, int threads) {
  runColumns(zrMaskedUnsharpTriQ10Columns3TapBody, columnJob(A, B, strength, noiseLevel, weights),
             threads, "zrMaskedUnsharpTriQ10Columns3Tap");
}
