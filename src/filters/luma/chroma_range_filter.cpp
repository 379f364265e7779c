/*
 * Smooths the U and V planes while keeping edges, in three passes of shrinking reach that weigh
 * five samples by their closeness to a guide in U, V and luma. The first two passes fill the work
 * planes at even rows and columns only; the last writes all four pixels of each 2 x 2 block to the
 * output. zrChromaRangeFilter checks the planes, builds the weight tables, seeds the work planes'
 * borders and runs the passes in order, since each reads what the one before wrote. The guides
 * stay the source planes and the input luma throughout.
 */
#include "filters/luma/chroma_range_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"

namespace {

// Differences of two bytes, shifted by 255, run from 0 to 510 and fit one table. In a pair the
// second table starts at 512.
constexpr int32_t kTableSize = 512;
// The guide pixel's weight in the last pass with a mask: about a fifth of one fully similar sample.
constexpr int32_t kMaskedGuideWeight = 50000;

// What one pass needs to weigh a sample against a guide.
class JointWeights {
 public:
  explicit JointWeights(const ZRRangeSmoothJob& job)
      : job_(job),
        lumaStep_(job.lumaWidth / job.chromaWidth),
        mask_(job.mask && job.mask->data && job.mask->width > 0 && job.mask->height > 0 ? job.mask
                                                                                        : nullptr) {
    if (mask_) {
      // The smaller of the two ratios serves both axes, so the scaled position stays within the
      // mask in each.
      scale_ =
          std::min(static_cast<float>(mask_->height - 1) / static_cast<float>(job.chromaHeight - 1),
                   static_cast<float>(mask_->width - 1) / static_cast<float>(job.chromaWidth - 1));
    }
  }

  bool masked() const { return mask_ != nullptr; }

  int32_t luma(int32_t y, int32_t x) const {
    // With a luma step of 2, chroma pixel (3, 5) reads luma row 6, column 10. The same step serves
    // both axes, and the rows are lumaWidth apart.
    return job_.input->data[static_cast<ptrdiff_t>(lumaStep_) * y * job_.lumaWidth + lumaStep_ * x];
  }

  // The half of the paired tables that the block of (y, x) uses.
  int32_t tableOffset(int32_t y, int32_t x) const {
    if (!mask_) return 0;
    const int32_t row =
        std::min(static_cast<int32_t>(scale_ * static_cast<float>(y)), mask_->height - 1);
    const int32_t column =
        std::min(static_cast<int32_t>(scale_ * static_cast<float>(x)), mask_->width - 1);
    // Mask values 0 to 4 choose the first table, 5 and above the second.
    return kTableSize * std::min(mask_->row(row)[column] / 5, 1);
  }

  int32_t weight(int32_t offset, int32_t u, int32_t v, int32_t y, int32_t gu, int32_t gv,
                 int32_t gy) const {
    // As the three weights are multiplied, a 0 in one table drops the sample however close the
    // other two values are.
    return job_.tableV[v - gv + 255 + offset] * job_.tableU[u - gu + 255 + offset] *
           job_.table[y - gy + 255 + offset];
  }

 private:
  // Only a reference, so the job has to outlive this object.
  const ZRRangeSmoothJob& job_;
  int32_t lumaStep_;
  const ZRGrayImage* mask_;
  float scale_ = 0.0f;
};

// The centre and its four samples at distance `step`, each falling back to the centre where it
// would leave the plane.
struct Cross {
  int32_t u[5];
  int32_t v[5];
  int32_t y[5];
};

Cross crossAt(const ZRRangeSmoothJob& job, const JointWeights& weights, int32_t y, int32_t x) {
  const int32_t s = job.step;
  // The tests use the full plane size, not the band, so samples are read across band borders; this
  // works because a pass does not write its inputs. With height 100 and step 26, row 73 still
  // reads row 99 and row 74 falls back. In a corner the centre counts three times.
  const int32_t positions[5][2] = {{y, x},
                                   {y < s ? y : y - s, x},
                                   {y >= job.chromaHeight - s ? y : y + s, x},
                                   {y, x < s ? x : x - s},
                                   {y, x >= job.chromaWidth - s ? x : x + s}};
  Cross cross;
  for (int i = 0; i < 5; ++i) {
    const auto [py, px] = positions[i];
    cross.u[i] = job.inputU->row(py)[px];
    cross.v[i] = job.inputV->row(py)[px];
    cross.y[i] = weights.luma(py, px);
  }
  return cross;
}

uint8_t weightedMean(int64_t numerator, int64_t denominator) {
  return zrTruncToByte(static_cast<float>(numerator) / static_cast<float>(denominator) + 0.5f);
}

// One output pixel of U and V against its own guides.
void filterPixel(const ZRRangeSmoothJob& job, const JointWeights& weights, const Cross& cross,
                 int32_t offset, int32_t guideWeight, int32_t y, int32_t x) {
  const int32_t gu = job.guideU->row(y)[x];
  const int32_t gv = job.guideV->row(y)[x];
  const int32_t gy = weights.luma(y, x);
  // Starting with the guide keeps the divisor above 0: when all five weights are 0, the pixel
  // comes out as its own guide.
  int64_t weightSum = guideWeight;
  int64_t sumU = int64_t{guideWeight} * gu;
  int64_t sumV = int64_t{guideWeight} * gv;
  for (int i = 0; i < 5; ++i) {
    const int32_t w = weights.weight(offset, cross.u[i], cross.v[i], cross.y[i], gu, gv, gy);
    weightSum += w;
    sumU += int64_t{w} * cross.u[i];
    sumV += int64_t{w} * cross.v[i];
  }
  job.outputU->row(y)[x] = weightedMean(sumU, weightSum);
  job.outputV->row(y)[x] = weightedMean(sumV, weightSum);
}

// Copies the bands that the coarse passes may leave unwritten.
void fillBorder(const ZRGrayImage& src, ZRGrayImage& work, int32_t band) {
  const int32_t width = src.width;
  const int32_t height = src.height;
  for (int32_t y = 0; y < height; ++y) {
    // An odd plane has a last row that is read but not computed: at height 61 the last pass reads
    // row 60 from row 58 and finds the source there through this copy.
    if (y < band || y >= height - band - 1) {
      std::memcpy(work.row(y), src.row(y), width);
    } else {
      std::memcpy(work.row(y), src.row(y), band);
      // The caller's minimum width of 2 * band + 2 keeps this start from falling before the end of
      // the left band.
      std::memcpy(work.row(y) + width - band - 2, src.row(y) + width - band - 2, band + 2);
    }
  }
}

bool validChromaPlanes(const ZRGrayImage* luma, const ZRGrayImage* const (&planes)[8]) {
  const ZRGrayImage* u = planes[0];
  bool ok = luma && luma->data && u && u->data && u->width > 0 && u->height > 0;
  for (const ZRGrayImage* plane : planes) {
    ok = ok && plane && plane->data && plane->width == u->width && plane->height == u->height;
  }
  if (ok) {
    const int32_t step = luma->width / u->width;
    // The last chroma row needs its luma row: 270 chroma rows at step 2 need at least 539 luma
    // rows.
    ok = step >= 1 && luma->height >= step * (u->height - 1) + 1;
  }
  // Each work plane is written while others are read.
  for (int i = 0; ok && i < 8; ++i) {
    for (int j = i + 1; ok && j < 8; ++j) {
      // Source and output may be one plane, because the last pass takes its samples from the work
      // planes and reads a pixel's guide before writing that pixel.
      const bool inPlace = (i == 0 && j == 2) || (i == 1 && j == 3);
      ok = planes[i]->data != planes[j]->data || inPlace;
    }
  }
  if (!ok) zrLogError("zrChromaRangeFilter: the planes do not match");
  return ok;
}

}  // namespace

void zrChromaRangeSmoothPass(const ZRRangeSmoothJob& job) {
  const JointWeights weights(job);
  // Only even positions are computed. The steps 26, 14, 8, 6 and 2 are all even, so the next pass
  // lands on computed or seeded samples; an odd step would read unwritten ones.
  const int32_t width = job.chromaWidth & ~1;
  for (int32_t y = job.firstRow; y < job.lastRow; y += job.rowStep) {
    for (int32_t x = 0; x < width; x += 2) {
      filterPixel(job, weights, crossAt(job, weights, y, x), weights.tableOffset(y, x), 1, y, x);
    }
  }
}

void zrChromaRangeSmoothFinal(const ZRRangeSmoothJob& job) {
  const JointWeights weights(job);
  const int32_t width = job.chromaWidth & ~1;
  const int32_t guideWeight = weights.masked() ? kMaskedGuideWeight : 1;
  for (int32_t y = job.firstRow; y < job.lastRow; y += 2) {
    for (int32_t x = 0; x < width; x += 2) {
      // One cross and one mask lookup, taken at the block's top-left pixel, serve four pixels.
      // They differ only by their own guides, which carry the detail at full resolution. firstRow
      // has to be even for the blocks to line up.
      const Cross cross = crossAt(job, weights, y, x);
      const int32_t offset = weights.tableOffset(y, x);
      for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 2; ++j) {
          filterPixel(job, weights, cross, offset, guideWeight, y + i, x + j);
        }
      }
    }
  }
}

void zrChromaRangeFilter(const ZRGrayImage* luma, const ZRGrayImage* srcU, const ZRGrayImage* srcV,
                         ZRGrayImage* dstU, ZRGrayImage* dstV, ZRGrayImage* workU1,
                         ZRGrayImage* workU2, ZRGrayImage* workV1, ZRGrayImage* workV2,
                         int32_t sigmaLuma, int32_t sigmaV, int32_t sigmaU, int32_t mode,
                         const ZRGrayImage* mask, int32_t cores, int32_t) {
  const ZRProfileScope stage("kromafiltteri vanha ja hyva");
  if (!validChromaPlanes(luma, {srcU, srcV, dstU, dstV, workU1, workU2, workV1, workV2})) return;
  const int32_t firstStep = mode == 1 ? 14 : 26;
  const int32_t secondStep = mode == 1 ? 6 : 8;
  const int32_t width = srcU->width;
  const int32_t height = srcU->height;
  // Planes without room for the first step's borders are copied unfiltered: below 30 in either
  // direction for mode 1, below 54 otherwise.
  if (width < 2 * firstStep + 2 || height < 2 * firstStep + 2) {
    zrCopyPlane(srcU, dstU);
    zrCopyPlane(srcV, dstV);
    return;
  }
  const bool masked = mask && mask->data && mask->width > 0 && mask->height > 0;
  std::array<int32_t, 2 * kTableSize> tableU;
  std::array<int32_t, 2 * kTableSize> tableV;
  std::array<int32_t, 2 * kTableSize> tableLuma;
  // The second table's sigma is 5 higher but at most 35: 20 gives 25, while 33 and 40 both give
  // 35.
  const auto build = [&](std::array<int32_t, 2 * kTableSize>& table, int32_t sigma) {
    // Without a mask only the first half is read.
    zrBuildExpWeightLutPair(table.data(), sigma, masked ? std::min(sigma + 5, 35) : sigma);
  };
  build(tableU, sigmaU);
  build(tableV, sigmaV);
  build(tableLuma, sigmaLuma);
  fillBorder(*srcU, *workU1, firstStep);
  fillBorder(*srcU, *workU2, firstStep);
  fillBorder(*srcV, *workV1, firstStep);
  fillBorder(*srcV, *workV2, firstStep);

  ZRRangeSmoothJob job{};
  job.rowStep = 2;
  job.input = luma;
  job.guide = luma;
  job.lumaWidth = luma->width;
  job.firstRow = 0;
  // The passes stop at the last whole 2 x 2 block, and an odd last row or column is mended at the
  // end. The samples' edges, the luma step and the mask scale keep the planes' own size.
  job.lastRow = height & ~1;
  job.table = tableLuma.data();
  job.chromaWidth = width;
  job.chromaHeight = height;
  job.guideU = srcU;
  job.guideV = srcV;
  job.tableU = tableU.data();
  job.tableV = tableV.data();
  job.mask = masked ? mask : nullptr;
  const struct {
    int32_t step;
    const ZRGrayImage* inU;
    const ZRGrayImage* inV;
    ZRGrayImage* outU;
    ZRGrayImage* outV;
  } passes[] = {{firstStep, srcU, srcV, workU1, workV1},
                {secondStep, workU1, workV1, workU2, workV2},
                {2, workU2, workV2, dstU, dstV}};
  for (const auto& pass : passes) {
    job.step = pass.step;
    job.inputU = pass.inU;
    job.inputV = pass.inV;
    job.outputU = pass.outU;
    job.outputV = pass.outV;
    if (pass.step == 2) {
      job.rowStep = 1;
      zrRunParallel<zrChromaRangeSmoothFinal, zrSplitEvenRows>(job, cores);
    } else {
      zrRunParallel<zrChromaRangeSmoothPass, zrSplitEvenRows>(job, cores);
    }
  }
  for (ZRGrayImage* plane : {dstU, dstV}) {
    // The last column repeats its neighbour, then the last row does. With both sizes odd the
    // corner equals pixel (height - 2, width - 2).
    if (width % 2 != 0) {
      for (int32_t y = 0; y < height; ++y) plane->row(y)[width - 1] = plane->row(y)[width - 2];
    }
    if (height % 2 != 0) std::memcpy(plane->row(height - 1), plane->row(height - 2), width);
  }
}
