#include "masks/saturation_masks.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/profile.h"
#include "image/box_blur.h"
#include "masks/thresholded_masks.h"

namespace {

constexpr uint8_t kAgree = 128;
constexpr uint8_t kHalfDifferenceLimit = 220;
constexpr uint8_t kNearMaskMark = 16;
constexpr int32_t kHighlightMargin = 10;

int32_t blockCount(int32_t cores) { return 4 * std::max(cores, 1); }

int32_t clippedNeighbours(const uint8_t* pixel, int32_t width) {
  int32_t clipped = 0;
  for (const ptrdiff_t offset :
       {-width - 1, -width, -width + 1, -1, 1, width - 1, width, width + 1}) {
    clipped += pixel[offset] >= kSaturatedLevel;
  }
  return clipped;
}

// The first level t at which more than `kept` of the samples lie at or below t; -1 if none.
int32_t levelAbove(const uint32_t rec[513], int64_t kept) {
  for (int32_t t = 0; t < 256; ++t) {
    if (rec[257 + t] > kept) return t;
  }
  return -1;
}

// The difference table of one frame: agreement wherever both pixels may be clipped highlights.
// When the frame has fewer clipped pixels than the base, the base's clipped share is cut off at the
// frame's level t; otherwise the frame's share at the base's level.
void neutraliseHighlights(uint8_t* table, const uint32_t baseRec[513], uint32_t baseTotal,
                          const uint32_t frameRec[513], uint32_t frameTotal) {
  const uint32_t baseClipped = baseRec[0];
  const uint32_t frameClipped = frameRec[0];
  if (frameClipped < baseClipped) {
    const int32_t t = levelAbove(frameRec, int64_t{frameTotal} - baseClipped);
    if (t < 0) return;
    for (int32_t p = t; p < 256; ++p) {
      std::memset(table + p * 256 + std::max(t - kHighlightMargin, 0), kAgree,
                  static_cast<size_t>(256 - std::max(t - kHighlightMargin, 0)));
    }
  } else {
    const int32_t t = levelAbove(baseRec, int64_t{baseTotal} - frameClipped);
    if (t < 0) return;
    for (int32_t q = t; q < 256; ++q) {
      for (int32_t p = std::max(q - kHighlightMargin, 0); p < 256; ++p) table[p * 256 + q] = kAgree;
    }
  }
}

}  // namespace

void zrNeutraliseSaturationEdges(const ZRBlockRecord* block, void* job) {
  const auto& edges = *static_cast<const ZRSaturationEdgeJob*>(job);
  for (int32_t y = std::max(block->y0, edges.top); y <= block->y1; ++y) {
    const ptrdiff_t rowStart = static_cast<ptrdiff_t>(y) * edges.width;
    for (int32_t c = edges.left + 1; c <= edges.right - 2; ++c) {
      const uint8_t* base = edges.base + rowStart + c;
      const uint8_t* frame = edges.frame + rowStart + c;
      if (*base < kSaturatedLevel && *frame < kSaturatedLevel) continue;
      if (clippedNeighbours(base, edges.width) == 8 && clippedNeighbours(frame, edges.width) == 8) {
        continue;
      }
      edges.difference[rowStart + c] = kAgree;
    }
  }
}

void zrNeutraliseSaturationEdgesOf(const ZRGrayImage& base, const ZRGrayImage& frame,
                                   ZRGrayImage* difference, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t cores) {
  ZRProfileScope timing("ihmesaato");
  ZRSaturationEdgeJob job{base.data, frame.data, difference->data, base.width, left,
                          right,     top,        bottom,           nullptr};
  zrProcessBlocks(right, bottom - 1, 1, blockCount(cores), nullptr, zrNeutraliseSaturationEdges,
                  &job, cores);
}

void zrHalfSizeDifference(const ZRGrayImage& base, const ZRGrayImage& frame, const uint8_t* lut,
                          const uint8_t* lut2, ZRGrayImage* difference, ZRGrayImage* half,
                          int32_t left, int32_t top, int32_t right, int32_t bottom) {
  zrFillOutsideRect(half, top / 2, bottom / 2, left / 2, right / 2, kAgree);
  const int32_t firstRowPairs = (right - left) / 2;
  const int32_t secondRowPairs = (right - left + 1) / 2;
  const auto differenceAt = [&](int32_t x, int32_t y) {
    return lut[base.row(y)[x] * 256 + frame.row(y)[x]];
  };
  for (int32_t row = top, pair = 0; row < bottom; row += 2, ++pair) {
    uint8_t* halfRow = half->row(top / 2 + pair) + left / 2;
    for (int32_t k = 0; k < firstRowPairs; ++k) {
      const int32_t x = left + 2 * k;
      const uint8_t b = base.row(row)[x];
      const uint8_t f = frame.row(row)[x];
      halfRow[k] =
          b <= kHalfDifferenceLimit && f <= kHalfDifferenceLimit ? lut2[b * 256 + f] : kAgree;
      difference->row(row)[x] = differenceAt(x, row);
      difference->row(row)[x + 1] = differenceAt(x + 1, row);
    }
    for (int32_t k = 0; k < secondRowPairs; ++k) {
      const int32_t x = left + 2 * k;
      difference->row(row + 1)[x] = differenceAt(x, row + 1);
      difference->row(row + 1)[x + 1] = differenceAt(x + 1, row + 1);
    }
  }
}

void zrMarkNearMask(const ZRBlockRecord* block, void* job) {
  const auto& near = *static_cast<const ZRNearMaskJob*>(job);
  for (int32_t i = block->y0; i <= block->y1; ++i) {
    if (near.blurred[i] > 2) near.mask[i] |= kNearMaskMark;
  }
}

void zrMarkAroundMask(ZRGrayImage* mask, ZRGrayImage* a, ZRGrayImage* b, int32_t window,
                      int32_t cores) {
  ZRProfileScope timing("thresholdaus");
  zrBoxBlurHorizontal(mask, a, window, cores);
  zrBoxBlurVertical(a, b, window, cores);
  ZRNearMaskJob job{mask->data, b->data};
  zrProcessBlocks(1, mask->width * mask->height, 1, blockCount(cores), nullptr, zrMarkNearMask,
                  &job, cores);
}

float zrThresholdedImagesMatchingSaturation(ZRGrayImage* base, ZRGrayImage** frames, int32_t count,
                                            const ZRRect* region, uint8_t* buffer, float g,
                                            uint8_t* lut, uint8_t* halfLut, float* outFractions,
                                            int32_t fractionThreshold, float cap, float* outMedians,
                                            int32_t cores) {
  float largest = 0.1f;
  for (int32_t i = 0; i < count; ++i) {
    const float median = zrMedianWeightedDifference(base, &frames[i], 1, region, 255);
    if (outMedians) outMedians[i] = median;
    largest = std::max(largest, median);
  }
  const float level = std::min(std::min(std::max(largest, 2.5f), cap), 10.0f);

  ZRBuffer<uint8_t> frameLut;
  if (!frameLut.allocate(kDifferenceLutSize)) {
    zrLogError("Memory allocation failed: zrCalculateThresholdedImages (2)");
    if (outFractions) std::fill_n(outFractions, count, 1.0f);
    return 0.0f;
  }
  uint32_t baseRec[513];
  const uint32_t baseTotal = zrHistogramWithSaturation(baseRec, base, region);
  zrBuildDifferenceLut(level, g, lut);
  zrBuildDifferenceLut(level, 3.0f, halfLut);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t frameRec[513];
    const uint32_t frameTotal = zrHistogramWithSaturation(frameRec, frames[i], region);
    std::copy_n(lut, kDifferenceLutSize, frameLut.data());
    neutraliseHighlights(frameLut.data(), baseRec, baseTotal, frameRec, frameTotal);
    const float fraction = kynnystaKuva(base, frames[i], frameLut.data(), halfLut, region, buffer,
                                        1, fractionThreshold, 2, cores);
    if (outFractions) outFractions[i] = fraction;
  }
  return level;
}
