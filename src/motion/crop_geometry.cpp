/*
 * Maps frame corners through 3 x 3 transforms and derives crop rectangles from the resulting
 * quadrilaterals. A frame becomes four points, then an outline of four edges ordered by x, which a
 * search probes at whole pixels; a simpler box from the same corners is the rival candidate.
 * Aspect fitting trims whole pixels and serves both that box and callers with a crop of their own.
 * The last two functions work on block matrices instead: one folds a crop's zoom into per-frame
 * tables in place, the other narrows a crop to mapped block borders. No state is kept between
 * calls.
 */
#include "motion/crop_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "motion/block_transforms.h"

namespace {

struct Point {
  float x;
  float y;
};

Point mapPoint(const ZRTransform3x3& t, float x, float y) {
  float w = t.m[6] * x + t.m[7] * y + t.m[8];
  if (w == 0) w = 1;
  return {(t.m[0] * x + t.m[1] * y + t.m[2]) / w, (t.m[3] * x + t.m[4] * y + t.m[5]) / w};
}

// The four mapped corners of a frame: top-left, top-right, bottom-left, bottom-right.
struct Frame {
  Point topLeft, topRight, bottomLeft, bottomRight;
};

Frame mapFrame(const ZRTransform3x3& t, int32_t w, int32_t h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  return {mapPoint(t, 0, 0), mapPoint(t, fw, 0), mapPoint(t, 0, fh), mapPoint(t, fw, fh)};
}

// One edge, its corners ordered by x.
struct Edge {
  Point base;
  Point other;

  // With equal x, a stays the base, so a vertical left edge has its top corner as base.
  Edge(Point a, Point b) : base(a.x <= b.x ? a : b), other(a.x <= b.x ? b : a) {}

  float slope() const { return (other.y - base.y) / (other.x - base.x); }

  // x where a left or right edge reaches row y; a vertical edge is its x, and an edge that lies
  // flat counts as vertical too.
  int32_t xAtRow(float y) const {
    // The row formula divides by the slope, so zero and non-finite slopes must leave first.
    // Example: from (10, 0) to (20, 100) the slope is 10, and row 50 gives 10 + 50 / 10 = 15.
    const float s = slope();
    if (other.x == base.x || s == 0 || !std::isfinite(s)) return zrTruncToInt(base.x);
    return zrTruncToInt(base.x + (y - base.y) / s);
  }

  // y where a top or bottom edge reaches column x; a flat edge is its y, a vertical one too.
  int32_t yAtColumn(float x) const {
    // Equal x must be caught before slope() divides by the difference. The edge acts as an endless
    // line, so columns beyond its two corners are extrapolated.
    if (other.y == base.y || other.x == base.x) return zrTruncToInt(base.y);
    return zrTruncToInt(base.y + slope() * (x - base.x));
  }
};

struct Outline {
  Edge top, bottom, left, right;

  explicit Outline(const Frame& f)
      : top(f.topLeft, f.topRight),
        bottom(f.bottomLeft, f.bottomRight),
        left(f.topLeft, f.bottomLeft),
        right(f.topRight, f.bottomRight) {}

  // Half-open on both axes: the left and top edges belong to the outline, the right and bottom
  // ones do not. An untransformed 100 x 50 frame holds columns 0 to 99 and rows 0 to 49, so a
  // point on its own bottom edge fails the test.
  bool contains(int32_t px, int32_t py) const {
    const auto x = static_cast<float>(px);
    const auto y = static_cast<float>(py);
    return left.xAtRow(y) <= px && px < right.xAtRow(y) && top.yAtColumn(x) <= py &&
           py < bottom.yAtColumn(x);
  }
};

void bounds(const Frame& a, const Frame& b, float* minX, float* maxX, float* minY, float* maxY) {
  *minX = 9999999.0f;
  *maxX = -9999999.0f;
  *minY = 9999999.0f;
  *maxY = -9999999.0f;
  // The running value is the first argument of std::min and std::max, so a NaN coordinate compares
  // false and is skipped; swapping the arguments would let it through.
  for (const Frame* f : {&a, &b}) {
    for (const Point& p : {f->topLeft, f->topRight, f->bottomLeft, f->bottomRight}) {
      *minX = std::min(*minX, p.x);
      *maxX = std::max(*maxX, p.x);
      *minY = std::min(*minY, p.y);
      *maxY = std::max(*maxY, p.y);
    }
  }
}

struct Crop {
  int32_t x0, x1, y0, y1;
};

// Shrinks one dimension and never enlarges the other. The height divides, so callers must rule out
// an empty crop first.
void fitToAspect(float aspect, Crop* crop) {
  const int32_t width = crop->x1 - crop->x0;
  const int32_t height = crop->y1 - crop->y0;
  const float current = static_cast<float>(width) / static_cast<float>(height);
  if (aspect < current) {
    // The + 0.5 rounds the wanted width to nearest. Example: 100 x 50 at aspect 1.5 wants 75, so
    // the excess is 25; x1 loses 12 and x0 gains 13, which leaves exactly 75.
    const int32_t excess = width - zrTruncToInt(aspect * static_cast<float>(height) + 0.5f);
    crop->x1 -= excess / 2;
    crop->x0 += excess / 2 + excess % 2;
  } else if (aspect > current) {
    const int32_t excess = height - zrTruncToInt(static_cast<float>(width) / aspect + 0.5f);
    crop->y1 -= excess / 2;
    crop->y0 += excess / 2 + excess % 2;
  }
}

}  // namespace

void zrMapPointPerspective(const ZRTransform3x3* transform, int32_t x, int32_t y, float* outX,
                           float* outY) {
  zrMapPointPerspectiveFloat(transform, static_cast<float>(x), static_cast<float>(y), outX, outY);
}

void zrMapPointPerspectiveFloat(const ZRTransform3x3* transform, float x, float y, float* outX,
                                float* outY) {
  const Point p = mapPoint(*transform, x, y);
  *outX = p.x;
  *outY = p.y;
}

void zrWarpedRectsBounds(const ZRTransform3x3* first, const ZRTransform3x3* second, int32_t w1,
                         int32_t h1, int32_t w2, int32_t h2, float* minX, float* maxX, float* minY,
                         float* maxY) {
  bounds(mapFrame(*first, w1, h1), mapFrame(*second, w2, h2), minX, maxX, minY, maxY);
}

// Computes two candidates, a search result and an inner box, and returns the wider. The aspect
// comes from the first frame's size alone, and so does the direction in which the search looks.
void zrLargestCommonRect(const ZRTransform3x3* first, const ZRTransform3x3* second, int32_t w1,
                         int32_t h1, int32_t w2, int32_t h2, int32_t* x0, int32_t* x1, int32_t* y0,
                         int32_t* y1) {
  const Frame frames[2] = {mapFrame(*first, w1, h1), mapFrame(*second, w2, h2)};
  const Outline outlines[2] = {Outline(frames[0]), Outline(frames[1])};
  float minX, maxX, minY, maxY;
  bounds(frames[0], frames[1], &minX, &maxX, &minY, &maxY);
  const float aspect = static_cast<float>(w1) / static_cast<float>(h1);
  // Rows count downwards, so a bottom edge that is lower at its right end leaves the area above it
  // to the right of the anchor. This choice, taken from the first frame, is used for anchors on
  // both bottom edges.
  const bool growRight = frames[0].bottomLeft.y < frames[0].bottomRight.y;
  const int32_t rightmost = zrTruncToInt(maxX);
  const int32_t leftmost = zrTruncToInt(minX);
  const auto insideBoth = [&](int32_t px, int32_t py) {
    return outlines[0].contains(px, py) && outlines[1].contains(px, py);
  };

  // The search: a bottom side on row y from an anchor on one frame's bottom edge to a far column,
  // grown upwards to the aspect.
  float bestHeight = 0;
  Crop best = {0, 0, 0, 0};
  // Rows run from the lowest corner up, and bestHeight carries over between rows and sides, so
  // later anchors must beat the best crop so far.
  for (int32_t y = zrTruncToInt(maxY); y >= zrTruncToInt(minY); --y) {
    for (int side = 0; side < 2; ++side) {
      const Edge& bottom = outlines[side].bottom;
      const float s = bottom.slope();
      // A flat bottom edge meets the row nowhere or everywhere: it gives no anchor.
      if (bottom.other.y == bottom.base.y) continue;
      // Inverts the edge's line equation to find the column at row y. The slope is non-zero here
      // because flat edges were skipped, and a vertical edge gives its own x.
      const int32_t anchor =
          bottom.other.x == bottom.base.x
              ? zrTruncToInt(bottom.base.x)
              : zrTruncToInt(bottom.base.x + (static_cast<float>(y) - bottom.base.y) / s);
      // The anchor lies on its own frame's bottom edge, which contains() excludes, so it is tested
      // against the other frame only.
      if (!outlines[1 - side].contains(anchor, y)) continue;
      if (growRight ? anchor >= rightmost : anchor <= leftmost) continue;
      const int32_t step = growRight ? -1 : 1;
      for (int32_t far = growRight ? rightmost : leftmost; growRight ? far > anchor : far < anchor;
           far += step) {
        const float height = static_cast<float>(std::abs(far - anchor)) / aspect;
        // Columns are tried from the farthest inwards, so the height falls steadily and the first
        // one that cannot win ends the loop. The negated comparison also stops on NaN. Example:
        // 1600 columns at aspect 16 / 9 give a height of 900.
        if (!(height > bestHeight)) break;  // Nearer columns give lower candidates still.
        const int32_t top = zrTruncToInt(static_cast<float>(y) - height);
        // The three corners other than the anchor must lie in both outlines. A failure moves on to
        // a nearer column, which gives a smaller crop.
        if (!insideBoth(far, y) || !insideBoth(anchor, top) || !insideBoth(far, top)) continue;
        bestHeight = height;
        best = {std::min(anchor, far), std::max(anchor, far), top, y};
        break;
      }
    }
  }

  // The inner box: inside every straight side of both frames, fitted to the aspect.
  Crop inner = {0, std::min(w1, w2), 0, std::min(h1, h2)};
  for (const Frame& f : frames) {
    // A side may slant, so the corner that reaches farther into the frame sets the limit. Left
    // corners at x 12 and 30 give 30, and the right side takes the smaller of its two.
    inner.x0 = std::max(inner.x0, zrTruncToInt(std::max(f.topLeft.x, f.bottomLeft.x)));
    inner.x1 = std::min(inner.x1, zrTruncToInt(std::min(f.topRight.x, f.bottomRight.x)));
    inner.y0 = std::max(inner.y0, zrTruncToInt(std::max(f.topLeft.y, f.topRight.y)));
    inner.y1 = std::min(inner.y1, zrTruncToInt(std::min(f.bottomLeft.y, f.bottomRight.y)));
  }
  // Must come before the fit, which divides by the height; with no overlap the box becomes all
  // zeros.
  if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0) {
    inner = {0, 0, 0, 0};
  } else {
    fitToAspect(aspect, &inner);
  }
  // Equal widths choose the inner box. When the search found nothing, best still has width 0, so
  // the inner box is taken, empty or not.
  const Crop& chosen = best.x1 - best.x0 > inner.x1 - inner.x0 ? best : inner;
  *x0 = chosen.x0;
  *x1 = chosen.x1;
  *y0 = chosen.y0;
  *y1 = chosen.y1;
}

void zrFitCropToAspect(int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) {
  Crop crop = {*x0, *x1, *y0, *y1};
  // An empty crop or a zero h would divide by zero, so the caller's values stay as they were.
  if (crop.x1 == crop.x0 || crop.y1 == crop.y0 || h == 0) return;
  fitToAspect(static_cast<float>(w) / static_cast<float>(h), &crop);
  *x0 = crop.x0;
  *x1 = crop.x1;
  *y0 = crop.y0;
  *y1 = crop.y1;
}

void zrApplyCropScaleToFrameTables(ZRTransform3x3** forwardTables, ZRTransform3x3** inverseTables,
                                   int32_t gridX, int32_t gridY, int32_t x0, int32_t x1, int32_t y0,
                                   int32_t y1, int32_t outW, int32_t outH, int32_t frames,
                                   int32_t reference) {
  ZRTransform3x3 outputToInput, inputToOutput;
  zrCropScaleMatrices(x0, x1, y0, y1, outW, outH, &outputToInput, &inputToOutput);
  // Block 0 of the reference frame is written before the grid is checked, so it receives the
  // matrices even when gridX * gridY is below 1. Both tables need an entry there.
  inverseTables[reference][0] = outputToInput;
  forwardTables[reference][0] = inputToOutput;
  const int32_t blocks = gridX * gridY;
  if (blocks < 1) return;
  for (int32_t b = 0; b < blocks; ++b) {
    for (int32_t f = 0; f < frames; ++f) {
      if (f == reference) continue;
      // The composed pair goes to locals because its inputs are the very entries being replaced.
      // The tables change in place, so a second call folds another crop on top of the first.
      ZRTransform3x3 inverse, forward;
      zrComposeMatrixPair(&outputToInput, &inputToOutput, &inverseTables[f][b],
                          &forwardTables[f][b], &inverse, &forward);
      inverseTables[f][b] = inverse;
      forwardTables[f][b] = forward;
    }
  }
  for (int32_t b = 1; b < blocks; ++b) {
    inverseTables[reference][b] = outputToInput;
    forwardTables[reference][b] = inputToOutput;
  }
}

int32_t zrUpdateValidCropSimple(const ZRTransform3x3* blocks, int32_t gridX, int32_t gridY,
                                int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0,
                                int32_t* y1, float factor) {
  // Adding 0.5 in double matters: in single precision 0.49999997 + 0.5 rounds up to 1, here it
  // stays below 1 and truncates to 0.
  const auto round = [](float v) { return zrTruncToInt(static_cast<double>(v) + 0.5); };
  // Reads the first two matrix rows only, without the perspective divide, so the blocks are
  // treated as affine.
  const auto mappedX = [](const ZRTransform3x3& t, float x, float y) {
    return t.m[0] * x + t.m[1] * y + t.m[2];
  };
  const auto mappedY = [](const ZRTransform3x3& t, float x, float y) {
    return t.m[3] * x + t.m[4] * y + t.m[5];
  };
  // These are the last valid row and column, not one past them. Starting from the frame's own
  // limits means the mapped borders can only tighten them.
  int32_t top = 0, left = 0, bottom = h - 1, right = w - 1;
  const auto lastRow = static_cast<float>(h - 1);
  const auto lastColumn = static_cast<float>(w - 1);
  for (int32_t i = 0; i < gridX; ++i) {
    const auto first = static_cast<float>(zrBlockStart(i, w, gridX));
    const auto last = static_cast<float>(zrBlockStart(i + 1, w, gridX) - 1);
    const ZRTransform3x3& upper = blocks[i];
    const ZRTransform3x3& lower = blocks[(gridY - 1) * gridX + i];
    // Along a row an affine map changes y linearly, so the block's two end columns contain the
    // extreme and no pixel between them needs testing.
    top = std::max({top, round(mappedY(upper, first, 0)), round(mappedY(upper, last, 0))});
    bottom = std::min(
        {bottom, round(mappedY(lower, first, lastRow)), round(mappedY(lower, last, lastRow))});
  }
  for (int32_t j = 0; j < gridY; ++j) {
    const auto first = static_cast<float>(zrBlockStart(j, h, gridY));
    const auto last = static_cast<float>(zrBlockStart(j + 1, h, gridY) - 1);
    const ZRTransform3x3& leftBlock = blocks[j * gridX];
    const ZRTransform3x3& rightBlock = blocks[j * gridX + gridX - 1];
    // The same for the outer columns: the leftmost and rightmost blocks of each grid row, sampled
    // at their first and last rows.
    left =
        std::max({left, round(mappedX(leftBlock, 0, first)), round(mappedX(leftBlock, 0, last))});
    right = std::min({right, round(mappedX(rightBlock, lastColumn, first)),
                      round(mappedX(rightBlock, lastColumn, last))});
  }
  const float margin = 0.5f * factor;
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  // Rejects the frame before the crop is touched. Example: factor 0.2 on a width of 1000 gives a
  // margin of 100 columns, so left may be at most 100 and right must be at least 900.
  if (margin * fw < static_cast<float>(left) || margin * fh < static_cast<float>(top) ||
      (1 - margin) * fw > static_cast<float>(right) ||
      (1 - margin) * fh > static_cast<float>(bottom)) {
    return 0;
  }
  *x0 = std::max(*x0, left);
  *y0 = std::max(*y0, top);
  *y1 = std::min(*y1, bottom);
  *x1 = std::min(*x1, right);
  return 1;
}
