/*
 * Completes a vertical seven-tap low-pass over a plane already filtered along its rows, then
 * rewrites the image in place from it. The entry point checks the planes and either runs the
 * kernel over the full width or gives the pool a job whose copies are narrowed to column bands.
 * Filter sums read A alone, so with A and B separate planes a rewritten pixel of B does not enter
 * a neighbour's sum.
 */
#include "filters/sharpen/detail_split.h"

#include <algorithm>

#include "base/saturate.h"
#include "filters/sharpen/plane_checks.h"
#include "filters/sharpen/q10_fir.h"
#include "filters/sharpen/separable_filter.h"

namespace {

// The column split of the separable family, on this job's range.
int splitDetailColumns(int part, int parts, int pooled, ZRDetailSplitJob* copy) {
  ZRColumnBandJob columns{};
  columns.last = copy->last;
  columns.first = copy->first;
  zrSplitColumnBands(part, parts, pooled, &columns);
  copy->first = columns.first;
  copy->last = columns.last;
  return copy->first;
}

}  // namespace

void zrDetailSplitLowpassQ10Columns7TapKernel(const ZRGrayImage* A, ZRGrayImage* B, ZRGrayImage* C,
                                              const ZRGrayImage* D, int firstCol, int lastCol) {
  const int height = A->height;
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, A->width - 1);
  for (int y = 0; y < height; ++y) {
    // A plane of six rows or fewer has edge rows only, so its weights play no part.
    const bool edgeRow = y < 3 || y >= height - 3;
    const uint8_t* weightRow = D->row(std::min(y / 2, D->height - 1));
    uint8_t* b = B->row(y);
    for (int x = firstCol; x <= lastCol; ++x) {
      const int32_t sum = zrQ10ColumnSum(A, kLowpassTaps, x, y);
      if (edgeRow) {
        const int32_t lowPass = sum >> 10;
        // C needs the old B, so it is written before the next line replaces B with the low-pass.
        C->row(y)[x] = zrClampToByte(2 * b[x] - lowPass);
        b[x] = static_cast<uint8_t>(lowPass);
      } else {
        const int32_t lowPass = (sum + 512) >> 10;
        const int32_t weight = weightRow[std::min(x / 2, D->width - 1)];
        // With B = 120, a low-pass of 100 and weight 3 this gives 100 + 20 x 3 x 0.5 = 130.
        const float value =
            static_cast<float>(lowPass) + static_cast<float>((b[x] - lowPass) * weight) * 0.5f;
        b[x] = zrClampToByte(zrTruncToInt(value));
      }
    }
  }
}

void zrDetailSplitLowpassQ10Columns7TapBody(ZRDetailSplitJob* copy) {
  zrDetailSplitLowpassQ10Columns7TapKernel(copy->rowPassed, copy->image, copy->boosted,
                                           copy->weights, copy->first, copy->last);
}

void zrDetailSplitLowpassQ10Columns7Tap(const ZRGrayImage* A, ZRGrayImage* B, ZRGrayImage* C,
                                        const ZRGrayImage* D, int threads) {
  constexpr const char* kName = "zrDetailSplitLowpassQ10Columns7Tap";
  if (!zrCheckPlanePair(A, static_cast<const ZRGrayImage*>(B), kName) ||
      !zrCheckPlanePair(A, static_cast<const ZRGrayImage*>(C), kName) || !zrCheckPlane(D, kName)) {
    return;
  }
  // The job declares last before first, hence width - 1 ahead of 0.
  const ZRDetailSplitJob job{A, B, C, D, A->width - 1, 0};
  if (threads > 1) {
    zrRunJob<zrDetailSplitLowpassQ10Columns7TapBody, splitDetailColumns>(job, threads);
  } else {
    zrDetailSplitLowpassQ10Columns7TapKernel(A, B, C, D, 0, A->width - 1);
  }
}
