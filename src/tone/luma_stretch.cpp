/*
 * Remaps luma through 256-entry tables derived from its own histogram. The stretch samples a
 * sparse grid, picks a black and a white point, builds a table on its stack and hands it to
 * parallel workers in a job whose rows count row pairs. The equalisers count each pixel of their
 * region, turn the running count into a table and map it directly; both rely on the table
 * builder's false result to treat a one-level region apart.
 */
#include "tone/luma_stretch.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "tone/histogram_arithmetic.h"

namespace {

constexpr int32_t kHighestBlack = 15;
constexpr int32_t kLowestWhite = 240;
constexpr int32_t kRangeWidening = 127;

// The equalisation table of a histogram of `samples` pixels. False when they all share one level.
bool equalisationTable(const int32_t hist[kLevels], int64_t samples, uint8_t table[kLevels]) {
  int lowest = 0;
  while (lowest < kLevels - 1 && hist[lowest] == 0) ++lowest;
  const int64_t rest = samples - hist[lowest];
  if (rest <= 0) return false;
  // The lowest level's pixels are left out, so the remaining counts span 0 to 255. With 100
  // pixels, 20 of them at the lowest level, scale is 255 / 80 = 3.1875, and a level where running
  // has reached 40 gets round(127.5) = 128.
  const float scale = 255.0f / static_cast<float>(rest);
  std::fill_n(table, lowest + 1, uint8_t{0});
  int64_t running = 0;
  for (int level = lowest + 1; level < kLevels; ++level) {
    running += hist[level];
    table[level] = zrTruncToByte(std::round(scale * static_cast<float>(running)));
  }
  return true;
}

}  // namespace

void zrStretchLumaPercentiles(ZRGrayImage* y, float low, float high, int32_t cores) {
  if (!y || !y->data || y->width <= 0 || y->height <= 0) return;
  int32_t hist[kLevels];
  const int32_t samples = zrGridHistogram(*y, zrWholePlane(*y), 8, 8, hist);
  const float lowCount = low * static_cast<float>(samples);
  const float highCount = high * static_cast<float>(samples);
  int64_t running = 0;
  // Stays 255 when the running count never reaches lowCount; the second search then has no levels
  // left, and the limits below make the points 15 and 255.
  int32_t black = 255;
  int level = 0;
  for (; level < kLevels; ++level) {
    running += hist[level];
    if (static_cast<float>(running) >= lowCount) {
      black = level;
      break;
    }
  }
  int32_t white = black;
  for (int next = level + 1; next < kLevels; ++next) {
    running += hist[next];
    if (static_cast<float>(running) >= highCount) {
      white = next;
      break;
    }
  }

  int darkest = 0;
  while (darkest < kLevels - 1 && hist[darkest] == 0) ++darkest;
  int brightest = 255;
  while (brightest > 0 && hist[brightest] == 0) --brightest;
  const int32_t lowest = std::max(darkest - kRangeWidening, 0);
  const int32_t highest = std::min(brightest + kRangeWidening, 255);
  // These limits keep white - black at 225 or more, so the slope never divides by zero.
  black = std::min(black, kHighestBlack);
  white = std::max(white, kLowestWhite);

  uint8_t table[kLevels];
  std::fill_n(table, black, static_cast<uint8_t>(lowest));
  std::fill(table + white, table + kLevels, static_cast<uint8_t>(highest));
  const float slope = static_cast<float>(highest - lowest) / static_cast<float>(white - black);
  // The j + 1 makes level white - 1 land on highest already. With black 15, white 240 and a range
  // of 0 to 255 the slope is 1.133: level 15 goes to 1 and level 239 to 255.
  for (int32_t j = 0; j < white - black; ++j) {
    table[black + j] =
        zrClampToByte(zrTruncToInt(0.5f + slope * static_cast<float>(j + 1)) + lowest);
  }

  ZRCurveApplyJob job{};
  job.y = y;
  job.curveParam = 1.0;
  job.endRow = y->height / 2;
  job.curve = table;
  zrRunParallel<zrLumaLutRowPairsBody, zrSplitCurveRows>(job, cores);
}

void zrLumaLutRowPairsBody(ZRCurveApplyJob& job) {
  zrApplyLumaLutRowPairs(job.y, job.firstRow, job.endRow, job.curve);
}

void zrApplyLumaLutRowPairs(ZRGrayImage* y, int32_t firstRow, int32_t endRow,
                            const uint8_t* table) {
  const int32_t pairs = y->width / 2;
  for (int32_t r = std::max(firstRow, 0); r < endRow && 2 * r + 1 < y->height; ++r) {
    for (int k = 0; k < 2; ++k) {
      uint8_t* row = y->row(2 * r + k);
      zrMapBytes(row, row, 2 * pairs, table);
    }
  }
}

void zrEqualizeHistogramPlane(const ZRGrayImage* src, ZRGrayImage* dst) {
  if (!src || !dst || dst->width != src->width || dst->height != src->height) {
    zrLogError("zrEqualizeHistogramPlane: planes do not match");
    return;
  }
  const auto size = static_cast<ptrdiff_t>(src->area());
  if (size == 0) return;
  int32_t hist[kLevels];
  zrGridHistogram(*src, zrWholePlane(*src), 1, 1, hist);
  uint8_t table[kLevels];
  if (!equalisationTable(hist, size, table)) {
    std::fill_n(dst->data, size, src->data[0]);
    return;
  }
  zrMapBytes(src->data, dst->data, size, table);
}

void zrEqualizeHistogramRect(ZRGrayImage* image, const int32_t rect[4]) {
  const int32_t x0 = std::max(rect[0], 0);
  const int32_t y0 = std::max(rect[1], 0);
  const int32_t x1 = std::min(rect[2], image->width);
  const int32_t y1 = std::min(rect[3], image->height);
  if (x0 >= x1 || y0 >= y1) return;
  int32_t hist[kLevels];
  // ZRRect corners are inclusive, while x1 and y1 lie one past the region.
  zrGridHistogram(*image, ZRRect{x0, y0, x1 - 1, y1 - 1}, 1, 1, hist);
  uint8_t table[kLevels];
  if (!equalisationTable(hist, int64_t{x1 - x0} * (y1 - y0), table)) return;
  for (int32_t y = y0; y < y1; ++y)
    zrMapBytes(image->row(y) + x0, image->row(y) + x0, x1 - x0, table);
}
