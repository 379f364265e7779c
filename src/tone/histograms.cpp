/*
 * Gathers histograms on sparse pixel grids and reads levels, sums and shares from them. Some
 * functions count and clip one plane, others fill one histogram per frame of a set, and the rest
 * walk counts they are given. The frame functions take the plane sizes from the first image, so
 * the other frames must match it. zrCollectFrameHistograms clears the histograms, lets blocks of
 * frames fill them through zrCollectHistogramsBlock, and derives its sums and shares after the
 * block call.
 */
#include "tone/histograms.h"

#include <algorithm>

#include "base/profile.h"
#include "base/saturate.h"
#include "tone/histogram_arithmetic.h"

namespace {

constexpr int kClipPasses = 10;

int32_t roundedLimit(int32_t total, float fraction) {
  // Rounds to the nearest count: 1000 samples at 0.0017 give a limit of 2.
  return zrTruncToInt(0.5f + static_cast<float>(total) * fraction);
}

}  // namespace

void zrClipHistogram256(int32_t hist[256], int32_t total, float clipFraction) {
  zrSpreadExcessUniform(hist, roundedLimit(total, clipFraction), kClipPasses);
}

int32_t zrClippedHistogram256(const ZRGrayImage* image, float clipFraction, int32_t hist[256]) {
  // The rectangle ends one pixel short of the last row and column, so a width of 17 samples
  // columns 0 and 8 but not 16.
  const int32_t samples =
      zrGridHistogram(*image, {0, 0, image->width - 2, image->height - 2}, 8, 8, hist);
  zrClipHistogram256(hist, samples, clipFraction);
  return samples;
}

void zrHistogramRectPercentiles(const ZRGrayImage* image, const ZRRect* rect, int32_t hist[256],
                                int32_t spare[256], float highFraction, float lowFraction,
                                int32_t* high, int32_t* low) {
  // The array is cleared but carries no result.
  std::fill_n(spare, kLevels, 0);
  const int32_t x0 = std::max(rect->x0, 0);
  const int32_t y0 = std::max(rect->y0, 0);
  const int32_t xEnd = std::min(rect->x1 + 1, image->width);
  const int32_t yEnd = std::min(rect->y1 + 1, image->height);
  const int32_t samples = zrGridHistogram(*image, {x0, y0, xEnd - 1, yEnd - 1}, 8, 8, hist);
  const float lowCount = static_cast<float>(samples) * lowFraction;
  const float highCount = static_cast<float>(samples) * highFraction;
  int64_t running = 0;
  int level = 0;
  // An empty rectangle has lowCount 0, met at level 0, and highCount 0, met at the next level, so
  // it yields low 0 and high 1.
  for (; level < kLevels; ++level) {
    running += hist[level];
    if (lowCount <= static_cast<float>(running)) break;
  }
  // Counts that never reach lowCount leave both outputs as the caller set them.
  if (level == kLevels) return;
  *low = level;
  *high = level;
  // The search starts above low, so high exceeds low even when one bin meets both counts; the two
  // are equal only when no later level reaches highCount.
  for (int next = level + 1; next < kLevels; ++next) {
    running += hist[next];
    if (highCount <= static_cast<float>(running)) {
      *high = next;
      return;
    }
  }
}

int32_t zrHistogramUpperTail(const int32_t hist[256], int32_t total, float fraction) {
  const float allowed = static_cast<float>(total) * fraction;
  int64_t running = 0;
  for (int level = 0; level < kLevels; ++level) {
    running += hist[level];
    // At 1000 samples and fraction 0.05, this is the first level with at most 50 samples above it.
    if (allowed >= static_cast<float>(total - running)) return level;
  }
  return 255;
}

int32_t zrHistogramPercentiles32(const int32_t histA[256], const int32_t histB[256], int32_t totalA,
                                 int32_t totalB, int32_t levelsA[32], int32_t levelsB[32],
                                 float fraction) {
  const double step = fraction * 0.03125f;
  const auto levelsOf = [&](const int32_t* hist, int32_t total, int32_t* levels) {
    for (int k = 1; k <= 32; ++k) {
      // For 3200 samples and fraction 1 the thresholds are 100, 200, ... 3200. A threshold that
      // truncates to 0 is met at level 0 even if that bin is empty.
      const int64_t threshold = zrTruncTo<int64_t>(step * k * total);
      int64_t running = 0;
      levels[k - 1] = 255;
      for (int level = 0; level < kLevels; ++level) {
        running += hist[level];
        if (running >= threshold) {
          levels[k - 1] = level;
          break;
        }
      }
    }
  };
  levelsOf(histA, totalA, levelsA);
  levelsOf(histB, totalB, levelsB);
  return 1;
}

void zrCollectHistogramsBlock(const ZRBlockRecord* block, ZRHistogramBlockJob* job) {
  const ZRGrayImage& first = *job->images[0];
  // The block's y range holds frame numbers, not rows. Each frame counts into its own histogram,
  // so blocks with different frames need no lock as long as the arrays are distinct.
  for (int32_t frame = block->y0; frame <= block->y1 && frame < job->count; ++frame) {
    const ZRGrayImage& image = *job->images[frame];
    int32_t* hist = job->hists[frame];
    for (int32_t y = 0; y < first.height; y += 8) {
      const uint8_t* row = image.data + static_cast<ptrdiff_t>(y) * first.width;
      for (int32_t x = 0; x < first.width; x += 4) ++hist[row[x]];
    }
  }
}

int32_t zrCollectFrameHistograms(ZRGrayImage** images, int32_t** hists, int32_t* sums,
                                 float* shares, int32_t count, int32_t* darkFlag) {
  if (count <= 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    sums[i] = 0;
    std::fill_n(hists[i], kLevels, 0);
  }
  {
    const ZRProfileScope stage("histogrammin kerays");
    ZRHistogramBlockJob job{count, hists, images};
    const ZRBlockCallback callback = [](const ZRBlockRecord* block, void* user) {
      zrCollectHistogramsBlock(block, static_cast<ZRHistogramBlockJob*>(user));
    };
    zrProcessBlocks(1, count, 1, count, nullptr, callback, &job, count);
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* hist = hists[i];
    // Summed in 64 bits and capped, as a very large image could pass the 32-bit range.
    int64_t weighted = 0;
    for (int level = 0; level < kLevels; ++level) weighted += int64_t{level} * hist[level];
    sums[i] = static_cast<int32_t>(std::min<int64_t>(weighted, INT32_MAX));
    int64_t running = 0;
    int64_t upTo8 = 0;
    int64_t upTo16 = 0;
    for (int level = 0; level < kLevels; ++level) {
      running += hist[level];
      if (level == 8) upTo8 = running;
      if (level == 16) upTo16 = running;
    }
    const float all = static_cast<float>(running);
    const float dark = running > 0 ? static_cast<float>(upTo8) / all : 0.0f;
    if (shares) shares[i] = running > 0 ? static_cast<float>(upTo16) / all : 0.0f;
    // The flag is raised when levels 0 to 8 hold more than 20 % of a frame's samples and is never
    // lowered here, so the caller must clear it first.
    if (static_cast<double>(dark) > 0.2) *darkFlag = 1;
  }
  return images[0]->width / 4 * (images[0]->height / 8) / count;
}

int32_t zrMaxRgbHistograms(ZRGrayImage** y, ZRGrayImage** u, ZRGrayImage** v, int32_t** hists,
                           int32_t* sums, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    sums[k] = 0;
    std::fill_n(hists[k], kLevels, 0);
  }
  if (count <= 0) return 0;
  const ZRGrayImage& luma = *y[0];
  const ZRGrayImage& chroma = *u[0];
  if (chroma.width <= 0 || chroma.height <= 0) return 0;
  int32_t positions = 0;
  for (int32_t row = 0; row < luma.height; row += 8) {
    // Odd sizes: the last luma row and column take the nearest chroma.
    const int32_t chromaRow = std::min(row / 2, chroma.height - 1);
    for (int32_t x = 0; x < luma.width; x += 2) {
      const ptrdiff_t chromaAt =
          static_cast<ptrdiff_t>(chromaRow) * chroma.width + std::min(x / 2, chroma.width - 1);
      ++positions;
      for (int32_t k = 0; k < count; ++k) {
        const int32_t value = y[k]->data[static_cast<ptrdiff_t>(row) * luma.width + x];
        const int32_t cb = u[k]->data[chromaAt] - 128;
        const int32_t cr = v[k]->data[chromaAt] - 128;
        // The red, green and blue offsets from the luma in Q8; the 128 added before the shift
        // rounds the largest one.
        const int32_t largest = std::max({359 * cr, -88 * cb - 183 * cr, 454 * cb});
        const int32_t brightest = std::clamp(value + ((largest + 128) >> 8), 0, 255);
        // Up to luma 128 the bin is the brightest channel alone; above that the luma gains weight.
        // Luma 192 with a brightest channel of 220 gives above = 64 and bin (64 * 192 + 64 * 220)
        // >> 7 = 206.
        const int32_t above = std::max(value - 128, 0);
        ++hists[k][std::clamp((above * value + (128 - above) * brightest) >> 7, 0, 255)];
      }
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    int64_t weighted = 0;
    for (int level = 0; level < kLevels; ++level) weighted += int64_t{level} * hists[k][level];
    sums[k] = static_cast<int32_t>(std::min<int64_t>(weighted, INT32_MAX));
  }
  return positions;
}

void zrRatioHistogramStats(const ZRIntImage* numerator, const ZRIntImage* denominator,
                           int32_t* mean, int32_t* top) {
  int32_t hist[kLevels] = {};
  const int64_t size = static_cast<int64_t>(std::min(numerator->area(), denominator->area()));
  int64_t samples = 0;
  for (int64_t i = 0; i < size; i += 16) {
    const int32_t over = numerator->data[i];
    const int32_t under = denominator->data[i];
    int32_t level = 0;
    if (under == 0) {
      level = over > 0 ? 255 : 0;
    } else {
      // The level is the ratio less 4, rounded: 10.6 gives 7, and ratios below 4.5 give 0.
      const double ratio = static_cast<double>(over) / under - 4.0 + 0.5;
      level = zrTruncToInt(std::clamp(ratio, 0.0, 255.0));
    }
    ++hist[level];
    ++samples;
  }
  int64_t running = 0;
  int64_t weighted = 0;
  for (int level = 0; level < kLevels; ++level) {
    running += hist[level];
    weighted += int64_t{level} * hist[level];
    // Ends as the first level at which the running count reaches 99.99 %. If level 0 already does,
    // or nothing was sampled, top is not written, so the caller must preset it.
    if (static_cast<double>(samples) * 0.9999 > static_cast<double>(running)) *top = level + 1;
  }
  *mean = samples > 0 ? static_cast<int32_t>(weighted / samples) : 0;
}
