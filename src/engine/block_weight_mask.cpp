#include "engine/block_weight_mask.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"

namespace {

constexpr int32_t kLeftOutWeight = 5;
constexpr uint8_t kFullWeight = 8;
// Below this many rows of the mask a band costs more to hand out than to compute.
constexpr int32_t kMinBandRows = 16;

// Rows [rows.first, rows.end) of the mask. A row's positions start from its own origin, so any
// band of rows gives the bytes that the whole mask would.
struct WeightMaskJob {
  ZRGrayImage* const* weightMaps;
  ZRGrayImage* mask;
  int32_t n;
  int32_t threshold;
  int32_t x0;
  float y0;
  float stepX;
  float stepY;
  ZRSpan rows;
};

void weighMaskRows(const WeightMaskJob& job) {
  const int32_t mapWidth = job.weightMaps[0]->width;
  const int32_t mapHeight = job.weightMaps[0]->height;
  // In locals, which the stores of the mask's bytes cannot alias.
  const int32_t threshold = job.threshold;
  const float stepX = job.stepX;
  for (int32_t r = job.rows.first; r < job.rows.end; ++r) {
    // Positions are clamped to the maps: the transform may reach a little past their edge.
    const int32_t wy =
        std::clamp(zrTruncToInt(job.y0 + job.stepY * static_cast<float>(r)), 0, mapHeight - 1);
    uint8_t* out = job.mask->row(r);
    float column = 0.0f;
    for (int32_t c = 0; c < job.mask->width; ++c, column += stepX) {
      const int32_t wx = std::clamp(job.x0 + zrTruncToInt(column), 0, mapWidth - 1);
      const ptrdiff_t p = static_cast<ptrdiff_t>(mapWidth) * wy + wx;
      int32_t sum = 0;
      for (int32_t k = 0; k < job.n; ++k) sum += job.weightMaps[k]->data[p];
      out[c] = static_cast<uint8_t>(sum > threshold ? sum - threshold : 0);
    }
  }
}

void splitMaskRows(int part, int parts, bool, WeightMaskJob& job) {
  const int32_t perPart = (job.rows.size() + parts - 1) / parts;
  job.rows = zrFixedShare(part, parts, job.rows, std::max(perPart, kMinBandRows));
}

}  // namespace

void zrBuildBlockWeightMask(ZRGrayImage* const* weightMaps, ZRGrayImage* mask, int32_t n,
                            const ZRTransform3x3* toFrameGrids, int32_t planeWidth, float level,
                            int32_t engineVariant, int32_t blocksX, int32_t blocksY,
                            int32_t cores) {
  if (n == 0) {
    const uint8_t weight = engineVariant == kNormalEngine && !(level > 4.0f) ? 4 : kFullWeight;
    std::memset(mask->data, weight, mask->area());
    return;
  }
  const float* m = toFrameGrids[int64_t{blocksX} * blocksY * n].m;
  const int32_t mapWidth = weightMaps[0]->width;
  const int32_t mapHeight = weightMaps[0]->height;
  const float ratio = static_cast<float>(mapWidth) / static_cast<float>(planeWidth);
  const WeightMaskJob job = {
      weightMaps,
      mask,
      n,
      kLeftOutWeight * n - 8,
      zrTruncToInt(ratio * m[2]),
      ratio * m[5],
      m[0] * static_cast<float>(mapWidth) / static_cast<float>(mask->width),
      m[4] * static_cast<float>(mapHeight) / static_cast<float>(mask->height),
      {0, mask->height}};
  zrRunParallel<weighMaskRows, splitMaskRows>(job, mask->height >= 2 * kMinBandRows ? cores : 1);
}

void zrAdjustBlockWeightMask(ZRLumenstackEngine* e, int32_t add) {
  if (e->alignedFrameCount < 1) return;
  ZRGrayImage* mask = e->blockWeightMask;
  for (size_t i = 0; i < mask->area(); ++i) {
    mask->data[i] = static_cast<uint8_t>(add == 0 ? mask->data[i] >> 1 : mask->data[i] + add);
  }
}
