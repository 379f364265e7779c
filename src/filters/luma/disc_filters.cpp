/*
 * Blurs 8-bit planes in two ways. The separable part runs 16-bit kernels along the rows into
 * 32-bit planes and then along the columns; the multi-scale blurs send two or three kernel pairs
 * over the same source before one summing step writes the plane back. The disc part averages a
 * square of samples through a disc mask, with weights that fall as a guide or blur-map value
 * departs from the centre's. The parallel forms share one scheme: a job describes the whole span,
 * a split function narrows it to one part, and a body filters just that part's rows or columns.
 */
#include "filters/luma/disc_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "filters/luma/blur_kernels.h"
#include "image/box_blur.h"
#include "image/int_and_rgb_images.h"

// Levels up to 251 map to themselves. The table is 16 bits wide because the top entries leave the
// byte range, so sums and averages of boosted samples can pass 255 and must be brought back when
// they are stored as bytes.
const std::array<uint16_t, 256> ZRHighlightBoostLut = [] {
  std::array<uint16_t, 256> table{};
  for (int v = 0; v < 252; ++v) table[v] = static_cast<uint16_t>(v);
  table[252] = 255;
  table[253] = 265;
  table[254] = 320;
  table[255] = 512;
  return table;
}();

namespace {

// Sums are built in 64 bits and pinned to the 32-bit range here, so an extreme kernel gives the
// largest or smallest value instead of one that has wrapped round to the other sign.
int32_t saturateToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

enum class Boost { kNone, kHighlights };

// The boost is a template argument, so the choice is settled at compile time and costs no run-time
// test per sample. Rows first to end - 1 are written and no others, which lets parts with separate
// spans share one destination.
template <Boost Lift>
void filterRows(const ZRGrayImage& src, ZRIntImage& dst, const int16_t* kernel, int32_t taps,
                int32_t first, int32_t end) {
  const int32_t width = src.width;
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* in = src.row(y);
    int32_t* out = dst.row(y);
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      for (int32_t t = 0; t < taps; ++t) {
        // The tap at index taps / 2 sits on the pixel itself. Five taps cover x - 2 to x + 2,
        // while four cover x - 2 to x + 1, so an even kernel leans one sample to the left. The
        // clamp repeats the end pixel for taps outside the row.
        const uint8_t sample = in[std::clamp(x + t - taps / 2, 0, width - 1)];
        sum += int64_t{kernel[t]} *
               (Lift == Boost::kHighlights ? ZRHighlightBoostLut[sample] : sample);
      }
      out[x] = saturateToInt(sum);
    }
  }
}

// Here first and end are columns, not rows. The outer loop still walks the rows, so each row's
// slice of the span is written in memory order, and parts with separate column spans never write
// the same element.
void filterColumns(const ZRIntImage& src, ZRIntImage& dst, const int16_t* kernel, int32_t taps,
                   int32_t first, int32_t end) {
  const int32_t height = src.height;
  for (int32_t y = 0; y < height; ++y) {
    int32_t* out = dst.row(y);
    for (int32_t x = first; x < end; ++x) {
      int64_t sum = 0;
      for (int32_t t = 0; t < taps; ++t) {
        sum += int64_t{kernel[t]} * src.row(std::clamp(y + t - taps / 2, 0, height - 1))[x];
      }
      out[x] = saturateToInt(sum);
    }
  }
}

// The caller passes the source's data pointer and size, which lets one check serve both 8-bit and
// 32-bit sources. The destination must already have the source's size, since the passes allocate
// nothing.
bool validPass(const void* src, const ZRIntImage* dst, const int16_t* kernel, int32_t K,
               int32_t width, int32_t height) {
  return src && dst && dst->data && kernel && K > 0 && width > 0 && height > 0 &&
         dst->width == width && dst->height == height;
}

// Pairs is the number of kernel pairs, and rows[p] belongs with columns[p]. All kernels have K
// taps. Every check and allocation comes before the first pass, and the plane is written by the
// final sum alone, so an early return leaves it untouched.
template <int32_t Pairs>
void multiScaleBlur(const char* name, ZRGrayImage* plane, int32_t K, const int16_t* const* rows,
                    const int16_t* const* columns, int32_t S, int32_t cores) {
  if (!plane || !plane->data || plane->width < 1 || plane->height < 1 || K < 1 || S == 0) {
    zrLogError("%s: no plane, taps or sum", name);
    return;
  }
  for (int32_t p = 0; p < Pairs; ++p) {
    if (!rows[p] || !columns[p]) {
      zrLogError("%s: a kernel is missing", name);
      return;
    }
  }
  // One row buffer serves all pairs, because each column pass has consumed it before the next row
  // pass overwrites it. The column results need a plane each, as they are added together only at
  // the end.
  ZROwnedPlane<int32_t> rowPass;
  ZROwnedPlane<int32_t> pairs[Pairs];
  bool allocated = rowPass.tryAllocate(plane->width, plane->height);
  // Once one allocation has failed, the short circuit skips those that remain.
  for (auto& pair : pairs) allocated = allocated && pair.tryAllocate(plane->width, plane->height);
  if (!allocated) {
    zrLogError("Memory allocation failed: %s", name);
    return;
  }
  // Each row pass reads the plane itself, so nothing may be written back to it inside this loop;
  // otherwise the second pair would blur the result of the first.
  for (int32_t p = 0; p < Pairs; ++p) {
    zrSeparableRowPass(plane, &rowPass, rows[p], K, cores);
    zrSeparableColumnPass(&rowPass, &pairs[p], columns[p], K, cores);
  }
  // The branch is chosen at compile time, so pairs[2] is named only in the version whose array has
  // a third element.
  if constexpr (Pairs == 3) {
    zrSumThreeIntImagesToGray(&pairs[0], &pairs[1], &pairs[2], plane, S, cores);
  } else {
    zrSumTwoIntImagesToGray(&pairs[0], &pairs[1], plane, S, cores);
  }
}

}  // namespace

void zrSeparableRowBody(const ZRSeparablePassJob& job) {
  filterRows<Boost::kHighlights>(*job.src, *job.dst, job.kernel, job.taps, job.firstRow,
                                 job.lastRow);
}

void zrSeparableColumnBody(const ZRSeparablePassJob& job) {
  filterColumns(*job.srcInt, *job.dst, job.kernel, job.taps, job.firstRow, job.lastRow);
}

// The callers pass lastRow as count - 1, and the last part alone is extended to count. With 10
// rows in 4 parts, per is 9 / 4 = 2.25 and the cuts fall at 0, 2, 4 and 6, giving 0-2, 2-4, 4-6
// and 6-10, ends exclusive. Neighbouring parts work out their common edge with the same
// expression, so rounding can't open a gap or an overlap between them.
void zrSplitSpan(int part, int parts, bool, ZRSeparablePassJob& job) {
  const int32_t first = job.firstRow;
  const float per = static_cast<float>(job.lastRow - first) / static_cast<float>(parts);
  const auto cut = [&](int i) {
    return static_cast<int32_t>(static_cast<float>(first) + per * static_cast<float>(i));
  };
  // A negative part number gets an empty span, so the body called with it does nothing.
  if (part < 0) {
    job.firstRow = job.lastRow = 0;
    return;
  }
  job.firstRow = cut(part);
  job.lastRow = part == parts - 1 ? job.count : cut(part + 1);
}

void zrSeparableRowPass(const ZRGrayImage* src, ZRIntImage* dst, const int16_t* kernel, int32_t K,
                        int32_t cores) {
  if (!src || !validPass(src->data, dst, kernel, K, src->width, src->height)) return;
  zrRunParallel<zrSeparableRowBody, zrSplitSpan>(
      ZRSeparablePassJob{0, src->height - 1, src->height, src, dst, nullptr, K, kernel}, cores);
}

void zrSeparableColumnPass(const ZRIntImage* src, ZRIntImage* dst, const int16_t* kernel, int32_t K,
                           int32_t cores) {
  if (!src || !validPass(src->data, dst, kernel, K, src->width, src->height)) return;
  zrRunParallel<zrSeparableColumnBody, zrSplitSpan>(
      ZRSeparablePassJob{0, src->width - 1, src->width, nullptr, dst, src, K, kernel}, cores);
}

void zrSeparableRowFilter(const ZRGrayImage* src, ZRIntImage* dst, const int16_t* kernel,
                          int32_t K) {
  if (!src || !validPass(src->data, dst, kernel, K, src->width, src->height)) return;
  filterRows<Boost::kNone>(*src, *dst, kernel, K, 0, src->height);
}

void zrSeparableColumnFilter(const ZRIntImage* src, ZRIntImage* dst, const int16_t* kernel,
                             int32_t K) {
  if (!src || !validPass(src->data, dst, kernel, K, src->width, src->height)) return;
  filterColumns(*src, *dst, kernel, K, 0, src->width);
}

void zrThreeScaleBlur(ZRGrayImage* plane, int32_t K, const int16_t* r1, const int16_t* r2,
                      const int16_t* r3, const int16_t* c1, const int16_t* c2, const int16_t* c3,
                      int32_t S, int32_t cores) {
  const int16_t* rows[3] = {r1, r2, r3};
  const int16_t* columns[3] = {c1, c2, c3};
  multiScaleBlur<3>("zrThreeScaleBlur", plane, K, rows, columns, S, cores);
}

void zrTwoScaleBlur(ZRGrayImage* plane, int32_t K, const int16_t* r1, const int16_t* r2,
                    const int16_t* c1, const int16_t* c2, int32_t S, int32_t cores) {
  const int16_t* rows[2] = {r1, r2};
  const int16_t* columns[2] = {c1, c2};
  multiScaleBlur<2>("zrTwoScaleBlur", plane, K, rows, columns, S, cores);
}

// ---- Disc filters ----

namespace {

int32_t clampDiameter(int32_t d) { return std::clamp(d, 1, kMaxBlurSize); }

// The mask of diameter d, read as d x d: diameter 1 is the first cell of the 2 x 2 mask.
int32_t maskStride(int32_t d) { return std::max(d, 2); }

}  // namespace

// Works in two stages: the disc average over the positions where its whole box fits, then box
// blurs along the four borders. Both read the copy taken at the start, so pixels already filtered
// never feed into later ones.
void zrDiscRangeFilter(int32_t d, ZRGrayImage* plane, const ZRGrayImage* guide) {
  if (!plane || !plane->data || !guide || !guide->data || plane->width != guide->width ||
      plane->height != guide->height || plane->width < 1 || plane->height < 1) {
    zrLogError("zrDiscRangeFilter: the plane and the guide must have one size");
    return;
  }
  d = clampDiameter(d);
  const int32_t width = plane->width;
  const int32_t height = plane->height;
  ZROwnedPlane<uint8_t> copy;
  if (!copy.tryAllocate(width, height)) {
    zrLogError("Memory allocation failed: zrDiscRangeFilter");
    return;
  }
  std::memcpy(copy.data, plane->data, plane->area());
  const uint8_t* mask = nullptr;
  zrGetDiscMask(d, &mask);
  const int32_t stride = maskStride(d);
  const int32_t half = d / 2;
  // Here x and y are the top left corner of the d x d box, and the pixel written lies half further
  // in. With a height of 100 and d of 9, y runs from 0 to 90 and the rows written are 4 to 94.
  for (int32_t y = 0; y < height - d; ++y) {
    for (int32_t x = 0; x < width - d; ++x) {
      const int32_t centre = guide->row(y + half)[x + half];
      int64_t numerator = 0;
      int64_t denominator = 0;
      for (int32_t i = 0; i < d; ++i) {
        const uint8_t* guideRow = guide->row(y + i) + x;
        const uint8_t* sampleRow = copy.row(y + i) + x;
        for (int32_t j = 0; j < d; ++j) {
          const int32_t difference = std::abs(centre - guideRow[j]);
          if (difference >= 76) continue;
          // The mask value is scaled by guide similarity: differences of 0 and 1 both give 256, 2
          // gives 255 and 75 gives 182. The weight therefore falls slowly and then drops to
          // nothing at 76, which keeps strong guide edges from being averaged across.
          const int32_t weight = mask[i * stride + j] * (std::min(256 - difference, 255) + 1);
          numerator += int64_t{weight} * ZRHighlightBoostLut[sampleRow[j]];
          denominator += weight;
        }
      }
      // If no cell has any weight the numerator is 0 too, and dividing by 1 gives 0 instead of a
      // division by zero.
      const float quotient = static_cast<float>(numerator) /
                             (denominator == 0 ? 1.0f : static_cast<float>(denominator));
      plane->row(y + half)[x + half] = zrTruncToByte(quotient);
    }
  }
  // The border bands the disc does not reach take a box blur of the unfiltered plane.
  const int32_t band = std::min(d, height - 1);
  // These calls must follow the disc loop, since the bands overlap its output and replace it
  // there. With a height of 100 and d of 9 the disc writes rows 4 to 94, but the bands cover rows
  // 0 to 9 and 90 to 99, so rows 10 to 89 keep the disc result away from the side columns.
  zrBoxBlurRows(&copy, plane, d, 0, band);
  zrBoxBlurRows(&copy, plane, d, std::max(height - d - 1, 0), height - 1);
  const int32_t columns = std::min(d, width - 1);
  boxbv(&copy, plane, d, 0, columns);
  boxbv(&copy, plane, d, std::max(width - d - 1, 0), width - 1);
}

// job.mask must be the mask of the clamped diameter, as it is read with that diameter's stride.
// Rows count box corners, so a part writes rows shifted down by half, and parts with separate
// spans stay separate. Neighbours come from src while out is being written, so the result is
// independent of scan order only if the two are different planes.
void zrDiscRangeFilterBody(const ZRDiscFilterJob& job) {
  const int32_t d = clampDiameter(job.diameter);
  const int32_t width = job.src->width;
  const int32_t height = job.src->height;
  const int32_t stride = maskStride(d);
  const int32_t half = d / 2;
  const int32_t end = std::min(job.lastRow, height - d);
  for (int32_t y = std::max(job.firstRow, 0); y < end; ++y) {
    for (int32_t x = 0; x < width - d; ++x) {
      if (job.alpha->row(y + half)[x + half] == 0) continue;
      const int32_t centre = job.blurMap->row(y + half)[x + half];
      uint8_t& out = job.out->row(y + half)[x + half];
      // The pixel already in out joins the average with weight 1, so the denominator can't be 0.
      // It matters little beside real neighbours: a cell with equal guide value weighs 48 times
      // its mask value, and one that differs by 95 weighs 0.
      int64_t numerator = out;
      int64_t denominator = 1;
      for (int32_t i = 0; i < d; ++i) {
        for (int32_t j = 0; j < d; ++j) {
          const int32_t difference = std::abs(centre - job.blurMap->row(y + i)[x + j]);
          if (difference >= 96) continue;
          const int32_t weight = ((96 - difference) >> 1) * job.mask[i * stride + j];
          numerator += int64_t{weight} * ZRHighlightBoostLut[job.src->row(y + i)[x + j]];
          denominator += weight;
        }
      }
      out = zrTruncToByte(static_cast<float>(numerator) / static_cast<float>(denominator));
    }
  }
}

// The share is truncated and the last part takes the remainder. From 100 rows in 8 parts the share
// is 12, so part 7 starts at 84 and runs to endRow. The bodies clip their rows again, so a part
// may turn out shorter than its share or empty.
void zrSplitDiscRows(int part, int parts, bool, ZRDiscFilterJob& job) {
  if (part < 0) {
    job.firstRow = job.lastRow = 0;
    return;
  }
  const int32_t first = job.firstRow;
  const auto share =
      static_cast<int32_t>(static_cast<float>(job.lastRow - first) / static_cast<float>(parts));
  job.firstRow = first + part * share;
  job.lastRow = part == parts - 1 ? job.endRow : first + (part + 1) * share;
}

// The blur map is used twice for each pixel: its value at the centre selects the diameter, and its
// differences from that value decide which cells take part.
void zrVariableDiscFilterBody(const ZRDiscFilterJob& job) {
  const int32_t dmax = job.diameter;
  const int32_t width = job.src->width;
  const int32_t height = job.src->height;
  std::array<int32_t, 256> diameters;
  for (int32_t v = 0; v < 256; ++v) {
    // The diameter grows linearly with the map value. With dmax of 10, a value of 0 gives 1 and a
    // value of 128 gives 2 x 5.02 + 1 = 11.04, so 11. Tabulating all 256 values keeps the float
    // work out of the pixel loop.
    const float grown = 2.0f * (static_cast<float>(dmax) / 255.0f * static_cast<float>(v)) + 1.0f;
    diameters[v] = clampDiameter(static_cast<int32_t>(grown));
  }
  // A diameter of at most 2 dmax + 1 reaches at most dmax pixels to either side, so this margin
  // keeps every box inside the plane and no coordinate below needs a clamp.
  const int32_t margin = dmax + 1;
  const int32_t end = std::min(job.lastRow, height - 2 * margin);
  for (int32_t y = std::max(job.firstRow, 0); y < end; ++y) {
    for (int32_t x = 0; x < width - 2 * margin; ++x) {
      const int32_t py = y + margin;
      const int32_t px = x + margin;
      const int32_t alpha = std::min<int32_t>(job.alpha->row(py)[px], 128);
      if (alpha == 0) continue;
      const int32_t centre = job.blurMap->row(py)[px];
      const int32_t d = diameters[centre];
      const uint8_t* mask = nullptr;
      zrGetDiscMask(d, &mask);
      const int32_t stride = maskStride(d);
      uint8_t& out = job.out->row(py)[px];
      int64_t numerator = out;
      int64_t denominator = 1;
      for (int32_t i = 0; i < d; ++i) {
        const int32_t qy = py - d / 2 + i;
        for (int32_t j = 0; j < d; ++j) {
          const int32_t qx = px - d / 2 + j;
          const int32_t difference = std::abs(centre - job.blurMap->row(qy)[qx]);
          // The mask only admits or rejects a cell here; its value doesn't scale the weight, which
          // runs from 32 at equal map values down to 0 at a difference of 63. Samples enter
          // without the highlight boost.
          if (difference >= 64 || mask[i * stride + j] == 0) continue;
          const int32_t weight = (64 - difference) >> 1;
          numerator += int64_t{weight} * job.src->row(qy)[qx];
          denominator += weight;
        }
      }
      const int32_t filtered = static_cast<int32_t>(numerator / denominator) & 255;
      // Alpha counts in parts of 128, so 128 replaces the pixel. With alpha 64, out 100 and
      // filtered 200 the result is (6400 + 12800) >> 7 = 150.
      out = static_cast<uint8_t>(((128 - alpha) * out + alpha * filtered) >> 7);
    }
  }
}

void zrVariableDiscFilter(int32_t dmax, const ZRGrayImage* src, ZRGrayImage* out,
                          const ZRGrayImage* alpha, const ZRGrayImage* blurMap, int32_t cores) {
  const auto sameSize = [&](const ZRGrayImage* plane) {
    return plane && plane->data && plane->width == src->width && plane->height == src->height;
  };
  // The order of the tests matters: sameSize reads src, so src has to be checked before the first
  // call to it.
  if (!src || !src->data || src->width < 1 || !sameSize(out) || !sameSize(alpha) ||
      !sameSize(blurMap) || dmax < 0) {
    zrLogError("zrVariableDiscFilter: the planes must have one size");
    return;
  }
  // The diameters stop at the largest disc, but dmax still sets the frame and their scale. Past
  // the plane's size no pixel is filtered either way, and the frame's arithmetic stays in range.
  dmax = std::min(dmax, std::max(src->width, src->height));
  const uint8_t* mask = nullptr;
  zrGetDiscMask(dmax, &mask);
  zrRunParallel<zrVariableDiscFilterBody, zrSplitDiscRows>(
      ZRDiscFilterJob{src, out, alpha, blurMap, dmax, mask, 0, src->height, src->height - dmax},
      cores);
}

void zrCopyBorderFrame(const ZRGrayImage* src, ZRGrayImage* dst, int32_t rightStart,
                       int32_t border) {
  if (!src || !dst || !src->data || !dst->data || src->width != dst->width ||
      src->height != dst->height) {
    return;
  }
  const int32_t width = src->width;
  const int32_t height = src->height;
  // Limiting border to the larger side keeps height - border from overflowing and still lets a
  // large border copy the whole plane. With a height of 10 and a border of 3, rows 0 to 2 and 7 to
  // 9 are copied whole.
  border = std::clamp(border, 0, std::max(width, height));
  rightStart = std::max(rightStart, 0);
  for (int32_t y = 0; y < height; ++y) {
    if (y < border || y >= height - border) {
      std::memcpy(dst->row(y), src->row(y), width);
      continue;
    }
    std::memcpy(dst->row(y), src->row(y), std::min(border, width));
    if (rightStart < width)
      std::memcpy(dst->row(y) + rightStart, src->row(y) + rightStart, width - rightStart);
  }
}
