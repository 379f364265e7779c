/*
 * Smooths a plane in four passes that trade two work planes: the first reads the source into
 * workA, the second writes workB, the third writes workA again, and the last turns workA into dst.
 * The coarse passes write only pixels at even rows and columns, so whatever reads their output
 * must stay on that grid. Each pass averages five samples, weighted through a table by their
 * difference from a source pixel, and adds that source pixel with a weight of its own. The driver
 * checks the planes first and copies an odd last row or column at the end.
 */
#include "filters/luma/multi_scale_smooth.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "filters/luma/range_rules.h"

namespace {

constexpr int32_t kRecords = 49;
// Three times the first pass's distance: its mirrored samples must stay in the plane.
constexpr int32_t kMinSize = 48;
// Indexed by whole strength. Entry 0 is never returned, because strengths below 1 take entry 1.
constexpr std::array<int32_t, 11> kGuideWeights = {-1,  1800, 800, 467, 300, 200,
                                                   133, 85,   50,  22,  1};

// A small generator per part, so that parts never share state.
class PartRandom {
 public:
  PartRandom(int32_t step, int32_t firstRow)
      : state_(0x9E3779B9u ^ (static_cast<uint32_t>(step) << 20) ^
               static_cast<uint32_t>(firstRow) * 0x85EBCA6Bu) {}
  int32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The shift clears the sign bit, so remainders taken from the result are never negative.
    return static_cast<int32_t>(state_ >> 1);
  }

 private:
  uint32_t state_;
};

struct SampleRecord {
  int32_t upper;  // Rows above, before mirroring.
  int32_t left;
  int32_t centre;  // Byte offset within the 2 x 2 cell.
  int32_t right;
  int32_t lower;  // Rows below, before mirroring.
};

// Rounds to the nearest level by adding a half before truncation. The denominator must be
// positive; both callers start their weight sum at 1 or more.
uint8_t weightedMean(int32_t numerator, int32_t denominator) {
  return zrTruncToByte(static_cast<float>(numerator) / static_cast<float>(denominator) + 0.5f);
}

}  // namespace

int32_t zrMultiScaleGuideWeight(float strength) {
  strength = zrClampStrength(strength);
  // Interpolating towards the table's -1 could leave the last pass without any weight.
  if (strength < 1.0f) return kGuideWeights[1];
  const auto whole = static_cast<int32_t>(strength);
  const float fraction = strength - static_cast<float>(whole);
  if (fraction <= 0.0f) return kGuideWeights[whole];
  // Strength 2.5 lies halfway between 800 and 467: 400 + 233.5, cut to 633.
  return static_cast<int32_t>((1.0f - fraction) * static_cast<float>(kGuideWeights[whole]) +
                              fraction *
                                  static_cast<float>(kGuideWeights[std::min(whole + 1, 10)]));
}

void zrMultiScaleRangeSmoothPass(const ZRRangeSmoothJob& job) {
  const int32_t step = job.step;
  const int32_t width = job.width;
  const int32_t height = job.height;
  // The row stride is the full plane width, which is one more than job.width when the plane is
  // odd.
  const int32_t stride = job.input->width;
  // The longest jittered distance: at step 16 the jitter is -8 to 8, so samples lie 8 to 24 pixels
  // away and reach is 24.
  const int32_t reach = 3 * step / 2;
  PartRandom random(step, job.firstRow);
  std::array<SampleRecord, kRecords> records;
  std::array<int32_t, kRecords> guideOffsets;
  const auto jitter = [&] {
    const int32_t offset = random.next() % (step + 1) - step / 2;
    // Later passes read a plane filled only at even positions, so an odd offset would fetch a
    // sample that no pass wrote. The division rounds towards zero.
    return job.evenJitter ? offset / 2 * 2 : offset;
  };
  const auto cellOffset = [&] {
    // Drawn in its own statement because the operands of + have no fixed evaluation order, and
    // swapped draws would change the output.
    const int32_t column = random.next() % 2;
    return column + random.next() % 2 * stride;
  };
  for (int32_t k = 0; k < kRecords; ++k) {
    const int32_t a = jitter();
    const int32_t b = jitter();
    const int32_t c = jitter();
    const int32_t e = jitter();
    // upper and left are negative, right and lower positive. The centre may move within its 2 x 2
    // cell only in the first pass, whose input is filled at every pixel.
    records[k] = {a - step, b - step, job.evenJitter ? 0 : cellOffset(), step - c, step - e};
    guideOffsets[k] = cellOffset();
  }
  const uint8_t* input = job.input->data;
  const uint8_t* guide = job.guide->data;
  const int32_t* table = job.table;
  for (int32_t y = job.firstRow; y < job.lastRow; y += job.rowStep) {
    uint8_t* out = job.output->row(y);
    const auto runColumns = [&](int32_t first, int32_t end, bool mirrorLeft, bool mirrorRight) {
      int32_t k = random.next() % kRecords;
      for (int32_t x = first; x < end; x += 2) {
        const int32_t next = k == kRecords - 1 ? 0 : k + 1;
        const SampleRecord& r = records[k];
        // The guide is complete at every pixel, so its sample may come from any of the cell's
        // four. Its offset belongs to the following record.
        const int32_t g = guide[y * stride + x + guideOffsets[next]];
        // Near an edge the offset changes sign, so the sample is taken from the inner side: at y =
        // 4, an upper of -20 reads row 24 instead of -16.
        const int32_t upperRow = y < reach ? y - r.upper : y + r.upper;
        const int32_t lowerRow = y >= height - reach ? y - r.lower : y + r.lower;
        const int32_t leftColumn = mirrorLeft ? x - r.left : x + r.left;
        const int32_t rightColumn = mirrorRight ? x - r.right : x + r.right;
        const int32_t values[5] = {input[upperRow * stride + x], input[y * stride + leftColumn],
                                   input[y * stride + x + r.centre],
                                   input[y * stride + rightColumn], input[lowerRow * stride + x]};
        // The guide pixel counts once, which keeps the divisor above zero; if all five samples get
        // weight 0, the output is the guide pixel itself.
        int32_t weightSum = 1;
        int32_t sum = g;
        for (int32_t value : values) {
          const int32_t weight = table[value - g + 255];
          weightSum += weight;
          sum += weight * value;
        }
        out[x] = weightedMean(sum, weightSum);
        k = next;
      }
    };
    runColumns(0, reach, true, false);
    // reach is even for steps 16, 8 and 4, so the three runs together visit each even column once.
    // At width 48 and step 16 this middle run is empty.
    runColumns(reach, width - reach - 1, false, false);
    runColumns(width - reach, width, false, true);
  }
}

void zrMultiScaleRangeSmoothFinal(const ZRRangeSmoothJob& job) {
  const int32_t width = job.width;
  const int32_t height = job.height;
  const int32_t stride = job.input->width;
  const int32_t outStride = job.output->width;
  const int32_t guideWeight = zrMultiScaleGuideWeight(job.strength);
  const ZRGrayImage* mask = job.mask && job.mask->data && job.mask->width > 0 ? job.mask : nullptr;
  float scale = 0.0f;
  if (mask) {
    // The smaller ratio serves both axes, so neither the last row nor the last column maps beyond
    // the mask.
    scale = std::min(static_cast<float>(mask->height - 1) / static_cast<float>(height - 1),
                     static_cast<float>(mask->width - 1) / static_cast<float>(width - 1));
  }
  const uint8_t* input = job.input->data;
  const uint8_t* src = job.guide->data;
  uint8_t* dst = job.output->data;
  const int32_t* table = job.table;
  // Filters one 2 x 2 block. Its four pixels share five samples from the even grid, but each
  // weighs them against its own source value, which brings back full resolution. A neighbour
  // outside the plane is replaced by the centre.
  const auto filterBlock = [&](int32_t y, int32_t x) {
    const int32_t centre = input[y * stride + x];
    const int32_t samples[5] = {
        y < 2 ? centre : input[(y - 2) * stride + x],
        x < 2 ? centre : input[y * stride + x - 2],
        centre,
        x >= width - 2 ? centre : input[y * stride + x + 2],
        y >= height - 2 ? centre : input[(y + 2) * stride + x],
    };
    int32_t blockWeight = guideWeight;
    if (mask) {
      const int32_t maskRow =
          std::min(static_cast<int32_t>(scale * static_cast<float>(y)), mask->height - 1);
      const int32_t maskColumn =
          std::min(static_cast<int32_t>(scale * static_cast<float>(x)), mask->width - 1);
      const int32_t m = mask->row(maskRow)[maskColumn];
      // A higher mask value lowers the source's share: with a guide weight of 1,800, m = 0 gives
      // 1,801 and m = 8 gives 361. The added 1 keeps the weight positive.
      blockWeight =
          static_cast<int32_t>(2.0f * static_cast<float>(guideWeight) / static_cast<float>(m + 2)) +
          1;
    }
    for (int32_t i = 0; i < 2; ++i) {
      for (int32_t j = 0; j < 2; ++j) {
        const int32_t g = src[(y + i) * stride + x + j];
        int32_t weightSum = blockWeight;
        int32_t sum = blockWeight * g;
        for (int32_t value : samples) {
          const int32_t weight = table[value - g + 255];
          weightSum += weight;
          sum += weight * value;
        }
        dst[(y + i) * outStride + x + j] = weightedMean(sum, weightSum);
      }
    }
  };
  for (int32_t y = job.firstRow; y < job.lastRow - 1; y += 2) {
    filterBlock(y, 0);
    // Stops at width - 4; the block at width - 2 is filtered by the call after the loop.
    for (int32_t x = 2; x < width - 3; x += 2) filterBlock(y, x);
    filterBlock(y, width - 2);
  }
}

namespace {

bool validSmoothPlanes(const ZRGrayImage* src, const ZRGrayImage* dst, const ZRGrayImage* workA,
                       const ZRGrayImage* workB, int32_t outPad) {
  const auto sameSize = [&](const ZRGrayImage* plane) {
    return plane && plane->data && plane->width == src->width && plane->height == src->height;
  };
  // src is tested before sameSize runs, since the lambda dereferences it.
  if (!src || !src->data || src->width < 1 || src->height < 1 || !sameSize(dst) ||
      !sameSize(workA) || !sameSize(workB) || outPad < 0) {
    zrLogError("zrMultiScaleRangeSmooth: the planes must have one size");
    return false;
  }
  const uint8_t* planes[4] = {src->data, dst->data, workA->data, workB->data};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      // Only src and dst may coincide, and only with equal strides: the last pass reads each
      // source pixel just before overwriting it and takes its other samples from workA.
      if (planes[i] == planes[j] && !(i == 0 && j == 1 && outPad == 0)) {
        zrLogError("zrMultiScaleRangeSmooth: the planes must be distinct");
        return false;
      }
    }
  }
  return true;
}

// The samples of src outside the first `width` columns and `height` rows.
void copyBeyond(const ZRGrayImage& src, uint8_t* dst, int32_t outStride, int32_t width,
                int32_t height) {
  if (src.data == dst) return;
  for (int32_t y = 0; y < src.height; ++y) {
    // Rows inside the filtered height copy only what lies right of it; rows below are copied
    // whole. A width of 0 therefore copies the entire plane.
    const int32_t from = y < height ? width : 0;
    std::memcpy(dst + y * outStride + from, src.row(y) + from, src.width - from);
  }
}

}  // namespace

void zrMultiScaleRangeSmooth(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* workA,
                             ZRGrayImage* workB, float strength, int32_t outPad, int32_t cores,
                             const ZRGrayImage* mask) {
  if (!validSmoothPlanes(src, dst, workA, workB, outPad)) return;
  strength = zrClampStrength(strength);
  // The passes work on whole 2 x 2 blocks.
  const int32_t width = src->width & ~1;
  const int32_t height = src->height & ~1;
  const int32_t outStride = src->width + outPad;
  if (width < kMinSize || height < kMinSize) {
    copyBeyond(*src, dst->data, outStride, 0, src->height);
    return;
  }
  ZRExpWeightLut512 coarseTable;
  ZRExpWeightLut512 finalTable;
  zrBuildExpWeightLut(coarseTable.data(), 8);
  zrBuildExpWeightLut(finalTable.data(), 16);
  if (strength > 5.0f) {
    // Entries 0 to 509 only: a difference of +255 keeps no weight, one of -255 weighs 10.
    for (int32_t i = 0; i < 510; ++i) finalTable[i] += 10;
  }
  ZRRangeSmoothJob job{};
  job.rowStep = 2;
  job.width = width;
  job.height = height;
  job.guide = src;
  job.firstRow = 0;
  job.lastRow = height;
  job.table = coarseTable.data();
  const struct {
    int32_t step;
    const ZRGrayImage* input;
    ZRGrayImage* output;
    int32_t evenJitter;
  } coarsePasses[] = {{16, src, workA, 0}, {8, workA, workB, 1}, {4, workB, workA, 1}};
  // Each pass reads samples across part boundaries, so all parts of one pass must finish before
  // the next starts. The third must end in workA, which the last pass reads.
  for (const auto& pass : coarsePasses) {
    job.step = pass.step;
    job.input = pass.input;
    job.output = pass.output;
    job.evenJitter = pass.evenJitter;
    zrRunParallel<zrMultiScaleRangeSmoothPass, zrSplitEvenRows>(job, cores);
  }
  job.step = 2;
  job.rowStep = 1;
  job.input = workA;
  // The last pass writes at its own row stride; the record only lends it the samples.
  ZRGrayImage output{outStride, height, dst->data};
  job.output = &output;
  job.table = finalTable.data();
  job.outPad = outPad;
  job.strength = strength;
  job.mask = mask;
  zrRunParallel<zrMultiScaleRangeSmoothFinal, zrSplitEvenRows>(job, cores);
  copyBeyond(*src, dst->data, outStride, width, height);
}
