// The body shared by the affine fits on the tracker context and on plain pair arrays: least
// squares, residuals, the robust reweighting and the median error. A Pairs type supplies the pairs,
// the precision of the solve and its neighbourhood rule. Private to the motion folder.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"

namespace zr_affine {

// Every pair belongs; the centre and radius are not read.
struct AllPairs {};

struct Neighbourhood {
  int32_t cx;
  int32_t cy;
  int32_t radius;
};

template <class Pairs>
bool selected(const Pairs& pairs, int32_t i, AllPairs) {
  (void)pairs;
  (void)i;
  return true;
}

template <class Pairs>
bool selected(const Pairs& pairs, int32_t i, Neighbourhood area) {
  return Pairs::inside(pairs.x(i), pairs.y(i), area.cx, area.cy, area.radius);
}

template <class Pairs, class Select>
int32_t countSelected(const Pairs& pairs, Select select) {
  int32_t count = 0;
  for (int32_t i = 0; i < pairs.count(); ++i) count += selected(pairs, i, select);
  return count;
}

// Least squares over the selected pairs; weights, when given, are compact (one per selected pair).
// The sums are single precision, the solve in the Pairs' precision.
template <class Pairs, class Select>
void fitLeastSquares(const Pairs& pairs, typename Pairs::Real* p, Select select,
                     const float* weights) {
  using Real = typename Pairs::Real;
  float sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, weightSum = 0;
  float bx[3] = {0, 0, 0};
  float by[3] = {0, 0, 0};
  int32_t taken = 0;
  for (int32_t i = 0; i < pairs.count(); ++i) {
    if (!selected(pairs, i, select)) continue;
    const float w = weights ? weights[taken] : 1.0f;
    const float x = pairs.x(i), y = pairs.y(i), tx = pairs.tx(i), ty = pairs.ty(i);
    const float wx = w * x, wy = w * y;
    sxx += wx * x;
    sxy += wx * y;
    syy += wy * y;
    sx += wx;
    sy += wy;
    weightSum += w;
    bx[0] += wx * tx;
    bx[1] += wy * tx;
    bx[2] += w * tx;
    by[0] += wx * ty;
    by[1] += wy * ty;
    by[2] += w * ty;
    ++taken;
  }
  const Real one = weights ? static_cast<Real>(weightSum) : Pairs::unweightedCount(taken);
  const Real normal[9] = {sxx, sxy, sx, sxy, syy, sy, sx, sy, one};
  Real inverse[9];
  Pairs::invert(normal, inverse);
  for (int k = 0; k < 3; ++k) {
    Real px = 0, py = 0;
    for (int j = 0; j < 3; ++j) {
      px += inverse[j * 3 + k] * static_cast<Real>(bx[j]);
      py += inverse[j * 3 + k] * static_cast<Real>(by[j]);
    }
    p[k] = px;
    p[3 + k] = py;
  }
}

template <class Pairs>
float residual(const Pairs& pairs, const typename Pairs::Real* p, int32_t i) {
  using Real = typename Pairs::Real;
  const Real x = pairs.x(i), y = pairs.y(i);
  const auto ex =
      static_cast<float>(static_cast<Real>(pairs.tx(i)) - (p[2] + (p[1] * y + p[0] * x)));
  const auto ey =
      static_cast<float>(static_cast<Real>(pairs.ty(i)) - (p[5] + (p[4] * y + p[3] * x)));
  return std::sqrt(ey * ey + ex * ex);
}

// The residuals of the selected pairs, compact; returns their number.
template <class Pairs, class Select>
int32_t residuals(const Pairs& pairs, const typename Pairs::Real* p, float* out, Select select) {
  int32_t m = 0;
  for (int32_t i = 0; i < pairs.count(); ++i) {
    if (selected(pairs, i, select)) out[m++] = residual(pairs, p, i);
  }
  return m;
}

inline bool cutOff(float scaled) {
  return static_cast<double>(scaled) >= 3.14 || static_cast<double>(scaled) <= -3.14;
}

// Andrews' sine weight of a residual scaled by the spread, plus a floor that keeps the normal
// equations solvable.
inline float sineWeight(float scaled) {
  float w;
  if (cutOff(scaled)) {
    w = 0;
  } else if (scaled == 0) {
    w = 1;
  } else {
    w = std::sin(scaled) / scaled;
  }
  return w + 0.0001f;
}

struct Refinement {
  bool ran = false;     // False when memory ran out; the parameters are then unchanged.
  int32_t inliers = 0;  // Pairs not cut off in the last iteration that weighed them.
  int32_t selected = 0;
};

// Iteratively reweighted least squares; `name` is the message logged when memory runs out, if
// logFailure (otherwise the allocator's line is the failure's one line).
// `weights` receives the last weights (1 where none were computed) and must hold one float per
// pair. AfterFit runs with the final weights.
template <class Pairs, class Select, class AfterFit>
Refinement refine(const Pairs& pairs, typename Pairs::Real* p, Select select, const char* name,
                  bool logFailure, AfterFit afterFit) {
  Refinement outcome;
  const int32_t n = pairs.count();
  ZRBuffer<float> values, deviations, weights;
  const int64_t slots = n < 1 ? 1 : n;
  // A refinement that names its failure takes its memory quietly, so that the failure is one line.
  const auto take = [logFailure](ZRBuffer<float>& buffer, int64_t count) {
    return logFailure ? buffer.tryAllocate(count) : buffer.allocate(count);
  };
  if (!take(values, slots) || !take(deviations, slots) || !take(weights, slots)) {
    if (logFailure) zrLogError("%s", name);
    return outcome;
  }
  outcome.ran = true;
  for (int64_t i = 0; i < slots; ++i) weights[i] = 1;
  int32_t m = 0;
  for (int iteration = 0; iteration < 20; ++iteration) {
    m = residuals(pairs, p, values.data(), select);
    const float median = zrMedianFloat(values.data(), m);
    for (int32_t k = 0; k < m; ++k) deviations[k] = std::fabs(values[k] - median);
    const float spread = zrMedianFloat(deviations.data(), m) * 1.4826f;
    if (static_cast<double>(spread) < 1e-7) break;
    int32_t inliers = 0;
    for (int32_t k = 0; k < m; ++k) {
      const float scaled = values[k] / spread;
      weights[k] = sineWeight(scaled);
      inliers += !cutOff(scaled);
    }
    outcome.inliers = inliers;
    fitLeastSquares(pairs, p, select, weights.data());
  }
  outcome.selected = m;
  afterFit(weights.data(), m);
  return outcome;
}

// The median of the selected residuals, or with few of them (when fewForQuartile) their upper
// quartile; 999.9 when memory runs out, which also clears *measured when it is given.
template <class Pairs, class Select>
float medianError(const Pairs& pairs, const typename Pairs::Real* p, Select select,
                  bool fewForQuartile, const char* name, bool* measured = nullptr) {
  ZRBuffer<float> values;
  const int64_t slots = pairs.count() < 1 ? 1 : pairs.count();
  if (!(name ? values.tryAllocate(slots) : values.allocate(slots))) {
    if (name) zrLogError("%s", name);
    if (measured) *measured = false;
    return 999.9f;
  }
  const int32_t m = residuals(pairs, p, values.data(), select);
  if (fewForQuartile && m <= 5) return zrUpperQuartileFloat(values.data(), m);
  return zrMedianFloat(values.data(), m);
}

template <class Real>
bool allFinite(const Real* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace zr_affine
