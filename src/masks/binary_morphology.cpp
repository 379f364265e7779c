#include "masks/binary_morphology.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/work_split.h"

namespace {

// One row or column of the mask.
struct MaskLine {
  uint8_t* start;
  ptrdiff_t stride;

  uint8_t& operator[](int32_t i) const { return start[i * stride]; }
};

enum class Morph { kDilate, kErode };

// What a pass walks over: the positions [begin, end) of the line, filling at most up to fillLast.
struct LineSpan {
  int32_t begin;
  int32_t end;
  int32_t fillLast;
};

// The walk over the pixels that start a fill: the set ones when dilating, the unset ones when
// eroding. From each such pixel p it looks up to `span` pixels ahead, farthest first, for the next
// one; while it finds one within the span the fill grows, since the intervals of the two touch.
// Less than a span before the line's end, it takes the last such pixel of the line instead, so
// that the line's end is treated like its middle (and a row dilation's spill past the rectangle
// comes from the last set pixel). After a fill, the walk resumes a span past the
// last pixel that started it: everything between was either filled or seen to start nothing, so
// no pixel it wrote is read again.
template <Morph kind>
void morphLine(MaskLine line, LineSpan range, int32_t window, uint8_t value) {
  const int32_t radius = (window - 1) / 2;
  const int32_t span = kind == Morph::kDilate ? 2 * radius + 1 : window;
  const uint8_t fill = kind == Morph::kDilate ? value : static_cast<uint8_t>(!value);
  const auto starts = [&](int32_t x) { return (line[x] == value) == (kind == Morph::kDilate); };
  const int32_t limit = range.end - span;

  int32_t x = range.begin;
  while (x < range.end) {
    if (kind == Morph::kDilate && line.stride == 1) {
      const void* found = std::memchr(&line[x], value, static_cast<size_t>(range.end - x));
      if (!found) return;
      x = static_cast<int32_t>(static_cast<const uint8_t*>(found) - line.start);
    } else {
      while (x < range.end && !starts(x)) ++x;
      if (x == range.end) return;
    }
    const int32_t fillStart = std::max(x - radius, range.begin);
    int32_t runEnd = x + radius;
    int32_t p = x;
    int32_t next = 0;
    bool chained = true;
    while (chained && p < limit) {
      int32_t step = span;
      while (step > 0 && !starts(p + step)) --step;
      if (step > 0) {
        p += step;
        runEnd += step;
      } else {
        chained = false;
      }
    }
    next = p + span;
    if (chained && runEnd < range.end - 1 + radius) {
      for (int32_t q = range.end - 1; q > p; --q) {
        if (starts(q)) {
          runEnd = q + radius;
          next = q + span;
          break;
        }
      }
    }
    const int32_t fillEnd = std::min(runEnd, range.fillLast);
    for (int32_t i = fillStart; i <= fillEnd; ++i) line[i] = fill;
    x = next;
  }
}

// The rectangle as the passes use it: limited to the image, and the whole image without one.
ZRRect clippedRect(const ZRGrayImage& img, const ZRRect* rect) {
  const ZRRect whole{0, 0, img.width - 1, img.height - 1};
  if (!rect) return whole;
  return {std::max(rect->x0, 0), std::max(rect->y0, 0), std::min(rect->x1, whole.x1),
          std::min(rect->y1, whole.y1)};
}

template <Morph kind>
void rowPass(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
             const ZRRect* rect) {
  if (!img || !img->data || window < 1) return;
  const ZRRect area = clippedRect(*img, rect);
  // Rows spill past the rectangle's right edge when dilating; erosion stays inside it.
  const int32_t fillLast = kind == Morph::kDilate ? img->width - 1 : area.x1;
  for (int32_t y = std::max(first, area.y0); y < std::min(end, area.y1 + 1); ++y) {
    morphLine<kind>({img->row(y), 1}, {area.x0, area.x1 + 1, fillLast}, window, value);
  }
}

template <Morph kind>
void columnPass(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
                const ZRRect* rect) {
  if (!img || !img->data || window < 1) return;
  const ZRRect area = clippedRect(*img, rect);
  for (int32_t x = std::max(first, area.x0); x < std::min(end, area.x1 + 1); ++x) {
    morphLine<kind>({img->data + x, img->width}, {area.y0, area.y1 + 1, area.y1}, window, value);
  }
}

void splitMorphBands(int part, int parts, bool pooled, ZRBinaryMorphJob& job) {
  zrSplitMorphBands(part, parts, pooled, &job);
}

template <Morph kind>
void rowBand(const ZRBinaryMorphJob& job) {
  rowPass<kind>(job.image, job.first, job.end, job.window, job.value, job.rect);
}

template <Morph kind>
void columnBand(const ZRBinaryMorphJob& job) {
  columnPass<kind>(job.image, job.first, job.end, job.window, job.value, job.rect);
}

template <Morph kind>
void morph(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect, int32_t cores) {
  if (!img || !img->data || img->width < 1 || img->height < 1 || window < 1) return;
  const int32_t loopCores = std::max(cores, 1);
  zrRunParallel<rowBand<kind>, splitMorphBands>(
      ZRBinaryMorphJob{window, img, value, img->height, img->height, rect}, loopCores);
  zrRunParallel<columnBand<kind>, splitMorphBands>(
      ZRBinaryMorphJob{window, img, value, img->width, img->width, rect}, loopCores);
}

}  // namespace

int32_t zrSplitMorphBands(int32_t part, int32_t parts, int32_t, ZRBinaryMorphJob* job) {
  const ZRSpan band = zrEvenShare(part, parts, {0, job->end});
  job->first = band.first;
  job->end = band.end;
  return band.end;
}

void zrDilateBinaryRows(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
                        const ZRRect* rect) {
  rowPass<Morph::kDilate>(img, first, end, window, value, rect);
}

void zrDilateBinaryColumns(ZRGrayImage* img, int32_t first, int32_t end, int32_t window,
                           uint8_t value, const ZRRect* rect) {
  columnPass<Morph::kDilate>(img, first, end, window, value, rect);
}

void zrErodeBinaryRows(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
                       const ZRRect* rect) {
  rowPass<Morph::kErode>(img, first, end, window, value, rect);
}

void zrErodeBinaryColumns(ZRGrayImage* img, int32_t first, int32_t end, int32_t window,
                          uint8_t value, const ZRRect* rect) {
  columnPass<Morph::kErode>(img, first, end, window, value, rect);
}

void zrDilateBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                            int32_t cores) {
  morph<Morph::kDilate>(img, window, value, rect, cores);
}

void zrErodeBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                           int32_t cores) {
  morph<Morph::kErode>(img, window, value, rect, cores);
}

void zrDilateBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores) {
  zrDilateBinaryWithRect(img, window, value, nullptr, cores);
}

void zrErodeBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores) {
  zrErodeBinaryWithRect(img, window, value, nullptr, cores);
}

void zrOpenBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores) {
  zrOpenBinaryWithRect(img, window, value, nullptr, cores);
}

void zrOpenBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                          int32_t cores) {
  zrErodeBinaryWithRect(img, window, value, rect, cores);
  zrDilateBinaryWithRect(img, window, value, rect, cores);
}

void zrCloseBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores) {
  zrCloseBinaryWithRect(img, window, value, nullptr, cores);
}

void zrCloseBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                           int32_t cores) {
  zrDilateBinaryWithRect(img, window, value, rect, cores);
  zrErodeBinaryWithRect(img, window, value, rect, cores);
}
