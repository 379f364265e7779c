#include "masks/binary_morphology.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/simd.h"
#include "base/work_split.h"

namespace {

// One row or column of the mask.
struct MaskLine {
  uint8_t* start;
  ptrdiff_t stride;

  uint8_t& operator[](int32_t i) const { return start[i * stride]; }
};

using Morph = ZRBinaryMorph;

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

// The column pass done row by row. Output row y of a column depends on the column's rows
// y - r - 1 .. y + r + 1 of the row pass's result: it takes the fill when a pixel that starts one
// lies within r of it, and, for an even erosion window, also when the two pixels just beyond r on
// either side both start one (the bridging of morphLine). So each column keeps one counter: how
// many rows back from the look-ahead row y + r its last starting pixel lies, saturating at 255.
// The fill is taken when it is at most 2r, or exactly 2r + 1 with row y + r + 1 starting one.
// Rows outside the rectangle start nothing. Windows with 2r + 1 above kMaxCountedSpan keep, in
// place of the counter, the row of the last starting pixel.
constexpr int32_t kMaxCountedSpan = 253;
constexpr int32_t kColumnChunk = 512;

struct ColumnWalk {
  const ZRGrayImage* rowPassed;  // The row pass's result: read.
  ZRGrayImage* img;              // Written at the rectangle's columns of rows [first, end).
  ZRRect area;
  int32_t first;
  int32_t end;
  int32_t radius;
  bool bridges;  // An even erosion window.
  uint8_t value;
};

template <Morph kind>
uint8x16_t startsFill(uint8x16_t pixels, uint8x16_t values) {
  const uint8x16_t set = vceqq_u8(pixels, values);
  return kind == Morph::kDilate ? set : vmvnq_u8(set);
}

template <Morph kind>
bool startsFill(uint8_t pixel, uint8_t value) {
  return (pixel == value) == (kind == Morph::kDilate);
}

// Columns [x, x + count) of one chunk, count a multiple of 16, with 8-bit counters.
template <Morph kind>
void countedColumns(const ColumnWalk& walk, int32_t x, int32_t count, uint8_t* rowsBack) {
  const ZRRect& area = walk.area;
  const int32_t radius = walk.radius;
  const uint8x16_t values = vdupq_n_u8(walk.value);
  const uint8x16_t fills = vdupq_n_u8(kind == Morph::kDilate ? walk.value : !walk.value);
  const uint8x16_t ones = vdupq_n_u8(1);
  const uint8x16_t span = vdupq_n_u8(static_cast<uint8_t>(2 * radius));
  const uint8x16_t bridge = vdupq_n_u8(static_cast<uint8_t>(2 * radius + 1));
  const auto look = [&](int32_t row) {
    if (row > area.y1) {
      for (int32_t c = 0; c < count; c += 16) {
        vst1q_u8(rowsBack + c, vqaddq_u8(vld1q_u8(rowsBack + c), ones));
      }
      return;
    }
    const uint8_t* in = walk.rowPassed->row(row) + x;
    for (int32_t c = 0; c < count; c += 16) {
      const uint8x16_t starts = startsFill<kind>(vld1q_u8(in + c), values);
      vst1q_u8(rowsBack + c, vbicq_u8(vqaddq_u8(vld1q_u8(rowsBack + c), ones), starts));
    }
  };
  std::fill_n(rowsBack, count, uint8_t{255});
  for (int32_t row = std::max(walk.first - radius - 1, area.y0); row < walk.first + radius; ++row) {
    look(row);
  }
  for (int32_t y = walk.first; y < walk.end; ++y) {
    look(y + radius);
    const uint8_t* in = walk.rowPassed->row(y) + x;
    uint8_t* out = walk.img->row(y) + x;
    const int32_t beyond = y + radius + 1;
    if (walk.bridges && beyond <= area.y1) {
      const uint8_t* far = walk.rowPassed->row(beyond) + x;
      for (int32_t c = 0; c < count; c += 16) {
        const uint8x16_t back = vld1q_u8(rowsBack + c);
        const uint8x16_t bridged =
            vandq_u8(vceqq_u8(back, bridge), startsFill<kind>(vld1q_u8(far + c), values));
        const uint8x16_t fill = vorrq_u8(vcleq_u8(back, span), bridged);
        vst1q_u8(out + c, vbslq_u8(fill, fills, vld1q_u8(in + c)));
      }
    } else {
      for (int32_t c = 0; c < count; c += 16) {
        const uint8x16_t fill = vcleq_u8(vld1q_u8(rowsBack + c), span);
        vst1q_u8(out + c, vbslq_u8(fill, fills, vld1q_u8(in + c)));
      }
    }
  }
}

// Columns [x, x + count) with the row of each column's last starting pixel: the tail of a chunk,
// and any window too wide for the counters.
template <Morph kind>
void trackedColumns(const ColumnWalk& walk, int32_t x, int32_t count, int32_t* lastStart) {
  const ZRRect& area = walk.area;
  const int32_t radius = walk.radius;
  const uint8_t fill = kind == Morph::kDilate ? walk.value : !walk.value;
  const auto look = [&](int32_t row) {
    const uint8_t* in = walk.rowPassed->row(row) + x;
    for (int32_t c = 0; c < count; ++c) {
      if (startsFill<kind>(in[c], walk.value)) lastStart[c] = row;
    }
  };
  // Far enough back that no output row of the rectangle reaches it.
  std::fill_n(lastStart, count, area.y0 - 2 * radius - 2);
  const int32_t lastLook = std::min(walk.first + radius - 1, area.y1);
  for (int32_t row = std::max(walk.first - radius - 1, area.y0); row <= lastLook; ++row) look(row);
  for (int32_t y = walk.first; y < walk.end; ++y) {
    if (y + radius <= area.y1) look(y + radius);
    const uint8_t* in = walk.rowPassed->row(y) + x;
    uint8_t* out = walk.img->row(y) + x;
    const int32_t nearest = y - radius;
    if (walk.bridges && y + radius + 1 <= area.y1) {
      const uint8_t* far = walk.rowPassed->row(y + radius + 1) + x;
      for (int32_t c = 0; c < count; ++c) {
        const bool bridged = lastStart[c] == nearest - 1 && startsFill<kind>(far[c], walk.value);
        out[c] = lastStart[c] >= nearest || bridged ? fill : in[c];
      }
    } else {
      for (int32_t c = 0; c < count; ++c) out[c] = lastStart[c] >= nearest ? fill : in[c];
    }
  }
}

template <Morph kind>
void walkColumns(const ColumnWalk& walk) {
  const bool counted = 2 * walk.radius + 1 <= kMaxCountedSpan;
  uint8_t rowsBack[kColumnChunk];
  int32_t lastStart[kColumnChunk];
  for (int32_t x = walk.area.x0; x <= walk.area.x1; x += kColumnChunk) {
    const int32_t count = std::min(kColumnChunk, walk.area.x1 + 1 - x);
    const int32_t vectorCount = counted ? count / 16 * 16 : 0;
    if (vectorCount > 0) countedColumns<kind>(walk, x, vectorCount, rowsBack);
    if (vectorCount < count) {
      trackedColumns<kind>(walk, x + vectorCount, count - vectorCount, lastStart);
    }
  }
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

// A narrow erosion of one row from in to out, columns [begin, end), by the rule that morphLine's
// walk follows: a pixel is cleared when an unset pixel of the range lies within r of it, or, for an
// even window, when the pixels r + 1 away on both sides are unset. Where both of those lie inside
// the range it takes sixteen pixels at a time, reading 2r + 1 (or 2r + 3) shifted vectors.
template <int32_t kRadius, bool kBridges>
void erodeNarrowRow(const uint8_t* in, uint8_t* out, int32_t begin, int32_t end, uint8_t value) {
  const uint8_t fill = !value;
  const auto unset = [&](int32_t x) { return x >= begin && x < end && in[x] != value; };
  const auto one = [&](int32_t x) {
    bool cleared = kBridges && unset(x - kRadius - 1) && unset(x + kRadius + 1);
    for (int32_t offset = -kRadius; offset <= kRadius; ++offset)
      cleared = cleared || unset(x + offset);
    out[x] = cleared ? fill : in[x];
  };
  constexpr int32_t kReach = kRadius + 1;
  int32_t x = begin;
  for (; x < std::min(begin + kReach, end); ++x) one(x);
  const uint8x16_t values = vdupq_n_u8(value);
  const uint8x16_t fills = vdupq_n_u8(fill);
  const auto unsetLanes = [&](int32_t at) { return vmvnq_u8(vceqq_u8(vld1q_u8(in + at), values)); };
  for (; x + 16 + kReach <= end; x += 16) {
    uint8x16_t cleared = unsetLanes(x);
    for (int32_t offset = 1; offset <= kRadius; ++offset) {
      cleared = vorrq_u8(cleared, vorrq_u8(unsetLanes(x - offset), unsetLanes(x + offset)));
    }
    if (kBridges) {
      cleared = vorrq_u8(cleared, vandq_u8(unsetLanes(x - kReach), unsetLanes(x + kReach)));
    }
    vst1q_u8(out + x, vbslq_u8(cleared, fills, vld1q_u8(in + x)));
  }
  for (; x < end; ++x) one(x);
}

using NarrowErosion = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, uint8_t);

// The vector erosions for windows 1 to 8; null for wider ones, which walk the runs.
NarrowErosion narrowErosion(int32_t window) {
  constexpr NarrowErosion kByWindow[] = {
      erodeNarrowRow<0, false>, erodeNarrowRow<0, true>,  erodeNarrowRow<1, false>,
      erodeNarrowRow<1, true>,  erodeNarrowRow<2, false>, erodeNarrowRow<2, true>,
      erodeNarrowRow<3, false>, erodeNarrowRow<3, true>,
  };
  return window >= 1 && window <= 8 ? kByWindow[window - 1] : nullptr;
}

template <Morph kind>
void rowPassInto(const ZRGrayImage& img, ZRGrayImage* rowPassed, int32_t first, int32_t end,
                 int32_t window, uint8_t value, const ZRRect& area) {
  const int32_t fillLast = kind == Morph::kDilate ? img.width - 1 : area.x1;
  const auto columns = static_cast<size_t>(fillLast - area.x0 + 1);
  const NarrowErosion narrow = kind == Morph::kErode ? narrowErosion(window) : nullptr;
  for (int32_t y = std::max(first, area.y0); y < std::min(end, area.y1 + 1); ++y) {
    uint8_t* line = rowPassed->row(y);
    if (narrow) {
      narrow(img.row(y), line, area.x0, area.x1 + 1, value);
      continue;
    }
    std::memcpy(line + area.x0, img.row(y) + area.x0, columns);
    morphLine<kind>({line, 1}, {area.x0, area.x1 + 1, fillLast}, window, value);
  }
}

template <Morph kind>
void columnPassFrom(const ZRGrayImage& rowPassed, ZRGrayImage* img, int32_t first, int32_t end,
                    int32_t window, uint8_t value, const ZRRect& area) {
  // A radius that spans the rectangle's rows reaches all of them from any row, as a wider one
  // does; limiting it keeps the row arithmetic small.
  const int32_t radius = std::min((window - 1) / 2, area.y1 - area.y0);
  const ColumnWalk walk{&rowPassed,
                        img,
                        area,
                        std::max(first, area.y0),
                        std::min(end, area.y1 + 1),
                        radius,
                        kind == Morph::kErode && window % 2 == 0,
                        value};
  if (walk.end <= walk.first) return;
  walkColumns<kind>(walk);
  if (kind == Morph::kDilate && area.x1 + 1 < img->width) {
    // The row pass's spill past the rectangle.
    for (int32_t y = walk.first; y < walk.end; ++y) {
      std::memcpy(img->row(y) + area.x1 + 1, rowPassed.row(y) + area.x1 + 1,
                  static_cast<size_t>(img->width - area.x1 - 1));
    }
  }
}

// Runs half(kind as a type, the rectangle limited to the image) when both planes and the window
// can be used.
template <class Half>
void withHalfOfPass(ZRBinaryMorph kind, const ZRGrayImage* img, const ZRGrayImage* rowPassed,
                    int32_t window, const ZRRect* rect, Half half) {
  if (!img || !img->data || !rowPassed || !rowPassed->data || window < 1) return;
  const ZRRect area = clippedRect(*img, rect);
  if (area.x0 > area.x1 || area.y0 > area.y1) return;
  if (kind == Morph::kDilate) {
    half(std::integral_constant<Morph, Morph::kDilate>{}, area);
  } else {
    half(std::integral_constant<Morph, Morph::kErode>{}, area);
  }
}

// One band of rows of either half of a pass through a second plane.
struct RowWalkJob {
  ZRGrayImage* img;
  ZRGrayImage* rowPassed;
  ZRRect area;
  int32_t window;
  uint8_t value;
  int32_t first;
  int32_t end;
};

// Each band of the column half reads 2r + 1 rows before its first output, so bands are kept to at
// least twice that; the parts beyond the rows come away empty.
void splitRowWalk(int part, int parts, bool, RowWalkJob& job) {
  const int32_t minRows = std::max(32, 2 * job.window);
  const ZRSpan band = zrInclusiveShare(part, parts, job.img->height - 1, minRows - 1);
  job.first = band.first;
  job.end = band.end;
}

template <Morph kind>
void rowWalkBand(const RowWalkJob& job) {
  rowPassInto<kind>(*job.img, job.rowPassed, job.first, job.end, job.window, job.value, job.area);
}

template <Morph kind>
void columnWalkBand(const RowWalkJob& job) {
  columnPassFrom<kind>(*job.rowPassed, job.img, job.first, job.end, job.window, job.value,
                       job.area);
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
void morph(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect, int32_t cores,
           ZRGrayImage* given = nullptr) {
  if (!img || !img->data || img->width < 1 || img->height < 1 || window < 1) return;
  const int32_t loopCores = std::max(cores, 1);
  const ZRRect area = clippedRect(*img, rect);
  if (area.x0 > area.x1 || area.y0 > area.y1) return;
  ZRBuffer<uint8_t> rowPassed;
  const bool usableGiven = given && given->data && given->width == img->width &&
                           given->height == img->height && given->data != img->data;
  if (usableGiven || rowPassed.tryAllocate(int64_t{img->width} * img->height)) {
    ZRGrayImage through =
        usableGiven ? *given : ZRGrayImage{img->width, img->height, rowPassed.data()};
    const RowWalkJob job{img, &through, area, window, value, 0, img->height};
    zrRunParallel<rowWalkBand<kind>, splitRowWalk>(job, loopCores);
    zrRunParallel<columnWalkBand<kind>, splitRowWalk>(job, loopCores);
    return;
  }
  // Short of memory the passes work in place, the column pass down each column: a slower road,
  // which is no failure and logs nothing.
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

void zrBinaryRowPassInto(ZRBinaryMorph kind, const ZRGrayImage* img, ZRGrayImage* rowPassed,
                         int32_t first, int32_t end, int32_t window, uint8_t value,
                         const ZRRect* rect) {
  withHalfOfPass(kind, img, rowPassed, window, rect, [&](auto chosen, const ZRRect& area) {
    rowPassInto<decltype(chosen)::value>(*img, rowPassed, first, end, window, value, area);
  });
}

void zrBinaryColumnPassFrom(ZRBinaryMorph kind, const ZRGrayImage* rowPassed, ZRGrayImage* img,
                            int32_t first, int32_t end, int32_t window, uint8_t value,
                            const ZRRect* rect) {
  withHalfOfPass(kind, img, rowPassed, window, rect, [&](auto chosen, const ZRRect& area) {
    columnPassFrom<decltype(chosen)::value>(*rowPassed, img, first, end, window, value, area);
  });
}

void zrDilateBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                            int32_t cores) {
  morph<Morph::kDilate>(img, window, value, rect, cores);
}

void zrErodeBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                           int32_t cores) {
  morph<Morph::kErode>(img, window, value, rect, cores);
}

void zrDilateBinaryThrough(ZRGrayImage* img, ZRGrayImage* through, int32_t window, uint8_t value,
                           const ZRRect* rect, int32_t cores) {
  morph<Morph::kDilate>(img, window, value, rect, cores, through);
}

void zrErodeBinaryThrough(ZRGrayImage* img, ZRGrayImage* through, int32_t window, uint8_t value,
                          const ZRRect* rect, int32_t cores) {
  morph<Morph::kErode>(img, window, value, rect, cores, through);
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
