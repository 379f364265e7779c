#include "masks/grey_morphology.h"

#include <algorithm>

#include "base/log.h"
#include "base/memory.h"
#include "base/profile.h"
#include "base/simd.h"

namespace {

struct TakeMax {
  template <class Sample>
  static Sample pick(Sample a, Sample b) {
    return a > b ? a : b;
  }
  static uint8x16_t pick(uint8x16_t a, uint8x16_t b) { return vmaxq_u8(a, b); }
  static uint16x8_t pick(uint16x8_t a, uint16x8_t b) { return vmaxq_u16(a, b); }
};

struct TakeMin {
  template <class Sample>
  static Sample pick(Sample a, Sample b) {
    return a < b ? a : b;
  }
  static uint8x16_t pick(uint8x16_t a, uint8x16_t b) { return vminq_u8(a, b); }
  static uint16x8_t pick(uint16x8_t a, uint16x8_t b) { return vminq_u16(a, b); }
};

// The lanes of one vector, loaded and reversed.
uint8x16_t loadReversed(const uint8_t* samples) {
  const uint8x16_t halvesReversed = vrev64q_u8(vld1q_u8(samples));
  return vextq_u8(halvesReversed, halvesReversed, 8);
}
uint16x8_t loadReversed(const uint16_t* samples) {
  const uint16x8_t halvesReversed = vrev64q_u16(vld1q_u16(samples));
  return vextq_u16(halvesReversed, halvesReversed, 4);
}
uint8x16_t loadLanes(const uint8_t* samples) { return vld1q_u8(samples); }
uint16x8_t loadLanes(const uint16_t* samples) { return vld1q_u16(samples); }
void storeLanes(uint8_t* samples, uint8x16_t v) { vst1q_u8(samples, v); }
void storeLanes(uint16_t* samples, uint16x8_t v) { vst1q_u16(samples, v); }

template <class Sample>
bool overlaps(const Sample* a, ptrdiff_t aCount, const Sample* b, ptrdiff_t bCount) {
  const auto aStart = reinterpret_cast<uintptr_t>(a);
  const auto bStart = reinterpret_cast<uintptr_t>(b);
  return aStart < bStart + static_cast<uintptr_t>(bCount) * sizeof(Sample) &&
         bStart < aStart + static_cast<uintptr_t>(aCount) * sizeof(Sample);
}

// The block method. Block b serves outputs b k .. b k + k - 1; all their windows contain input e,
// the last input of the first output's window. bufA holds the extremes from e backwards and bufB
// those from e forwards, so each output is one comparison of the two.
template <class Extreme, class Sample>
void extremeLine(const Sample* src, ptrdiff_t srcStride, int32_t n, int32_t k, Sample* bufA,
                 Sample* bufB, Sample* dst, ptrdiff_t dstStride) {
  if (n < 1 || k < 1) return;
  constexpr int32_t kLanes = 16 / sizeof(Sample);
  const auto at = [&](int64_t position) {
    return src[std::clamp<int64_t>(position, 0, n - 1) * srcStride];
  };
  // The vector step writes whole groups straight from the buffers, so it needs a contiguous
  // output that neither buffer shares.
  const bool vectorOutput =
      dstStride == 1 && !overlaps(dst, n, bufA, k) && !overlaps(dst, n, bufB, k);
  for (int64_t blockStart = 0; blockStart < n; blockStart += k) {
    const int64_t e = blockStart + k - k / 2 - 1;
    if (e - (k - 1) >= 0 && e + (k - 1) < n) {
      // The whole span lies inside the line, as it does for most blocks.
      const Sample* centre = src + e * srcStride;
      bufA[0] = *centre;
      for (int32_t j = 1; j < k; ++j) bufA[j] = Extreme::pick(bufA[j - 1], centre[-j * srcStride]);
      bufB[0] = bufA[0];
      for (int32_t j = 1; j < k; ++j) bufB[j] = Extreme::pick(bufB[j - 1], centre[j * srcStride]);
    } else {
      bufA[0] = at(e);
      for (int32_t j = 1; j < k; ++j) bufA[j] = Extreme::pick(bufA[j - 1], at(e - j));
      bufB[0] = bufA[0];
      for (int32_t j = 1; j < k; ++j) bufB[j] = Extreme::pick(bufB[j - 1], at(e + j));
    }

    const auto count = static_cast<int32_t>(std::min<int64_t>(n - blockStart, k));
    int32_t j = 0;
    if (vectorOutput) {
      for (; j + kLanes <= count; j += kLanes) {
        storeLanes(dst + blockStart + j,
                   Extreme::pick(loadLanes(bufB + j), loadReversed(bufA + k - kLanes - j)));
      }
    }
    for (; j < count; ++j) {
      dst[(blockStart + j) * dstStride] = Extreme::pick(bufB[j], bufA[k - 1 - j]);
    }
  }
}

// The samples of each row that the column passes take at once.
constexpr int32_t kColumnChunk = 256;

// One row's worth of a chunk: out = pick(a, b), lane group by lane group.
template <class Extreme, class Sample>
void pickRow(const Sample* a, const Sample* b, Sample* out, int32_t width) {
  constexpr int32_t kLanes = 16 / sizeof(Sample);
  // Unrolled whole, the loop runs out of registers on ARMv7 and reloads its bounds.
#pragma GCC unroll 2
  for (int32_t c = 0; c < width; c += kLanes) {
    storeLanes(out + c, Extreme::pick(loadLanes(a + c), loadLanes(b + c)));
  }
}

// The block method down `columns` columns at once, walking the rows: the same comparisons as
// extremeLine, with rows in place of samples, over chunks of up to kColumnChunk columns whose
// running extremes are kept a row at a time. The outputs of a block are held back until the next
// block has read its rows, so dst may be src shifted by a column (the in-place pass): no row is
// read after it was written. Columns beyond the last whole vector go one by one.
template <class Extreme, class Sample>
void extremeColumns(const Sample* src, Sample* dst, ptrdiff_t stride, int32_t n, int32_t columns,
                    int32_t k, Sample* bufA, Sample* bufB, Sample* lanes) {
  if (n < 1 || k < 1 || columns < 1) return;
  constexpr int32_t kLanes = 16 / sizeof(Sample);
  const int32_t vectorColumns = columns / kLanes * kLanes;
  for (int32_t x = 0; x < vectorColumns; x += kColumnChunk) {
    const int32_t width = std::min(kColumnChunk, vectorColumns - x);
    const ptrdiff_t rows = static_cast<ptrdiff_t>(k) * width;
    Sample* backward = lanes;
    Sample* forward = lanes + rows;
    Sample* pending = lanes + 2 * rows;
    const auto rowAt = [&](int64_t position) {
      return src + std::clamp<int64_t>(position, 0, n - 1) * stride + x;
    };
    int64_t pendingStart = 0;
    int32_t pendingCount = 0;
    const auto flush = [&] {
      for (int32_t j = 0; j < pendingCount; ++j) {
        std::copy_n(pending + j * width, width, dst + (pendingStart + j) * stride + x);
      }
    };
    for (int64_t blockStart = 0; blockStart < n; blockStart += k) {
      const int64_t e = blockStart + k - k / 2 - 1;
      std::copy_n(rowAt(e), width, backward);
      for (int32_t j = 1; j < k; ++j) {
        pickRow<Extreme>(backward + (j - 1) * width, rowAt(e - j), backward + j * width, width);
      }
      std::copy_n(backward, width, forward);
      for (int32_t j = 1; j < k; ++j) {
        pickRow<Extreme>(forward + (j - 1) * width, rowAt(e + j), forward + j * width, width);
      }
      flush();
      pendingStart = blockStart;
      pendingCount = static_cast<int32_t>(std::min<int64_t>(n - blockStart, k));
      for (int32_t j = 0; j < pendingCount; ++j) {
        pickRow<Extreme>(forward + j * width, backward + (k - 1 - j) * width, pending + j * width,
                         width);
      }
    }
    flush();
  }
  for (int32_t x = vectorColumns; x < columns; ++x) {
    extremeLine<Extreme>(src + x, stride, n, k, bufA, bufB, dst + x, stride);
  }
}

// Who names a failure to get the line buffers: the routine, or a caller that has a line of its own.
enum class MemoryLine { kOwn, kCallers };

template <class Sample>
struct LineBuffers {
  static constexpr int32_t kLanes = 16 / sizeof(Sample);
  ZRBuffer<Sample> backward;
  ZRBuffer<Sample> forward;
  ZRBuffer<Sample> lanes;  // Three blocks of k chunk rows for extremeColumns.

  bool allocate(int32_t k, const char* caller, MemoryLine line = MemoryLine::kOwn) {
    if (backward.tryAllocate(k) && forward.tryAllocate(k) &&
        lanes.tryAllocate(int64_t{3} * k * kColumnChunk)) {
      return true;
    }
    if (line == MemoryLine::kOwn) zrLogError("Memory allocation failed: %s", caller);
    return false;
  }
};

bool usable(const ZRGrayImage* img, int32_t k, const char* caller) {
  if (img && img->data && img->width > 0 && img->height > 0 && k >= 1) return true;
  zrLogError("%s: bad image or window %d", caller, k);
  return false;
}

// The rows and columns that the in-place passes use, limited to the image.
struct InPlaceRanges {
  int32_t first;  // Row pass: rows [first, end), each written into the row above.
  int32_t end;
  int32_t c0;  // Row pass: columns c0 - 1 .. c1 - 1. Column pass: columns [c0, columnEnd).
  int32_t c1;
  int32_t columnEnd;
};

InPlaceRanges inPlaceRanges(const ZRGrayImage& img, int32_t lastRow, const ZRRect* rect) {
  InPlaceRanges ranges{};
  if (rect) {
    const int32_t x0 = std::max(rect->x0, 0);
    const int32_t y0 = std::max(rect->y0, 0);
    ranges.first = y0 + 1;
    ranges.end = std::min(rect->y1 + 1, lastRow);
    ranges.c0 = x0 + 1;
    ranges.c1 = std::min(rect->x1, img.width - 1) + 1;
  } else {
    ranges.first = 1;
    ranges.end = lastRow - 1;
    ranges.c0 = 1;
    ranges.c1 = img.width - 1;
  }
  // Each column reads its right neighbour, which must lie inside the image.
  ranges.columnEnd = std::min(ranges.c1, img.width - 1);
  return ranges;
}

enum class BottomCopy { kLastImageRow, kLastRowRead };

template <class Extreme>
bool morphInPlace(ZRGrayImage* img, int32_t lastRow, int32_t k, const ZRRect* rect,
                  BottomCopy bottomCopy, const char* caller, const char* rowLabel,
                  const char* columnLabel, MemoryLine line) {
  if (!usable(img, k, caller)) return false;
  LineBuffers<uint8_t> buffers;
  if (!buffers.allocate(k, caller, line)) return false;
  // lastRow may be the height itself: the row pass then reads up to the image's last row.
  lastRow = std::min(lastRow, img->height);
  const InPlaceRanges ranges = inPlaceRanges(*img, lastRow, rect);
  const int32_t rowSamples = ranges.c1 - ranges.c0 + 1;

  zrProfileStart(0);
  for (int32_t r = ranges.first; r < ranges.end; ++r) {
    extremeLine<Extreme>(img->row(r) + ranges.c0 - 1, 1, rowSamples, k, buffers.backward.data(),
                         buffers.forward.data(), img->row(r - 1) + ranges.c0 - 1, 1);
  }
  if (rowLabel) zrProfileStop(rowLabel, 0);

  if (bottomCopy == BottomCopy::kLastImageRow) {
    const int32_t last = img->height - 1;
    if (last >= 1) std::copy_n(img->row(last), img->width, img->row(last - 1));
  } else if (ranges.end - ranges.first >= 1 && rowSamples >= 1) {
    std::copy_n(img->row(ranges.end - 1) + ranges.c0 - 1, rowSamples,
                img->row(ranges.end - 2) + ranges.c0 - 1);
  }

  zrProfileStart(0);
  // The column pass reads rows first .. end, but never past the image.
  const int32_t columnSamples = std::min(ranges.end, img->height - 1) - ranges.first + 1;
  extremeColumns<Extreme>(img->row(ranges.first) + ranges.c0 + 1,
                          img->row(ranges.first) + ranges.c0, img->width, columnSamples,
                          ranges.columnEnd - ranges.c0, k, buffers.backward.data(),
                          buffers.forward.data(), buffers.lanes.data());
  if (columnLabel) zrProfileStop(columnLabel, 0);
  return true;
}

template <class Extreme>
bool morphTwoImage(ZRGrayImage* img, ZRGrayImage* tmp, int32_t k, const char* caller) {
  if (!usable(img, k, caller)) return false;
  if (!tmp || !tmp->data || tmp->width != img->width || tmp->height != img->height) {
    zrLogError("%s: the second image does not match", caller);
    return false;
  }
  LineBuffers<uint8_t> buffers;
  if (!buffers.allocate(k, caller)) return false;
  for (int32_t y = 0; y < img->height; ++y) {
    extremeLine<Extreme>(img->row(y), 1, img->width, k, buffers.backward.data(),
                         buffers.forward.data(), tmp->row(y), 1);
  }
  extremeColumns<Extreme>(tmp->data, img->data, img->width, img->height, img->width, k,
                          buffers.backward.data(), buffers.forward.data(), buffers.lanes.data());
  return true;
}

template <class Extreme>
bool morphInterior16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k,
                     const char* caller) {
  if (!img || !img->data || !tmp || !tmp->data || k < 1 || tmp->width != img->width) {
    zrLogError("%s: bad images or window %d", caller, k);
    return false;
  }
  const int32_t rows = std::min(height, img->height);
  if (rows < 3 || img->width < 3) return true;
  if (tmp->height < rows) {
    zrLogError("%s: the second image is too small", caller);
    return false;
  }
  LineBuffers<uint16_t> buffers;
  if (!buffers.allocate(k, caller)) return false;
  const int32_t interiorColumns = img->width - 2;
  const int32_t interiorRows = rows - 2;
  for (int32_t y = 1; y <= interiorRows; ++y) {
    extremeLine<Extreme>(img->row(y) + 1, 1, interiorColumns, k, buffers.backward.data(),
                         buffers.forward.data(), tmp->row(y) + 1, 1);
  }
  extremeColumns<Extreme>(tmp->row(1) + 1, img->row(1) + 1, img->width, interiorRows,
                          interiorColumns, k, buffers.backward.data(), buffers.forward.data(),
                          buffers.lanes.data());
  return true;
}

bool dilateInPlace(ZRGrayImage* img, int32_t lastRow, int32_t k, const ZRRect* rect,
                   MemoryLine line) {
  return morphInPlace<TakeMax>(
      img, lastRow, k, rect, BottomCopy::kLastImageRow, "zrHorLineMorphGrayDilateWithRect",
      "zrHorLineMorphGrayDilateWithRect loop1", "zrHorLineMorphGrayDilateWithRect loop2", line);
}

bool erodeInPlace(ZRGrayImage* img, int32_t lastRow, int32_t k, const ZRRect* rect,
                  MemoryLine line) {
  return morphInPlace<TakeMin>(img, lastRow, k, rect, BottomCopy::kLastRowRead,
                               "zrHorLineMorphGrayErodeWithRect", nullptr, nullptr, line);
}

}  // namespace

void zrMaxLine(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
               uint8_t* dst) {
  extremeLine<TakeMax>(src, 1, n, k, bufA, bufB, dst, 1);
}

void zrMinLine(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
               uint8_t* dst) {
  extremeLine<TakeMin>(src, 1, n, k, bufA, bufB, dst, 1);
}

void zrMaxLineStrided(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
                      uint8_t* dst, ptrdiff_t stride) {
  extremeLine<TakeMax>(src, stride, n, k, bufA, bufB, dst, stride);
}

void zrMinLineStrided(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
                      uint8_t* dst, ptrdiff_t stride) {
  extremeLine<TakeMin>(src, stride, n, k, bufA, bufB, dst, stride);
}

void zrMaxLine16(const uint16_t* src, int32_t n, int32_t k, uint16_t* bufA, uint16_t* bufB,
                 uint16_t* dst) {
  extremeLine<TakeMax>(src, 1, n, k, bufA, bufB, dst, 1);
}

void zrMinLine16(const uint16_t* src, int32_t n, int32_t k, uint16_t* bufA, uint16_t* bufB,
                 uint16_t* dst) {
  extremeLine<TakeMin>(src, 1, n, k, bufA, bufB, dst, 1);
}

bool zrHorLineMorphGrayDilateWithRect(ZRGrayImage* img, int32_t, int32_t lastRow, int32_t k,
                                      const ZRRect* rect) {
  return dilateInPlace(img, lastRow, k, rect, MemoryLine::kOwn);
}

bool zrHorLineMorphGrayErodeWithRect(ZRGrayImage* img, int32_t, int32_t lastRow, int32_t k,
                                     const ZRRect* rect) {
  return erodeInPlace(img, lastRow, k, rect, MemoryLine::kOwn);
}

bool zrDilateGray(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k) {
  return zrHorLineMorphGrayDilateWithRect(img, first, lastRow, k, nullptr);
}

bool zrErodeGray(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k) {
  return zrHorLineMorphGrayErodeWithRect(img, first, lastRow, k, nullptr);
}

bool zrTryDilateGray(ZRGrayImage* img, int32_t lastRow, int32_t k) {
  return dilateInPlace(img, lastRow, k, nullptr, MemoryLine::kCallers);
}

bool zrTryErodeGray(ZRGrayImage* img, int32_t lastRow, int32_t k) {
  return erodeInPlace(img, lastRow, k, nullptr, MemoryLine::kCallers);
}

bool zrDilateGrayTwoImage(ZRGrayImage* img, ZRGrayImage* tmp, int32_t k) {
  return morphTwoImage<TakeMax>(img, tmp, k, "zrDilateGrayTwoImage");
}

bool zrErodeGrayTwoImage(ZRGrayImage* img, ZRGrayImage* tmp, int32_t k) {
  return morphTwoImage<TakeMin>(img, tmp, k, "zrErodeGrayTwoImage");
}

bool zrDilateGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k) {
  return morphInterior16<TakeMax>(img, tmp, height, k, "zrDilateGray16");
}

bool zrErodeGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k) {
  return morphInterior16<TakeMin>(img, tmp, height, k, "zrErodeGray16");
}

bool zrOpenGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k) {
  return zrErodeGray16(img, tmp, height, k) && zrDilateGray16(img, tmp, height, k);
}

bool zrCloseGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k) {
  return zrDilateGray16(img, tmp, height, k) && zrErodeGray16(img, tmp, height, k);
}
