/*
 * Turns, mirrors and resizes grey planes. Each parallel operation checks its planes, packs them
 * with a row range into a job, and gives zrRunParallel a row body and a splitter that narrows the
 * range. Quarter turns need a separate destination, while half turns and mirrors swap bytes in
 * place. zrCropRotateResizeGray chains the steps, holding the crop and its turned copy in scratch
 * so that the image's own buffer can take the result.
 */
#include "image/gray_geometry.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "image/box_blur.h"
#include "image/int_and_rgb_images.h"

namespace {

// Every step falls this far short of the exact one.
constexpr double kStepShortfall = 1e-8;
constexpr float kPrefilterRatio = 3.0f;
constexpr int32_t kPrefilterExtraWindow = 5;

void reverseRow(uint8_t* row, int32_t width) { std::reverse(row, row + width); }

// One call finishes two rows, so y must stay below height / 2. A second visit from the other side
// would undo the swap, and a middle row would be exchanged with itself twice over and end
// unchanged.
void swapRowsReversed(ZRGrayImage& image, int32_t y) {
  uint8_t* top = image.row(y);
  uint8_t* bottom = image.row(image.height - 1 - y);
  for (int32_t x = 0; x < image.width; ++x) std::swap(top[x], bottom[image.width - 1 - x]);
}

// Each source row fills one destination column, so different rows never write the same byte. The
// destination's stride is taken as h; its own sizes are not read. Clockwise, pixel (2, 0) of a 3 x
// 2 source goes to offset 2 * 2 + 1 = 5.
void quarterRows(const ZRGrayRotateJob& job, bool clockwise) {
  const ZRGrayImage& src = *job.src;
  const int32_t w = src.width, h = src.height;
  for (int32_t y = std::max(job.first, 0); y < std::min(job.end, h); ++y) {
    const uint8_t* in = src.row(y);
    for (int32_t x = 0; x < w; ++x) {
      if (clockwise) {
        job.dst->data[static_cast<ptrdiff_t>(x) * h + (h - 1 - y)] = in[x];
      } else {
        job.dst->data[static_cast<ptrdiff_t>(w - 1 - x) * h + y] = in[x];
      }
    }
  }
}

void rows90(const ZRGrayRotateJob& job) { quarterRows(job, true); }
void rows270(const ZRGrayRotateJob& job) { quarterRows(job, false); }

// The range counts row pairs, y with height - 1 - y, so bands of different pairs touch different
// rows of the one buffer. The middle row of an odd height is left to the caller.
void rows180(const ZRGrayRotateJob& job) {
  ZRGrayImage image = *job.src;
  image.data = const_cast<uint8_t*>(job.src->data);  // The half turn's job works in place.
  for (int32_t y = std::max(job.first, 0); y < std::min(job.end, image.height / 2); ++y) {
    swapRowsReversed(image, y);
  }
}

void splitRowsFloat(int part, int parts, bool, ZRGrayRotateJob& copy) {
  zrSplitRowsFloat(part, parts, 0, &copy);
}

bool usable(const ZRGrayImage* plane) {
  return plane && plane->data && plane->width > 0 && plane->height > 0;
}

// ---- Bilinear resize ----

struct Sampling {
  double stepX;
  double stepY;
  double startX;
  double startY;
  // Columns from this one to the row's end take the last source column instead of a computed
  // position.
  int32_t exactColumns;
};

// The width ratio alone picks the mode for both axes, even if the height changes the other way.
// Narrowing 8 columns to 4 gives step 2, start 0.5 and 4 exact columns; widening 4 to 7 gives step
// 3 / 6 = 0.5, start 0 and 3 / 0.5 + 1 = 7 exact columns.
Sampling samplingFor(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  const double ratio = static_cast<double>(dw) / sw;
  Sampling sampling{};
  if (ratio <= 1.0) {
    sampling.stepX = static_cast<double>(sw) / dw;
    sampling.stepY = static_cast<double>(sh) / dh;
    sampling.startX = sampling.stepX / 2 - 0.5;
    sampling.startY = sampling.stepY / 2 - 0.5;
    sampling.exactColumns = zrTruncToInt(ratio * sw);
  } else {
    // One source column or one destination row has nothing to span: the step is 0 there.
    sampling.stepX = sw > 1 ? static_cast<double>(sw - 1) / (dw - 1) : 0.0;
    sampling.stepY = dh > 1 ? static_cast<double>(sh - 1) / (dh - 1) : 0.0;
    sampling.exactColumns = sw > 1 ? zrTruncToInt((sw - 1) / sampling.stepX + 1) : dw;
  }
  // The shortfall comes off last, so the starts and the column count rest on the exact steps. A
  // step of 0 turns slightly negative here, and the clamps in resizeRows hold its positions at 0.
  sampling.stepX -= kStepShortfall;
  sampling.stepY -= kStepShortfall;
  sampling.exactColumns = std::clamp(sampling.exactColumns, 0, dw);
  return sampling;
}

void resizeRows(const ZRGrayResizeJob& job) {
  const ZRGrayImage& src = *job.src;
  ZRGrayImage& dst = *job.dst;
  const int32_t sw = src.width, sh = src.height, dw = dst.width;
  const Sampling sampling = samplingFor(sw, sh, dw, dst.height);
  const ptrdiff_t dstStride = ptrdiff_t{dw} + job.rowPadding;
  const double lastRow = sh - 1, lastColumn = sw - 1;
  double sy = sampling.startY + sampling.stepY * job.first;
  for (int32_t y = job.first; y < job.end; ++y, sy += sampling.stepY) {
    // At the last row the fraction is 0 and the lower neighbour is the same row, so nothing beyond
    // the plane is read.
    const double rowAt = std::clamp(sy, 0.0, lastRow);
    const int32_t iy = zrTruncToInt(rowAt);
    const int32_t fy = zrTruncToInt((rowAt - iy) * 256);
    const uint8_t* upper = src.row(iy);
    const uint8_t* lower = src.row(std::min(iy + 1, sh - 1));
    uint8_t* out = dst.data + y * dstStride;
    double sx = sampling.startX;
    for (int32_t x = 0; x < sampling.exactColumns; ++x, sx += sampling.stepX) {
      const double columnAt = std::clamp(sx, 0.0, lastColumn);
      const int32_t ix = zrTruncToInt(columnAt);
      const int32_t right = std::min(ix + 1, sw - 1);
      const double f = columnAt - ix;
      const int32_t fx = zrTruncToInt(f * 65536);
      const int32_t fxy = zrTruncToInt(f * fy * 256);
      // The weights add up to 65536 however fx and fxy were truncated, because both cancel in the
      // sum, so a flat area keeps its value. With f = 0.5 and fy = 128, fx is 32768, fxy is 16384
      // and each weight is 16384: pixels 10, 20, 30, 40 give (1638400 + 32768) >> 16 = 25.
      const int64_t value = int64_t{65536 - 256 * fy - fx + fxy} * upper[ix] +
                            int64_t{fx - fxy} * upper[right] + int64_t{256 * fy - fxy} * lower[ix] +
                            int64_t{fxy} * lower[right];
      out[x] = static_cast<uint8_t>((value + 32768) >> 16);
    }
    const auto edge = static_cast<uint8_t>(
        ((65536 - 256 * fy) * upper[sw - 1] + 256 * fy * lower[sw - 1] + 32768) >> 16);
    std::fill(out + sampling.exactColumns, out + dw, edge);
    std::memset(out + dw, 0, static_cast<size_t>(std::max(job.rowPadding, 0)));
  }
}

void splitResizeRows(int part, int parts, bool, ZRGrayResizeJob& copy) {
  zrSplitResizeRows(part, parts, 0, &copy);
}

}  // namespace

void zrSplitRowsFloat(int32_t part, int32_t parts, int32_t /*pooled*/, ZRGrayRotateJob* copy) {
  const ZRSpan span = zrFloatShare(part, parts, copy->first,
                                   static_cast<float>(copy->end - copy->first), copy->total);
  copy->first = span.first;
  copy->end = span.end;
}

// The share is cut from the destination's full height; the first and end that the job arrives with
// are ignored and overwritten.
void zrSplitResizeRows(int32_t part, int32_t parts, int32_t /*pooled*/, ZRGrayResizeJob* copy) {
  const ZRSpan span = zrEvenShare(part, parts, {0, copy->dst->height});
  copy->first = span.first;
  copy->end = span.end;
}

void zrRotateGray90Rows(ZRGrayRotateJob* copy) { rows90(*copy); }
void zrRotateGray270Rows(ZRGrayRotateJob* copy) { rows270(*copy); }
void zrRotateGray180Rows(ZRGrayRotateJob* copy) { rows180(*copy); }
void zrResizeGrayBilinearRows(ZRGrayResizeJob* copy) { resizeRows(*copy); }

void zrRotateGray90(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores) {
  if (!usable(src) || !dst || !dst->data) return;
  zrRunParallel<rows90, splitRowsFloat>(ZRGrayRotateJob{src, dst, 0, src->height, src->height},
                                        cores);
}

void zrRotateGray270(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores) {
  if (!usable(src) || !dst || !dst->data) return;
  zrRunParallel<rows270, splitRowsFloat>(ZRGrayRotateJob{src, dst, 0, src->height, src->height},
                                         cores);
}

// With height 5, pairs is 2: rows 0 and 4 and rows 1 and 3 trade places, and row 2 is reversed on
// its own. A single row has no pairs and is only reversed.
void zrRotateGray180(ZRGrayImage* image, int32_t cores) {
  if (!usable(image)) return;
  const int32_t pairs = image->height / 2;
  zrRunParallel<rows180, splitRowsFloat>(ZRGrayRotateJob{image, nullptr, 0, pairs, pairs}, cores);
  if (image->height % 2 == 1) reverseRow(image->row(pairs), image->width);
}

void zrRotateGray180InPlace(ZRGrayImage* image) {
  if (!usable(image)) return;
  for (int32_t y = 0; y < image->height / 2; ++y) swapRowsReversed(*image, y);
  if (image->height % 2 == 1) reverseRow(image->row(image->height / 2), image->width);
}

void zrRotateGrayImage(ZRGrayImage* image, int32_t angle, uint8_t* scratch, int32_t cores) {
  if (!usable(image)) return;
  if (angle == 180) {
    zrRotateGray180(image, cores);
    return;
  }
  if ((angle != 90 && angle != 270) || !scratch) return;
  ZRGrayImage turned{image->height, image->width, scratch};
  (angle == 90 ? zrRotateGray90 : zrRotateGray270)(image, &turned, cores);
  std::memcpy(image->data, scratch, image->area());
  image->width = turned.width;
  image->height = turned.height;
}

void zrMirrorGrayImage(ZRGrayImage* image) {
  if (!image || !image->data || image->height < 1) return;
  for (int32_t y = 0; y < image->height; ++y) reverseRow(image->row(y), image->width);
}

void zrMirrorGrayImageHalves(ZRGrayImage* image) { zrMirrorGrayImage(image); }

void zrResizeGrayBilinear(const ZRGrayImage* src, ZRGrayImage* dst, int32_t, int32_t rowPadding,
                          int32_t cores) {
  if (!usable(src) || !usable(dst)) return;
  // A negative padding must become 0 here, because resizeRows adds it to the row stride.
  const ZRGrayResizeJob job{src, dst, std::max(rowPadding, 0), 0, dst->height};
  if (cores > 1) {
    zrRunParallel<resizeRows, splitResizeRows>(job, cores);
  } else {
    resizeRows(job);
  }
}

void zrCropRotateResizeGray(const ZRRect* rect, ZRGrayImage* image, int32_t angle, int32_t outWidth,
                            int32_t outHeight, uint8_t* scratch, int32_t cores) {
  if (!rect || !usable(image) || !scratch || rect->x0 < 0 || rect->y0 < 0 || rect->x1 < rect->x0 ||
      rect->y1 < rect->y0 || rect->x1 >= image->width || rect->y1 >= image->height) {
    return;
  }
  ZRGrayImage copy{rect->width(), rect->height(), scratch};
  zrCopyGrayRect(image, &copy, rect);
  const ZRGrayImage* source = &copy;
  // The turned copy starts one full image area into scratch; the crop is never larger than the
  // image, so the two cannot overlap.
  ZRGrayImage turned{copy.height, copy.width, scratch + image->area()};
  switch (angle) {
    case 0:
      break;
    case 180:
      zrRotateGray180(&copy, cores);
      break;
    case 90:
    case 270:
      (angle == 90 ? zrRotateGray90 : zrRotateGray270)(&copy, &turned, cores);
      source = &turned;
      // The requested sizes turn with the picture: 64 x 32 asked for at 90 degrees leaves a 32 x
      // 64 image.
      std::swap(outWidth, outHeight);
      break;
    default:
      return;
  }
  // The record takes its new size before the resize, which reads the destination's size from it.
  // The pixels still needed are in scratch by now.
  image->width = outWidth;
  image->height = outHeight;
  zrResizeGrayBilinear(source, image, 0, 0, cores);
}

int32_t zrDownscaleYUV420Planes(const ZRGrayImage* srcY, const ZRGrayImage* srcU,
                                const ZRGrayImage* srcV, ZRGrayImage* dstY, ZRGrayImage* dstU,
                                ZRGrayImage* dstV, int32_t cores) {
  int32_t result = 0;
  if (usable(srcY) && usable(dstY)) {
    const float ratio = static_cast<float>(srcY->width) / static_cast<float>(dstY->width);
    // Only the luma widths decide, and a ratio of exactly 3 is not blurred. From 1920 to 480
    // columns the ratio is 4 and the window 4 + 5 = 9.
    if (ratio > kPrefilterRatio) {
      ZROwnedPlane<uint8_t> vertical, blurred;
      if (vertical.allocate(srcY->width, srcY->height) &&
          blurred.allocate(srcY->width, srcY->height)) {
        const int32_t window = zrTruncToInt(ratio) + kPrefilterExtraWindow;
        zrBoxBlurVertical(srcY, &vertical, window, cores);
        zrBoxBlurHorizontal(&vertical, &blurred, window, cores);
        zrResizeNearest<uint8_t>(blurred, *dstY);
      } else {
        result = 1;
      }
    } else {
      zrResizeNearest<uint8_t>(*srcY, *dstY);
    }
  }
  if (usable(srcU) && usable(dstU)) zrResizeNearest<uint8_t>(*srcU, *dstU);
  if (usable(srcV) && usable(dstV)) zrResizeNearest<uint8_t>(*srcV, *dstV);
  return result;
}
