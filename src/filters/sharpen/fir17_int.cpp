/*
 * Smooths 32-bit planes along rows or columns with one table of taps, four samples at a time where
 * the vector loop fits and singly elsewhere. The entry points check the planes and run a shared
 * job type, whose first and last mean rows in one pass and columns in the other. Scalar and vector
 * steps round and wrap alike, so the place where a band or group ends does not alter a result. src
 * and dst must be separate planes, because later samples still read earlier inputs.
 */
#include "filters/sharpen/fir17_int.h"

#include <algorithm>

#include "base/simd.h"
#include "base/work_split.h"
#include "filters/sharpen/plane_checks.h"

// Flat values from 0 to 512 come back unchanged, while 513 comes back as 512 because the taps fall
// one short of 1,024.
const int32_t zrFir17Int[17] = {39, 46, 52, 58, 64, 69, 72, 74, 75, 74, 72, 69, 64, 58, 52, 46, 39};

namespace {

constexpr int kRadius = 8;
constexpr int kLanes = 4;

// The sum wraps as the vector lanes do, so an out-of-range sample gives one answer everywhere.
int32_t finish(uint32_t sum) { return static_cast<int32_t>(sum + 512u) >> 10; }

}  // namespace

void zrFir17IntQ10RowsKernel(const ZRIntImage* src, ZRIntImage* dst, int firstRow, int lastRow) {
  const int width = src->width;
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    const int32_t* in = src->row(y);
    int32_t* out = dst->row(y);
    const auto scalar = [&](int x) {
      uint32_t sum = 0;
      for (int j = -kRadius; j <= kRadius; ++j) {
        sum += static_cast<uint32_t>(zrFir17Int[j + kRadius]) *
               static_cast<uint32_t>(in[std::clamp(x + j, 0, width - 1)]);
      }
      return finish(sum);
    };
    int x = 0;
    for (; x < std::min(kRadius, width); ++x) out[x] = scalar(x);
    // A group reads columns x - 8 to x + 11, all of which must exist. At width 20 only columns 8
    // to 11 qualify, and 12 to 19 go to the scalar loop.
    for (; x + kLanes + kRadius <= width; x += kLanes) {
      // Starting at 512 builds the rounding in, so the plain shift below matches finish.
      int32x4_t sum = vdupq_n_s32(512);
      for (int j = -kRadius; j <= kRadius; ++j) {
        sum = vmlaq_n_s32(sum, vld1q_s32(in + x + j), zrFir17Int[j + kRadius]);
      }
      vst1q_s32(out + x, vshrq_n_s32(sum, 10));
    }
    for (; x < width; ++x) out[x] = scalar(x);
  }
}

void zrFir17IntQ10ColumnsKernel(const ZRIntImage* src, ZRIntImage* dst, int firstCol, int lastCol) {
  const int height = src->height;
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, src->width - 1);
  for (int y = 0; y < height; ++y) {
    // Clamping once per row spares the column loops any edge test. For y = 2 the first seven
    // entries all point to row 0.
    const int32_t* rows[2 * kRadius + 1];
    for (int j = -kRadius; j <= kRadius; ++j)
      rows[j + kRadius] = src->row(std::clamp(y + j, 0, height - 1));
    int32_t* out = dst->row(y);
    int x = firstCol;
    for (; x + kLanes <= lastCol + 1; x += kLanes) {
      int32x4_t sum = vdupq_n_s32(512);
      for (int j = 0; j <= 2 * kRadius; ++j)
        sum = vmlaq_n_s32(sum, vld1q_s32(rows[j] + x), zrFir17Int[j]);
      vst1q_s32(out + x, vshrq_n_s32(sum, 10));
    }
    for (; x <= lastCol; ++x) {
      uint32_t sum = 0;
      for (int j = 0; j <= 2 * kRadius; ++j) {
        sum += static_cast<uint32_t>(zrFir17Int[j]) * static_cast<uint32_t>(rows[j][x]);
      }
      out[x] = finish(sum);
    }
  }
}

void zrFir17IntQ10RowsBody(ZRRowBandJob32* copy) {
  zrFir17IntQ10RowsKernel(copy->src, copy->dst, copy->first, copy->last);
}

void zrFir17IntQ10ColumnsBody(ZRRowBandJob32* copy) {
  zrFir17IntQ10ColumnsKernel(copy->src, copy->dst, copy->first, copy->last);
}

int zrSplitIntBands(int part, int parts, int, ZRRowBandJob32* copy) {
  const ZRSpan band = zrInclusiveShare(part, parts, copy->last, 0);
  copy->first = band.first;
  // A last of -1 makes either kernel's loop end before its first step.
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

void zrFir17IntQ10Rows(const ZRIntImage* src, ZRIntImage* dst, int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRIntImage*>(dst), "zrFir17IntQ10Rows")) return;
  zrRunJob<zrFir17IntQ10RowsBody, zrSplitIntBands>(
      ZRRowBandJob32{src, dst, nullptr, 0, src->height - 1, 0, nullptr}, threads);
}

void zrFir17IntQ10Columns(const ZRIntImage* src, ZRIntImage* dst, int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRIntImage*>(dst), "zrFir17IntQ10Columns")) return;
  zrRunJob<zrFir17IntQ10ColumnsBody, zrSplitIntBands>(
      ZRRowBandJob32{src, dst, nullptr, 0, src->width - 1, 0, nullptr}, threads);
}
