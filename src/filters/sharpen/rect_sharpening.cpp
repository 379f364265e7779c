/*
 * Sharpens byte planes with two 3x3 filters: an unsharp mask limited to a rectangle, and a
 * mean-based one that acts only where a pixel differs enough from its surroundings. Each has a
 * kernel, a band body that unpacks a job, and a driver that checks the planes and runs the kernel
 * directly or in bands. Bands read neighbouring rows from src and write only their own rows of
 * dst, so the two must be separate planes.
 */
#include "filters/sharpen/rect_sharpening.h"

#include <algorithm>

#include "base/saturate.h"
#include "filters/sharpen/plane_checks.h"

namespace {

// Amounts beyond this would overflow the products; they sharpen as this one.
constexpr int32_t kMaxAmount = 10000;

}  // namespace

void zrUnsharp3x3Rect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                      int hasBandAbove, int hasBandBelow, int amount) {
  // zrSplitRectBands marks a part without rows by y1 = -1.
  if (rect->y1 < 0) return;
  amount = std::clamp(amount, -kMaxAmount, kMaxAmount);
  // With blur = sum / 16 the result is c + amount / 2 x (c - blur). For amount 2 the weights are
  // 512 and 16; a pixel of 100 among 80s has sum 1,360 and gives (51,200 - 21,760) >> 8 = 115.
  // Flat areas stay unchanged.
  const int32_t centreWeight = zrTruncToInt(static_cast<float>(amount) * 256.0f * 0.5f + 256.0f);
  const int32_t sumWeight = (centreWeight - 256) >> 4;
  const int x0 = std::max(rect->x0, 0);
  const int x1 = std::min(rect->x1, src->width - 1);
  const int y0 = std::max(rect->y0, 0);
  const int y1 = std::min(rect->y1, src->height - 1);
  // With a band above, y0 is that band's last row, read as a neighbour but not written.
  for (int y = y0 + (hasBandAbove ? 1 : 0); y <= y1; ++y) {
    // The top and bottom rows take themselves as their outer neighbours, unless a band lies there.
    const int above = y == y0 && !hasBandAbove ? y : y - 1;
    const bool belowInside = hasBandBelow && y1 + 1 < src->height;
    const int below = y == y1 && !belowInside ? y : y + 1;
    const uint8_t* rows[3] = {src->row(above), src->row(y), src->row(below)};
    for (int x = x0; x <= x1; ++x) {
      // Columns stop at the rectangle, not the plane: its edge columns stand in for the pixels
      // beside them.
      const int left = std::max(x - 1, x0);
      const int right = std::min(x + 1, x1);
      int32_t sum = 0;
      for (int r = 0; r < 3; ++r) {
        const int32_t rowWeight = r == 1 ? 2 : 1;
        sum += rowWeight * (rows[r][left] + 2 * rows[r][x] + rows[r][right]);
      }
      dst->row(y)[x] = zrClampToByte((centreWeight * rows[1][x] - sumWeight * sum) >> 8);
    }
  }
}

void zrUnsharp3x3Band(ZRRectBandJob* job) {
  zrUnsharp3x3Rect(job->src, job->dst, &job->rect, job->hasBandAbove, job->hasBandBelow,
                   job->amount);
}

// Expects copy to hold the whole rectangle. A part given rows 15 to 19 of 10 to 29 gets y0 = 14,
// y1 = 19 and both flags, so the kernel writes 15 to 19 and reads 14 and 20. The extra row is
// added above only; the one below is reached through hasBandBelow.
int zrSplitRectBands(int part, int parts, int, ZRRectBandJob* copy) {
  const int32_t top = copy->rect.y0;
  const int32_t bottom = copy->rect.y1;
  const ZRSpan rows =
      zrFixedShare(part, parts, {top, bottom + 1}, std::max((bottom - top + 1) / parts, 2));
  if (rows.empty()) {
    copy->rect.y1 = -1;
    return 0;
  }
  copy->hasBandAbove = rows.first > top;
  copy->hasBandBelow = rows.end <= bottom;
  copy->rect.y0 = copy->hasBandAbove ? rows.first - 1 : rows.first;
  copy->rect.y1 = rows.last();
  return 0;
}

void zrUnsharp3x3Parallel(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect, int amount,
                          int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst), "zrUnsharp3x3Parallel") ||
      !rect) {
    return;
  }
  // Clipping comes before the split, so bands share out only rows that exist and y1 cannot be
  // mistaken for the empty mark.
  ZRRect inside{std::max(rect->x0, 0), std::max(rect->y0, 0), std::min(rect->x1, src->width - 1),
                std::min(rect->y1, src->height - 1)};
  if (inside.x0 > inside.x1 || inside.y0 > inside.y1) return;
  if (threads <= 1) {
    zrUnsharp3x3Rect(src, dst, &inside, 0, 0, amount);
    return;
  }
  zrRunJob<zrUnsharp3x3Band, zrSplitRectBands>(ZRRectBandJob{src, dst, inside, 0, 0, amount},
                                               threads);
}

void zrSharpen3x3Threshold(const ZRGrayImage* src, ZRGrayImage* dst, int threshold, int firstRow,
                           int lastRow, int skipFirstRow, int skipLastRow) {
  const int width = src->width;
  // Rows 0 and height - 1 lack a neighbour and are never written, nor are the first and last
  // columns; dst keeps its own values there.
  const int first = std::max(firstRow + (skipFirstRow ? 1 : 0), 1);
  const int last = std::min(lastRow - (skipLastRow ? 1 : 0), src->height - 2);
  for (int y = first; y <= last; ++y) {
    const uint8_t* above = src->row(y - 1);
    const uint8_t* centre = src->row(y);
    const uint8_t* below = src->row(y + 1);
    const auto column = [&](int x) { return int32_t{above[x]} + centre[x] + below[x]; };
    // A running sum of three columns.
    int32_t sum = width >= 3 ? column(0) + column(1) : 0;
    // On entry sum covers columns x - 1 and x; column x + 1 joins first and x - 1 leaves at the
    // end.
    for (int x = 1; x + 1 < width; ++x) {
      sum += column(x + 1);
      const int32_t c = centre[x];
      // Nine times the distance from the 3x3 mean, so threshold is in ninths of a grey level; a
      // difference equal to it still copies.
      const int32_t difference = 9 * c - sum;
      if (difference > threshold || difference < -threshold) {
        // Twice the pixel less the mean: 100 among 91s has sum 828 and difference 72, and becomes
        // (1,800 - 828) / 9 = 108.
        dst->row(y)[x] = zrClampToByte((18 * c - sum) / 9);
      } else {
        dst->row(y)[x] = static_cast<uint8_t>(c);
      }
      sum -= column(x - 1);
    }
  }
}

void zrSharpen3x3ThresholdBand(ZRThresholdSharpenJob* job) {
  zrSharpen3x3Threshold(job->src, job->dst, job->threshold, job->firstRow, job->lastRow,
                        job->skipFirstRow, job->skipLastRow);
}

void zrSharpen3x3ThresholdParallel(const ZRGrayImage* src, ZRGrayImage* dst, int threshold,
                                   int threads) {
  if (!zrCheckPlanePair(src, static_cast<const ZRGrayImage*>(dst),
                        "zrSharpen3x3ThresholdParallel")) {
    return;
  }
  if (threads <= 1) {
    zrSharpen3x3Threshold(src, dst, threshold, 0, src->height - 1, 1, 1);
    return;
  }
  zrRunJob<zrSharpen3x3ThresholdBand, zrSplitRowsWithEdges<ZRThresholdSharpenJob>>(
      ZRThresholdSharpenJob{src, dst, threshold, 0, 0, src->height - 1, 0}, threads);
}
