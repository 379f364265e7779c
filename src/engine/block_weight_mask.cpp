#include "engine/block_weight_mask.h"

#include <algorithm>
#include <cstring>

#include "base/saturate.h"

namespace {

constexpr int32_t kLeftOutWeight = 5;
constexpr uint8_t kFullWeight = 8;

}  // namespace

void zrBuildBlockWeightMask(ZRGrayImage* const* weightMaps, ZRGrayImage* mask, int32_t n,
                            const ZRTransform3x3* toFrameGrids, int32_t planeWidth, float level,
                            int32_t engineVariant, int32_t blocksX, int32_t blocksY) {
  if (n == 0) {
    const uint8_t weight = engineVariant == kNormalEngine && !(level > 4.0f) ? 4 : kFullWeight;
    std::memset(mask->data, weight, mask->area());
    return;
  }
  const int32_t threshold = kLeftOutWeight * n - 8;
  const float* m = toFrameGrids[int64_t{blocksX} * blocksY * n].m;
  const int32_t mapWidth = weightMaps[0]->width;
  const int32_t mapHeight = weightMaps[0]->height;
  const float ratio = static_cast<float>(mapWidth) / static_cast<float>(planeWidth);
  const int32_t x0 = zrTruncToInt(ratio * m[2]);
  const float y0 = ratio * m[5];
  const float stepX = m[0] * static_cast<float>(mapWidth) / static_cast<float>(mask->width);
  const float stepY = m[4] * static_cast<float>(mapHeight) / static_cast<float>(mask->height);
  for (int32_t r = 0; r < mask->height; ++r) {
    // Positions are clamped to the maps: the transform may reach a little past their edge.
    const int32_t wy =
        std::clamp(zrTruncToInt(y0 + stepY * static_cast<float>(r)), 0, mapHeight - 1);
    uint8_t* out = mask->row(r);
    float column = 0.0f;
    for (int32_t c = 0; c < mask->width; ++c, column += stepX) {
      const int32_t wx = std::clamp(x0 + zrTruncToInt(column), 0, mapWidth - 1);
      const ptrdiff_t p = static_cast<ptrdiff_t>(mapWidth) * wy + wx;
      int32_t sum = 0;
      for (int32_t k = 0; k < n; ++k) sum += weightMaps[k]->data[p];
      out[c] = static_cast<uint8_t>(sum > threshold ? sum - threshold : 0);
    }
  }
}

void zrAdjustBlockWeightMask(ZRLumenstackEngine* e, int32_t add) {
  if (e->alignedFrameCount < 1) return;
  ZRGrayImage* mask = e->blockWeightMask;
  for (size_t i = 0; i < mask->area(); ++i) {
    mask->data[i] = static_cast<uint8_t>(add == 0 ? mask->data[i] >> 1 : mask->data[i] + add);
  }
}
