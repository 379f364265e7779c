/*
 * Works on the per-pixel difference between a base image and a frame, and on masks. It sets the
 * difference to agreement along the rims of clipped highlights, builds full-size and half-size
 * differences from lookup tables, and marks the pixels near a mask found by blurring it. The
 * wrappers that use the worker pool pack their arguments into a job on the stack and pass a block
 * function to zrProcessBlocks. Block rows y0 .. y1 are inclusive.
 */
#include "masks/saturation_masks.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/profile.h"
#include "image/box_blur.h"
#include "masks/outside_fill.h"

namespace {

constexpr uint8_t kAgree = 128;
constexpr uint8_t kHalfDifferenceLimit = 220;
constexpr uint8_t kNearMaskMark = 16;

// Four blocks per core, and still four when cores is zero or negative.
int32_t blockCount(int32_t cores) { return 4 * std::max(cores, 1); }

// Reads the neighbours without a bounds check, so the pixel needs a row above and below it and a
// column on either side.
int32_t clippedNeighbours(const uint8_t* pixel, int32_t width) {
  int32_t clipped = 0;
  for (const ptrdiff_t offset :
       {-width - 1, -width, -width + 1, -1, 1, width - 1, width, width + 1}) {
    clipped += pixel[offset] >= kSaturatedLevel;
  }
  return clipped;
}

}  // namespace

void zrNeutraliseSaturationEdges(const ZRBlockRecord* block, void* job) {
  const auto& edges = *static_cast<const ZRSaturationEdgeJob*>(job);
  for (int32_t y = std::max(block->y0, edges.top); y <= block->y1; ++y) {
    const ptrdiff_t rowStart = static_cast<ptrdiff_t>(y) * edges.width;
    // Leaves out the first and last interior column, so the neighbours read stay within left ..
    // right - 1.
    for (int32_t c = edges.left + 1; c <= edges.right - 2; ++c) {
      const uint8_t* base = edges.base + rowStart + c;
      const uint8_t* frame = edges.frame + rowStart + c;
      if (*base < kSaturatedLevel && *frame < kSaturatedLevel) continue;
      // Deep inside a highlight clipped in both images the existing difference stands. One
      // unclipped neighbour in either image is enough to neutralise the pixel.
      if (clippedNeighbours(base, edges.width) == 8 && clippedNeighbours(frame, edges.width) == 8) {
        continue;
      }
      edges.difference[rowStart + c] = kAgree;
    }
  }
}

bool zrNeutraliseSaturationEdgesOf(const ZRGrayImage& base, const ZRGrayImage& frame,
                                   ZRGrayImage* difference, int32_t left, int32_t top,
                                   int32_t right, int32_t bottom, int32_t cores) {
  ZRProfileScope timing("ihmesaato");
  ZRSaturationEdgeJob job{base.data, frame.data, difference->data, base.width, left,
                          right,     top,        bottom,           nullptr};
  return zrProcessBlocks(right, bottom - 1, 1, blockCount(cores), nullptr,
                         zrNeutraliseSaturationEdges, &job, cores);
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
      // One value above the limit in either image is enough: b = 221 with f = 100 gives 128
      // whatever lut2 holds.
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
    // The OR keeps the other bits already set in the mask pixel.
    if (near.blurred[i] > 2) near.mask[i] |= kNearMaskMark;
  }
}

bool zrMarkAroundMask(ZRGrayImage* mask, ZRGrayImage* a, ZRGrayImage* b, int32_t window,
                      int32_t cores) {
  ZRProfileScope timing("thresholdaus");
  zrBoxBlurHorizontal(mask, a, window, cores);
  zrBoxBlurVertical(a, b, window, cores);
  ZRNearMaskJob job{mask->data, b->data};
  // One "row" per pixel lets the blocks split the plane as a flat array. The marks are set after
  // both blurs, so they cannot feed back into the blurred copy.
  return zrProcessBlocks(1, mask->width * mask->height, 1, blockCount(cores), nullptr,
                         zrMarkNearMask, &job, cores);
}
