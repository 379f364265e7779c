/*
 * Smooths 8-bit planes with one of two 3 x 3 kernels, chosen by a template argument that supplies
 * both the halving steps and the exact weights. The checked calls pass the rectangle to
 * smoothRect, which runs one band on the caller or lets zrSplitSmoothBands cut overlapping bands
 * for the workers. Each band sends its rows through smoothRow, which takes groups of 16 columns by
 * halving and leaves the remainder to exactColumns. Source and destination must be distinct,
 * because a row still needs the source row above it after that row's output is written.
 */
#include "image/binomial_smoothing.h"

#include <algorithm>
#include <array>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/simd.h"

namespace {

constexpr int32_t kGroup = 16;

// [1 2 1] in each direction.
struct Binomial {
  static constexpr int32_t kEdgeWeight = 2;
  static constexpr int32_t kCentreWeight = 4;
  static constexpr int32_t kShift = 4;

  // Outer samples weigh a quarter each and the centre a half. With 10, 13 and 20, the rounded mean
  // of 10 and 13 is 12, and (12 + 20) >> 1 gives 16. Halving keeps each step within 8 bits, so no
  // lane has to be widened.
  static uint8x16_t combine(uint8x16_t outer0, uint8x16_t outer1, uint8x16_t centre) {
    return vhaddq_u8(vrhaddq_u8(outer0, outer1), centre);
  }
  // Must round exactly as the vector form does, since verticalAt supplies the right neighbour of a
  // vector lane.
  static uint8_t combine(int32_t outer0, int32_t outer1, int32_t centre) {
    return static_cast<uint8_t>((((outer0 + outer1 + 1) >> 1) + centre) >> 1);
  }
};

// [1 6 1] in each direction.
struct Weighted161 {
  static constexpr int32_t kEdgeWeight = 6;
  static constexpr int32_t kCentreWeight = 36;
  static constexpr int32_t kShift = 6;

  // Halving towards the centre twice leaves each outer sample 1/8 and the centre 6/8. With 10, 13
  // and 20 the steps are 12, 16 and 18.
  static uint8x16_t combine(uint8x16_t outer0, uint8x16_t outer1, uint8x16_t centre) {
    return vhaddq_u8(vhaddq_u8(vrhaddq_u8(outer0, outer1), centre), centre);
  }
  static uint8_t combine(int32_t outer0, int32_t outer1, int32_t centre) {
    return static_cast<uint8_t>((((((outer0 + outer1 + 1) >> 1) + centre) >> 1) + centre) >> 1);
  }
};

struct RowTriple {
  const uint8_t* above;
  const uint8_t* centre;
  const uint8_t* below;
};

// The caller passes x itself as left or right at an edge. The weights add up to 1 << kShift (4 + 4
// x 2 + 4 = 16 and 4 + 4 x 6 + 36 = 64), so nine samples of 255 give 255 and the cast loses
// nothing.
template <class Weights>
uint8_t exactSum(const RowTriple& rows, int32_t left, int32_t x, int32_t right) {
  const auto at = [](const uint8_t* row, int32_t l, int32_t c, int32_t r) {
    return std::array<int32_t, 3>{row[l], row[c], row[r]};
  };
  const auto a = at(rows.above, left, x, right);
  const auto c = at(rows.centre, left, x, right);
  const auto b = at(rows.below, left, x, right);
  const int32_t corners = a[0] + a[2] + b[0] + b[2];
  const int32_t edges = a[1] + b[1] + c[0] + c[2];
  return static_cast<uint8_t>(
      (corners + Weights::kEdgeWeight * edges + Weights::kCentreWeight * c[1]) >> Weights::kShift);
}

// The edge test uses x0, not from, so a tail that starts after the groups still reads its true
// left neighbour at from - 1. With from above x1 nothing is written.
template <class Weights>
void exactColumns(const RowTriple& rows, uint8_t* out, int32_t from, int32_t x0, int32_t x1) {
  for (int32_t x = from; x <= x1; ++x) {
    out[x] = exactSum<Weights>(rows, x == x0 ? x0 : x - 1, x, x == x1 ? x1 : x + 1);
  }
}

template <class Weights>
uint8x16_t verticalGroup(const RowTriple& rows, int32_t x) {
  return Weights::combine(vld1q_u8(rows.above + x), vld1q_u8(rows.below + x),
                          vld1q_u8(rows.centre + x));
}

template <class Weights>
uint8_t verticalAt(const RowTriple& rows, int32_t x) {
  return Weights::combine(rows.above[x], rows.below[x], rows.centre[x]);
}

// Columns x0 to x1 of one output row: groups of 16 by halving, the rest exactly.
template <class Weights>
void smoothRow(const RowTriple& rows, uint8_t* out, int32_t x0, int32_t x1) {
  // For x0 = 0 and x1 = 36 there are 37 columns, so groupEnd is 32 and columns 32 to 36 are left
  // to exactColumns. With fewer than 16 columns groupEnd equals x0 and the whole row is exact.
  const int32_t groupEnd = x0 + (x1 - x0 + 1) / kGroup * kGroup;
  if (groupEnd > x0) {
    uint8x16_t centre = verticalGroup<Weights>(rows, x0);
    uint8x16_t left = vdupq_n_u8(vgetq_lane_u8(centre, 0));
    for (int32_t x = x0; x < groupEnd; x += kGroup) {
      uint8x16_t right;
      // Only lane 0 of right matters to this group. A full group is loaded when another follows,
      // as it becomes the next centre; if only tail columns follow, one column is computed, so
      // nothing is loaded past the tail; if the group ends at x1, its last lane is repeated.
      if (x + kGroup < groupEnd) {
        right = verticalGroup<Weights>(rows, x + kGroup);
      } else if (x + kGroup <= x1) {
        right = vdupq_n_u8(verticalAt<Weights>(rows, x + kGroup));
      } else {
        right = vdupq_n_u8(vgetq_lane_u8(centre, 15));
      }
      vst1q_u8(out + x,
               Weights::combine(vextq_u8(left, centre, 15), vextq_u8(centre, right, 1), centre));
      left = centre;
      centre = right;
    }
  }
  exactColumns<Weights>(rows, out, groupEnd, x0, x1);
}

bool fits(const ZRGrayImage* plane, const ZRRect& rect) {
  return plane && plane->data && rect.x0 >= 0 && rect.y0 >= 0 && rect.x0 <= rect.x1 &&
         rect.y0 <= rect.y1 && rect.x1 < plane->width && rect.y1 < plane->height;
}

bool usable(const ZRGrayImage* src, const ZRGrayImage* dst, const ZRRect* rect, const char* name) {
  if (rect && fits(src, *rect) && fits(dst, *rect) && src->width == dst->width) return true;
  zrLogError("%s: the rectangle does not lie inside both planes", name);
  return false;
}

template <class Weights>
void smoothBand(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect& rect, int32_t top,
                int32_t bottom) {
  // Also catches the empty bands that zrSplitSmoothBands marks with y1 = -1.
  if (rect.y1 - rect.y0 - bottom < 2 * top) return;
  for (int32_t y = rect.y0 + 2 * top; y <= rect.y1 - bottom; ++y) {
    const RowTriple rows{src->row(y == rect.y0 ? y : y - 1), src->row(y),
                         src->row(y == rect.y1 ? y : y + 1)};
    smoothRow<Weights>(rows, dst->row(y), rect.x0, rect.x1);
  }
}

template <class Weights>
void smoothScalar(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect& rect, int32_t top,
                  int32_t bottom) {
  // The flags differ from smoothBand's: topInterior skips one row instead of two, and
  // bottomInterior still writes y1, so the source must then have a row y1 + 1.
  for (int32_t y = top ? rect.y0 + 1 : rect.y0; y <= rect.y1; ++y) {
    const RowTriple rows{src->row(y > rect.y0 ? y - 1 : y), src->row(y),
                         src->row(y < rect.y1 || bottom ? y + 1 : y)};
    exactColumns<Weights>(rows, dst->row(y), rect.x0, rect.x0, rect.x1);
  }
}

template <class Weights>
void smoothBandJob(const ZRSmoothBandJob& job) {
  smoothBand<Weights>(job.src, job.dst, job.rect, job.topInterior, job.bottomInterior);
}

void splitSmoothBands(int part, int parts, bool, ZRSmoothBandJob& copy) {
  zrSplitSmoothBands(part, parts, 0, &copy);
}

// Bands need four rows at least; below that every band would come away empty.
constexpr int32_t kMinBandedRows = 4;

template <class Weights>
void smoothRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect& rect, int32_t threads) {
  if (threads > 1 && rect.height() >= kMinBandedRows) {
    zrRunParallel<smoothBandJob<Weights>, splitSmoothBands>(ZRSmoothBandJob{src, dst, rect, 0, 0},
                                                            threads);
  } else {
    smoothBand<Weights>(src, dst, rect, 0, 0);
  }
}

}  // namespace

void zrSplitSmoothBands(int32_t part, int32_t parts, int32_t /*pooled*/, ZRSmoothBandJob* copy) {
  const int32_t top = copy->rect.y0;
  const int32_t bottom = copy->rect.y1;
  // Rows 0 to 19 in 4 parts give per = 4 and the bands 0-5, 3-8, 6-11 and 9-19. As smoothBand
  // skips two rows at an interior top and one at an interior bottom, they write 0-4, 5-7, 8-10 and
  // 11-19.
  const int32_t per = std::max((bottom - top) / parts, 2);
  const int32_t first = part >= 0 ? top + (per - 1) * part : 0;
  const int32_t end = part >= 0 ? first + per + 1 : 0;
  const bool shared = part != parts - 1 && end < bottom;
  copy->rect.y0 = first;
  // A band starting at bottom - 2 or later has nothing left to write. With rows 0 to 3 in 2 parts,
  // per is 2: part 0 takes all four rows, and part 1, starting at row 1, is emptied.
  copy->rect.y1 = first >= bottom - 2 ? -1 : shared ? end : bottom;
  copy->topInterior = part > 0 ? 1 : 0;
  copy->bottomInterior = shared ? 1 : 0;
}

void zrSmooth3x3BinomialBand(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                             int32_t topInterior, int32_t bottomInterior) {
  smoothBand<Binomial>(src, dst, *rect, topInterior, bottomInterior);
}

void zrSmooth3x3Weighted161Band(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                int32_t topInterior, int32_t bottomInterior) {
  smoothBand<Weighted161>(src, dst, *rect, topInterior, bottomInterior);
}

void zrSmooth3x3BinomialScalar(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                               int32_t topInterior, int32_t bottomInterior) {
  smoothScalar<Binomial>(src, dst, *rect, topInterior, bottomInterior);
}

void zrSmooth3x3Weighted161Scalar(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                  int32_t topInterior, int32_t bottomInterior) {
  smoothScalar<Weighted161>(src, dst, *rect, topInterior, bottomInterior);
}

void zrSmooth3x3BinomialRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                             int32_t threads) {
  if (!usable(src, dst, rect, "zrSmooth3x3BinomialRect")) return;
  smoothRect<Binomial>(src, dst, *rect, threads);
}

void zrSmooth3x3Weighted161Rect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                                int32_t threads) {
  if (!usable(src, dst, rect, "zrSmooth3x3Weighted161Rect")) return;
  smoothRect<Weighted161>(src, dst, *rect, threads);
}

void zrSmooth3x3Binomial(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads) {
  if (!src || !dst) return;
  const ZRRect whole{0, 0, src->width - 1, src->height - 1};
  if (!usable(src, dst, &whole, "zrSmooth3x3Binomial")) return;
  smoothRect<Binomial>(src, dst, whole, threads);
  const int32_t rest = src->width % kGroup;
  if (rest != 0) {
    // At width 37 rest is 5 and columns 32 to 36 are written again; only column 32 can change, as
    // it alone loses its left neighbour. This has to follow smoothRect, which writes the same
    // columns.
    const ZRRect strip{src->width - rest, 0, src->width - 1, src->height - 1};
    smoothScalar<Binomial>(src, dst, strip, 0, 0);
  }
}
