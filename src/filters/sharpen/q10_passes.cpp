/*
 * Runs single filter passes over a plane in three layers. A driver packs planes, range and extras
 * into a ZRRowBandJob, runPass checks the planes and hands the job with a body to zrRunBandPass,
 * and the body unpacks its band for a kernel. The plain kernels only choose taps for the two FIR
 * routines, while the masked ones work pixel by pixel and look up a block weight first. Kernels
 * take whole-plane coordinates, so a band gives the same pixels as a full run.
 */
#include "filters/sharpen/q10_passes.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "filters/sharpen/q10_fir.h"
#include "filters/sharpen/separable_filter.h"

namespace {

// The weight of a pixel's square block, the block side at least 1 and the indices kept inside.
struct BlockWeights {
  // Null when the image is absent or empty; every weight then reads as 0 and the masked passes
  // leave dst as it was.
  const ZRGrayImage* weights;
  int side;

  // The side comes from the widths alone and serves rows too: a plane 650 wide with 40 weights
  // gives 16. It is computed from the member weights, which must therefore stay declared before
  // it.
  BlockWeights(const ZRGrayImage* w, int planeWidth)
      : weights(w && w->data && w->width > 0 && w->height > 0 ? w : nullptr),
        side(weights ? std::max(planeWidth / weights->width, 1) : 1) {}

  // With side 16 and 40 columns, x = 645 falls in column 40 and is pulled back to 39. The cap of
  // 16 keeps the mixing share at or below 1.
  int32_t at(int x, int y) const {
    if (!weights) return 0;
    const int row = std::min(y / side, weights->height - 1);
    const int column = std::min(x / side, weights->width - 1);
    return std::min<int32_t>(weights->row(row)[column], 16);
  }
};

// Starts from 512, half of 1,024, to round to nearest. The taps sum to 1,024, so a flat row of 200
// gives (204,800 + 512) >> 10 = 200.
int32_t gaussRowValue(const uint8_t* row, int x, int width) {
  int32_t sum = 512;
  for (int j = -2; j <= 2; ++j)
    sum += kGaussTaps.taps[j + 2] * row[std::clamp(x + j, 0, width - 1)];
  return sum >> 10;
}

enum class Direction { kRows, kColumns };

// A pass whose last index is height - 1 for rows and width - 1 for columns.
ZRRowBandJob bandJob(const ZRGrayImage* src, ZRGrayImage* dst, Direction direction,
                     const ZRGrayImage* weights = nullptr, const int32_t* taps = nullptr) {
  const int32_t last = direction == Direction::kRows ? src->height - 1 : src->width - 1;
  // Filled by position: the weights must land in param2 and the taps in param6, where the bodies
  // read them.
  return {src, dst, weights, 0, last, 0, taps};
}

// Planes of different sizes are logged under the caller's name and nothing runs. The weights are
// not checked here; BlockWeights deals with those.
void runPass(void (*body)(ZRRowBandJob*), const ZRRowBandJob& job, int threads,
             bool temporaryOnNegative, const char* caller) {
  if (zrCheckPlanePair(job.src, job.dst, caller))
    zrRunBandPass(body, job, threads, temporaryOnNegative);
}

// The same numbers as kGaussTaps, as a plain array for the body that takes its taps through a
// pointer.
constexpr int32_t kGaussFive[5] = {101, 246, 330, 246, 101};

}  // namespace

// Reads exactly five values from taps, centre at index 2, and copies them before filtering.
void zrTapsQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, const int32_t* taps,
                             int firstRow, int lastRow) {
  zrQ10FilterRows(src, dst, zrFiveTaps(taps), firstRow, lastRow);
}
void zrTapsQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, const int32_t* taps,
                                int firstCol, int lastCol) {
  zrQ10FilterColumns(src, dst, zrFiveTaps(taps), firstCol, lastCol);
}
void zrSmoothQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstCol,
                                  int lastCol) {
  zrQ10FilterColumns(src, dst, kSmoothTaps, firstCol, lastCol);
}
void zrTriQ10Columns3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstCol,
                               int lastCol) {
  zrQ10FilterColumns(src, dst, kTriTaps, firstCol, lastCol);
}
void zrSoftQ10Rows3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow) {
  // The brightest case still fits a byte: (255 x 1,025 + 512) >> 10 = 255.
  zrQ10FilterRows(src, dst, kSoftTaps, firstRow, lastRow);
}

// Pixels of weight 0 are not written, so dst must already hold what they should show. src must be
// another plane, because each pixel reads two neighbours to its left that would already be
// filtered.
void zrMaskedGaussQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                    const ZRGrayImage* weights, int firstRow, int lastRow) {
  const BlockWeights blocks(weights, dst->width);
  const int width = src->width;
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    for (int x = 0; x < width; ++x) {
      if (blocks.at(x, y) != 0)
        dst->row(y)[x] = static_cast<uint8_t>(gaussRowValue(src->row(y), x, width));
    }
  }
}

// dst is an input as well: its present value is the unfiltered share of the mix, so running the
// pass twice blends twice. Only columns firstCol to lastCol are read or written, which keeps
// column bands independent.
void zrMaskedGaussQ10Columns5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                       const ZRGrayImage* weights, int firstCol, int lastCol) {
  const BlockWeights blocks(weights, dst->width);
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, src->width - 1);
  for (int y = 0; y < src->height; ++y) {
    for (int x = firstCol; x <= lastCol; ++x) {
      const int32_t m = blocks.at(x, y);
      if (m == 0) continue;
      // zrQ10ColumnSum returns the bare sum, so the rounding half is added here.
      const int32_t filtered = (zrQ10ColumnSum(src, kGaussTaps, x, y) + 512) >> 10;
      // Weight 4 gives w = 0.25, and a dst value of 100 with a filtered 140 becomes 75 + 35 = 110.
      // Weight 16 replaces the pixel entirely.
      const float w = static_cast<float>(m) * 0.0625f;
      const float mixed =
          (1.0f - w) * static_cast<float>(dst->row(y)[x]) + w * static_cast<float>(filtered);
      dst->row(y)[x] = zrTruncToByte(mixed);
    }
  }
}

void zrTapsQ10Rows5TapBody(ZRRowBandJob* c) {
  zrTapsQ10Rows5TapKernel(c->src, c->dst, c->param6, c->first, c->last);
}
// For column passes, first and last count columns instead of rows.
void zrTapsQ10Columns5TapBody(ZRRowBandJob* c) {
  zrTapsQ10Columns5TapKernel(c->src, c->dst, c->param6, c->first, c->last);
}
// Kernels that need nothing beyond planes and a range go through zrBandBody; those with taps or
// weights are unpacked by hand.
void zrSmoothQ10Columns5TapBody(ZRRowBandJob* copy) {
  zrBandBody<zrSmoothQ10Columns5TapKernel>(copy);
}
void zrTriQ10Columns3TapBody(ZRRowBandJob* copy) { zrBandBody<zrTriQ10Columns3TapKernel>(copy); }
void zrMaskedGaussQ10Rows5TapBody(ZRRowBandJob* c) {
  zrMaskedGaussQ10Rows5TapKernel(c->src, c->dst, c->param2, c->first, c->last);
}
void zrMaskedGaussQ10Columns5TapBody(ZRRowBandJob* c) {
  zrMaskedGaussQ10Columns5TapKernel(c->src, c->dst, c->param2, c->first, c->last);
}

void zrTriQ10Rows3Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrTriQ10Rows3TapBody, bandJob(src, dst, Direction::kRows), threads, false,
          "zrTriQ10Rows3Tap");
}
void zrTriQ10Columns3Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrTriQ10Columns3TapBody, bandJob(src, dst, Direction::kColumns), threads, false,
          "zrTriQ10Columns3Tap");
}
void zrGaussQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  // The job carries only a pointer to this local array, so the bands must be done with it before
  // this function returns.
  int32_t taps[5];
  std::copy(std::begin(kGaussFive), std::end(kGaussFive), taps);
  runPass(zrTapsQ10Rows5TapBody, bandJob(src, dst, Direction::kRows, nullptr, taps), threads, false,
          "zrGaussQ10Rows5Tap");
}
void zrSmoothQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrSmoothQ10Rows5TapBody, bandJob(src, dst, Direction::kRows), threads, true,
          "zrSmoothQ10Rows5Tap");
}
void zrFlatQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrFlatQ10Rows5TapBody, bandJob(src, dst, Direction::kRows), threads, false,
          "zrFlatQ10Rows5Tap");
}
void zrWideQ10Rows7Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrWideQ10Rows7TapBody, bandJob(src, dst, Direction::kRows), threads, false,
          "zrWideQ10Rows7Tap");
}
void zrBoxQ10Rows9Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrBoxQ10Rows9TapBody, bandJob(src, dst, Direction::kRows), threads, false,
          "zrBoxQ10Rows9Tap");
}
void zrSmoothQ10Columns5Tap(const ZRGrayImage* src, ZRGrayImage* dst, int threads) {
  runPass(zrSmoothQ10Columns5TapBody, bandJob(src, dst, Direction::kColumns), threads, true,
          "zrSmoothQ10Columns5Tap");
}
void zrMaskedGaussQ10Rows5Tap(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                              int threads) {
  runPass(zrMaskedGaussQ10Rows5TapBody, bandJob(src, dst, Direction::kRows, weights), threads,
          false, "zrMaskedGaussQ10Rows5Tap");
}
void zrMaskedGaussQ10Columns5Tap(const ZRGrayImage* src, ZRGrayImage* dst,
                                 const ZRGrayImage* weights, int threads) {
  runPass(zrMaskedGaussQ10Columns5TapBody, bandJob(src, dst, Direction::kColumns, weights), threads,
          false, "zrMaskedGaussQ10Columns5Tap");
}
