/*
 * Follows points between two frames by iterative least squares on image gradients (Lucas-Kanade),
 * then throws out the doubtful ones. The entry points end in trackForwardBackward, which picks or
 * generates the points, builds the pyramid if asked, and runs zrTrackPointsBody directly or in
 * slices. The body goes through zrTrackPointsPyramid twice, forward and then back from the forward
 * results, and trackOnePoint refines an estimate at one level. Correlation and return distance
 * then decide which pairs move to the front of the context's arrays. The slices share the context
 * but work on separate slot ranges, and the status bytes must be set to 1 before tracking because
 * a zero byte makes a level skip its point.
 */
#include "motion/point_tracking.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "image/half_size.h"

namespace {

// Estimates beyond this are lost: their windows could not be placed with integer arithmetic.
constexpr float kLargestEstimate = 1.0e9f;
// Bound on the refinements of one point at one level; a point that has not settled by then keeps
// its last estimate and still counts as tracked.
constexpr int32_t kMostIterations = 10;

// NaN fails both comparisons, so an estimate that has become NaN is treated as lost just like one
// that is too large.
bool inRange(float x, float y) {
  return std::fabs(x) < kLargestEstimate && std::fabs(y) < kLargestEstimate;
}

// The floor comes first because truncation alone rounds towards zero: -0.5 must give column -1,
// not 0, or windows left of the image would shift by a pixel.
int32_t floorToInt(float value) { return zrTruncToInt(std::floor(value)); }

// The vertical pass of one row: S = 3 up + 10 centre + 3 down and D = down - up for `count`
// columns from `column`.
void scharrVerticalRow(const uint8_t* up, const uint8_t* centre, const uint8_t* down,
                       int16_t* smooth, int16_t* difference, int32_t count) {
  // The weights add up to 16, so S is at most 16 x 255 = 4080 and D lies within -255..255. Both
  // fit 16 bits, and the vector and scalar loops give equal results.
  int32_t c = 0;
  const int16x8_t three = vdupq_n_s16(3);
  const int16x8_t ten = vdupq_n_s16(10);
  for (; c + 8 <= count; c += 8) {
    const int16x8_t u = vreinterpretq_s16_u16(zrLoadWidened(up + c));
    const int16x8_t m = vreinterpretq_s16_u16(zrLoadWidened(centre + c));
    const int16x8_t d = vreinterpretq_s16_u16(zrLoadWidened(down + c));
    vst1q_s16(smooth + c, vaddq_s16(vmulq_s16(vaddq_s16(u, d), three), vmulq_s16(m, ten)));
    vst1q_s16(difference + c, vsubq_s16(d, u));
  }
  for (; c < count; ++c) {
    smooth[c] = static_cast<int16_t>(3 * up[c] + 10 * centre[c] + 3 * down[c]);
    difference[c] = static_cast<int16_t>(down[c] - up[c]);
  }
}

// The horizontal pass: gx from the smoothed row, gy from the differences, for `count` outputs whose
// neighbours sit one to the left and right.
void scharrHorizontalRow(const int16_t* smooth, const int16_t* difference, int16_t* gx, int16_t* gy,
                         int32_t count) {
  // Output c belongs to input column c + 1, so the inputs hold count + 2 values; the last vector
  // load ends at index count + 1 at most. Both gradients stay within -4080..4080: for gy, 3 x (255
  // + 255) + 10 x 255 = 4080.
  int32_t c = 0;
  const int16x8_t three = vdupq_n_s16(3);
  const int16x8_t ten = vdupq_n_s16(10);
  for (; c + 8 <= count; c += 8) {
    vst1q_s16(gx + c, vsubq_s16(vld1q_s16(smooth + c + 2), vld1q_s16(smooth + c)));
    const int16x8_t sides = vaddq_s16(vld1q_s16(difference + c), vld1q_s16(difference + c + 2));
    vst1q_s16(gy + c,
              vaddq_s16(vmulq_s16(sides, three), vmulq_s16(vld1q_s16(difference + c + 1), ten)));
  }
  for (; c < count; ++c) {
    gx[c] = static_cast<int16_t>(smooth[c + 2] - smooth[c]);
    gy[c] = static_cast<int16_t>(3 * (difference[c] + difference[c + 2]) + 10 * difference[c + 1]);
  }
}

// The sums of one iteration of the tracker's normal equations.
struct WindowSums {
  int64_t xx = 0, xy = 0, yy = 0, ex = 0, ey = 0;
};

// Neighbouring lanes are widened to 64 bits as they are added, so the total of four large 32-bit
// lanes cannot wrap.
int64_t sumLanes(int32x4_t v) {
  const int64x2_t pairs = vpaddlq_s32(v);
  return vgetq_lane_s64(pairs, 0) + vgetq_lane_s64(pairs, 1);
}

// Adds one window row: the gradient products and the errors (from - to) times the gradients. A
// row of 8 lanes stays far below 2^31 in each 32-bit lane; the row total goes to 64 bits.
void accumulateWindowRow(const int16_t* gx, const int16_t* gy, const uint8_t* from,
                         const uint8_t* to, int32_t count, WindowSums* sums) {
  int32_t c = 0;
  int32x4_t xx = vdupq_n_s32(0), xy = xx, yy = xx, ex = xx, ey = xx;
  for (; c + 8 <= count; c += 8) {
    const int16x8_t gradientX = vld1q_s16(gx + c);
    const int16x8_t gradientY = vld1q_s16(gy + c);
    const int16x8_t error = vsubq_s16(vreinterpretq_s16_u16(zrLoadWidened(from + c)),
                                      vreinterpretq_s16_u16(zrLoadWidened(to + c)));
    // The low and the high half go into the same four lanes, so a lane takes two products per 8
    // columns. The largest square is 4080 x 4080 = 16,646,400 and 129 of them fit below 2^31,
    // which allows 64 blocks, or 512 columns, in one row.
    for (const bool high : {false, true}) {
      const int32x4_t x = high ? zrWidenHigh(gradientX) : zrWidenLow(gradientX);
      const int32x4_t y = high ? zrWidenHigh(gradientY) : zrWidenLow(gradientY);
      const int32x4_t e = high ? zrWidenHigh(error) : zrWidenLow(error);
      xx = vmlaq_s32(xx, x, x);
      xy = vmlaq_s32(xy, x, y);
      yy = vmlaq_s32(yy, y, y);
      ex = vmlaq_s32(ex, e, x);
      ey = vmlaq_s32(ey, e, y);
    }
  }
  sums->xx += sumLanes(xx);
  sums->xy += sumLanes(xy);
  sums->yy += sumLanes(yy);
  sums->ex += sumLanes(ex);
  sums->ey += sumLanes(ey);
  for (; c < count; ++c) {
    const int32_t x = gx[c], y = gy[c], e = from[c] - to[c];
    sums->xx += x * x;
    sums->xy += x * y;
    sums->yy += y * y;
    sums->ex += e * x;
    sums->ey += e * y;
  }
}

// Scratch space of one zrTrackPointsLevel call, reused from point to point. Gradients cover at
// most the window less its border pixels, so a window's worth of values is enough, and rows holds
// the two intermediate lines of zrScharrGradients.
struct LevelBuffers {
  ZRBuffer<int16_t> gx;
  ZRBuffer<int16_t> gy;
  ZRBuffer<int16_t> rows;

  bool allocate(int32_t windowWidth, int32_t windowHeight) {
    const int64_t window = int64_t{windowWidth} * windowHeight + 8;
    return gx.tryAllocate(window) && gy.tryAllocate(window) &&
           rows.tryAllocate(2 * windowWidth + 20);
  }
};

// Follows one point at one level; returns false when it is lost. `estimate` enters at this level's
// scale and leaves with the refined position.
bool trackOnePoint(const ZRGrayImage& from, const ZRGrayImage& to, ZRPoint2f origin,
                   ZRPoint2f* estimate, int32_t halfWidth, int32_t halfHeight, int32_t level,
                   LevelBuffers& buffers) {
  // Odd sizes give the window a centre pixel: a half width of 7 makes 15 columns.
  const int32_t windowWidth = 2 * halfWidth + 1;
  const int32_t windowHeight = 2 * halfHeight + 1;
  const int32_t w = from.width;
  const int32_t h = from.height;
  const float levelScale = static_cast<float>(1 << level);
  // The half pixel makes the later floor round to the nearest pixel. With x = 100, level 2 and a
  // half width of 7, 25 - 7 + 0.5 = 18.5 gives column 18, and the window 18..32 is centred on 25.
  const float originX = origin.x / levelScale - static_cast<float>(halfWidth) + 0.5f;
  const float originY = origin.y / levelScale - static_cast<float>(halfHeight) + 0.5f;
  if (!inRange(originX, originY)) return false;
  const int32_t fx = floorToInt(originX);
  const int32_t fy = floorToInt(originY);
  const int32_t x0 = std::max(fx, 0);
  const int32_t x1 = std::min(fx + windowWidth - 1, w - 2);
  const int32_t y0 = std::max(fy, 0);
  const int32_t y1 = std::min(fy + windowHeight - 1, h - 2);
  // The gradient area is one pixel smaller on each side, so at least three columns and three rows
  // must remain for it to hold a pixel. Returning here leaves the estimate at the coarser scale,
  // which is why the caller must clear the status.
  if (x1 - x0 < 2 || y1 - y0 < 2) return false;

  // One level finer means twice the coordinates. zrTrackPointsPyramid halves its first guess once
  // more to make up for this doubling at the coarsest level.
  float x = 2 * estimate->x;
  float y = 2 * estimate->y;
  if (!inRange(x, y)) return false;
  const ZRRect gradientArea = {x0 + 1, y0 + 1, x1 - 1, y1 - 1};
  const int32_t gradientStride = gradientArea.width();
  // The template stays fixed while the target window moves, so its gradients are computed once and
  // serve all iterations.
  zrScharrGradients(&from, buffers.gx.data(), buffers.gy.data(), &gradientArea,
                    buffers.rows.data());

  int32_t previousX = -9999;
  int32_t previousY = -9999;
  float previousStepX = 0;
  float previousStepY = 0;
  bool tracked = true;
  for (int32_t iteration = 0; iteration < kMostIterations; ++iteration) {
    const int32_t cx = floorToInt(x - static_cast<float>(halfWidth) + 0.5f);
    const int32_t cy = floorToInt(y - static_cast<float>(halfHeight) + 0.5f);
    // Windows sit on whole pixels, so an unchanged origin would produce the same sums and the same
    // position again; the estimate has settled.
    if (cx == previousX && cy == previousY) break;
    // The target limits use the size of the from image, so both images of a level must have equal
    // dimensions.
    const int32_t targetX0 = std::max(cx + 1, 1);
    const int32_t targetX1 = std::min(cx + windowWidth - 2, w - 1);
    const int32_t targetY0 = std::max(cy + 1, 1);
    const int32_t targetY1 = std::min(cy + windowHeight - 2, h - 1);
    // The window offsets that lie in both the template's gradients and the target area.
    const int32_t u0 = std::max(gradientArea.x0 - fx, targetX0 - cx);
    // Offsets count from the window's corner and mean the same pixel of the pattern in both
    // images. If the template starts at fx = -3, its gradients begin at column 1 and u0 is 4, even
    // when the target window lies wholly inside. The overlap is worked out anew as the target
    // moves, so a point near an edge is tracked with part of its window.
    const int32_t u1 = std::min(gradientArea.x1 - fx, targetX1 - cx);
    const int32_t v0 = std::max(gradientArea.y0 - fy, targetY0 - cy);
    const int32_t v1 = std::min(gradientArea.y1 - fy, targetY1 - cy);
    if (targetX0 > targetX1 || targetY0 > targetY1 || u0 > u1 || v0 > v1) {
      tracked = false;
      break;
    }
    // Exact sums: with 16-bit gradients a 15 x 15 window passes 2^31.
    WindowSums sums;
    for (int32_t v = v0; v <= v1; ++v) {
      // Gradients are packed from the corner of gradientArea, while the image rows are addressed
      // in image coordinates, so the window offset is converted separately for each.
      const int64_t gradientAt =
          int64_t{fy + v - gradientArea.y0} * gradientStride + fx + u0 - gradientArea.x0;
      accumulateWindowRow(buffers.gx.data() + gradientAt, buffers.gy.data() + gradientAt,
                          from.row(fy + v) + fx + u0, to.row(cy + v) + cx + u0, u1 - u0 + 1, &sums);
    }
    const int64_t gxx = sums.xx, gxy = sums.xy, gyy = sums.yy, bx = sums.ex, by = sums.ey;
    // The gradients carry a factor of 32.
    const int64_t sxx = gxx / 1024, sxy = gxy / 1024, syy = gyy / 1024;
    // The errors are multiplied by one gradient and so carry 32 once, whereas the products above
    // carry it twice, hence 1024.
    const int64_t ex = bx / 32, ey = by / 32;
    const double det = static_cast<double>(sxx) * static_cast<double>(syy) -
                       static_cast<double>(sxy) * static_cast<double>(sxy);
    // The scaled sums are whole numbers, so the test in effect demands a positive determinant. A
    // flat patch, or a purely vertical edge whose gy sums are zero, gives 0: the motion is not
    // determined and the point is lost. The negated form also catches NaN.
    if (!(det >= DBL_EPSILON)) {
      tracked = false;
      break;
    }
    const double inverse = 1.0 / det;
    // Cramer's rule for the 2 x 2 system with matrix (sxx, sxy; sxy, syy) and right side (ex, ey).
    const auto dx = static_cast<float>(static_cast<double>(syy * ex - sxy * ey) * inverse);
    const auto dy = static_cast<float>(static_cast<double>(sxx * ey - sxy * ex) * inverse);
    // dx is measured from the whole-pixel window, not from x, so the step also takes back the
    // rounding. With x = 30.4, a half width of 7, cx = 23 and dx = 0.3, the step is 23 - 23.4 +
    // 0.3 = -0.1 and x becomes 30.3, which is cx + 7 + dx.
    const float stepX = static_cast<float>(cx) - (x - static_cast<float>(halfWidth)) + dx;
    const float stepY = static_cast<float>(cy) - (y - static_cast<float>(halfHeight)) + dy;
    x += stepX;
    y += stepY;
    if (!inRange(x, y)) {
      tracked = false;
      break;
    }
    // The squared length is compared, so a step shorter than 0.1 pixel ends the search.
    if (stepX * stepX + stepY * stepY < 0.01f) break;
    // A step that undoes the previous one means the estimate is swinging between two positions.
    // Going back half a step settles on their midpoint: after +0.6 and -0.6 the result lies 0.3
    // from either end. The first iteration has no earlier step to compare with.
    if (iteration >= 1 && std::fabs(previousStepX + stepX) < 0.01f &&
        std::fabs(previousStepY + stepY) < 0.01f) {
      x -= stepX / 2;
      y -= stepY / 2;
      break;
    }
    previousX = cx;
    previousY = cy;
    previousStepX = stepX;
    previousStepY = stepY;
  }
  *estimate = {x, y};
  return tracked;
}

// Clamping both ends keeps a slice inside the array and turns one that starts past the end into an
// empty slice.
ZRSpan clampedSlots(int32_t first, int32_t count, int32_t total) {
  return {std::clamp(first, 0, total), std::clamp(first + count, 0, total)};
}

}  // namespace

void zrScharrGradients(const ZRGrayImage* image, int16_t* gx, int16_t* gy, const ZRRect* area,
                       int16_t* rowBuffer) {
  const int32_t columns = area->width();
  int16_t* smooth = rowBuffer;
  int16_t* difference = rowBuffer + columns + 2;
  // The vertical pass covers one extra column on either side, which the horizontal pass uses up,
  // so the rows written to gx and gy are exactly the area's width.
  for (int32_t r = area->y0; r <= area->y1; ++r) {
    const int32_t firstColumn = area->x0 - 1;
    scharrVerticalRow(image->row(r - 1) + firstColumn, image->row(r) + firstColumn,
                      image->row(r + 1) + firstColumn, smooth, difference, columns + 2);
    const int64_t out = int64_t{r - area->y0} * columns;
    scharrHorizontalRow(smooth, difference, gx + out, gy + out, columns);
  }
}

bool zrTrackPointsLevel(const ZRGrayImage* fromImage, const ZRGrayImage* toImage,
                        const ZRPoint2f* from, ZRPoint2f* to, uint8_t* status, int32_t halfWidth,
                        int32_t halfHeight, int32_t level, int32_t count) {
  // The buffers belong to this call, so slices running in parallel do not share scratch memory.
  LevelBuffers buffers;
  if (!buffers.allocate(2 * halfWidth + 1, 2 * halfHeight + 1)) {
    zrLogError("Memory allocation failed: track features");
    // Their estimates stay at the coarser level's scale, so they can no longer be trusted.
    for (int32_t i = 0; i < count; ++i) status[i] = 0;
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    // A lost point is not rescaled any more; its estimate keeps the scale of the level at which it
    // failed.
    if (status[i] == 0) continue;
    if (!trackOnePoint(*fromImage, *toImage, from[i], &to[i], halfWidth, halfHeight, level,
                       buffers)) {
      status[i] = 0;
    }
  }
  return true;
}

bool zrTrackPointsPyramid(const ZRTrackerContext* context, const ZRGrayImage* fromView,
                          const ZRGrayImage* toView, const ZRGrayImage* fromLevels,
                          const ZRGrayImage* toLevels, uint8_t* status, const ZRPoint2f* from,
                          ZRPoint2f* to, int32_t count, int32_t offsetX, int32_t offsetY) {
  const int32_t levels = context->levels;
  // With 3 levels, a point at 80 and an offset of 16, the guess is 96 / 8 x 0.5 = 6; the first
  // doubling turns it into 12, the position at one eighth scale. With 0 levels the extra half
  // still fits, since the full-resolution pass doubles as well.
  const float coarsest = std::ldexp(1.0f, -levels);
  for (int32_t i = 0; i < count; ++i) {
    to[i] = {(from[i].x + static_cast<float>(offsetX)) * coarsest * 0.5f,
             (from[i].y + static_cast<float>(offsetY)) * coarsest * 0.5f};
  }
  const int32_t halfWidth = context->patchHalfWidth;
  const int32_t halfHeight = context->patchHalfHeight;
  bool tracked = true;
  // Record k - 1 holds level k, because full resolution is not among the records but comes from
  // the views at the end. The call stands left of the &&, so an earlier failure does not skip a
  // level.
  for (int32_t k = levels; k >= 1; --k) {
    tracked = zrTrackPointsLevel(&fromLevels[k - 1], &toLevels[k - 1], from, to, status, halfWidth,
                                 halfHeight, k, count) &&
              tracked;
  }
  return zrTrackPointsLevel(fromView, toView, from, to, status, halfWidth, halfHeight, 0, count) &&
         tracked;
}

// A cut slot belongs to the slice before it. For 10 points in 4 parts the cuts are 0, 2, 5, 7, 10
// and the slices 0..2, 3..5, 6..7 and 8..9. The last part takes whatever remains, so no slot is
// missed or handled twice. With 0 points the first part would ask for one slot, and the clamp
// empties it.
void zrSplitTrackedPoints(int part, int parts, bool, ZRTrackJob& job) {
  const int64_t total = job.total;
  const auto cut = [&](int64_t p) { return static_cast<int32_t>(p * total / parts); };
  const int32_t first = part == 0 ? 0 : cut(part) + 1;
  int32_t count = part == 0 ? cut(1) + 1 : cut(part + 1) - cut(part);
  if (part == parts - 1) count = job.total - first;
  const ZRSpan slots = clampedSlots(first, count, job.total);
  job.firstSlot = slots.first;
  job.count = slots.size();
}

void zrTrackPointsBody(const ZRTrackJob& job) {
  ZRTrackerContext* context = job.context;
  if (job.count < 1) return;
  const int32_t first = job.firstSlot;
  uint8_t* status = context->status + first;
  const bool forward = zrTrackPointsPyramid(
      context, &context->referenceView, &context->currentView, context->referenceLevels,
      context->currentLevels, status, context->referencePoints + first,
      context->trackedPoints + first, job.count, job.offsetX, job.offsetY);
  // Runs after the forward pass because it starts from trackedPoints. It shares the status bytes,
  // so a point lost on the way out is not followed back, and the offset changes sign to guess the
  // return.
  const bool backward = zrTrackPointsPyramid(
      context, &context->currentView, &context->referenceView, context->currentLevels,
      context->referenceLevels, status, context->trackedPoints + first,
      context->backTrackedPoints + first, job.count, -job.offsetX, -job.offsetY);
  if (!(forward && backward) && job.outOfMemory) {
    // Slices only ever raise the flag, so relaxed order is enough when it is read after the join.
    job.outOfMemory->store(true, std::memory_order_relaxed);
  }
}

void zrPatchCorrelation(const ZRGrayImage* a, const ZRGrayImage* b, const ZRPoint2f* pointsA,
                        const ZRPoint2f* pointsB, int32_t count, float* out, int32_t patch,
                        float scale) {
  const int32_t half = patch / 2;
  const int64_t area = int64_t{patch} * patch;
  // Rounds the window start to a whole pixel before scaling, then truncates. With a patch of 15,
  // position 100.3 starts at floor(100.3 + 0.5 - 7) = 93, and a scale of 0.25 makes that 23. The
  // patch itself is not scaled, so on a smaller image it covers more of the scene.
  const auto origin = [&](float position, bool* valid) {
    const double start = std::floor(static_cast<double>(position) + 0.5 - half);
    if (!std::isfinite(start)) *valid = false;
    return zrTruncToInt(static_cast<float>(zrTruncToInt(start)) * scale);
  };
  for (int32_t i = 0; i < count; ++i) {
    out[i] = 0;
    bool valid = true;
    const int32_t ax = origin(pointsA[i].x, &valid);
    const int32_t ay = origin(pointsA[i].y, &valid);
    const int32_t bx = origin(pointsB[i].x, &valid);
    const int32_t by = origin(pointsB[i].y, &valid);
    // Invalid positions keep the score of 0 set above. A patch larger than the image makes the
    // upper limit negative, so it is rejected here too.
    if (!valid || patch < 1 || ax < 0 || ay < 0 || bx < 0 || by < 0 || ax > a->width - patch ||
        ay > a->height - patch || bx > b->width - patch || by > b->height - patch) {
      continue;
    }
    int64_t sumA = 0, squaresA = 0, sumB = 0, squaresB = 0;
    for (int32_t v = 0; v < patch; ++v) {
      const uint8_t* rowA = a->row(ay + v) + ax;
      const uint8_t* rowB = b->row(by + v) + bx;
      for (int32_t u = 0; u < patch; ++u) {
        sumA += rowA[u];
        squaresA += rowA[u] * rowA[u];
        sumB += rowB[u];
        squaresB += rowB[u] * rowB[u];
      }
    }
    const auto samples = static_cast<float>(area);
    const float meanA = static_cast<float>(sumA) / samples;
    const float meanB = static_cast<float>(sumB) / samples;
    const float deviationA = std::sqrt(static_cast<float>(squaresA) / samples - meanA * meanA);
    const float deviationB = std::sqrt(static_cast<float>(squaresB) / samples - meanB * meanB);
    // Rounding can push the variance of a flat patch slightly below zero, and its root is then
    // NaN; the negated comparisons reject that along with deviations of one grey level or less,
    // before the division.
    if (!(deviationA > 1.0f) || !(deviationB > 1.0f)) continue;
    int64_t products = 0;
    for (int32_t v = 0; v < patch; ++v) {
      const uint8_t* rowA = a->row(ay + v) + ax;
      const uint8_t* rowB = b->row(by + v) + bx;
      for (int32_t u = 0; u < patch; ++u) {
        // Needs the finished means, hence a second pass over the pixels. Each product is cut to a
        // whole number, so even identical patches can score a little under 1.
        products += zrTruncToInt((static_cast<float>(rowA[u]) - meanA) *
                                 (static_cast<float>(rowB[u]) - meanB));
      }
    }
    out[i] = static_cast<float>(products) / (deviationB * deviationA * samples);
  }
}

void zrForwardBackwardDistances(const ZRPoint2f* reference, const ZRPoint2f* tracked,
                                const ZRPoint2f* backTracked, float* out, int32_t count) {
  // The backward track starts from a template on the integer grid, so it comes back shifted by
  // round(tracked) - tracked; that shift is not an error.
  for (int32_t i = 0; i < count; ++i) {
    // With reference 50 and tracked 60.3, the backward template sits at 60 and a perfect return
    // gives 49.7; then 49.7 + 60.3 - 50 - 60 = 0.
    const float ex =
        backTracked[i].x + tracked[i].x - reference[i].x - std::floor(tracked[i].x + 0.5f);
    const float ey =
        backTracked[i].y + tracked[i].y - reference[i].y - std::floor(tracked[i].y + 0.5f);
    out[i] = std::sqrt(ex * ex + ey * ey);
  }
}

namespace {

// n values from a to b, the step added one at a time, each truncated.
template <class Visit>
void spread(float a, float b, int32_t n, Visit visit) {
  // n must be at least 2. The added half turns truncation into rounding for non-negative values: 8
  // values from 0 to 10 give 0, 1, 3, 4, 6, 7, 9 and 10.
  const float step = (b - a) / static_cast<float>(n - 1);
  float value = a + 0.5f;
  for (int32_t k = 0; k < n; ++k, value += step) visit(static_cast<float>(zrTruncToInt(value)));
}

void addStrip(ZRPoint2f* out, int32_t* at, float xa, float xb, int32_t nx, float ya, float yb,
              int32_t ny) {
  spread(xa, xb, nx, [&](float x) { spread(ya, yb, ny, [&](float y) { out[(*at)++] = {x, y}; }); });
}

}  // namespace

void zrRingGridPoints(const ZRRect* outer, const ZRRect* inner, ZRPoint2f* out, int32_t* count) {
  const auto f = [](int32_t v) { return static_cast<float>(v); };
  int32_t at = 0;
  // Four strips of 160 points make 640, which out must have room for. The side strips run the full
  // outer height and the other two lie between them; they meet on the inner rectangle's columns,
  // so some points can occur twice.
  addStrip(out, &at, f(outer->x0), f(inner->x0), 8, f(outer->y0), f(outer->y1), 20);
  addStrip(out, &at, f(inner->x0), f(inner->x1), 20, f(outer->y0), f(inner->y0), 8);
  addStrip(out, &at, f(inner->x0), f(inner->x1), 20, f(inner->y1), f(outer->y1), 8);
  addStrip(out, &at, f(inner->x1), f(outer->x1), 8, f(outer->y0), f(outer->y1), 20);
  *count = at;
}

namespace {

struct Margins {
  float x;
  float y;
};

// A tenth of the inclusive size: columns 0..99 give a margin of 10 and leave 10..89.
Margins marginsOf(const ZRRect* rect) {
  return {0.1f * static_cast<float>(rect->x1 - rect->x0 + 1),
          0.1f * static_cast<float>(rect->y1 - rect->y0 + 1)};
}

}  // namespace

void zrRectGridPoints(const ZRRect* rect, ZRPoint2f* out) {
  const Margins margin = marginsOf(rect);
  int32_t at = 0;
  addStrip(out, &at, static_cast<float>(rect->x0) + margin.x,
           static_cast<float>(rect->x1) - margin.x, 15, static_cast<float>(rect->y0) + margin.y,
           static_cast<float>(rect->y1) - margin.y, 15);
}

void zrRandomRectPoints(const ZRRect* rect, ZRPoint2f* points, int32_t first, int32_t end,
                        int32_t* count) {
  const Margins margin = marginsOf(rect);
  const float startX = static_cast<float>(rect->x0) + margin.x;
  const float startY = static_cast<float>(rect->y0) + margin.y;
  // A range below 1 would divide by zero; such a rectangle gives its start point.
  const int32_t rangeX =
      std::max(1, zrTruncToInt((static_cast<float>(rect->x1) - margin.x) - startX));
  const int32_t rangeY =
      std::max(1, zrTruncToInt((static_cast<float>(rect->y1) - margin.y) - startY));
  // Slots below first are left alone, which keeps carried-over points in place. The remainder is
  // less than the range, so the far end is not drawn, and the sequence depends on the process-wide
  // state of rand.
  for (int32_t slot = std::max(first, 0); slot < std::min(end, kTrackerCapacity); ++slot) {
    const auto x = static_cast<float>(zrTruncToInt(startX + static_cast<float>(rand() % rangeX)));
    const auto y = static_cast<float>(zrTruncToInt(startY + static_cast<float>(rand() % rangeY)));
    points[slot] = {x, y};
  }
  *count = end <= first ? first : end;
}

// Walks the diagonal from (x0, y0) in steps of 1/999 of each side and keeps the fractions of the
// coordinates.
void zrLinePoints(const ZRRect* rect, ZRPoint2f* out) {
  const float stepX = static_cast<float>(rect->x1 - rect->x0) / 999.0f;
  const float stepY = static_cast<float>(rect->y1 - rect->y0) / 999.0f;
  float x = static_cast<float>(rect->x0);
  float y = static_cast<float>(rect->y0);
  for (int32_t k = 0; k < kTrackerCapacity; ++k, x += stepX, y += stepY) out[k] = {x, y};
}

namespace {

// The forward-backward step, with the frame's pyramid built first or already in the context's
// current records. False when a slice of the points found no memory.
bool trackForwardBackward(ZRTrackerContext* context, const ZRRect* outer, const ZRRect* inner,
                          const ZRGrayImage* frame, int32_t offsetX, int32_t offsetY, int32_t cores,
                          bool buildPyramid) {
  // Cleared before any return, so a rejected frame or a failed allocation leaves no pairs from an
  // earlier call. A rejected frame still returns true, since false is kept for lack of memory.
  context->keptCount = 0;
  if (!frame || !frame->data || frame->width != context->width ||
      frame->height != context->height || !context->referenceView.data ||
      !context->currentView.data || !context->currentPool) {
    zrLogError("zrTrackPointsForwardBackward: no reference, or a frame of another size");
    return true;
  }
  float largestDistance = 1.0f;
  float smallestSimilarity = 0.9f;
  if (context->wideThresholds == 1) {
    largestDistance = 36.0f;
    smallestSimilarity = 0.2f;
  }
  // Comes second on purpose: coarse mode overrides the wide thresholds when both are set.
  if (context->coarseMode > 0) {
    largestDistance = 1.8f;
    smallestSimilarity = 0.45f;
  }

  int32_t count = 0;
  // Zero is taken as it is and tracks nothing; only a negative count goes on to generated points.
  // Given points must already be in referencePoints.
  if (context->featureCount >= 0) {
    count = std::min(context->featureCount, kTrackerCapacity);
  } else if (context->useGridPoints != 0) {
    zrRingGridPoints(outer, inner, context->referencePoints, &count);
  } else if (context->carryOver == 0) {
    zrRectGridPoints(outer, context->referencePoints);
    // The 15 x 15 points that zrRectGridPoints writes.
    count = 225;
  } else {
    const int32_t carried = std::clamp(context->carriedCount, 0, kTrackerCapacity);
    // The fewer points survived, the more are drawn: 12 carried points are filled up to 90 with
    // slots 12..89, 30 up to 50, and 5 up to 200. Above 50 the two limits are equal and nothing is
    // added.
    const int32_t wanted = carried > 50   ? carried
                           : carried > 20 ? 50
                           : carried > 10 ? 90
                           : carried > 5  ? 140
                                          : 200;
    zrRandomRectPoints(outer, context->referencePoints, carried, wanted, &count);
  }

  if (buildPyramid) {
    zrBuildGrayPyramid(frame, context->currentPool, context->currentLevels, context->levels, cores);
  }
  std::memset(context->status, 1, sizeof context->status);
  std::atomic<bool> outOfMemory{false};
  const ZRTrackJob job = {context, 0, count, offsetX, offsetY, count, &outOfMemory};
  if (cores <= 1) {
    zrTrackPointsBody(job);
  } else {
    zrRunParallel<zrTrackPointsBody, zrSplitTrackedPoints>(job, cores);
  }
  if (outOfMemory.load()) return false;

  const int32_t patch = 2 * context->patchHalfWidth + 1;
  if (context->coarseMode >= 1) {
    // Record 1 is level 2 of the pyramid, so coarse mode needs at least two levels. The ratio of
    // the widths maps full-resolution window origins onto it, for example 160 / 640 = 0.25.
    const float scale = static_cast<float>(context->referenceLevels[1].width) /
                        static_cast<float>(context->referenceView.width);
    zrPatchCorrelation(&context->referenceLevels[1], &context->currentLevels[1],
                       context->referencePoints, context->trackedPoints, count, context->similarity,
                       patch, scale);
  } else {
    zrPatchCorrelation(&context->referenceView, &context->currentView, context->referencePoints,
                       context->trackedPoints, count, context->similarity, patch, 1.0f);
  }
  zrForwardBackwardDistances(context->referencePoints, context->trackedPoints,
                             context->backTrackedPoints, context->fbDistance, count);

  // Compacts in place: kept never passes i, so no entry is overwritten before it is read. The
  // status bytes and backTrackedPoints are not moved, so afterwards their indices no longer match
  // the kept pairs.
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (context->status[i] == 1 && context->similarity[i] > smallestSimilarity &&
        context->fbDistance[i] <= largestDistance) {
      context->referencePoints[kept] = context->referencePoints[i];
      context->trackedPoints[kept] = context->trackedPoints[i];
      context->similarity[kept] = context->similarity[i];
      context->fbDistance[kept] = context->fbDistance[i];
      ++kept;
    }
  }
  context->keptCount = kept;
  return true;
}

bool trackReferencePoints(ZRTrackerContext* context, const ZRGrayImage* frame, int32_t cores,
                          bool buildPyramid) {
  if (!context) return true;
  context->keptCount = 0;
  if (!frame || !frame->data || frame->width != context->width ||
      frame->height != context->height || !context->referenceView.data || !context->currentPool) {
    zrLogError("zrTrackReferencePoints: no reference, or a frame of another size");
    return true;
  }
  // Only the pointer is taken, so the frame's pixels must stay alive for as long as the view is
  // used.
  context->currentView.data = frame->data;
  const bool smoothed = context->preSmooth == 1 && context->preSmoothed;
  const ZRGrayImage* source = zrTrackerSource(context, frame, cores);
  // A smoothed run starts with no displacement; otherwise the context's initial offset shifts the
  // first guess.
  const int32_t offsetX = smoothed ? 0 : context->initialOffsetX;
  const int32_t offsetY = smoothed ? 0 : context->initialOffsetY;
  const ZRRect bounds = {1, 1, context->width - 2, context->height - 2};
  // Rules out the ring grid, so without feature points the choice is between the plain grid and
  // carried-over points, and the inner rectangle passed below goes unused.
  context->useGridPoints = 0;
  // Copied afresh for each frame because the compaction at the end of a run overwrites the front
  // of referencePoints.
  if (context->featureCount >= 1) {
    std::copy_n(context->savedFeatures, std::min(context->featureCount, kTrackerCapacity),
                context->referencePoints);
  }
  return trackForwardBackward(context, &bounds, &bounds, source, offsetX, offsetY, cores,
                              buildPyramid);
}

}  // namespace

// Expects currentView to be set already: the frame given here is checked for size and feeds the
// pyramid, while the full-resolution pass reads the view.
bool zrTrackPointsForwardBackward(ZRTrackerContext* context, const ZRRect* outer,
                                  const ZRRect* inner, const ZRGrayImage* frame, int32_t offsetX,
                                  int32_t offsetY, int32_t cores) {
  return trackForwardBackward(context, outer, inner, frame, offsetX, offsetY, cores, true);
}

bool zrTrackReferencePoints(ZRTrackerContext* context, const ZRGrayImage* frame, int32_t cores) {
  return trackReferencePoints(context, frame, cores, true);
}

bool zrTrackReferencePointsInBuiltPyramid(ZRTrackerContext* context, const ZRGrayImage* frame,
                                          int32_t cores) {
  return trackReferencePoints(context, frame, cores, false);
}
