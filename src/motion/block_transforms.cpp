#include "motion/block_transforms.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/saturate.h"

namespace {

ZRTransform3x3 diagonal(float sx, float sy) { return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}}; }

// Nearest integer of a single-precision value, the half added in double.
int32_t roundHalfUp(float value) { return zrTruncToInt(static_cast<double>(value) + 0.5); }

struct EdgeScan {
  bool finite = true;
  int32_t best;
};

// The mapped edge positions of one side of the grid. `along` gives the pixel range of block k along
// the side, `mapped` evaluates the edge of a block's matrix at a point of that range. Each block is
// evaluated with its own matrix and with that of its predecessor along the side.
template <class Along, class Mapped, class Better>
EdgeScan scanEdge(int32_t blocks, int32_t margin, int32_t start, Along along, Mapped mapped,
                  Better better) {
  EdgeScan scan{true, start};
  for (int32_t k = 0; k < blocks; ++k) {
    const auto [first, last] = along(k);
    for (int32_t neighbour = std::max(k - 1, 0); neighbour <= k; ++neighbour) {
      for (const int32_t at : {first - margin, last + margin}) {
        const float value = mapped(neighbour, static_cast<float>(at));
        if (!std::isfinite(value)) scan.finite = false;
        scan.best = better(scan.best, roundHalfUp(value));
      }
    }
  }
  return scan;
}

}  // namespace

void zrMultiply3x3(const ZRTransform3x3& a, const ZRTransform3x3& b, ZRTransform3x3* out) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.m[row * 3 + k] * b.m[k * 3 + column];
      out->m[row * 3 + column] = sum;
    }
  }
}

void zrComposeMatrixPair(const ZRTransform3x3* a, const ZRTransform3x3* b1,
                         const ZRTransform3x3* b2, const ZRTransform3x3* c, ZRTransform3x3* out1,
                         ZRTransform3x3* out2) {
  zrMultiply3x3(*a, *b2, out1);
  zrMultiply3x3(*c, *b1, out2);
}

void zrMakeScaleMatrixPair(ZRTransform3x3* scale, ZRTransform3x3* inverse, float a, float b,
                           float c, float d) {
  const float sx = b / a;
  const float sy = d / c;
  *scale = diagonal(sx, sy);
  *inverse = diagonal(1 / sx, 1 / sy);
}

void zrCropScaleMatrices(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t outW, int32_t outH,
                         ZRTransform3x3* outputToInput, ZRTransform3x3* inputToOutput) {
  const auto s = static_cast<float>(
      std::min(static_cast<double>(y1 - y0 + 1) / outH, static_cast<double>(x1 - x0 + 1) / outW));
  const auto fx0 = static_cast<float>(x0);
  const auto fy0 = static_cast<float>(y0);
  *outputToInput = {{s, 0, fx0, 0, s, fy0, 0, 0, 1}};
  *inputToOutput = {{1 / s, 0, -fx0 / s, 0, 1 / s, -fy0 / s, 0, 0, 1}};
}

void zrApplyCropScaleToBlockTransforms(ZRTransform3x3* toReference, ZRTransform3x3* toFrame,
                                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t outW,
                                       int32_t outH, int32_t frames, int32_t gridX, int32_t gridY) {
  ZRTransform3x3 outputToReference, referenceToOutput;
  zrCropScaleMatrices(x0, x1, y0, y1, outW, outH, &outputToReference, &referenceToOutput);
  const int32_t blocks = gridX * gridY;
  const int64_t extra = int64_t{frames} * blocks;
  toReference[extra] = referenceToOutput;
  toFrame[extra] = outputToReference;
  for (int32_t b = 0; b < blocks; ++b) {
    for (int32_t f = 0; f < frames; ++f) {
      const int64_t at = int64_t{f} * blocks + b;
      ZRTransform3x3 frameToOutput;
      ZRTransform3x3 outputToFrame;
      zrComposeMatrixPair(&referenceToOutput, &outputToReference, &toReference[at], &toFrame[at],
                          &frameToOutput, &outputToFrame);
      toReference[at] = frameToOutput;
      toFrame[at] = outputToFrame;
    }
  }
  for (int32_t b = 1; b < blocks; ++b) {
    toReference[extra + b] = referenceToOutput;
    toFrame[extra + b] = outputToReference;
  }
}

void zrHalveBlockTranslations(ZRTransform3x3* toReference, ZRTransform3x3* toFrame) {
  for (ZRTransform3x3* grid : {toReference, toFrame}) {
    for (int b = 0; b < 16; ++b) {
      grid[b].m[2] *= 0.5f;
      grid[b].m[5] *= 0.5f;
    }
  }
}

namespace {

void buildOutputScale(ZRTransform3x3* gridA, ZRTransform3x3* gridB, ZRTransform3x3* scale,
                      ZRTransform3x3* inverse, int32_t inW, int32_t inH, int32_t outW, int32_t outH,
                      int32_t* cropW, int32_t* cropH, bool keepBorder) {
  int32_t a = inW;
  int32_t b = inH;
  const float c = static_cast<float>(outW);
  const float d = static_cast<float>(outH);
  const float inputAspect = static_cast<float>(a) / static_cast<float>(b);
  const float outputAspect = c / d;
  if (inputAspect < outputAspect) {
    b = zrTruncToInt(static_cast<float>(a) / outputAspect) & ~1;
  } else if (inputAspect > outputAspect) {
    a = zrTruncToInt(outputAspect * static_cast<float>(b)) & ~1;
  }
  float s = 1;
  if (keepBorder) {
    *cropW = a - 4;
    *cropH = b - 4;
    s = static_cast<float>(
        std::min(static_cast<double>(*cropH + 1) / b, static_cast<double>(*cropW + 1) / a));
  }
  const ZRTransform3x3 toOutput = diagonal(c / static_cast<float>(a), d / static_cast<float>(b));
  *scale = toOutput;
  *inverse = diagonal(1 / toOutput.m[0], 1 / toOutput.m[4]);
  const ZRTransform3x3 shrink = diagonal(1 / s, 1 / s);
  const ZRTransform3x3 grow = diagonal(s, s);
  for (int k = 0; k < 16; ++k) {
    zrMultiply3x3(*scale, shrink, &gridA[k]);
    zrMultiply3x3(grow, *inverse, &gridB[k]);
  }
}

}  // namespace

void zrBuildOutputScaleBlockTransforms(ZRTransform3x3* gridA, ZRTransform3x3* gridB,
                                       ZRTransform3x3* scale, ZRTransform3x3* inverse, int32_t inW,
                                       int32_t inH, int32_t outW, int32_t outH, int32_t* cropW,
                                       int32_t* cropH) {
  buildOutputScale(gridA, gridB, scale, inverse, inW, inH, outW, outH, cropW, cropH, true);
}

void zrBuildOutputScaleBlockTransformsFull(ZRTransform3x3* gridA, ZRTransform3x3* gridB,
                                           ZRTransform3x3* scale, ZRTransform3x3* inverse,
                                           int32_t inW, int32_t inH, int32_t outW, int32_t outH) {
  buildOutputScale(gridA, gridB, scale, inverse, inW, inH, outW, outH, nullptr, nullptr, false);
}

int32_t zrUpdateValidCrop(const ZRTransform3x3* blocks, int32_t gridX, int32_t gridY, int32_t width,
                          int32_t height, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                          float factor) {
  const int32_t margin = width / 10;
  const auto columns = [&](int32_t k) {
    return std::pair{zrBlockStart(k, width, gridX), zrBlockStart(k + 1, width, gridX) - 1};
  };
  const auto rows = [&](int32_t j) {
    return std::pair{zrBlockStart(j, height, gridY), zrBlockStart(j + 1, height, gridY) - 1};
  };
  const auto larger = [](int32_t a, int32_t b) { return std::max(a, b); };
  const auto smaller = [](int32_t a, int32_t b) { return std::min(a, b); };
  const auto mappedY = [&](const ZRTransform3x3& t, float x, float y) {
    return t.m[3] * x + t.m[4] * y + t.m[5];
  };
  const auto mappedX = [&](const ZRTransform3x3& t, float x, float y) {
    return t.m[0] * x + t.m[1] * y + t.m[2];
  };
  const auto lastRow = static_cast<float>(height - 1);
  const auto lastColumn = static_cast<float>(width - 1);
  const int32_t bottomRow = (gridY - 1) * gridX;
  // The top and left edges report the first row and column inside, one past the mapped edge.
  const EdgeScan top = scanEdge(
      gridX, margin, INT32_MIN, columns,
      [&](int32_t k, float x) { return mappedY(blocks[k], x, 0); }, larger);
  const EdgeScan left = scanEdge(
      gridY, margin, INT32_MIN, rows,
      [&](int32_t j, float y) { return mappedX(blocks[j * gridX], 0, y); }, larger);
  const EdgeScan bottom = scanEdge(
      gridX, margin, INT32_MAX, columns,
      [&](int32_t k, float x) { return mappedY(blocks[bottomRow + k], x, lastRow); }, smaller);
  const EdgeScan right = scanEdge(
      gridY, margin, INT32_MAX, rows,
      [&](int32_t j, float y) { return mappedX(blocks[j * gridX + gridX - 1], lastColumn, y); },
      smaller);
  if (!(top.finite && left.finite && bottom.finite && right.finite)) return 0;
  const int32_t topRow = std::max(0, top.best == INT32_MIN ? 0 : top.best + 1);
  const int32_t leftColumn = std::max(0, left.best == INT32_MIN ? 0 : left.best + 1);
  const int32_t bottomLimit = std::min(height - 1, bottom.best);
  const int32_t rightLimit = std::min(width - 1, right.best);
  const int32_t limitX = zrTruncToInt(static_cast<float>(width) * factor * 0.025f);
  const int32_t limitY = zrTruncToInt(static_cast<float>(height) * factor * 0.025f);
  if (int64_t{height} - bottomLimit > limitY || topRow > limitY || leftColumn > limitX ||
      int64_t{width} - rightLimit > limitX) {
    return 0;
  }
  *y0 = std::max(*y0, topRow);
  *x0 = std::max(*x0, leftColumn);
  *y1 = std::min(*y1, bottomLimit);
  *x1 = std::min(*x1, rightLimit);
  return 1;
}

void zrResetBlockTransforms(ZRTransform3x3* gridA, ZRTransform3x3* gridB, float* errors,
                            int32_t gridX, int32_t gridY) {
  for (int32_t b = 0; b < gridX * gridY; ++b) {
    gridA[b] = kIdentityTransform;
    gridB[b] = kIdentityTransform;
    errors[b] = 0;
  }
}

namespace {

void divideTranslations(ZRTransform3x3* grid, int64_t records, float divisor) {
  for (int64_t i = 0; i < records; ++i) {
    grid[i].m[2] /= divisor;
    grid[i].m[5] /= divisor;
  }
}

}  // namespace

void zrDivideBlockTranslations(ZRTransform3x3* gridA, ZRTransform3x3* gridB, ZRTransform3x3* gridC,
                               ZRTransform3x3* gridD, int32_t gridX, int32_t gridY, int32_t frames,
                               int32_t extraLayer, int32_t divisor) {
  const int64_t layer = int64_t{gridX} * gridY;
  const int64_t records = layer * (frames + (extraLayer >= 1 ? 1 : 0));
  const auto by = static_cast<float>(divisor);
  divideTranslations(gridA, records, by);
  divideTranslations(gridB, records, by);
  if (gridC) {
    divideTranslations(gridC, layer * (frames + 1), by);
    divideTranslations(gridD, layer * (frames + 1), by);
  }
}

void zrScaleCropAndTranslationsBy4(ZRTransform3x3* gridA, ZRTransform3x3* gridB, int32_t frames,
                                   int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                                   int32_t gridX, int32_t gridY) {
  *x0 *= 4;
  *x1 *= 4;
  *y0 *= 4;
  *y1 *= 4;
  for (ZRTransform3x3* grid : {gridA, gridB}) {
    for (int64_t i = 0; i < int64_t{frames} * gridX * gridY; ++i) {
      grid[i].m[2] *= 4.0f;
      grid[i].m[5] *= 4.0f;
    }
  }
}

float zrRegionSimilarity(const ZRGrayImage* a, const ZRGrayImage* b, int32_t ax, int32_t bx,
                         int32_t ay, int32_t by, int32_t ax1, int32_t ay1, int32_t step) {
  if (step < 1 || ax < 0 || ay < 0 || bx < 0 || by < 0 || ax1 < ax || ay1 < ay || ax1 >= a->width ||
      ay1 >= a->height) {
    return 0;
  }
  const int64_t stride = a->width;
  const int64_t lastInB = (by + int64_t{ay1 - ay}) * stride + bx + (ax1 - ax);
  if (bx + int64_t{ax1 - ax} >= stride || lastInB >= static_cast<int64_t>(b->area())) return 0;
  double n = 0;
  float sumA = 0, sumB = 0, squaresA = 0, squaresB = 0;
  for (int32_t y = ay; y <= ay1; y += step) {
    for (int32_t x = ax; x <= ax1; x += step) {
      const auto va = static_cast<float>(a->data[y * stride + x]);
      const auto vb = static_cast<float>(b->data[(by + y - ay) * stride + bx + x - ax]);
      sumA += va;
      sumB += vb;
      squaresA += va * va;
      squaresB += vb * vb;
      n += 1;
    }
  }
  const auto count = static_cast<float>(n);
  const float meanA = sumA / count;
  const float meanB = sumB / count;
  const float deviationA = std::sqrt(squaresA / count - meanA * meanA);
  const float deviationB = std::sqrt(squaresB / count - meanB * meanB);
  if (!(deviationA > 1.0f) || !(deviationB > 1.0f)) return 0;
  float products = 0;
  for (int32_t y = ay; y <= ay1; y += step) {
    for (int32_t x = ax; x <= ax1; x += step) {
      const auto va = static_cast<float>(a->data[y * stride + x]);
      const auto vb = static_cast<float>(b->data[(by + y - ay) * stride + bx + x - ax]);
      products += (va - meanA) * (vb - meanB);
    }
  }
  const float spread = std::max(deviationA, deviationB);
  return products / (count * spread * spread);
}
