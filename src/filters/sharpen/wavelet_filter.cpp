/*
 * Denoises a grey plane in place through a padded copy, overlapping tiles and a 32-bit
 * accumulator. zrWaveletFilter owns the buffers and describes the work in one ZRWaveletJob;
 * zrSplitWaveletRows narrows a job to a part's tile rows and zrWaveletFilterRows processes them.
 * The parts share the accumulator, which is why even and odd tile rows run as two passes. The
 * plane is written last, after the flag for failed allocations has been read, so a failure leaves
 * it unchanged.
 */
#include "filters/sharpen/wavelet_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "base/worker_pool.h"
#include "filters/sharpen/wavelet_transform.h"

namespace {

// A step of half a tile lays four tiles over a pixel, two across and two down. The pad of 8 gives
// the plane's edge pixels four as well, which the window needs to sum to 1.
constexpr int kTile = 16;
constexpr int kStep = 8;
constexpr int kPad = 8;
constexpr int kLevelCount = 4;
constexpr int kUndecimatedLevels = 3;

// This filter's buffers come from the C heap.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
template <class T>
using HeapArray = std::unique_ptr<T[], FreeBlock>;

template <class T>
HeapArray<T> heapArray(size_t count) {
  return HeapArray<T>(static_cast<T*>(zrMallocOrLog(count * sizeof(T))));
}

// A part's buffer, which logs nothing: the driver tells a part's failure once, whichever parts
// failed.
template <class T>
HeapArray<T> partArray(size_t count) {
  return HeapArray<T>(static_cast<T*>(zrTryPlainMalloc(count * sizeof(T))));
}

// Gives each row the same horizontal profile; the callers then scale whole rows for the vertical
// one. Needs 2 m <= n, or the falling side overwrites part of the rising side.
template <class Weight>
void fillWindow(float* table, int n, int m, Weight weight) {
  std::fill(table, table + n * n, 1.0f);
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < m; ++i) {
      table[r * n + i] = weight(i);
      table[r * n + n - 1 - i] = weight(i);
    }
  }
}

// The half-sample offset makes weights i and m - 1 - i add up to 1: with m = 8, entry 0 is about
// 0.0096 and entry 7 about 0.9904.
float cosineWeight(int i, int m) {
  const float x = (static_cast<float>(i) + 0.5f) * 6.2831855f / static_cast<float>(2 * m);
  return 0.5f - std::cos(x) * 0.5f;
}

// The plane at column and row 8 of P, with mirrored pads: the left pad from columns 9 down to 2,
// the right and bottom mirrored with the edge repeated, the top without it.
void fillPadded(const ZRGrayImage* plane, uint8_t* padded, int paddedWidth, int paddedHeight) {
  const int width = plane->width;
  const int height = plane->height;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = padded + static_cast<ptrdiff_t>(y + kPad) * paddedWidth;
    const uint8_t* source = plane->row(y);
    std::memcpy(row + kPad, source, width);
    // Reads source columns up to 9, which the 16-pixel minimum in zrWaveletFilter guarantees.
    for (int k = 1; k <= kPad; ++k) row[kPad - k] = source[k + 1];
    for (int k = 1; kPad + width - 1 + k < paddedWidth; ++k)
      row[kPad + width - 1 + k] = source[width - k];
  }
  // Whole padded rows are copied, side pads included, so this fills the corners and has to follow
  // the loop above.
  for (int k = 1; kPad + height - 1 + k < paddedHeight; ++k) {
    std::memcpy(padded + static_cast<ptrdiff_t>(kPad + height - 1 + k) * paddedWidth,
                padded + static_cast<ptrdiff_t>(kPad + height - k) * paddedWidth, paddedWidth);
  }
  for (int k = 1; k <= kPad; ++k) {
    std::memcpy(padded + static_cast<ptrdiff_t>(kPad - k) * paddedWidth,
                padded + static_cast<ptrdiff_t>(kPad + k) * paddedWidth, paddedWidth);
  }
}

// Rounds up to a multiple of 8 and adds both pads: 16 gives 32, 17 gives 40. Tiles at a step of 8
// then end exactly at the padded edge.
int32_t paddedSize(int size) {
  return static_cast<int32_t>(std::ceil(static_cast<float>(size) / 8.0f) * 8.0 + 16.0);
}

}  // namespace

// With n = 16 and m = 8, one tile's rise lies over its neighbour's fall. These add up to 1, so the
// accumulated sum needs no division by a total weight.
void zrCreateCosineWindow(float* table, int n, int m) {
  fillWindow(table, n, m, [m](int i) { return cosineWeight(i, m); });
  for (int i = 0; i < m; ++i) {
    const float v = cosineWeight(i, m);
    for (int c = 0; c < n; ++c) {
      table[i * n + c] *= v;
      table[(n - 1 - i) * n + c] *= v;
    }
  }
}

// With m = 8 the rise runs from 1/9 to 8/9, and overlapping pairs such as 1/9 and 8/9 again add up
// to 1.
void zrCreateLinearWindow(float* table, int n, int m) {
  fillWindow(table, n, m,
             [m](int i) { return static_cast<float>(i + 1) / static_cast<float>(m + 1); });
  for (int i = 0; i < m; ++i) {
    for (int c = 0; c < n; ++c) {
      table[i * n + c] = table[i * n + c] * static_cast<float>(i + 1) / static_cast<float>(m + 1);
      table[(n - 1 - i) * n + c] =
          table[(n - 1 - i) * n + c] * static_cast<float>(i + 1) / static_cast<float>(m + 1);
    }
  }
}

// Overwrites the row range in the job it is given, so each part needs its own copy. The share
// rounds down: 3 tile rows over 8 parts make it 0.
int zrSplitWaveletRows(int part, int parts, int, ZRWaveletJob* job) {
  const ZRSpan rows =
      zrFixedShare(part, parts, {job->firstTileRow, job->endTileRow}, job->endTileRow / parts);
  job->firstTileRow = rows.first;
  job->endTileRow = rows.end;
  return 0;
}

void zrWaveletFilterRows(ZRWaveletJob* job) {
  if (job->firstTileRow >= job->endTileRow) return;
  const int n = job->tileSize;
  const int m = n >> (job->levelCount - job->undecimatedLevels);
  auto tile = partArray<int16_t>(static_cast<size_t>(n) * n);
  auto levels = partArray<int32_t>(job->levelCount);
  auto planes = partArray<int16_t>(static_cast<size_t>(2 * job->levelCount) * m * m);
  auto workTile = partArray<int16_t>(static_cast<size_t>(n) * n);
  auto workBand = partArray<int16_t>(static_cast<size_t>(m) * m);
  auto indices = partArray<int32_t>(2 * static_cast<size_t>(m));
  // Without these tiles the accumulator is incomplete, so one part's failure makes zrWaveletFilter
  // discard the whole result.
  if (!tile || !levels || !planes || !workTile || !workBand || !indices) {
    job->starved->store(true);
    return;
  }
  ZRWaveletScratch scratch{planes.get(), workTile.get(), workBand.get(), indices.get(),
                           indices.get() + m};
  const int step = n - job->overlap;
  const int stride = job->paddedWidth;
  // Only the tile rows of this run's parity: two of them never share an accumulator row, however
  // the rows were dealt out.
  for (int j = job->firstTileRow + ((job->firstTileRow - job->parity) & 1); j < job->endTileRow;
       j += 2) {
    const uint8_t* maskRow = job->weights + std::min(j, job->maskHeight - 1) * job->maskWidth;
    for (int i = 0; i < job->tileCols; ++i) {
      const uint8_t* source = job->padded + static_cast<ptrdiff_t>(step * j) * stride + step * i;
      for (int r = 0; r < n; ++r) {
        // Scaling by 4 keeps two fractional bits through the transform; 255 becomes 1020, inside
        // the denoiser's range of 0..1023.
        for (int c = 0; c < n; ++c)
          tile[r * n + c] = static_cast<int16_t>(4 * source[r * stride + c]);
      }
      if (maskRow[std::min(i, job->maskWidth - 1)] > 7) {
        // The denoiser reverses its list while it works, and job->levels is shared between parts,
        // so it gets a private copy.
        std::copy(job->levels, job->levels + job->levelCount, levels.get());
        zrWaveletDenoiseTile(tile.get(), n, job->mode, job->threshold, &scratch, levels.get(),
                             job->levelCount, kLift97Coefficients, job->undecimatedLevels);
      }
      // Tiles that skipped the transform are added too, because the window weights over a pixel
      // reach 1 only with all its tiles.
      int32_t* target = job->accumulator + static_cast<ptrdiff_t>(step * j) * stride + step * i;
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
          const float weighted =
              job->window[r * n + c] * static_cast<float>(tile[r * n + c]) * 256.0f;
          target[r * stride + c] += zrTruncToInt(weighted);
        }
      }
    }
  }
}

void zrWaveletFilter(ZRGrayImage* plane, const ZRWaveletFilterSettings* settings,
                     const ZRGrayImage* weights) {
  ZRProfileScope whole("wavelet filtering", 22);
  if (!settings || settings->alignedFrameCount < 1) return;
  if (!zrCheckPlane(static_cast<const ZRGrayImage*>(plane), "zrWaveletFilter") ||
      !zrCheckPlane(weights, "zrWaveletFilter")) {
    return;
  }
  // Strength 0 gives 25 and strength 10 gives 35, applied to coefficients of samples already
  // scaled by 4.
  const auto threshold = static_cast<int16_t>(
      std::clamp(zrTruncToInt(settings->noiseReductionStrength + 25.0f), -32768, 32767));
  if (plane->width < kTile || plane->height < kTile) return;
  auto levels = heapArray<int32_t>(kLevelCount);
  if (!levels) return;
  // Gives 3, 2, 1, 0. The first entry has to meet 2 << 3 == 16 for the tile to be accepted; the
  // others become undecimated levels of dilation 1, 2 and 4.
  for (int i = 0; i < kLevelCount; ++i) levels[i] = kLevelCount - 1 - i;
  zrLogInfo("\nleveys = %u", static_cast<unsigned>(plane->width));
  zrLogInfo("\nkorkeus = %u\n", static_cast<unsigned>(plane->height));

  const int32_t paddedWidth = paddedSize(plane->width);
  const int32_t paddedHeight = paddedSize(plane->height);
  const size_t paddedArea = static_cast<size_t>(paddedWidth) * paddedHeight;
  auto padded = heapArray<uint8_t>(paddedArea);
  auto accumulator = heapArray<int32_t>(paddedArea);
  auto window = heapArray<float>(kTile * kTile);
  if (!padded || !accumulator || !window) return;
  fillPadded(plane, padded.get(), paddedWidth, paddedHeight);
  std::fill(accumulator.get(), accumulator.get() + paddedArea, 0);
  zrCreateCosineWindow(window.get(), kTile, kTile - kStep);

  std::atomic<bool> starved{false};
  ZRWaveletJob job{kTile,
                   'S',
                   threshold,
                   levels.get(),
                   kLevelCount,
                   kUndecimatedLevels,
                   kTile - kStep,
                   paddedWidth / kStep - 1,
                   paddedWidth,
                   padded.get(),
                   accumulator.get(),
                   window.get(),
                   0,
                   paddedHeight / kStep - 1,
                   weights->width,
                   weights->height,
                   weights->data,
                   0,
                   &starved};
  zrCreateWorkerPool(8, 0, "T");
  {
    ZRProfileScope loop("parallel", 12);
    // Neighbouring tile rows share the accumulator rows where they overlap: the even tile rows
    // first, then the odd ones.
    for (int parity = 0; parity < 2; ++parity) {
      job.parity = parity;
      zrRunJob<zrWaveletFilterRows, zrSplitWaveletRows>(job, 8);
    }
  }
  zrReleaseWorkerPool();
  if (starved.load()) {
    zrLogError("Memory allocation failed: zrWaveletFilterRows");
    return;
  }
  // The factors 4 and 256 make 1024 per grey level. Each tile's share was truncated, so a pixel of
  // 100 that totals 102398 instead of 102400 becomes 99. The top still fits a byte: 1023 x 256 >>
  // 10 is 255.
  for (int y = 0; y < plane->height; ++y) {
    const int32_t* sums = accumulator.get() + static_cast<ptrdiff_t>(y + kPad) * paddedWidth + kPad;
    uint8_t* out = plane->row(y);
    for (int x = 0; x < plane->width; ++x) out[x] = static_cast<uint8_t>(sums[x] >> 10);
  }
}
