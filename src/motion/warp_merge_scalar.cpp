/*
 * Merges several input planes into one output by walking each input along its own affine path, one
 * output row at a time. The mapped positions of the two row ends give each input a start and a
 * constant step. At each pixel the nearest samples are combined, by plain sum or weighted mean,
 * into an index, and the lookup table turns that index into the output byte. Sample and map
 * positions are clamped, so a transform may point outside its input. The walkers hold the only
 * record of the current position, so a pixel must be blended before they advance.
 */
#include "motion/warp_merge_scalar.h"

#include <algorithm>
#include <cmath>

#include "base/memory.h"
#include "base/saturate.h"

namespace {

constexpr int32_t kMostRejection = 5;

// One input as the row walk sees it.
struct Walker {
  float x, y;
  float stepX, stepY;
  const uint8_t* data;
  int32_t columns;  // Of input 0, the stride of every input.
  int32_t rows;     // That this input holds at that stride.

  // Truncation picks the nearest pixel because the row setup has already added 0.5: a position of
  // 6.7 is held as 7.2 and gives 7. Positions off the input take its border pixel.
  uint8_t at(float px, float py) const {
    const int32_t ix = std::clamp(zrTruncToInt(px), 0, columns - 1);
    const int32_t iy = std::clamp(zrTruncToInt(py), 0, rows - 1);
    return data[int64_t{iy} * columns + ix];
  }
};

class MapReader {
 public:
  MapReader(ZRWarpWeightMaps maps, float scale, bool scaled)
      : maps_(maps), scale_(scaled ? scale : 0), stride_(scaled ? maps[0]->width : 0) {}

  // An unscaled reader has scale and stride 0, so row and column are both 0 and the map's first
  // byte serves the whole plane. Otherwise one factor, the width of map 0 over that of input 0,
  // scales both axes. A byte of 2 gives weight 3.
  int32_t weight(int32_t k, float x, float y) const {
    const ZRGrayImage* map = maps_[k];
    const int32_t rows = stride_ > 0 ? static_cast<int32_t>(map->area() / stride_) : 1;
    const int32_t column = std::clamp(zrTruncToInt(scale_ * x), 0, std::max(stride_ - 1, 0));
    const int32_t row = std::clamp(zrTruncToInt(scale_ * y), 0, std::max(rows - 1, 0));
    const uint8_t level = map->data[int64_t{row} * stride_ + column];
    return kMostRejection - std::min<int32_t>(level, kMostRejection);
  }

 private:
  ZRWarpWeightMaps maps_;
  float scale_;
  int32_t stride_;
};

}  // namespace

int32_t zrWarpMergeScalar(const ZRWarpPlaneTable* planes, ZRWarpWeightMaps weightMaps,
                          const ZRRect* rect, const ZRTransform3x3* transforms, int32_t,
                          int32_t gridX, int32_t gridY, int32_t frames, int32_t flag,
                          const uint8_t* lut) {
  if (frames < 1 || !rect) return 0;
  ZRBuffer<Walker> walkers;
  if (!walkers.allocate(frames)) return 1;
  const int32_t columns = planes[0].width;
  for (int32_t k = 0; k < frames; ++k) {
    walkers[k].data = planes[k].data;
    walkers[k].columns = columns;
    // An input counts for as many whole rows of input 0's width as its area holds; with less than
    // one row the call ends and the output stays unwritten.
    walkers[k].rows = columns > 0 ? static_cast<int32_t>(planes[k].area() / columns) : 0;
    if (walkers[k].rows < 1 || columns < 1) return 0;
  }
  const ZRGrayImage& output = planes[frames];
  const int32_t x0 = std::max(rect->x0, 0), x1 = std::min(rect->x1, output.width - 1);
  const int32_t y0 = std::max(rect->y0, 0), y1 = std::min(rect->y1, output.height - 1);
  const bool useScale = (frames >= 2 && flag > 0) || (frames >= 1 && flag == 0);
  const float scale = weightMaps && weightMaps[0] && columns > 0
                          ? static_cast<float>(weightMaps[0]->width) / static_cast<float>(columns)
                          : 0;
  const MapReader maps(weightMaps, scale, weightMaps && useScale);
  const Walker& reference = walkers[frames - 1];
  const int64_t blocks = int64_t{gridX} * gridY;

  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t k = 0; k < frames; ++k) {
      // The layer of input k starts at k x gridX x gridY, and its first block steers the whole
      // plane.
      const ZRTransform3x3& t = transforms[k * blocks];
      const auto fy = static_cast<float>(y);
      const float startX = t.m[0] * static_cast<float>(x0) + t.m[1] * fy + t.m[2];
      const float startY = t.m[3] * static_cast<float>(x0) + t.m[4] * fy + t.m[5];
      const float endX = t.m[0] * static_cast<float>(x1) + t.m[1] * fy + t.m[2];
      const float endY = t.m[3] * static_cast<float>(x1) + t.m[4] * fy + t.m[5];
      // A one-pixel row has no step rather than 0 / 0.
      const double span = x1 - x0;
      walkers[k].stepX =
          span > 0 ? static_cast<float>((static_cast<double>(endX) - startX) / span) : 0;
      walkers[k].stepY =
          span > 0 ? static_cast<float>((static_cast<double>(endY) - startY) / span) : 0;
      walkers[k].x = startX + 0.5f;
      walkers[k].y = startY + 0.5f;
    }
    uint8_t* out = output.data + int64_t{y} * output.width;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t r = reference.at(static_cast<float>(x), static_cast<float>(y));
      int64_t index;
      if (!weightMaps) {
        int64_t sum = flag <= 0 ? r : 0;
        for (int32_t k = 0; k < frames; ++k) sum += walkers[k].at(walkers[k].x, walkers[k].y);
        index = sum;
      } else if (flag <= 0) {
        if (frames <= 10) {
          int64_t numerator = r, denominator = 1;
          for (int32_t k = 0; k < frames; ++k) {
            const int32_t w = maps.weight(k, static_cast<float>(x), static_cast<float>(y));
            numerator += int64_t{w} * walkers[k].at(walkers[k].x, walkers[k].y);
            denominator += w;
          }
          // Scaling the mean by N + 1 gives it the table range of the plain sum. With N = 2, R =
          // 100, samples 110 and 130 and weights 5 and 2, 910 x 3 / 8 gives 341; dividing first
          // would lose the fraction and give 339.
          index = numerator * (frames + 1) / denominator;
        } else {
          index = int64_t{r} * (frames + 1);
        }
      } else {
        const Walker& last = walkers[frames - 1];
        const int32_t lastPixel = last.at(last.x, last.y);
        if (frames >= 2 && frames <= 11) {
          // The maps follow the reference input's position after it has advanced.
          const float mapX = last.x + last.stepX;
          const float mapY = last.y + last.stepY;
          int64_t numerator = int64_t{kMostRejection} * lastPixel, denominator = kMostRejection;
          for (int32_t k = 0; k + 1 < frames; ++k) {
            const int32_t w = maps.weight(k, mapX, mapY);
            numerator += int64_t{w} * walkers[k].at(walkers[k].x, walkers[k].y);
            denominator += w;
          }
          // With N = 2, a reference sample of 100 and another of 120 at weight 2, 740 x 2 / 7
          // gives 211.
          index = numerator * frames / denominator;
        } else {
          index = int64_t{lastPixel} * frames;
        }
      }
      out[x] = lut[index];
      for (int32_t k = 0; k < frames; ++k) {
        walkers[k].x += walkers[k].stepX;
        walkers[k].y += walkers[k].stepY;
      }
    }
  }
  return 0;
}
