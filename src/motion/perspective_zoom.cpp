/*
 * Renders a window of the output plane through a perspective matrix that leads from output to
 * source positions. The direct paths walk the output grid, locate each point in the source and
 * then mix neighbours or copy a pixel pair; points outside become zero. For 640 x 480 YUYV the
 * located pairs can instead be stored in one of two static tables and replayed on later frames, so
 * the tables must be built before the remap and again whenever matrix or window change.
 */
#include "motion/perspective_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/saturate.h"

namespace {

// Shared by all callers without a lock, so building must not overlap a remap. Until the first
// build all entries are 0 and each output pair would copy the first source pair.
int32_t remapTableA[kVgaRemapEntries];
int32_t remapTableB[kVgaRemapEntries];

struct Position {
  bool inside;
  int32_t ix, iy;
  float sx, sy;
};

// The source position of grid point (x, y); w = 0 counts as 1.
Position locate(const ZRTransform3x3& m, float x, float y, int32_t width, int32_t height) {
  float w = m.m[6] * x + m.m[7] * y + m.m[8];
  if (w == 0) w = 1;
  const float sx = (m.m[0] * x + m.m[1] * y + m.m[2]) / w;
  const float sy = (m.m[3] * x + m.m[4] * y + m.m[5]) / w;
  Position p = {false, zrTruncToInt(sx), zrTruncToInt(sy), sx, sy};
  // The upper limits leave room for the neighbour at ix + 1 and iy + 1: at width 640 the last
  // accepted column is 638. Infinite and NaN positions are turned down explicitly.
  p.inside = std::isfinite(sx) && std::isfinite(sy) && p.ix >= 0 && p.ix < width - 1 && p.iy >= 0 &&
             p.iy < height - 1;
  return p;
}

// Visits the output grid: the window's width over W output pixels, one step for both axes.
template <class Visit>
void walkGrid(int32_t width, int32_t height, int32_t x0, int32_t x1, int32_t y0, float perStep,
              int32_t columns, Visit visit) {
  // The width alone sets the step, so the picture keeps its proportions and the window's lower
  // edge plays no part. A window from 160 to 480 on 640 pixels gives 0.5, and 480 rows then span
  // 240 source rows.
  const float step = static_cast<float>(x1 - x0) / static_cast<float>(width);
  float y = static_cast<float>(y0);
  for (int32_t row = 0; row < height; ++row, y += step) {
    float x = static_cast<float>(x0);
    // perStep is the number of output pixels per visit: 1 for single pixels, 2 for YUYV pairs.
    for (int32_t column = 0; column < columns; ++column, x += perStep * step)
      visit(row, column, x, y);
  }
}

float areaOf(int32_t width, int32_t height, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // 64-bit products keep large sizes from overflowing. A 320 x 240 window of a 640 x 480 frame
  // gives 0.25.
  return static_cast<float>(int64_t{x1 - x0} * (y1 - y0)) /
         static_cast<float>(int64_t{width} * height);
}

// Channels of the interleaved layouts; between -1 and 0 a square still counts as inside and the
// mix extrapolates, so the value is limited to the sample's range.
template <class Sample, int Channels, int Stored>
void zoomInterleaved(const Sample* src, Sample* dst, int32_t width, int32_t height,
                     const ZRTransform3x3& matrix, int32_t x0, int32_t x1, int32_t y0) {
  if (width < 1 || height < 1) return;
  // The complement is computed as int and cast back, which gives 255 for bytes and 65535 for
  // 16-bit samples.
  constexpr float kMost = static_cast<float>(static_cast<Sample>(~Sample{0}));
  walkGrid(
      width, height, x0, x1, y0, 1.0f, width, [&](int32_t row, int32_t column, float x, float y) {
        Sample* out = dst + (int64_t{row} * width + column) * Stored;
        const Position p = locate(matrix, x, y, width, height);
        for (int c = 0; c < Channels; ++c) {
          if (!p.inside) {
            out[c] = 0;
            continue;
          }
          // Truncation towards zero makes this negative just left of the frame: sx = -0.5 gives ix
          // = 0 and fx = -0.5, so the weights are 1.5 and -0.5. Samples 200 and 10 then mix to
          // 295, which the clamp brings to 255.
          const float fx = p.sx - static_cast<float>(p.ix);
          const float fy = p.sy - static_cast<float>(p.iy);
          const auto at = [&](int32_t dx, int32_t dy) {
            return static_cast<float>(src[(int64_t{p.iy + dy} * width + p.ix + dx) * Stored + c]);
          };
          const float v = (1 - fx) * (1 - fy) * at(0, 0) + fx * (1 - fy) * at(1, 0) +
                          (1 - fx) * fy * at(0, 1) + fx * fy * at(1, 1);
          out[c] = static_cast<Sample>(zrTruncToUint(std::clamp(v, 0.0f, kMost)));
        }
        // Applies to four-byte pixels only, and to those outside the source as well, which become
        // opaque black.
        if constexpr (Stored > Channels) out[Channels] = 255;
      });
}

// The even column of the pixel pair that holds x (two's complement: -1 gives -2).
int32_t evenColumn(int32_t ix) { return ix & ~1; }

}  // namespace

int32_t zrPerspectiveZoomRgb48(const uint16_t* src, uint16_t** output, int32_t width,
                               int32_t height, int32_t* outWidth, int32_t* outHeight,
                               const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                               int32_t y1, float* areaRatio) {
  *outWidth = width;
  *outHeight = height;
  // A buffer passed in is used as it is and must hold width * height * 6 bytes. One made here
  // comes from malloc and goes to the caller.
  if (!*output) {
    // Like every buffer of the library, one that passes 2^31 bytes is refused.
    const int64_t bytes = int64_t{width} * height * 6;
    // The product is taken in 64 bits so that the test sees its true value: 20000 x 20000 needs
    // 2400000000 bytes and is refused.
    const bool fits = bytes > 0 && bytes <= INT32_MAX;
    *output = fits ? static_cast<uint16_t*>(std::malloc(static_cast<size_t>(bytes))) : nullptr;
    // The output sizes are already set on this return, the area ratio is not.
    if (!*output) return 66;
  }
  zoomInterleaved<uint16_t, 3, 3>(src, *output, width, height, *matrix, x0, x1, y0);
  *areaRatio = areaOf(width, height, x0, x1, y0, y1);
  return 0;
}

int32_t zrPerspectiveZoomRgb24(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                               int32_t* outWidth, int32_t* outHeight, const ZRTransform3x3* matrix,
                               int32_t x0, int32_t x1, int32_t y0, int32_t y1, float* areaRatio) {
  *outWidth = width;
  *outHeight = height;
  zoomInterleaved<uint8_t, 3, 3>(src, dst, width, height, *matrix, x0, x1, y0);
  *areaRatio = areaOf(width, height, x0, x1, y0, y1);
  return 0;
}

int32_t zrPerspectiveZoomRgba32(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                int32_t* outWidth, int32_t* outHeight, const ZRTransform3x3* matrix,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1, float* areaRatio) {
  *outWidth = width;
  *outHeight = height;
  zoomInterleaved<uint8_t, 3, 4>(src, dst, width, height, *matrix, x0, x1, y0);
  *areaRatio = areaOf(width, height, x0, x1, y0, y1);
  return 0;
}

void zrPerspectiveZoomYuyv(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                           const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                           int32_t y1, float* areaRatio) {
  *areaRatio = areaOf(width, height, x0, x1, y0, y1);
  if (width < 2 || height < 1) return;
  // Rows hold whole pairs only, so an odd last column has no storage: width 641 gives 1280 bytes
  // per row.
  const int64_t stride = int64_t{width / 2} * 4;
  walkGrid(width, height, x0, x1, y0, 2.0f, width / 2,
           [&](int32_t row, int32_t pair, float x, float y) {
             uint8_t* out = dst + row * stride + int64_t{pair} * 4;
             const Position p = locate(*matrix, x, y, width, height);
             const int32_t even = evenColumn(p.ix);
             // Both pairs of the mix must lie in the row.
             if (!p.inside || even < 0 || even + 3 >= width - (width & 1)) {
               std::memset(out, 0, 4);
               return;
             }
             const float fy = p.sy - static_cast<float>(p.iy);
             const uint8_t* upper = src + p.iy * stride + int64_t{even / 2} * 4;
             const uint8_t* lower = upper + stride;
             // Luma samples of both rows at columns even .. even + 3, and the chroma of both pairs.
             const auto luma = [&](int32_t column) {
               // Luma sits in every second byte: columns 0, 1, 2, 3 are at offsets 0, 2, 4, 6.
               const int32_t offset = column / 2 * 4 + column % 2 * 2;
               return (1 - fy) * static_cast<float>(upper[offset]) +
                      fy * static_cast<float>(lower[offset]);
             };
             const auto chroma = [&](int32_t pairIndex, int32_t byte) {
               const int32_t offset = pairIndex * 4 + byte;
               return (1 - fy) * static_cast<float>(upper[offset]) +
                      fy * static_cast<float>(lower[offset]);
             };
             const int32_t local = p.ix - even;  // 0 or 1.
             const float fx = p.sx - static_cast<float>(p.ix);
             const float evenLuma = (1 - fx) * luma(local) + fx * luma(local + 1);
             // Only the pair's first pixel is located; the second is sampled one source column
             // further right whatever the zoom. With local at most 1, local + 2 stays within the
             // two pairs.
             const float oddLuma = (1 - fx) * luma(local + 1) + fx * luma(local + 2);
             // Chroma comes once per two columns, so its fraction is measured from the even column
             // in units of pairs. For sx = 5.5, even is 4, both luma values mix half and half
             // (columns 5 and 6, then 6 and 7), and half is 0.75.
             const float half = (p.sx - static_cast<float>(even)) / 2;
             out[0] = zrTruncToByte(evenLuma);
             out[1] = zrTruncToByte((1 - half) * chroma(0, 1) + half * chroma(1, 1));
             out[2] = zrTruncToByte(oddLuma);
             out[3] = zrTruncToByte((1 - half) * chroma(0, 3) + half * chroma(1, 3));
           });
}

void zrPerspectiveZoomYuyvNearest(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                                  const ZRTransform3x3* matrix, int32_t x0, int32_t x1, int32_t y0,
                                  int32_t y1, float* areaRatio) {
  *areaRatio = areaOf(width, height, x0, x1, y0, y1);
  if (width < 2 || height < 1) return;
  const int64_t stride = int64_t{width / 2} * 4;
  walkGrid(width, height, x0, x1, y0, 2.0f, width / 2,
           [&](int32_t row, int32_t pair, float x, float y) {
             uint8_t* out = dst + row * stride + int64_t{pair} * 4;
             const Position p = locate(*matrix, x, y, width, height);
             const int32_t even = evenColumn(p.ix);
             // A single pair is read here, so the right limit is looser than in the mixing
             // version.
             if (!p.inside || even < 0 || even / 2 >= width / 2) {
               std::memset(out, 0, 4);
               return;
             }
             // Copying the pair whole keeps luma and chroma in their places; a position in column
             // 7 therefore yields columns 6 and 7.
             std::memcpy(out, src + p.iy * stride + int64_t{even / 2} * 4, 4);
           });
}

void zrBuildYuyvVgaRemapTables(const ZRTransform3x3* first, const ZRTransform3x3* second,
                               int32_t x0, int32_t x1, int32_t y0) {
  for (int table = 0; table < 2; ++table) {
    const ZRTransform3x3& matrix = table == 0 ? *first : *second;
    // The first matrix fills the table that a nonzero selector picks in zrRemapYuyvVga, the second
    // the one for selector 0.
    int32_t* entries = table == 0 ? remapTableA : remapTableB;
    const float step = static_cast<float>(x1 - x0) / 640.0f;
    float y = static_cast<float>(y0);
    for (int32_t row = 0; row < 480; ++row, y += step) {
      float x = static_cast<float>(x0);
      // The same walk as walkGrid makes at 640 x 480 with two pixels per step. Indices run up to
      // 479 * 320 + 319 = 153599, which the tables must hold.
      for (int32_t pair = 0; pair < 320; ++pair, x += 2 * step) {
        const Position p = locate(matrix, x, y, 640, 480);
        const int32_t even = evenColumn(p.ix);
        // Tested here instead of through p.inside because no right neighbour is needed: column 639
        // is accepted as part of pair 638. Column -1 gives -2 and is turned down.
        const bool inside = std::isfinite(p.sx) && std::isfinite(p.sy) && p.iy >= 0 &&
                            p.iy <= 478 && even >= 0 && even <= 638;
        // Entries count pairs, not bytes: a position of (101.7, 10.2) gives 100 / 2 + 320 * 10 =
        // 3250. Points outside get 0 and so show the top left source pair instead of zeros.
        entries[row * 320 + pair] = inside ? even / 2 + 320 * p.iy : 0;
      }
    }
  }
}

// src and dst must be separate frames, since a pair may be read after its place in dst has been
// written.
void zrRemapYuyvVga(const uint8_t* src, uint8_t* dst, int32_t selector) {
  const int32_t* entries = selector != 0 ? remapTableA : remapTableB;
  for (int32_t i = 0; i < kVgaRemapEntries; ++i) {
    std::memcpy(dst + int64_t{i} * 4, src + int64_t{entries[i]} * 4, 4);
  }
}
