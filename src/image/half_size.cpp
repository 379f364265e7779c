/*
 * Halves grey planes in two ways. halveRows turns 2 x 2 blocks into single bytes, by averaging or
 * by keeping the upper left pixel, while weighRow applies the weights 1, 3, 3, 1 along both axes
 * and so reaches into neighbouring blocks. Hence the two splitters: zrSplitHalfSizeBands cuts
 * source and destination into smaller independent images, but splitWeighBands leaves the whole
 * source in the job and narrows only the range of output rows.
 */
#include "image/half_size.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/simd.h"
#include "base/work_split.h"

namespace {

constexpr int32_t kGroup = 16;
// Below this source width the truncating average is used.
constexpr int32_t kNarrowWidth = 32;

// What becomes of the columns after the last full group of 16: a truncated mean, a rounded mean,
// or no write at all.
enum class Rest { kTruncate, kRound, kSkip };
enum class Groups { kNone, kAverage, kDecimate };

struct RowPair {
  const uint8_t* upper;
  const uint8_t* lower;
};

// The mean of each row's pair is truncated, then the mean of the two rows is rounded up. Pairs 1,
// 0 above and 1, 0 below give 0 here but 1 from averageOne with kRound, so a byte can depend on
// which of the two wrote its column.
uint8x16_t averageGroup(const RowPair& rows, int32_t x) {
  const uint8x16x2_t upper = zrLoadPairs(rows.upper + 2 * x);
  const uint8x16x2_t lower = zrLoadPairs(rows.lower + 2 * x);
  return vrhaddq_u8(vhaddq_u8(upper.val[0], upper.val[1]), vhaddq_u8(lower.val[0], lower.val[1]));
}

uint8_t averageOne(const RowPair& rows, int32_t x, Rest rest) {
  const int32_t sum =
      rows.upper[2 * x] + rows.upper[2 * x + 1] + rows.lower[2 * x] + rows.lower[2 * x + 1];
  return static_cast<uint8_t>(rest == Rest::kRound ? (sum + 2) >> 2 : sum >> 2);
}

// The destination's size drives the loops, so the source must have at least twice its rows and
// columns. With kSkip and a width of 40, columns 32 to 39 keep their old bytes.
template <Groups GroupKind, Rest RestKind, bool Prefetch = false>
void halveRows(const ZRGrayImage& src, ZRGrayImage& dst) {
  for (int32_t y = 0; y < dst.height; ++y) {
    const RowPair rows{src.row(2 * y), src.row(2 * y + 1)};
    uint8_t* out = dst.row(y);
    if constexpr (Prefetch) {
      if (2 * y + 3 < src.height) {
        __builtin_prefetch(src.row(2 * y + 2));
        __builtin_prefetch(src.row(2 * y + 3));
      }
    }
    int32_t x = 0;
    if constexpr (GroupKind != Groups::kNone) {
      for (; x + kGroup <= dst.width; x += kGroup) {
        if constexpr (GroupKind == Groups::kAverage) {
          vst1q_u8(out + x, averageGroup(rows, x));
        } else {
          vst1q_u8(out + x, zrLoadPairs(rows.upper + 2 * x).val[0]);
        }
      }
    }
    if constexpr (RestKind != Rest::kSkip) {
      for (; x < dst.width; ++x) out[x] = averageOne(rows, x, RestKind);
    }
  }
}

bool fitsHalf(const ZRGrayImage* src, const ZRGrayImage* dst) {
  return src && dst && src->data && dst->data && dst->width >= 0 && dst->height >= 0 &&
         int64_t{dst->width} * 2 <= src->width && int64_t{dst->height} * 2 <= src->height;
}

void halfSizeBody(const ZRHalfSizeJob& job) {
  // The splitter hands out such bands when there are more parts than row pairs.
  if (job.srcView.height < 2) return;
  ZRGrayImage dst = job.dstView;
  zrHalfSizeAverageDispatch(&job.srcView, &dst);
}

void splitHalfSizeBands(int part, int parts, bool, ZRHalfSizeJob& copy) {
  zrSplitHalfSizeBands(part, parts, 0, &copy);
}

// ---- [1 3 3 1] ----

// The source as 2 (width / 2) by 2 (height / 2) pixels, with indices clamped into it.
struct EvenExtent {
  const ZRGrayImage* src;
  int32_t columns;
  int32_t rows;

  const uint8_t* row(int32_t y) const { return src->row(std::clamp(y, 0, rows - 1)); }
};

struct FourRows {
  const uint8_t* rows[4];

  // src(r0, c) + src(r3, c) + 3 (src(r1, c) + src(r2, c)).
  int32_t columnSum(int32_t c) const {
    return rows[0][c] + rows[3][c] + 3 * (rows[1][c] + rows[2][c]);
  }
  // Sums eight columns, from the low or high half of the lanes. 16 bits are enough: a column sum
  // is at most 8 * 255 = 2040, and the weighted total of four columns at most 8 * 2040 = 16320.
  uint16x8_t columnSums(const uint8x16_t (&lanes)[4], bool high) const {
    const auto widen = [&](int i) { return high ? zrWidenHigh(lanes[i]) : zrWidenLow(lanes[i]); };
    return vaddq_u16(vaddq_u16(widen(0), widen(3)), vmulq_n_u16(vaddq_u16(widen(1), widen(2)), 3));
  }
};

// The weights add up to 8 on each axis, 64 in all, so the shift by 6 returns to byte range,
// rounding down. A flat area of 200 has column sums of 1600, and 12800 >> 6 = 200. At x = 0 column
// -1 reads as column 0, which then counts four times.
uint8_t weighOne(const FourRows& rows, int32_t x, int32_t lastColumn) {
  const auto sum = [&](int32_t c) { return rows.columnSum(std::clamp(c, 0, lastColumn)); };
  return static_cast<uint8_t>(
      (sum(2 * x - 1) + 3 * sum(2 * x) + 3 * sum(2 * x + 1) + sum(2 * x + 2)) >> 6);
}

void weighRow(const FourRows& rows, uint8_t* out, int32_t outputs) {
  const int32_t lastColumn = 2 * outputs - 1;
  int32_t x = 0;
  // A group of 16 outputs reads source columns 2x - 1 to 2x + 32; the last one comes from the
  // scalar sum so that the loads stay inside the even extent.
  if (outputs >= kGroup) {
    // Stands in for column -1, with the same clamp to column 0 as in weighOne.
    uint16x8_t previousOdd = vdupq_n_u16(static_cast<uint16_t>(rows.columnSum(0)));
    for (; x + kGroup <= outputs; x += kGroup) {
      uint8x16_t evens[4];
      uint8x16_t odds[4];
      for (int i = 0; i < 4; ++i) {
        const uint8x16x2_t pairs = zrLoadPairs(rows.rows[i] + 2 * x);
        evens[i] = pairs.val[0];
        odds[i] = pairs.val[1];
      }
      const uint16x8_t evenLow = rows.columnSums(evens, false);
      const uint16x8_t evenHigh = rows.columnSums(evens, true);
      const uint16x8_t oddLow = rows.columnSums(odds, false);
      const uint16x8_t oddHigh = rows.columnSums(odds, true);
      // The group's last output needs column 2x + 32. With 16 outputs that would be column 32, so
      // it is clamped to 31.
      const uint16x8_t following = vdupq_n_u16(
          static_cast<uint16_t>(rows.columnSum(std::min(2 * x + 2 * kGroup, lastColumn))));
      const auto weigh = [](uint16x8_t before, uint16x8_t even, uint16x8_t odd, uint16x8_t after) {
        return vshrq_n_u16(
            vaddq_u16(vaddq_u16(before, after), vmulq_n_u16(vaddq_u16(even, odd), 3)), 6);
      };
      // Shifting by one lane lines up the outer neighbours: the odd sums become columns 2x - 1, 2x
      // + 1 and so on, the even sums 2x + 2, 2x + 4 and so on. Each output thus weighs the same
      // four columns as weighOne.
      const uint16x8_t low = weigh(vextq_u16(previousOdd, oddLow, 7), evenLow, oddLow,
                                   vextq_u16(evenLow, evenHigh, 1));
      const uint16x8_t high = weigh(vextq_u16(oddLow, oddHigh, 7), evenHigh, oddHigh,
                                    vextq_u16(evenHigh, following, 1));
      vst1q_u8(out + x, zrNarrowToBytes(low, high));
      // Its top lane is column 2x + 31, the left neighbour of the next group's first output.
      previousOdd = oddHigh;
    }
  }
  for (; x < outputs; ++x) out[x] = weighOne(rows, x, lastColumn);
}

// Output rows [rows.first, rows.end) of the [1 3 3 1] half size. Every output row reads its own
// four source rows, so a band writes exactly the bytes that the whole image would.
struct WeighJob {
  const ZRGrayImage* src;
  uint8_t* dst;
  ZRSpan rows;
  int32_t outputs;
};

// Below this many outputs a band costs more to hand out than to compute.
constexpr int32_t kMinBandOutputs = 4096;

// The write offset counts from output row 0 of the whole image, so dst must point there and not at
// the band's first row.
void weighBand(const WeighJob& job) {
  const EvenExtent even{job.src, job.outputs * 2, job.src->height / 2 * 2};
  for (int32_t y = job.rows.first; y < job.rows.end; ++y) {
    const FourRows rows{
        {even.row(2 * y - 1), even.row(2 * y), even.row(2 * y + 1), even.row(2 * y + 2)}};
    weighRow(rows, job.dst + static_cast<ptrdiff_t>(y) * job.outputs, job.outputs);
  }
}

// Bands take the larger of an even share and the minimum, both rounded up. With 100 outputs a row,
// 60 rows and 4 parts, the share is 15 rows but the minimum is 41. The outputs must not be 0,
// which the callers ensure by refusing widths below 2.
void splitWeighBands(int part, int parts, bool, WeighJob& job) {
  const int32_t minRows = (kMinBandOutputs + job.outputs - 1) / job.outputs;
  const int32_t perPart = (job.rows.size() + parts - 1) / parts;
  job.rows = zrFixedShare(part, parts, job.rows, std::max(perPart, minRows));
}

}  // namespace

void zrHalfSizeAverageNarrow(const ZRGrayImage* src, ZRGrayImage* dst) {
  halveRows<Groups::kNone, Rest::kTruncate>(*src, *dst);
}

void zrHalfSizeAverage(const ZRGrayImage* src, ZRGrayImage* dst) {
  halveRows<Groups::kAverage, Rest::kRound>(*src, *dst);
}

// Bands keep the source's width, so they all take the same path as the undivided image.
void zrHalfSizeAverageDispatch(const ZRGrayImage* src, ZRGrayImage* dst) {
  if (src->width < kNarrowWidth) {
    zrHalfSizeAverageNarrow(src, dst);
  } else {
    zrHalfSizeAverage(src, dst);
  }
}

void zrHalfSizeAverageBlocks(const ZRGrayImage* src, ZRGrayImage* dst) {
  halveRows<Groups::kAverage, Rest::kSkip>(*src, *dst);
}

void zrHalfSizeAverageBlocksPrefetch(const ZRGrayImage* src, ZRGrayImage* dst) {
  halveRows<Groups::kAverage, Rest::kSkip, true>(*src, *dst);
}

void zrHalfSizeDecimateBlocks(const ZRGrayImage* src, ZRGrayImage* dst) {
  halveRows<Groups::kDecimate, Rest::kSkip>(*src, *dst);
}

// Bytes have no sign to lose, so this is the same decimation.
void zrHalfSizeDecimateBlocksUnsigned(const ZRGrayImage* src, ZRGrayImage* dst) {
  zrHalfSizeDecimateBlocks(src, dst);
}

// Bands start on even rows so that no row pair is cut. For height 11 in 2 parts, per is 5 and
// length 4: part 0 gets source rows 0 to 3 and output rows 0 and 1, part 1 gets rows 4 to 10 and
// output rows from 2 on.
void zrSplitHalfSizeBands(int32_t part, int32_t parts, int32_t /*pooled*/, ZRHalfSizeJob* copy) {
  const int32_t height = copy->srcView.height;
  const int32_t per = height / parts;
  const int32_t length = per < 2 ? 2 : per & ~1;
  const int64_t start = part >= 0 ? int64_t{part} * length : 0;
  const int64_t end = part >= 0 ? start + length - 1 : 0;
  const int64_t lastRow = part == parts - 1 || end >= height ? height - 1 : end;
  // A start beyond the image gives no rows rather than a negative count. With height 4 and 8
  // parts, length is 2 and parts 2 to 7 are empty.
  const auto rows = static_cast<int32_t>(std::max<int64_t>(lastRow - start + 1, 0));
  const auto first = static_cast<int32_t>(std::min<int64_t>(start, height));
  copy->srcView.data += static_cast<ptrdiff_t>(first) * copy->srcView.width;
  copy->srcView.height = rows;
  const int32_t dstFirst = std::min(first / 2, copy->dstView.height);
  copy->dstView.data += static_cast<ptrdiff_t>(dstFirst) * copy->dstView.width;
  copy->dstView.height = std::min(rows / 2, copy->dstView.height - dstFirst);
}

void zrHalfSizeParallelBody(ZRHalfSizeJob* copy) { halfSizeBody(*copy); }

void zrHalfSizeImageParallel(const ZRGrayImage* src, ZRGrayImage* dst, int32_t threads) {
  if (!fitsHalf(src, dst)) {
    zrLogError("zrHalfSizeImageParallel: the destination is larger than half the source");
    return;
  }
  if (src->height < 2) return;
  zrRunParallel<halfSizeBody, splitHalfSizeBands>(ZRHalfSizeJob{*src, *dst},
                                                  threads >= 2 ? threads : 1);
}

void zrHalfSizeImage(const ZRGrayImage* src, ZRGrayImage* dst) {
  zrHalfSizeImageBands(src, dst, 1);
}

// Rows land at their place in the full output, width / 2 bytes apart; dst's own width and height
// are not read. Limits are clamped to the output rows, and a range that ends before it begins
// writes nothing.
void zrHalfSizeImageRows(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                         int32_t endRow) {
  if (!src || !dst || !src->data || !dst->data || src->height < 2 || src->width < 2) return;
  const int32_t rows = src->height / 2;
  weighBand({src,
             dst->data,
             {std::clamp(firstRow, 0, rows), std::clamp(endRow, 0, rows)},
             src->width / 2});
}

void zrHalfSizeImageBands(const ZRGrayImage* src, ZRGrayImage* dst, int32_t cores) {
  if (!src || !dst || !src->data || !dst->data || src->height < 2 || src->width < 2) return;
  const int32_t outputs = src->width / 2;
  const WeighJob job = {src, dst->data, {0, src->height / 2}, outputs};
  // Bands start at 8192 outputs, enough for two of the minimum size: 128 outputs by 64 rows is
  // split, 128 by 32 is not.
  const bool banded = cores >= 2 && int64_t{outputs} * job.rows.size() >= 2 * kMinBandOutputs;
  zrRunParallel<weighBand, splitWeighBands>(job, banded ? cores : 1);
}
