/*
 * Resamples image planes by walking the destination and mapping its pixels back into the source.
 * The single-threaded and crop warps mix four neighbours with float weights, the pooled
 * perspective ones with 8-bit fixed-point weights, and the nearest variants clamp the position and
 * copy one pixel. The parallel entry points pack a job over the whole row range, a splitter
 * narrows it to one part's rows, and a body fills those rows. Parts write separate rows and only
 * read the source, so source and destination must not overlap.
 */
#include "motion/homography_warp.h"

#include <algorithm>
#include <cmath>

#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"

namespace {

struct Sample {
  bool inside;
  int32_t ix, iy;
  float sx, sy;
};

// Maps a destination pixel to its source position and decides whether all four neighbours exist.
// Callers must check inside before using ix and iy, since those are also filled in for positions
// off the source.
Sample locate(const float* m, int32_t x, int32_t y, int32_t width, int32_t height) {
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  const float w = m[6] * fx + m[7] * fy + 1;
  Sample s = {false, 0, 0, 0, 0};
  // Leaves before the division, with inside still false.
  if (w == 0) return s;
  s.sx = (m[0] * fx + m[1] * fy + m[2]) / w;
  s.sy = (m[3] * fx + m[4] * fy + m[5]) / w;
  s.ix = zrTruncToInt(s.sx);
  s.iy = zrTruncToInt(s.sy);
  // The limit is width - 1 because the mix also reads column ix + 1 and row iy + 1: for a width of
  // 640, ix may be at most 638. A source one pixel wide or high therefore has no inside position.
  s.inside = std::isfinite(s.sx) && std::isfinite(s.sy) && s.ix >= 0 && s.ix < width - 1 &&
             s.iy >= 0 && s.iy < height - 1;
  return s;
}

// The float mix; just left of or above the source the square still counts as inside and the mix
// extrapolates, so it is limited to the sample's range.
template <class Value>
Value mixFloat(const Value* src, int64_t stride, const Sample& s) {
  const float fx = s.sx - static_cast<float>(s.ix);
  const float fy = s.sy - static_cast<float>(s.iy);
  const Value* p = src + s.iy * stride + s.ix;
  // The weights add up to 1. Example: fx 0.25 and fy 0 between 100 and 200 give 75 + 50 = 125. The
  // result is then truncated, not rounded.
  const float v =
      (1 - fx) * (1 - fy) * static_cast<float>(p[0]) + fx * (1 - fy) * static_cast<float>(p[1]) +
      (1 - fx) * fy * static_cast<float>(p[stride]) + fx * fy * static_cast<float>(p[stride + 1]);
  if constexpr (sizeof(Value) == 1) {
    return zrTruncToByte(v);
  } else {
    return zrTruncToInt(v);
  }
}

// Rows are taken as packed, with strides srcW and dstW. x0 and y0 shift the position given to the
// matrix, not the place written, so a window matches the same area of a full warp.
template <class Value>
void warpFloat(const Value* src, int32_t srcW, int32_t srcH, Value* dst, int32_t dstW, int32_t dstH,
               const float* matrix, int32_t x0, int32_t y0, Value fill) {
  for (int32_t j = 0; j < dstH; ++j) {
    Value* out = dst + int64_t{j} * dstW;
    for (int32_t i = 0; i < dstW; ++i) {
      const Sample s = locate(matrix, x0 + i, y0 + j, srcW, srcH);
      out[i] = s.inside ? mixFloat(src, srcW, s) : fill;
    }
  }
}

// 8-bit weights: c = ax ay >> 8 and the sum rounded to nearest.
struct FixedWeights {
  int32_t topLeft, topRight, bottomLeft, bottomRight;

  explicit FixedWeights(const Sample& s) {
    const int32_t ax = zrTruncToInt((s.sx - static_cast<float>(s.ix)) * 256);
    const int32_t ay = zrTruncToInt((s.sy - static_cast<float>(s.iy)) * 256);
    // The other weights are derived from c, so the four sum to exactly 256 whatever the shift
    // drops, and a flat area keeps its value. Example: fractions 0.5 and 0.25 give ax 128, ay 64
    // and c 32, hence weights 96, 96, 32 and 32.
    const int32_t c = (ax * ay) >> 8;
    topLeft = 256 - ax - ay + c;
    topRight = ax - c;
    bottomLeft = ay - c;
    bottomRight = c;
  }

  uint8_t mix(const uint8_t* p, int64_t stride) const {
    const int32_t v = (topLeft * p[0] + topRight * p[1] + bottomLeft * p[stride] +
                       bottomRight * p[stride + 1] + 128) >>
                      8;
    // Just left of or above the source, ax or ay is negative and so are some weights; the sum can
    // then leave 0 to 255 and needs the clamp.
    return zrClampToByte(v);
  }
};

}  // namespace

int32_t zrPerspectiveWarpGray(const ZRGrayImage* src, ZRGrayImage* dst, const float* matrix,
                              uint8_t fill) {
  warpFloat(src->data, src->width, src->height, dst->data, dst->width, dst->height, matrix, 0, 0,
            fill);
  return 0;
}

int32_t zrPerspectiveWarpInt(const ZRIntImage* src, ZRIntImage* dst, const float* matrix) {
  warpFloat(src->data, src->width, src->height, dst->data, dst->width, dst->height, matrix, 0, 0,
            int32_t{0});
  return 0;
}

// The unnamed parameter between x0 and y0 is ignored; a row offset passed in its place has no
// effect.
void zrPerspectiveCropWarpGray(const uint8_t* src, uint8_t* dst, int32_t srcW, int32_t srcH,
                               int32_t outW, int32_t outH, const float* matrix, int32_t x0, int32_t,
                               int32_t y0) {
  warpFloat(src, srcW, srcH, dst, outW, outH, matrix, x0, y0, uint8_t{0});
}

void zrPerspectiveCropWarpInt(const int32_t* src, int32_t* dst, int32_t srcW, int32_t srcH,
                              int32_t outW, int32_t outH, const float* matrix, int32_t x0, int32_t,
                              int32_t y0) {
  warpFloat(src, srcW, srcH, dst, outW, outH, matrix, x0, y0, int32_t{0});
}

// Replaces the job's full row range by this part's share, so a second call on the same job would
// cut the share again.
void zrSplitWarpRows(int part, int parts, bool, ZRPerspectiveWarpJob& job) {
  const ZRSpan rows = zrFloatShare(part, parts, {job.firstRow, job.endRow});
  job.firstRow = rows.first;
  job.endRow = rows.end;
}

void zrPerspectiveWarpGrayBody(const ZRPerspectiveWarpJob& job) {
  const ZRGrayImage& src = *job.src;
  const auto fill = static_cast<uint8_t>(job.fill);
  for (int32_t y = job.firstRow; y < job.endRow; ++y) {
    uint8_t* out = job.dst->row(y);
    for (int32_t x = 0; x < job.dst->width; ++x) {
      const Sample s = locate(job.matrix, x, y, src.width, src.height);
      out[x] = s.inside ? FixedWeights(s).mix(src.row(s.iy) + s.ix, src.width) : fill;
    }
  }
}

void zrPerspectiveWarpGrayPairBody(const ZRPerspectiveWarpJob& job) {
  const ZRGrayImage& srcA = *job.src;
  const auto fill = static_cast<uint8_t>(job.fill);
  // The second planes are read and written with the first ones' strides.
  const int32_t rowsB = srcA.width > 0 ? static_cast<int32_t>(job.srcB->area() / srcA.width) : 0;
  for (int32_t y = job.firstRow; y < job.endRow; ++y) {
    uint8_t* outA = job.dst->row(y);
    uint8_t* outB = job.dstB->data + int64_t{y} * job.dst->width;
    for (int32_t x = 0; x < job.dst->width; ++x) {
      // Limiting the height to the shorter plane keeps the 2 x 2 square inside both, so one
      // position test and one set of weights serve the two. Example: if B's area is 57600 and A is
      // 320 wide, B counts as 180 rows.
      const Sample s = locate(job.matrix, x, y, srcA.width, std::min(srcA.height, rowsB));
      if (!s.inside) {
        outA[x] = outB[x] = fill;
        continue;
      }
      const FixedWeights weights(s);
      const int64_t at = int64_t{s.iy} * srcA.width + s.ix;
      outA[x] = weights.mix(srcA.data + at, srcA.width);
      outB[x] = weights.mix(job.srcB->data + at, srcA.width);
    }
  }
}

void zrPerspectiveWarpGrayNearestBody(const ZRPerspectiveWarpJob& job) {
  const ZRGrayImage& src = *job.src;
  const float* m = job.matrix;
  for (int32_t y = job.firstRow; y < job.endRow; ++y) {
    uint8_t* out = job.dst->row(y);
    for (int32_t x = 0; x < job.dst->width; ++x) {
      const auto fx = static_cast<float>(x);
      const auto fy = static_cast<float>(y);
      const float w = m[6] * fx + m[7] * fy + 1;
      const float sx = (m[0] * fx + m[1] * fy + m[2]) / w;
      const float sy = (m[3] * fx + m[4] * fy + m[5]) / w;
      // Adding 0.5 before truncation picks the nearest column: 3.6 becomes 4. The clamp repeats
      // border pixels and needs a source of at least 1 x 1, which the launcher checks.
      const int32_t ix = std::clamp(zrTruncToInt(sx + 0.5f), 0, src.width - 1);
      const int32_t iy = std::clamp(zrTruncToInt(sy + 0.5f), 0, src.height - 1);
      out[x] = src.row(iy)[ix];
    }
  }
}

void zrPerspectiveWarpGrayParallel(const ZRGrayImage* src, ZRGrayImage* dst, const float* matrix,
                                   uint8_t fill, int32_t cores) {
  if (cores <= 1) {
    zrPerspectiveWarpGray(src, dst, matrix, fill);
    return;
  }
  zrRunParallel<zrPerspectiveWarpGrayBody, zrSplitWarpRows>(
      ZRPerspectiveWarpJob{src, dst, nullptr, nullptr, 0, dst->height, fill, matrix}, cores);
}

void zrPerspectiveWarpGrayPairParallel(const ZRGrayImage* srcA, const ZRGrayImage* srcB,
                                       ZRGrayImage* dstA, ZRGrayImage* dstB, const float* matrix,
                                       uint8_t fill, int32_t cores) {
  // The row count is capped by what the second destination holds at the first one's width, because
  // both are written with that stride. The inner max avoids a division by zero for an empty first
  // destination.
  zrRunParallel<zrPerspectiveWarpGrayPairBody, zrSplitWarpRows>(
      ZRPerspectiveWarpJob{
          srcA, dstA, srcB, dstB, 0,
          std::min(dstA->height, static_cast<int32_t>(dstB->area() / std::max(dstA->width, 1))),
          fill, matrix},
      std::max(cores, 2));
}

void zrPerspectiveWarpGrayNearestParallel(const ZRGrayImage* src, ZRGrayImage* dst,
                                          const float* matrix, int32_t cores) {
  // An empty source would give the clamp an upper bound of -1, so the destination is left
  // untouched.
  if (src->width < 1 || src->height < 1) return;
  zrRunParallel<zrPerspectiveWarpGrayNearestBody, zrSplitWarpRows>(
      ZRPerspectiveWarpJob{src, dst, nullptr, nullptr, 0, dst->height, 0, matrix},
      std::max(cores, 1));
}

void zrSplitWarpRowsInt(int part, int parts, bool, ZRAffineWarpJob& job) {
  const ZRSpan rows = zrEvenShare(part, parts, {job.firstRow, job.endRow});
  job.firstRow = rows.first;
  job.endRow = rows.end;
}

void zrAffineWarpGrayNearestBody(const ZRAffineWarpJob& job) {
  // Also keeps the step computation from dividing by zero.
  if (job.xEnd <= job.x0) return;
  const ZRGrayImage& src = *job.src;
  const ZRTransform3x3& m = *job.matrix;
  const auto mapped = [&](int32_t x, int32_t y, float* px, float* py) {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    *px = m.m[0] * fx + m.m[1] * fy + m.m[2];
    *py = m.m[3] * fx + m.m[4] * fy + m.m[5];
  };
  for (int32_t y = job.firstRow; y < job.endRow; ++y) {
    float px, py, qx, qy;
    mapped(job.x0, y, &px, &py);
    // xEnd is one past the last pixel, so the difference spans exactly xEnd - x0 steps. With m0 =
    // 0.5 and columns 0 to 99, the ends map to 0 and 50 and the step is 0.5.
    mapped(job.xEnd, y, &qx, &qy);
    const auto stepX = static_cast<float>(static_cast<double>(qx - px) / (job.xEnd - job.x0));
    const auto stepY = static_cast<float>(static_cast<double>(qy - py) / (job.xEnd - job.x0));
    // The rounding half is added once at the row's start and carried along by the steps, so the
    // loop only truncates. As the steps accumulate in single precision, starting at another x0 may
    // round some pixels differently; splitting by rows does not, since every row starts afresh.
    float sx = px + 0.5f;
    float sy = py + 0.5f;
    uint8_t* out = job.dst->row(y);
    for (int32_t x = job.x0; x < job.xEnd; ++x) {
      const int32_t ix = std::clamp(zrTruncToInt(sx), 0, src.width - 1);
      const int32_t iy = std::clamp(zrTruncToInt(sy), 0, src.height - 1);
      out[x] = src.row(iy)[ix];
      sx += stepX;
      sy += stepY;
    }
  }
}

int32_t zrAffineWarpGrayNearestParallel(const ZRGrayImage* src, ZRGrayImage* dst,
                                        const ZRTransform3x3* matrix, int32_t cores) {
  if (src->width < 1 || src->height < 1) return 0;
  // The destination has the source's size; a smaller one is filled as far as it reaches.
  const ZRAffineWarpJob job = {
      src, dst, matrix, 0, 0, std::min(src->width, dst->width), std::min(src->height, dst->height)};
  // The job covers columns and rows from 0 up to the smaller of the two sizes; destination pixels
  // beyond that keep their old values.
  zrRunParallel<zrAffineWarpGrayNearestBody, zrSplitWarpRowsInt>(job, std::max(cores, 1));
  return 0;
}
