/*
 * Mixes a source 4:2:0 image into a destination in place, one block of pixels per alpha sample.
 * zrAlphaBlendYuv checks its arguments, then either runs all alpha rows itself or cuts them into
 * bands that arrive through zrAlphaBlendYuvBody. Both ways end in blendBlocks, which skips blocks
 * of alpha 0, copies blocks of 255 and interpolates the rest. Bands write separate destination
 * rows and otherwise only read, so they can run at the same time.
 */
#include "filters/luma/alpha_blend.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/work_split.h"

namespace {

// Weight 1 in 16-bit fixed point. An alpha sample counts 256 x sample, so 255 would give 65280,
// just short of it; only the copying path takes the source whole.
constexpr int32_t kOne = 65536;

enum class StepRounding {
  kTowardZero,
  kDown,  // Arithmetic shifts: only for factors that are powers of two.
};

// The pointers are borrowed. width is also the stride of the luma planes, width / 2 that of the
// chroma planes and alphaWidth that of the alpha map, so rows must be packed without padding.
struct BlendPlanes {
  uint8_t* dstY;
  uint8_t* dstU;
  uint8_t* dstV;
  const uint8_t* srcY;
  const uint8_t* srcU;
  const uint8_t* srcV;
  int32_t width;
  int32_t height;
  const uint8_t* alpha;
  int32_t alphaWidth;
  int32_t alphaHeight;
};

uint8_t blend(int32_t sourceWeight, int32_t destinationWeight, int32_t src, int32_t dst) {
  // The added half rounds to nearest. Luma weights add up to kOne; chroma weights can add up to
  // more when truncated steps leave bottomRight below the block's sample, and the minimum then
  // keeps the cast from wrapping.
  const int64_t mixed =
      (int64_t{sourceWeight} * src + int64_t{destinationWeight} * dst + kOne / 2) >> 16;
  return static_cast<uint8_t>(std::min<int64_t>(mixed, 255));
}

template <StepRounding Rounding>
int32_t divide(int32_t value, int32_t factor, int32_t shift) {
  // -5 over a factor of 4 gives -2 by the shift and -1 by the division. shift has to be the base-2
  // logarithm of factor.
  if constexpr (Rounding == StepRounding::kDown) {
    return value >> shift;
  } else {
    return value / factor;
  }
}

// Every block of alpha rows first..end-1: k x kx luma pixels and their chroma pixels per sample.
template <StepRounding Rounding>
void blendBlocks(const BlendPlanes& p, int32_t k, int32_t kx, int32_t first, int32_t end) {
  // Has to come before the bit counts, since __builtin_ctz has no defined result for 0.
  if (k < 1 || kx < 1) return;
  const int32_t shiftY = __builtin_ctz(static_cast<uint32_t>(k));
  const int32_t shiftX = __builtin_ctz(static_cast<uint32_t>(kx));
  const int32_t chromaWidth = p.width / 2;
  // Below a factor of 2 a block holds no whole chroma pixel, and the chroma stays as it is.
  const bool chroma = k >= 2 && kx >= 2;
  first = std::max(first, 0);
  end = std::min(end, p.alphaHeight);
  for (int32_t i = first; i < end; ++i) {
    const uint8_t* alphaRow = p.alpha + static_cast<ptrdiff_t>(i) * p.alphaWidth;
    const uint8_t* alphaAbove = p.alpha + static_cast<ptrdiff_t>(std::max(i - 1, 0)) * p.alphaWidth;
    // Rounding i * k / 2 down lets neighbouring blocks meet without gap or overlap at odd factors:
    // with k = 3, alpha rows 0, 1 and 2 own chroma rows 0, 1 to 2, and 3.
    const int32_t chromaFirstRow = i * k / 2;
    const int32_t chromaEndRow = chroma ? (i + 1) * k / 2 : chromaFirstRow;
    for (int32_t j = 0; j < p.alphaWidth; ++j) {
      const int32_t sample = alphaRow[j];
      if (sample == 0) continue;
      const int32_t chromaFirstColumn = j * kx / 2;
      const int32_t chromaEndColumn = (j + 1) * kx / 2;
      // A full sample covers its whole block at once, with no ramp from its neighbours.
      if (sample == 255) {
        for (int32_t r = 0; r < k; ++r) {
          const ptrdiff_t at = static_cast<ptrdiff_t>(i * k + r) * p.width + j * kx;
          std::memcpy(p.dstY + at, p.srcY + at, kx);
        }
        for (int32_t r = chromaFirstRow; r < chromaEndRow; ++r) {
          const ptrdiff_t at = static_cast<ptrdiff_t>(r) * chromaWidth + chromaFirstColumn;
          std::memcpy(p.dstU + at, p.srcU + at, chromaEndColumn - chromaFirstColumn);
          std::memcpy(p.dstV + at, p.srcV + at, chromaEndColumn - chromaFirstColumn);
        }
        continue;
      }
      const int32_t current = 256 * sample;
      // In alpha row 0 the row above is the row itself, and in column 0 the left samples are the
      // block's own, so the weight stays constant in a direction that has no neighbour.
      const int32_t up = 256 * alphaAbove[j];
      const int32_t left = j == 0 ? current : 256 * alphaRow[j - 1];
      const int32_t upLeft = j == 0 ? up : 256 * alphaAbove[j - 1];
      // With k = kx = 4, current from a sample of 100 and the other three 0, rightStep is 25600 /
      // 4 = 6400. Row 0 then weighs its pixels 1600, 3200, 4800 and 6400, and the last pixel of
      // row 3 reaches 25600.
      const int32_t leftStep = divide<Rounding>(left - upLeft, k, shiftY);
      const int32_t rightStep = divide<Rounding>(current - up, k, shiftY);
      int32_t bottomRight = current;
      for (int32_t r = 0; r < k; ++r) {
        const int32_t leftWeight = upLeft + (r + 1) * leftStep;
        const int32_t rightWeight = up + (r + 1) * rightStep;
        const int32_t acrossStep = divide<Rounding>(rightWeight - leftWeight, kx, shiftX);
        const ptrdiff_t at = static_cast<ptrdiff_t>(i * k + r) * p.width + j * kx;
        for (int32_t c = 0; c < kx; ++c) {
          const int32_t weight = leftWeight + (c + 1) * acrossStep;
          p.dstY[at + c] = blend(weight, kOne - weight, p.srcY[at + c], p.dstY[at + c]);
          // Ends as the last pixel's weight, which can miss current when a step does not divide
          // evenly: with k = kx = 3, current 256 and neighbours 0, steps of 85 end at 255. The
          // luma loops therefore have to run before the chroma loops.
          bottomRight = weight;
        }
      }
      // The chroma takes the block's own sample for the source and what its bottom-right pixel
      // left for the destination.
      for (int32_t r = chromaFirstRow; r < chromaEndRow; ++r) {
        for (int32_t c = chromaFirstColumn; c < chromaEndColumn; ++c) {
          const ptrdiff_t at = static_cast<ptrdiff_t>(r) * chromaWidth + c;
          p.dstU[at] = blend(current, kOne - bottomRight, p.srcU[at], p.dstU[at]);
          p.dstV[at] = blend(current, kOne - bottomRight, p.srcV[at], p.dstV[at]);
        }
      }
    }
  }
}

BlendPlanes planesOf(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                     const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                     const uint8_t* alpha, int32_t alphaW, int32_t alphaH) {
  return {dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH};
}

// Whole-number division: a width of 1922 over 480 alpha columns gives 4 and leaves 2 pixel columns
// over. An empty map gives 0, which blendBlocks turns away.
int32_t rowFactor(const BlendPlanes& p) { return p.alphaHeight > 0 ? p.height / p.alphaHeight : 0; }
int32_t columnFactor(const BlendPlanes& p) { return p.alphaWidth > 0 ? p.width / p.alphaWidth : 0; }

// The factor comes from the image, never from the member that was asked: a member chosen by the
// row factor alone would overrun rows whose column factor is smaller.
void blendAnyFactor(const BlendPlanes& p, int32_t first, int32_t end) {
  const int32_t k = rowFactor(p);
  const int32_t kx = columnFactor(p);
  if (k == 4 && kx == 4) {
    blendBlocks<StepRounding::kDown>(p, k, kx, first, end);
  } else {
    blendBlocks<StepRounding::kTowardZero>(p, k, kx, first, end);
  }
}

}  // namespace

void zrAlphaBlendYuvScale1(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow) {
  blendAnyFactor(planesOf(dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH),
                 firstAlphaRow, lastAlphaRow);
}

void zrAlphaBlendYuvScale2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow) {
  blendAnyFactor(planesOf(dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH),
                 firstAlphaRow, lastAlphaRow);
}

void zrAlphaBlendYuvScale4(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow) {
  blendAnyFactor(planesOf(dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH),
                 firstAlphaRow, lastAlphaRow);
}

// Divides toward zero at every factor, 4 included.
void zrAlphaBlendYuvScaleN(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow) {
  const BlendPlanes p = planesOf(dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH);
  blendBlocks<StepRounding::kTowardZero>(p, rowFactor(p), columnFactor(p), firstAlphaRow,
                                         lastAlphaRow);
}

void zrAlphaBlendYuvBody(const ZRAlphaBlendJob& job) {
  // The image size comes from dstY alone, so the other planes of the job have to match it.
  const BlendPlanes p{job.dstY.data,  job.dstU.data,   job.dstV.data,   job.srcY.data,
                      job.srcU.data,  job.srcV.data,   job.dstY.width,  job.dstY.height,
                      job.alpha.data, job.alpha.width, job.alpha.height};
  blendAnyFactor(p, job.firstAlphaRow, job.lastAlphaRow);
}

void zrSplitFourRowBands(int part, int parts, bool, ZRAlphaBlendJob& job) {
  const int32_t count = job.alpha.height;
  // 270 rows over 4 parts give 67, cut to a share of 64. The share can be 0, as for 30 rows over 8
  // parts. The maximum prevents a division by 0 parts.
  const ZRSpan band = zrFixedShare(part, parts, {0, count}, count / std::max(parts, 1) / 4 * 4);
  job.firstAlphaRow = band.first;
  job.lastAlphaRow = band.end;
}

void zrAlphaBlendYuv(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                     const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                     const uint8_t* alpha, int32_t alphaW, int32_t alphaH, int32_t cores) {
  if (!dstY || !dstU || !dstV || !srcY || !srcU || !srcV || !alpha || W < 1 || H < 1 ||
      alphaW < 1 || alphaH < 1) {
    return;
  }
  const BlendPlanes p = planesOf(dstY, dstU, dstV, srcY, srcU, srcV, W, H, alpha, alphaW, alphaH);
  if (rowFactor(p) < 1 || columnFactor(p) < 1) return;
  if (cores > 1 || cores < -1) {
    // The initialiser is positional and ZRAlphaBlendJob declares lastAlphaRow before
    // firstAlphaRow, so alphaH precedes the 0.
    const ZRAlphaBlendJob job{{alphaW, alphaH, alpha}, {W, H, dstY}, {W / 2, H / 2, dstU},
                              {W / 2, H / 2, dstV},    {W, H, srcY}, {W / 2, H / 2, srcU},
                              {W / 2, H / 2, srcV},    alphaH,       0};
    zrRunParallelOrTemporary<zrAlphaBlendYuvBody, zrSplitFourRowBands>(job, cores);
  } else {
    blendAnyFactor(p, 0, alphaH);
  }
}
