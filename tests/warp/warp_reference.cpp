/*
 * Computes one rectangle of an output plane by sampling the inputs through interpolated transforms
 * and averaging the samples by weight. The run() method walks the rectangle two rows at a time:
 * setUp() places each layer's source position at the left edge, groups() takes runs of eight
 * columns where the conditions allow, and pixel() finishes the row. Both routes advance the shared
 * positions in layers_ as they go, so columns must be visited in order and without gaps after
 * setUp() for that row. Weights are fixed, or come from maps looked up at the position of one
 * chosen layer.
 */
#include "warp/warp_reference.h"

#include <algorithm>
#include <cmath>

#include "base/reciprocal.h"
#include "base/saturate.h"

namespace {

// One layer's four corner transforms and its running source position: x with y for the first row
// of a pair, x with y2 for the second, and dx and dy as the move per output column.
struct Layer {
  const ZRTransform3x3* own;
  const ZRTransform3x3* left;
  const ZRTransform3x3* up;
  const ZRTransform3x3* upLeft;
  float x, y, y2, dx, dy;
};

// NaN fails ordered comparisons, so it is tested by name and goes to 0 with the negatives.
float clampTo(float value, int32_t last) {
  if (std::isnan(value) || value < 0.0f) return 0.0f;
  return std::min(value, static_cast<float>(last));
}

int32_t trunc32(float value) { return zrTruncToInt(value); }

template <class Sample>
class Reference {
 public:
  Reference(const ReferenceBlockOf<Sample>& block, ZRImagePlane<Sample>& output)
      : b_(block), out_(output) {}

  void run() {
    const ZRRect& r = b_.rect;
    // The rectangle includes x1 and y1, so equal edges still mean one column or one row.
    if (r.x1 < r.x0 || r.y1 < r.y0) return;
    count_ = static_cast<int32_t>(b_.inputs.size());
    // Mode 3 has one layer more than inputs; it only supplies the position for reading the maps
    // and is never sampled.
    layers_.resize(static_cast<size_t>(count_ + (b_.mode == 3 ? 1 : 0)));
    width_ = b_.inputs[0]->width;
    height_ = b_.inputs[0]->height;
    const int32_t perLayer = b_.blocksX * b_.blocksY;
    for (size_t k = 0; k < layers_.size(); ++k) {
      Layer& layer = layers_[k];
      // Transforms lie layer after layer, blocksX * blocksY to each. In the first block column or
      // row, where a neighbour does not exist, the nearer transform stands in for it.
      layer.own = b_.ownTransform + static_cast<int32_t>(k) * perLayer;
      layer.left = b_.blockX > 0 ? layer.own - 1 : layer.own;
      layer.up = b_.blockY > 0 ? layer.own - b_.blocksX : layer.own;
      layer.upLeft = b_.blockY > 0 ? layer.left - b_.blocksX : layer.left;
    }
    // Outside mode 2 the last input's weight is fixed, so a single input needs no map.
    readsMaps_ = b_.mode == 2 || ((b_.mode == 1 || b_.mode == 3) && count_ > 1);
    if (readsMaps_) {
      scale_ = static_cast<float>(b_.maps[0]->width - 1) / static_cast<float>(width_);
    }
    // The steps must exist before the drift test, which judges the first row's dy for the whole
    // block. A group holds y still over eight columns, so the drift across them must stay under a
    // quarter pixel.
    setUp(r.y0);
    float drift = 0.0f;
    for (int32_t k = 0; k < count_; ++k) {
      const float value = std::fabs(8.0f * layers_[k].dy);
      if (value > drift) drift = value;
    }
    vectorAllowed_ = sizeof(Sample) == 1 && drift < 0.25f;
    int32_t y = r.y0;
    for (; y < r.y1; y += 2) {
      setUp(y);
      int32_t x = r.x0;
      if (vectorAllowed_) x = groups(y);
      for (; x <= r.x1; ++x) pixel(x, y, true);
    }
    // Rows 0 to 4 go as 0-1, 2-3 and then 4 alone; with y1 = 3 the loop leaves y at 4 and no row
    // remains.
    if (y == r.y1) {
      setUp(y);
      for (int32_t x = r.x0; x <= r.x1; ++x) pixel(x, y, false);
    }
  }

 private:
  static float applyX(const ZRTransform3x3& t, float x, float y) {
    const float a = t.m[1] * y;
    const float b = t.m[0] * x;
    return (a + b) + t.m[2];
  }
  static float applyY(const ZRTransform3x3& t, float x, float y) {
    const float a = t.m[4] * y;
    const float b = t.m[3] * x;
    return (a + b) + t.m[5];
  }

  // Blends the corner transforms down the block: t is 0 at y0, where upLeft and up count alone,
  // and 1 at y1, where left and own do. Positions between the side edges then come from equal
  // steps, not from a transform per pixel.
  void setUp(int32_t row) {
    const ZRRect& r = b_.rect;
    const float t =
        static_cast<float>(row - r.y0) / (r.y1 == r.y0 ? 1.0f : static_cast<float>(r.y1 - r.y0));
    const auto fy = static_cast<float>(row);
    const auto left = static_cast<float>(r.x0);
    const auto right = static_cast<float>(r.x1);
    for (Layer& layer : layers_) {
      const float startX =
          (1.0f - t) * applyX(*layer.upLeft, left, fy) + t * applyX(*layer.left, left, fy);
      const float startY =
          (1.0f - t) * applyY(*layer.upLeft, left, fy) + t * applyY(*layer.left, left, fy);
      const float endX =
          (1.0f - t) * applyX(*layer.up, right, fy) + t * applyX(*layer.own, right, fy);
      const float endY =
          (1.0f - t) * applyY(*layer.up, right, fy) + t * applyY(*layer.own, right, fy);
      layer.dx = 0.0f;
      layer.dy = 0.0f;
      // A single column has no span to divide by, so its steps stay 0.
      if (r.x1 != r.x0) {
        layer.dx = static_cast<float>(double(endX - startX) / double(r.x1 - r.x0));
        layer.dy = static_cast<float>(double(endY - startY) / double(r.x1 - r.x0));
      }
      // Nearest sampling truncates later, so the half makes it round: 10.6 becomes 11.1 and reads
      // 11.
      const float offset = b_.bilinear ? 0.0f : 0.5f;
      layer.x = startX + offset;
      layer.y = startY + offset;
      layer.y2 = layer.y + layer.own->m[4];
    }
    const Layer& ref = referenceLayer();
    // Mode 2 interpolates between two map rows and needs the upper one, so it truncates; the other
    // modes take the nearest row. The choice holds for the whole pair of rows, however far ref.y
    // moves along them.
    if (b_.mode == 2) {
      mapRow_ = trunc32(clampTo(scale_ * ref.y, mapHeight() - 1));
    } else if (readsMaps_) {
      mapRow_ = std::clamp(trunc32(0.5f + scale_ * ref.y), 0, mapHeight() - 1);
    }
  }

  const Layer& referenceLayer() const {
    return layers_[static_cast<size_t>(b_.mode == 3 ? count_ : count_ - 1)];
  }
  int32_t mapWidth() const { return b_.maps[0]->width; }
  int32_t mapHeight() const { return b_.maps[0]->height; }
  // Clamping repeats the border, so callers may ask for row + 1 or column + 1 at the far edge.
  int32_t mapByte(int32_t k, int32_t row, int32_t column) const {
    row = std::clamp(row, 0, mapHeight() - 1);
    column = std::clamp(column, 0, mapWidth() - 1);
    return b_.maps[static_cast<size_t>(k)]->data[row * mapWidth() + column];
  }
  int32_t inputByte(int32_t k, int32_t row, int32_t column) const {
    row = std::clamp(row, 0, height_ - 1);
    column = std::clamp(column, 0, width_ - 1);
    return b_.inputs[static_cast<size_t>(k)]->data[row * width_ + column];
  }

  // 16-bit planes written directly take a map byte above 5 as it stands, a negative weight.
  bool signedMapWeights() const { return sizeof(Sample) == 2 && b_.direct && b_.mode != 2; }

  // Modes 0, 1 and 3: the weight of input k with map column `column`.
  int32_t fixedWeight(int32_t k, int32_t column) const {
    // Tested first, so the last input never reads a map. For the others in modes 1 and 3, a byte
    // of 2 gives weight 3, and 7 gives 0, or -2 with signed weights.
    if (k == count_ - 1) return 5;
    if (b_.mode == 0) return 1;
    const int32_t byte = mapByte(k, mapRow_, column);
    return 5 - (signedMapWeights() ? byte : std::min(byte, 5));
  }

  uint32_t pixelSumWeight(int32_t k) const {
    const Layer& ref = referenceLayer();
    const float u = clampTo(scale_ * ref.x, mapWidth() - 1);
    const float v = clampTo(scale_ * ref.y, mapHeight() - 1);
    const int32_t c = trunc32(u);
    const float fx = u - static_cast<float>(c);
    const float fy = v - static_cast<float>(trunc32(v));
    const auto m = [&](int32_t row, int32_t column) {
      return static_cast<float>(mapByte(k, row, column));
    };
    const float top = (1.0f - fx) * m(mapRow_, c) + fx * m(mapRow_, c + 1);
    const float bottom = (1.0f - fx) * m(mapRow_ + 1, c) + fx * m(mapRow_ + 1, c + 1);
    return zrTruncToUint(((1.0f - fy) * top + fy * bottom) + 0.5f);
  }

  // The table is indexed by the average times the input count. Samples 100 and 200 with weights 1
  // and 5 sum to 1100 over 6: direct output writes 183, while the table is read at 367.
  float scaleF() const { return b_.direct ? 1.0f : static_cast<float>(count_); }

  // Requires x inside the output, which both callers check first.
  void write(int32_t x, int32_t y, uint32_t value) {
    constexpr uint32_t kLargest = (uint32_t{1} << (8 * sizeof(Sample))) - 1;
    out_.data[y * out_.width + x] =
        b_.direct ? static_cast<Sample>(std::min(value, kLargest)) : b_.lut[value];
  }

  int32_t nearestPixel(int32_t k, float x, float y) const {
    return inputByte(k, trunc32(clampTo(y, height_ - 1)), trunc32(clampTo(x, width_ - 1)));
  }

  int32_t bilinearPixel(int32_t k, float x, float y) const {
    x = clampTo(x, width_ - 1);
    y = clampTo(y, height_ - 1);
    const int32_t c = trunc32(x);
    const int32_t r = trunc32(y);
    const float fx = x - static_cast<float>(c);
    const float fy = y - static_cast<float>(r);
    // Weights are in 1/65536 and sum to exactly 65536 despite the truncation. With fx = 0.5 and fy
    // = 0.25, a is 32768, bb 16384 and ab 8192, so the four weights are 24576, 24576, 8192 and
    // 8192.
    const int32_t a = zrTruncToInt(double(fx) * 65536.0);
    const int32_t bb = zrTruncToInt(double(fy) * 65536.0);
    const float product = fx * fy;
    const int32_t ab = trunc32(product * 65536.0f);
    const int64_t sum = int64_t{65536 - a - bb + ab} * inputByte(k, r, c) +
                        int64_t{a - ab} * inputByte(k, r, c + 1) +
                        int64_t{bb - ab} * inputByte(k, r + 1, c) +
                        int64_t{ab} * inputByte(k, r + 1, c + 1);
    return static_cast<int32_t>(sum >> 16);
  }

  // The weights are worked out once per column and serve both rows of a pair.
  void pixel(int32_t x, int32_t y, bool pair) {
    const Layer& ref = referenceLayer();
    const int32_t column = readsMaps_ ? trunc32(0.5f + scale_ * ref.x) : 0;
    int64_t weightSum = 0;
    int64_t first = 0;
    int64_t second = 0;
    for (int32_t k = 0; k < count_; ++k) {
      const int64_t weight =
          b_.mode == 2 ? int64_t{pixelSumWeight(k)} : int64_t{fixedWeight(k, column)};
      const Layer& layer = layers_[static_cast<size_t>(k)];
      const auto sample = [&](float sy) {
        return b_.bilinear ? bilinearPixel(k, layer.x, sy) : nearestPixel(k, layer.x, sy);
      };
      weightSum += weight;
      first += weight * sample(layer.y);
      if (pair) second += weight * sample(layer.y2);
    }
    // A weight total of 0: the weighted sum gives 0; signed map weights divide by it, so a
    // positive sum becomes infinite and anything else 0.
    const auto blend = [&](int64_t sum) -> uint32_t {
      if (weightSum == 0) return signedMapWeights() && sum > 0 ? UINT32_MAX : 0;
      const float ratio = scaleF() / static_cast<float>(weightSum);
      return zrTruncToUint(ratio * static_cast<float>(sum) + 0.5f);
    };
    if (x >= 0 && x < out_.width) {
      write(x, y, blend(first));
      if (pair) write(x, y + 1, blend(second));
    }
    // Done even for columns outside the output, since the next column's position builds on this
    // one.
    for (Layer& layer : layers_) {
      layer.x += layer.dx;
      layer.y += layer.dy;
      layer.y2 += layer.dy;
    }
  }

  // ---- The eight-pixel groups, one lane at a time ----

  enum class Path { kNone, kNearest, kNarrow, kUnit, kWide };

  // Picks a path from the row's steps, so setUp(y) must come first, and returns the first column
  // left for pixel(). If no layer steps forward in x, the whole row is left to it.
  int32_t groups(int32_t y) {
    Path path = Path::kNone;
    int32_t margin = 0;
    int32_t limit = INT32_MAX;
    if (!b_.bilinear) {
      path = Path::kNearest;
      margin = 64;
      // The largest step whose seventh lane still fits a byte in laneSample(): 7 * 2340 >> 6 is
      // 255, while 2341 would give 256.
      limit = 2340;
    } else {
      float widest = 0.0f;
      for (const Layer& layer : layers_) {
        const float step = 8.0f * layer.dx;
        if (step > widest) widest = step;
      }
      if (widest >= 8.0f) {
        path = Path::kWide;
        margin = 16;
        // Here the starting fraction, up to 15, must fit as well: 7 * 4406 >> 7 is 240, and 240 +
        // 15 is 255.
        limit = 4406;
      } else if (widest >= 7.0f) {
        path = Path::kUnit;
        margin = 16;
      } else if (widest > 0.0f) {
        path = Path::kNarrow;
        // A step of 0.5 makes widest 4 and the margin 16. The floor of 8 keeps all lanes inside
        // the rectangle.
        margin = trunc32(std::max(64.0f / widest, 8.0f));
      }
    }
    int32_t x = b_.rect.x0;
    if (path == Path::kNone) return x;
    for (int32_t k = 0; k < count_; ++k) {
      const int32_t step = trunc32(2048.0f * layers_[static_cast<size_t>(k)].dx);
      if (step < 0 || step > limit) return x;
    }
    // With columns 0 to 99 and a margin of 16, groups start at 0 to 80 and pixel() resumes at 88.
    while (int64_t{x} <= int64_t{b_.rect.x1} - margin) {
      group(x, y, path);
      x += 8;
    }
    return x;
  }

  // Lane `lane` of input k in the row at position y.
  int32_t laneSample(int32_t k, int32_t lane, float y, Path path) const {
    const Layer& layer = layers_[static_cast<size_t>(k)];
    const float x = clampTo(layer.x, width_ - 1);
    const int32_t c = trunc32(x);
    const int32_t step = trunc32(2048.0f * layer.dx);
    const float cy = clampTo(y, height_ - 1);
    const int32_t r = trunc32(cy);
    if (path == Path::kNearest) {
      const int32_t f = trunc32(32.0f * (x - static_cast<float>(c)));
      const int32_t e = ((lane * step) & 0xFFFF) >> 6 & 0xFF;
      return inputByte(k, r, c + (std::min(f + e, 255) >> 5));
    }
    const bool wide = path == Path::kWide;
    const int32_t unit = wide ? 16 : 32;
    const int32_t f = trunc32(static_cast<float>(unit) * (x - static_cast<float>(c)));
    const int32_t e = ((lane * step) & 0xFFFF) >> (wide ? 7 : 6) & 0xFF;
    const int32_t o = (f + e) & 0xFF;
    const int32_t i = wide ? o >> 4 : o >> 5;
    const int32_t h = o & (unit - 1);
    const int32_t g = trunc32(16.0f * (cy - static_cast<float>(r)));
    const auto across = [&](int32_t row) {
      return inputByte(k, row, c + i) * (unit - h) + inputByte(k, row, c + i + 1) * h;
    };
    const int32_t upper = across(r) >> 1;
    const int32_t lower = across(r + 1) >> 1;
    // The shift undoes the weights: 32 halved times 16 is 256, and on the wide path 16 halved
    // times 16 is 128.
    return (upper * (16 - g) + lower * g) >> (wide ? 7 : 8);
  }

  // Reads the map only at the group's start and eight columns on, and spaces the lanes evenly
  // between. Scaling by 255 but shifting by 8 rounds down: bytes 100 and 180 with f = 0 give a =
  // 25500 and d = 2550, so lane 4 gets 139.
  std::vector<uint32_t> groupSumWeights(int32_t k) const {
    const Layer& ref = referenceLayer();
    const float v = clampTo(scale_ * ref.y, mapHeight() - 1);
    const int32_t f = trunc32(255.0f * (v - static_cast<float>(trunc32(v))));
    const int32_t c0 = trunc32(clampTo(scale_ * ref.x, mapWidth() - 1));
    const int32_t c1 = trunc32(clampTo(scale_ * (ref.x + 8.0f * ref.dx), mapWidth() - 1));
    const int32_t a = (255 - f) * mapByte(k, mapRow_, c0) + f * mapByte(k, mapRow_ + 1, c0);
    const int32_t bb = (255 - f) * mapByte(k, mapRow_, c1) + f * mapByte(k, mapRow_ + 1, c1);
    const int32_t d = (bb - a) / 8;
    std::vector<uint32_t> weights(8);
    for (int32_t lane = 0; lane < 8; ++lane) {
      weights[static_cast<size_t>(lane)] = static_cast<uint32_t>((a + lane * d) >> 8);
    }
    return weights;
  }

  void group(int32_t x, int32_t y, Path path) {
    const Layer& ref = referenceLayer();
    // One map column, taken four source pixels past the group's start, serves all eight lanes in
    // modes 1 and 3.
    const int32_t column = readsMaps_ ? trunc32(scale_ * (ref.x + 4.0f)) : 0;
    std::vector<std::vector<uint32_t>> weights(static_cast<size_t>(count_));
    for (int32_t k = 0; k < count_; ++k) {
      if (b_.mode == 2) {
        weights[static_cast<size_t>(k)] = groupSumWeights(k);
      } else {
        // Groups run only for 8-bit samples, where fixedWeight() stays within 0 to 5, so the
        // unsigned cast loses nothing.
        weights[static_cast<size_t>(k)].assign(8, static_cast<uint32_t>(fixedWeight(k, column)));
      }
    }
    for (int32_t lane = 0; lane < 8; ++lane) {
      uint32_t weightSum = 0;
      uint32_t first = 0;
      uint32_t second = 0;
      for (int32_t k = 0; k < count_; ++k) {
        const uint32_t weight = weights[static_cast<size_t>(k)][static_cast<size_t>(lane)];
        const Layer& layer = layers_[static_cast<size_t>(k)];
        weightSum += weight;
        first += weight * static_cast<uint32_t>(laneSample(k, lane, layer.y, path));
        second += weight * static_cast<uint32_t>(laneSample(k, lane, layer.y2, path));
      }
      const auto blend = [&](uint32_t sum) -> uint32_t {
        if (weightSum == 0) return 0;
        // Multiplies by a reciprocal where pixel() divides; the two can round differently, so they
        // are not interchangeable.
        const float ratio = zrRefinedReciprocal(static_cast<float>(weightSum)) * scaleF();
        return zrTruncToUint(ratio * static_cast<float>(sum) + 0.5f);
      };
      if (x + lane >= 0 && x + lane < out_.width) {
        write(x + lane, y, blend(first));
        write(x + lane, y + 1, blend(second));
      }
    }
    // Leaves the positions where the next group, or pixel(), expects them.
    for (Layer& layer : layers_) {
      layer.x += 8.0f * layer.dx;
      layer.y += 8.0f * layer.dy;
      layer.y2 += 8.0f * layer.dy;
    }
  }

  const ReferenceBlockOf<Sample>& b_;
  ZRImagePlane<Sample>& out_;
  std::vector<Layer> layers_;
  int32_t count_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool readsMaps_ = false;
  bool vectorAllowed_ = false;
  float scale_ = 0.0f;
  // Set by setUp() for the current row pair, and meaningful only when readsMaps_ is true.
  int32_t mapRow_ = 0;
};

}  // namespace

void referenceWarpBlock(const ReferenceBlock& block, ZRGrayImage& output) {
  Reference<uint8_t>(block, output).run();
}

// Two-byte samples never qualify for groups, so pixel() computes this whole block.
void referenceWarpBlock(const ReferenceBlock16& block, ZRGray16Image& output) {
  Reference<uint16_t>(block, output).run();
}
