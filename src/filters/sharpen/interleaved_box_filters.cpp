/*
 * Smooths images with running-sum box windows, for planes of two interleaved channels and for
 * single columns of 8-bit and 32-bit planes, and with a small 1-2-1 filter for packed RGB. The box
 * filters share one scheme: the window is made odd and fitted to the line, a sum slides along it,
 * and positions near the ends divide by the samples really inside. The parallel entry points check
 * the planes, then either call a kernel directly or split its inclusive row or column range into
 * bands, with a job struct carrying the arguments. Source and destination must be separate
 * buffers, because samples are read again after their outputs are written.
 */
#include "filters/sharpen/interleaved_box_filters.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "image/box_blur.h"

namespace {

// The odd window of a pass over `length` samples, never longer than the pass.
int oddWindow(int window, int length) { return std::max(std::min(window, length - 1), 0) | 1; }

// The reciprocal of n in 16.16, raised by one so that exact averages do not fall short. For n = 3
// it is 21846, and a sum of 30 gives 30 * 21846 >> 16 = 10, where 21845 would give 9.
int32_t fullWindowScale(int n) {
  return zrTruncToInt(1.0f + 1.0f / static_cast<float>(n) * 256.0f * 256.0f);
}

template <class Sum>
Sum endAverage(int64_t sum, int count) {
  // Rounds to nearest, while full windows are cut down: a sum of 11 over 3 samples gives 4 here
  // and 3 through the scale.
  const float value = 0.5f + 1.0f / static_cast<float>(count) * static_cast<float>(sum);
  return static_cast<Sum>(zrTruncToInt(value));
}

// One line of `length` samples `step` apart: out(i) from the running sum of its window.
template <class Sample, class Out>
void boxLine(const Sample* in, Out* out, int length, ptrdiff_t step, int n, int32_t scale,
             int64_t maxValue) {
  const int h = n / 2;
  int64_t sum = 0;
  // Starts with the window of sample 0, which has only its right half.
  for (int i = 0; i <= std::min(h, length - 1); ++i) sum += in[i * step];
  for (int i = 0; i < length; ++i) {
    // Position h already has a full window but is rounded like the ends. For length 7 and n = 5,
    // positions 0 to 2 and 5 to 6 come here with counts 3, 4, 5 and 4, 3.
    if (i <= h || i >= length - h) {
      const int count = std::min(i + h, length - 1) - std::max(i - h, 0) + 1;
      out[i * step] =
          static_cast<Out>(std::min<int64_t>(endAverage<int64_t>(sum, count), maxValue));
    } else {
      // The raised scale can overshoot in wide windows, hence the cap: with n = 1023 the scale is
      // 65, and a line of 255 would come out as 258.
      out[i * step] = static_cast<Out>(std::min<int64_t>(sum * scale >> 16, maxValue));
    }
    // Moves the window on by one; beyond either end there is nothing to add or remove.
    if (i + h + 1 < length) sum += in[(i + h + 1) * step];
    if (i - h >= 0) sum -= in[(i - h) * step];
  }
}

void smoothLine(const uint8_t* in, uint8_t* out, int length, ptrdiff_t step) {
  for (int i = 0; i < length; ++i) {
    // The end samples stand in for their missing neighbours.
    const int left = in[std::max(i - 1, 0) * step];
    const int right = in[std::min(i + 1, length - 1) * step];
    out[i * step] = static_cast<uint8_t>((left + 2 * in[i * step] + right + 2) >> 2);
  }
}

// The argument block of a banded pass over the indices 0 to last.
ZRRowBandJob bandJob(const ZRGrayImage* src, ZRGrayImage* dst, int window, int32_t last) {
  // The window travels in the field that the band functions read as param3, and last comes before
  // first in both job types.
  return {src, dst, nullptr, window, last, 0, nullptr};
}
ZRBoxBlur32Job bandJob(const ZRIntImage* src, ZRIntImage* dst, int window, int32_t last) {
  return {src, dst, window, last, 0};
}

enum class Axis { kRows, kColumns };

// One blur over every row (or every column): on the caller for threads <= 1, otherwise in bands on
// the pool.
template <Axis axis, auto Kernel, auto Band, auto Split, class Image>
void runBoxPass(const Image* src, Image* dst, int window, int threads, const char* caller) {
  if (!zrCheckPlanePair(src, static_cast<const Image*>(dst), caller)) return;
  const int32_t last = axis == Axis::kRows ? src->height - 1 : src->width - 1;
  // Zero and negative counts also run on the caller. Bands cover separate rows or columns, so no
  // two of them write the same sample.
  if (threads <= 1) {
    Kernel(src, dst, window, 0, last);
  } else {
    zrRunJob<Band, Split>(bandJob(src, dst, window, last), threads);
  }
}

}  // namespace

void zrSmooth3x3RGB(const uint8_t* src, uint8_t* dst, int height, int width) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  // Rows are taken as packed, three bytes a pixel with no padding.
  const ptrdiff_t stride = 3 * static_cast<ptrdiff_t>(width);
  ZRBuffer<uint8_t> previous, current;
  if (!previous.tryAllocate(stride) || !current.tryAllocate(stride)) {
    zrLogError("Memory allocation failed: zrSmooth3x3RGB");
    return;
  }
  for (int y = 0; y < height; ++y) {
    // Each channel is a line of its own, three bytes from sample to sample. A lone 255 becomes 64,
    // 128, 64 here, and the column pass then turns the 128 into 32, 64, 32.
    for (int c = 0; c < 3; ++c) smoothLine(src + y * stride + c, dst + y * stride + c, width, 3);
  }
  // Down the columns in place, the unfiltered row above and the current row kept in hand.
  std::memcpy(previous.data(), dst, stride);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dst + y * stride;
    std::memcpy(current.data(), row, stride);
    // The last row likewise acts as its own lower neighbour.
    const uint8_t* below = y + 1 < height ? row + stride : current.data();
    for (ptrdiff_t i = 0; i < stride; ++i) {
      row[i] = static_cast<uint8_t>((previous[i] + 2 * current[i] + below[i] + 2) >> 2);
    }
    // Keeps the unfiltered copy of this row for the next one, since dst now holds the filtered
    // values.
    previous.swap(current);
  }
}

void zrBoxBlurHorizontal2Ch(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstRow,
                            int lastRow) {
  const int width = src->width;
  const int n = oddWindow(window, width);
  const int32_t scale = fullWindowScale(n);
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    // The width counts pairs of samples, so a row takes 2 * width bytes.
    const uint8_t* in = src->data + 2 * static_cast<ptrdiff_t>(y) * width;
    uint8_t* out = dst->data + 2 * static_cast<ptrdiff_t>(y) * width;
    for (int channel = 0; channel < 2; ++channel) {
      if (n == 1) {
        for (int x = 0; x < width; ++x) out[2 * x + channel] = in[2 * x + channel];
      } else {
        boxLine(in + channel, out + channel, width, 2, n, scale, 255);
      }
    }
  }
}

void zrBoxBlurVertical2Ch(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstColumn,
                          int lastColumn) {
  const int width = src->width;
  const int height = src->height;
  firstColumn = std::max(firstColumn, 0);
  lastColumn = std::min(lastColumn, width - 1);
  if (firstColumn > lastColumn) return;
  ZRBuffer<int32_t> sums[2];
  // Indexed by the plane's column, so entries before firstColumn stay unused. On failure the
  // selected columns of dst are left unwritten.
  if (!sums[0].tryAllocate(lastColumn + 1) || !sums[1].tryAllocate(lastColumn + 1)) {
    zrLogError("Memory allocation failed: zrBoxBlurVertical2Ch");
    return;
  }
  const int n = oddWindow(window, height);
  const int h = n / 2;
  const int32_t scale = fullWindowScale(n);
  const ptrdiff_t stride = 2 * static_cast<ptrdiff_t>(width);
  const auto at = [&](const uint8_t* plane, int y, int x, int channel) {
    return plane[y * stride + 2 * x + channel];
  };
  for (int channel = 0; channel < 2; ++channel) {
    for (int x = firstColumn; x <= lastColumn; ++x) {
      int32_t sum = 0;
      for (int y = 0; y <= std::min(h, height - 1); ++y) sum += at(src->data, y, x, channel);
      sums[channel][x] = sum;
    }
  }
  // One sweep down the rows, all selected columns at a time.
  for (int y = 0; y < height; ++y) {
    // The same split between rounded ends and scaled middle as in boxLine, so both give equal
    // results for equal samples.
    const bool end = y <= h || y >= height - h;
    const int count = std::min(y + h, height - 1) - std::max(y - h, 0) + 1;
    for (int channel = 0; channel < 2; ++channel) {
      int32_t* columnSums = sums[channel].data();
      for (int x = firstColumn; x <= lastColumn; ++x) {
        const int64_t sum = columnSums[x];
        // With a window of 1 the sum is the sample itself.
        const int64_t value = n == 1 ? sum
                              : end  ? endAverage<int64_t>(sum, count)
                                     : sum * scale >> 16;
        dst->data[y * stride + 2 * x + channel] =
            static_cast<uint8_t>(std::min<int64_t>(value, 255));
        if (y + h + 1 < height) columnSums[x] += at(src->data, y + h + 1, x, channel);
        if (y - h >= 0) columnSums[x] -= at(src->data, y - h, x, channel);
      }
    }
  }
}

void zrBoxBlurHorizontal2ChBand(ZRRowBandJob* job) {
  zrBoxBlurHorizontal2Ch(job->src, job->dst, job->param3, job->first, job->last);
}

void zrBoxBlurVertical2ChBand(ZRRowBandJob* job) {
  zrBoxBlurVertical2Ch(job->src, job->dst, job->param3, job->first, job->last);
}

void zrBoxBlurHorizontal2ChParallel(const ZRGrayImage* src, ZRGrayImage* dst, int window,
                                    int threads) {
  runBoxPass<Axis::kRows, zrBoxBlurHorizontal2Ch, zrBoxBlurHorizontal2ChBand,
             zrSplitRowBands<ZRGrayImage>>(src, dst, window, threads,
                                           "zrBoxBlurHorizontal2ChParallel");
}

void zrBoxBlurVertical2ChParallel(const ZRGrayImage* src, ZRGrayImage* dst, int window,
                                  int threads) {
  runBoxPass<Axis::kColumns, zrBoxBlurVertical2Ch, zrBoxBlurVertical2ChBand,
             zrSplitRowBands<ZRGrayImage>>(src, dst, window, threads,
                                           "zrBoxBlurVertical2ChParallel");
}

void zrBoxBlurRows32Band(ZRBoxBlur32Job* job) {
  zrBoxBlurRows32(job->src, job->dst, job->window, job->first, job->last);
}

void zrBoxBlurColumns32Band(ZRBoxBlur32Job* job) {
  zrBoxBlurColumns32(job->src, job->dst, job->window, job->first, job->last);
}

int zrSplitBoxBlur32Bands(int part, int parts, int, ZRBoxBlur32Job* copy) {
  // Reads the whole range from copy->last before the lines below replace it with the band. A part
  // without indices gets last = -1, an empty inclusive range.
  const ZRSpan band = zrInclusiveShare(part, parts, copy->last, 1);
  copy->first = band.first;
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

void zrBoxBlurRows32Parallel(const ZRIntImage* src, ZRIntImage* dst, int window, int threads) {
  runBoxPass<Axis::kRows, zrBoxBlurRows32, zrBoxBlurRows32Band, zrSplitBoxBlur32Bands>(
      src, dst, window, threads, "zrBoxBlurRows32Parallel");
}

void zrBoxBlurColumns32Parallel(const ZRIntImage* src, ZRIntImage* dst, int window, int threads) {
  runBoxPass<Axis::kColumns, zrBoxBlurColumns32, zrBoxBlurColumns32Band, zrSplitBoxBlur32Bands>(
      src, dst, window, threads, "zrBoxBlurColumns32Parallel");
}

void zrBoxBlurColumnsRange(const ZRGrayImage* src, ZRGrayImage* dst, int window, int firstColumn,
                           int lastColumn) {
  const int height = src->height;
  const int n = oddWindow(window, height);
  const int32_t scale = fullWindowScale(n);
  for (int x = std::max(firstColumn, 0); x <= std::min(lastColumn, src->width - 1); ++x) {
    if (n == 1) {
      for (int y = 0; y < height; ++y) dst->row(y)[x] = src->row(y)[x];
    } else {
      // A column is a line whose samples lie one row width apart.
      boxLine(src->data + x, dst->data + x, height, src->width, n, scale, 255);
    }
  }
}

void zrBoxBlurColumns32Range(const ZRIntImage* src, ZRIntImage* dst, int window, int firstColumn,
                             int lastColumn) {
  const int height = src->height;
  const int n = oddWindow(window, height);
  const int32_t scale = fullWindowScale(n);
  for (int x = std::max(firstColumn, 0); x <= std::min(lastColumn, src->width - 1); ++x) {
    // Copied directly because the scale for n = 1 is 65537, which would turn a sample of 65536
    // into 65537.
    if (n == 1) {
      for (int y = 0; y < height; ++y) dst->row(y)[x] = src->row(y)[x];
    } else {
      boxLine(src->data + x, dst->data + x, height, src->width, n, scale, INT32_MAX);
    }
  }
}
