#include "motion/corner_detection.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/simd.h"

namespace {

constexpr int32_t kSmallestBand = 100;
constexpr int32_t kBandOverlap = 13;
constexpr int16_t kGaussian7[7] = {72, 134, 195, 221, 195, 134, 72};
constexpr int32_t kTensorPlanes = 4;

int32_t bandHeight(int parts, int32_t height) { return std::max(kSmallestBand, height / parts); }

int64_t tensorAreaBytes(int32_t width, int32_t band) {
  return (int64_t{kTensorPlanes} * 2 * width * (band + kBandOverlap) + 7) / 8 * 8;
}

// Products of the Prewitt gradients of band rows 1..rows - 2 into planes 1, 2 and 3, each shifted
// down by 5 bits; every other value of the three planes is 0.
void prewittProducts(const uint8_t* image, int32_t width, int32_t rows, int16_t* xx, int16_t* yy,
                     int16_t* xy) {
  const int64_t plane = int64_t{width} * rows;
  std::memset(xx, 0, static_cast<size_t>(plane) * 2);
  std::memset(yy, 0, static_cast<size_t>(plane) * 2);
  std::memset(xy, 0, static_cast<size_t>(plane) * 2);
  for (int32_t r = 1; r < rows - 1; ++r) {
    const uint8_t* up = image + int64_t{r - 1} * width;
    const uint8_t* centre = up + width;
    const uint8_t* down = centre + width;
    const int64_t out = int64_t{r} * width;
    const auto columnSum = [&](int32_t c) { return up[c] + centre[c] + down[c]; };
    const auto rowSum = [](const uint8_t* row, int32_t c) {
      return row[c - 1] + row[c] + row[c + 1];
    };
    int32_t c = 1;
    for (; c + 8 <= width - 1; c += 8) {
      const auto load = [](const uint8_t* p) { return vreinterpretq_s16_u16(zrLoadWidened(p)); };
      const int16x8_t right =
          vaddq_s16(vaddq_s16(load(up + c + 1), load(centre + c + 1)), load(down + c + 1));
      const int16x8_t left =
          vaddq_s16(vaddq_s16(load(up + c - 1), load(centre + c - 1)), load(down + c - 1));
      const int16x8_t below =
          vaddq_s16(vaddq_s16(load(down + c - 1), load(down + c)), load(down + c + 1));
      const int16x8_t above =
          vaddq_s16(vaddq_s16(load(up + c - 1), load(up + c)), load(up + c + 1));
      const int16x8_t gx = vsubq_s16(right, left);
      const int16x8_t gy = vsubq_s16(below, above);
      const auto product = [](int16x8_t a, int16x8_t b) {
        const int32x4_t low = vshrq_n_s32(vmull_s16(vget_low_s16(a), vget_low_s16(b)), 5);
        const int32x4_t high = vshrq_n_s32(vmull_s16(vget_high_s16(a), vget_high_s16(b)), 5);
        return vcombine_s16(vmovn_s32(low), vmovn_s32(high));
      };
      vst1q_s16(xx + out + c, product(gx, gx));
      vst1q_s16(yy + out + c, product(gy, gy));
      vst1q_s16(xy + out + c, product(gx, gy));
    }
    for (; c < width - 1; ++c) {
      const int32_t gx = columnSum(c + 1) - columnSum(c - 1);
      const int32_t gy = rowSum(down, c) - rowSum(up, c);
      xx[out + c] = static_cast<int16_t>(gx * gx >> 5);
      yy[out + c] = static_cast<int16_t>(gy * gy >> 5);
      xy[out + c] = static_cast<int16_t>(gx * gy >> 5);
    }
  }
}

}  // namespace

int32_t zrCornersPerCell(int32_t maxPoints) {
  const int32_t perCell = maxPoints < 128 ? 2 : maxPoints / 64;
  return std::min(perCell, kMostCandidatesPerCell);
}

int64_t zrFindPointsScratchSize(int32_t width, int32_t height) {
  return int64_t{16} * width * height;
}

ZRSpan zrCornerBandRows(int part, int parts, int32_t height) {
  if (part < 0 || part >= parts) return {height, height};
  const int32_t band = bandHeight(parts, height);
  // A part whose predecessor already reaches the last row would write rows a second time.
  if (part >= 1 && int64_t{band} * (part + 1) >= height) return {height, height};
  const int32_t start = part == 0 ? 0 : band * part;
  const bool reachesEnd = part == parts - 1 || int64_t{band} * (part + 2) >= height;
  return {start, reachesEnd ? height : band * (part + 1) + kBandOverlap};
}

void zrSplitCornerBands(int part, int parts, bool, ZRCornerBandJob& job) {
  const ZRSpan rows = zrCornerBandRows(part, parts, job.height);
  job.part = part;
  job.bandStart = rows.first;
  job.bandEnd = rows.end;
  const int64_t offset = int64_t{4} * job.width * job.height +
                         part * tensorAreaBytes(job.width, bandHeight(parts, job.height));
  job.tensor = reinterpret_cast<int16_t*>(job.scratch + offset);
  job.bandImage = job.image + int64_t{job.width} * rows.first;
}

bool zrSmoothTensorPlane(const int16_t* source, int16_t* target, int32_t width, int32_t rows) {
  if (width < 8 || rows < 7) return true;
  ZRBuffer<int16_t> vertical;
  if (!vertical.allocate(width)) {
    std::memset(target, 0, static_cast<size_t>(int64_t{width} * rows) * sizeof(int16_t));
    return false;
  }
  const int32_t vectorEnd = 8 * (width / 8 - 1);
  for (int32_t r = 3; r <= rows - 4; ++r) {
    int32_t c = 0;
    for (; c + 8 <= width; c += 8) {
      int32x4_t low = vdupq_n_s32(0);
      int32x4_t high = vdupq_n_s32(0);
      for (int32_t k = 0; k < 7; ++k) {
        const int16x8_t v = vld1q_s16(source + int64_t{r - 3 + k} * width + c);
        low = vmlal_n_s16(low, vget_low_s16(v), kGaussian7[k]);
        high = vmlal_n_s16(high, vget_high_s16(v), kGaussian7[k]);
      }
      vst1q_s16(vertical.data() + c,
                vcombine_s16(vmovn_s32(vshrq_n_s32(low, 10)), vmovn_s32(vshrq_n_s32(high, 10))));
    }
    for (; c < width; ++c) {
      int32_t sum = 0;
      for (int32_t k = 0; k < 7; ++k) sum += kGaussian7[k] * source[int64_t{r - 3 + k} * width + c];
      vertical[c] = static_cast<int16_t>(sum >> 10);
    }
    int16_t* out = target + int64_t{r} * width;
    out[0] = 0;
    int32_t x = 1;
    for (; x + 8 <= vectorEnd + 1; x += 8) {
      int32x4_t low = vdupq_n_s32(0);
      int32x4_t high = vdupq_n_s32(0);
      for (int32_t k = 0; k < 7; ++k) {
        const int16x8_t v = vld1q_s16(vertical.data() + x - 1 + k);
        low = vmlal_n_s16(low, vget_low_s16(v), kGaussian7[k]);
        high = vmlal_n_s16(high, vget_high_s16(v), kGaussian7[k]);
      }
      vst1q_s16(out + x,
                vcombine_s16(vmovn_s32(vshrq_n_s32(low, 10)), vmovn_s32(vshrq_n_s32(high, 10))));
    }
    // Only whole groups are smoothed; the remaining columns, and the last, count as flat.
    for (; x < width; ++x) out[x] = 0;
  }
  return true;
}

void zrCornerResponseBand(const ZRCornerBandJob& job) {
  const int32_t rows = job.bandEnd - job.bandStart;
  if (rows < 1 || job.bandStart >= job.height) return;
  const int32_t width = job.width;
  const int64_t plane = int64_t{width} * rows;
  int16_t* planes[kTensorPlanes] = {job.tensor, job.tensor + plane, job.tensor + 2 * plane,
                                    job.tensor + 3 * plane};
  prewittProducts(job.bandImage, width, rows, planes[1], planes[2], planes[3]);
  for (int k = 0; k < 3; ++k) {
    // A band without its smoothing would find no corners and leave the points to chance.
    if (!zrSmoothTensorPlane(planes[k + 1], planes[k], width, rows)) {
      if (job.outOfMemory) job.outOfMemory->store(true, std::memory_order_relaxed);
      return;
    }
  }
  if (rows < 14) return;
  for (int32_t r = 4; r <= rows - 10; ++r) {
    const int16_t* a = planes[0] + int64_t{r} * width;
    const int16_t* b = planes[1] + int64_t{r} * width;
    const int16_t* c = planes[2] + int64_t{r} * width;
    int32_t* out = job.response + int64_t{job.bandStart + r} * width;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t trace = int64_t{a[x]} + b[x];
      out[x] = static_cast<int32_t>(int64_t{a[x]} * b[x] - int64_t{c[x]} * c[x] -
                                    ((10 * trace * trace) >> 8));
    }
  }
}

void zrSplitCornerCellRows(int part, int parts, bool, ZRCornerSelectJob& job) {
  job.part = part;
  const int32_t first = std::min(part, kCornerCellsPerAxis);
  job.firstCellRow = first;
  job.endCellRow =
      part == parts - 1 ? kCornerCellsPerAxis : std::min(first + 1, kCornerCellsPerAxis);
}

void zrSelectCornersBody(const ZRCornerSelectJob& job) {
  const int32_t cap = zrCornersPerCell(job.maxPoints);
  for (int32_t row = job.firstCellRow; row < job.endCellRow; ++row) {
    zrSelectCornersInCells(job.response, job.width, job.height, job.threshold,
                           job.lists + int64_t{row} * kCornerCellsPerAxis * cap, &job.counts[row],
                           job.maxPoints, row, row + 1);
  }
}

void zrSelectCornersInGrid(const int32_t* response, int32_t width, const ZRCellGrid& grid,
                           int32_t firstCellRow, int32_t endCellRow, int32_t threshold, int32_t cap,
                           float yOffset, ZRPoint2f* points, int32_t* count) {
  int32_t candidates[kMostCandidatesPerCell];
  int32_t order[kMostCandidatesPerCell];
  ZRPoint2f positions[kMostCandidatesPerCell];
  int32_t kept = 0;
  for (int32_t cellRow = firstCellRow; cellRow < endCellRow; ++cellRow) {
    for (int32_t cellColumn = 0; cellColumn < kCornerCellsPerAxis; ++cellColumn) {
      int32_t found = 0;
      for (int32_t y = grid.rows[cellRow];
           y < grid.rows[cellRow + 1] && found < kMostCandidatesPerCell; ++y) {
        const int32_t* row = response + int64_t{y} * width;
        for (int32_t x = grid.columns[cellColumn];
             x < grid.columns[cellColumn + 1] && found < kMostCandidatesPerCell; ++x) {
          const int32_t value = row[x];
          if (value <= threshold) continue;
          bool isPeak = true;
          for (int32_t dy = -3; dy <= 3 && isPeak; ++dy) {
            const int32_t* around = row + int64_t{dy} * width + x;
            for (int32_t dx = -3; dx <= 3; ++dx) {
              if (around[dx] > value) {
                isPeak = false;
                break;
              }
            }
          }
          if (!isPeak) continue;
          candidates[found] = value;
          order[found] = found;
          positions[found] = {static_cast<float>(x), static_cast<float>(y)};
          ++found;
        }
      }
      if (found > cap) {
        zrSortIntDescendingWithIndex(candidates, order, 0, found - 1);
        found = cap;
      }
      // The response at column c describes the pixel two to its right.
      for (int32_t i = 0; i < found; ++i) {
        const ZRPoint2f at = positions[order[i]];
        points[kept++] = {at.x + 2.0f, at.y + yOffset};
      }
    }
  }
  *count = kept;
}

void zrSelectCornersInCells(const int32_t* response, int32_t width, int32_t height,
                            int32_t threshold, ZRPoint2f* points, int32_t* count, int32_t maxPoints,
                            int32_t firstCellRow, int32_t endCellRow) {
  const int32_t cellHeight = zrTruncToInt(static_cast<float>(height - 24) * 0.125f);
  ZRCellGrid grid;
  for (int32_t k = 0; k <= kCornerCellsPerAxis; ++k) {
    grid.columns[k] = 12 + zrTruncToInt(static_cast<float>(k * (width - 24)) * 0.125f);
    grid.rows[k] = 12 + k * cellHeight;
  }
  zrSelectCornersInGrid(response, width, grid, firstCellRow, endCellRow, threshold,
                        zrCornersPerCell(maxPoints), 0.0f, points, count);
}

int32_t zrFindPoints(const ZRGrayImage* image, ZRPoint2f* points, int32_t* count, int32_t maxPoints,
                     int32_t lowThreshold, uint8_t* scratch, int32_t cores) {
  if (!image || !image->data || !points || !count) {
    zrLogError("zrFindPoints: missing image or output");
    return 1;
  }
  const int32_t width = image->width;
  const int32_t height = image->height;
  if (width < 25 || height < 32) {
    *count = 0;
    return 0;
  }
  const int32_t threshold = lowThreshold != 0 ? 100 : 1500;
  ZRBuffer<uint8_t> ownScratch;
  if (!scratch) {
    if (!ownScratch.tryAllocate(zrFindPointsScratchSize(width, height))) {
      zrLogError("Memory allocation failed: find points");
      return 1;
    }
    scratch = ownScratch.data();
  }
  const int32_t threads = std::max(cores, 1);
  auto* response = reinterpret_cast<int32_t*>(scratch);
  std::atomic<bool> outOfMemory{false};
  zrRunParallel<zrCornerResponseBand, zrSplitCornerBands>(
      ZRCornerBandJob{width, height, height, 0, threshold, 0, response, scratch, nullptr,
                      image->data, image->data, &outOfMemory},
      threads);
  if (outOfMemory.load()) return 1;

  ZRBuffer<int32_t> counts;
  if (!counts.tryAllocateZeroed(kCornerCellsPerAxis)) {
    zrLogError("Memory allocation failed: find points(2)");
    return 1;
  }
  const int32_t cap = zrCornersPerCell(maxPoints);
  ZRBuffer<ZRPoint2f> lists;
  if (!lists.tryAllocate(int64_t{kCornerCellsPerAxis} * kCornerCellsPerAxis * cap)) {
    zrLogError("Memory allocation failed: find points(3)");
    return 1;
  }
  zrRunParallel<zrSelectCornersBody, zrSplitCornerCellRows>(
      ZRCornerSelectJob{0, response, width, height, threshold, counts.data(), maxPoints, 0,
                        kCornerCellsPerAxis, lists.data()},
      threads);
  int32_t total = 0;
  for (int32_t row = 0; row < kCornerCellsPerAxis; ++row) {
    std::copy_n(lists.data() + int64_t{row} * kCornerCellsPerAxis * cap, counts[row],
                points + total);
    total += counts[row];
  }
  *count = total;
  return 0;
}
