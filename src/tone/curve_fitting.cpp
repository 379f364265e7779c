/*
 * Fits smooth curves through points, either as a re-weighted smoothing spline or as a table
 * sampled from a shape-preserving cubic. Both public spline functions wrap their knots in a
 * Spacing and call fitSpline, which builds a five-band system, solves it, measures the fit and
 * lowers the caller's weights in place until the fit is close enough. The cubic table shares none
 * of this: it first derives a slope at each knot and then samples segment by segment. Results are
 * released to the caller.
 */
#include "tone/curve_fitting.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/memory.h"

namespace {

constexpr int kMostReweightings = 1000;
constexpr int kReweightReach = 40;
constexpr float kReweightDrop = -0.02f;
// Must equal the number of pointers in FitArrays, because one allocation is cut into that many
// slices of n floats.
constexpr int kWorkArrays = 9;

// The knot spacing, either from the knots or even at 1 / n. Even spacing multiplies by n where
// the general form divides by the spacing.
struct Spacing {
  // Null selects even spacing, and only then are n and step read.
  const float* x;
  float n;
  float step;

  float at(int i) const { return x ? x[i + 1] - x[i] : step; }
  float over(float value, int i) const { return x ? value / at(i) : value * n; }
};

// The work arrays of one fit, allocated once for all iterations: the band of the weighted
// second-difference operator, the right-hand side, the five-band system, the solution and its
// differences.
struct FitArrays {
  float *lower, *centre, *upper, *rhs, *diagonal, *near, *far, *solution, *difference;
};

float* fitSpline(const float* y, const Spacing& spacing, float* w, int32_t n, float p,
                 float maxDeviation) {
  if (n < 4) return nullptr;
  ZRBuffer<float> fitted;
  ZRBuffer<float> work;
  if (!fitted.allocate(n) || !work.allocate(int64_t{kWorkArrays} * n)) return nullptr;
  float* base = work.data();
  FitArrays a{base,         base + n,     base + 2 * n, base + 3 * n, base + 4 * n,
              base + 5 * n, base + 6 * n, base + 7 * n, base + 8 * n};
  float* solution = a.solution;
  float* difference = a.difference;
  float* fit = fitted.data();
  // At p = 1 this is 0, so the correction at the end of each pass vanishes and the fit equals y.
  const float k = (1.0f - p) * 6.0f;

  int iterations = 0;
  for (;;) {
    std::fill_n(base, int64_t{kWorkArrays} * n, 0.0f);
    for (int j = 1; j <= n - 2; ++j) {
      a.lower[j] = spacing.over(w[j - 1], j - 1);
      if (spacing.x) {
        a.centre[j] = -w[j] / spacing.at(j) - w[j] / spacing.at(j - 1);
      } else {
        a.centre[j] = (spacing.n * -2.0f) * w[j];
      }
      a.upper[j] = spacing.over(w[j + 1], j);
    }
    for (int j = 1; j <= n - 2; ++j) {
      // d, e and f are the products of row j with itself, with the next row and with the one after
      // that. The guards drop neighbours beyond the last unknown, n - 2.
      const float d = a.centre[j] * a.centre[j] + a.lower[j] * a.lower[j] + a.upper[j] * a.upper[j];
      const float e =
          j <= n - 3 ? a.upper[j] * a.centre[j + 1] + a.centre[j] * a.lower[j + 1] : 0.0f;
      const float f = j <= n - 4 ? a.upper[j] * a.lower[j + 2] : 0.0f;
      // The change of slope at knot j. Values on a straight line give 0 here, so they come back
      // unchanged apart from rounding.
      a.rhs[j] = spacing.over(y[j + 1] - y[j], j) - spacing.over(y[j] - y[j - 1], j - 1);
      if (spacing.x) {
        a.diagonal[j] = spacing.at(j) + (2.0f * p * spacing.at(j - 1) + k * d);
        a.near[j] = spacing.at(j) * p + k * e;
      } else {
        a.diagonal[j] = spacing.step * (2.0f * p + 1.0f) + k * d;
        a.near[j] = spacing.step * p + k * e;
      }
      a.far[j] = k * f;
    }
    // The elimination writes two entries ahead and reaches this slot at j = n - 3; the solve never
    // reads it.
    a.diagonal[n - 1] = 0.0f;
    // Factorises the symmetric system in place: diagonal keeps the pivots while near and far turn
    // into multipliers. near[j + 1] has to be updated while far[j] still holds the matrix entry,
    // so the order of these lines matters.
    for (int j = 1; j <= n - 3; ++j) {
      const float t = a.near[j] / a.diagonal[j];
      a.diagonal[j + 1] -= a.near[j] * t;
      a.near[j + 1] -= t * a.far[j];
      a.near[j] = t;
      const float t2 = a.far[j] / a.diagonal[j];
      a.diagonal[j + 2] -= a.far[j] * t2;
      a.far[j] = t2;
    }
    std::fill_n(solution, n, 0.0f);
    // Forward substitution. The second unknown has no neighbour two rows back, hence the zero far
    // term at j = 1.
    solution[1] = a.rhs[1];
    for (int j = 1; j <= n - 3; ++j) {
      const float farBefore = j >= 2 ? a.far[j - 1] : 0.0f;
      solution[j + 1] = a.rhs[j + 1] - a.near[j] * solution[j] - farBefore * solution[j - 1];
    }
    // Both end values of the solution are 0, which lets the back substitution read two entries
    // ahead at j = n - 3.
    solution[n - 1] = 0.0f;
    solution[n - 2] = solution[n - 2] / a.diagonal[n - 2];
    for (int j = n - 3; j >= 1; --j) {
      solution[j] =
          solution[j] / a.diagonal[j] - solution[j + 1] * a.near[j] - solution[j + 2] * a.far[j];
    }
    for (int j = 1; j <= n - 1; ++j) {
      difference[j] = spacing.over(solution[j] - solution[j - 1], j - 1);
    }

    // Below any possible deviation, so the first value is recorded even when it deviates by 0.
    float worst = -1.0f;
    int worstAt = 0;
    for (int i = 0; i < n; ++i) {
      float v = 0.0f;
      if (i == 0) {
        v = difference[1];
      } else if (i == n - 1) {
        v = -difference[n - 1];
      } else {
        v = difference[i + 1] - difference[i];
      }
      // The correction carries the square of the weight, which is why lowering a weight pulls the
      // fit back towards its value.
      fit[i] = y[i] - v * (w[i] * (k * w[i]));
      const float deviation = std::fabs(fit[i] - y[i]);
      if (deviation > worst) {
        worst = deviation;
        worstAt = i;
      }
    }
    if (!(worst > maxDeviation)) break;
    for (int i = std::max(worstAt - kReweightReach, 0);
         i < std::min(n - 1, worstAt + kReweightReach); ++i) {
      const auto distance = static_cast<float>(i < worstAt ? worstAt - i : i - worstAt);
      // The drop fades with distance: the worst point keeps 98 % of its weight and a point 20
      // places away keeps 99 %.
      w[i] = w[i] + ((distance / -40.0f + 1.0f) * w[i]) * kReweightDrop;
    }
    // When the limit is reached, the weights have been lowered once more than the returned fit has
    // used.
    if (++iterations >= kMostReweightings) break;
  }
  zrLogInfo("iteraatioita %d", iterations);
  return fitted.release();
}

// The slope of the shape-preserving cubic at inner knot i: 0 at a peak, a dip or a flat side.
float innerSlope(float before, float after, float spanBefore, float spanAfter) {
  if (before == 0.0f || after == 0.0f || (before < 0.0f) != (after < 0.0f)) return 0.0f;
  const float whole = spanBefore + spanAfter;
  const float weightBefore = (spanBefore + whole) / (3.0f * whole);
  const float weightAfter = (whole + spanAfter) / (3.0f * whole);
  // A weighted harmonic mean whose weights add up to 1. Slopes 1 and 3 over equal spans get 0.5
  // each and give 1 / (0.5 / 3 + 0.5) = 1.5, nearer the flatter side than the plain mean of 2.
  const float larger = std::max(before, after);
  const float smaller = std::min(before, after);
  return smaller / (before * weightBefore / larger + after * weightAfter / larger);
}

}  // namespace

float* zrFitSmoothingSpline(const float* y, const float* x, float* weights, int32_t n, float p,
                            float maxDeviation) {
  // x must not be null here, since Spacing would take that as even knots with a step of 0.
  return fitSpline(y, Spacing{x, 0.0f, 0.0f}, weights, n, p, maxDeviation);
}

float* zrFitSmoothingSplineUniform(const float* y, float* weights, int32_t n, float p,
                                   float maxDeviation) {
  const auto count = static_cast<float>(n);
  return fitSpline(y, Spacing{nullptr, count, static_cast<float>(1.0 / n)}, weights, n, p,
                   maxDeviation);
}

float* zrMonotoneCubicTable(const int32_t* x, const int32_t* y, int32_t n) {
  if (!x || !y || n < 1 || x[0] < 0 || x[n - 1] < 0) return nullptr;
  // In 64 bits, so that a last knot at the top of the int32_t range does not overflow.
  const int64_t size = int64_t{x[n - 1]} + 1;
  ZRBuffer<float> table;
  ZRBuffer<float> slopes;
  if (!table.allocate(size) || !slopes.allocate(n)) return nullptr;
  // Covers the entries below x[0], and the whole table when there is a single knot.
  std::fill(table.begin(), table.end(), static_cast<float>(y[0]));
  const auto gap = [&](int i) { return static_cast<float>(x[i + 1] - x[i]); };
  const auto rise = [&](int i) { return static_cast<float>(y[i + 1] - y[i]) / gap(i); };

  if (n == 2) {
    // Equal knots would divide by 0 in rise, so they get flat slopes.
    slopes[0] = slopes[1] = x[1] != x[0] ? rise(0) : 0.0f;
  } else if (n >= 3) {
    for (int i = 1; i <= n - 2; ++i) {
      slopes[i] = innerSlope(rise(i - 1), rise(i), gap(i - 1), gap(i));
    }
    const float h0 = gap(0), h1 = gap(1), d0 = rise(0), d1 = rise(1);
    // A three-point estimate from the two nearest segments. A negative result becomes 0: with unit
    // gaps, rises of 1 and 5 give (3 - 5) / 2 = -1 and so a flat start.
    slopes[0] = std::max(((2.0f * h0 + h1) * d0 - d1 * h0) / (h0 + h1), 0.0f);
    const float g0 = gap(n - 3), g1 = gap(n - 2), e0 = rise(n - 3), e1 = rise(n - 2);
    slopes[n - 1] = std::max(((2.0f * g1 + g0) * e1 - e0 * g1) / (g0 + g1), 0.0f);
  }

  for (int i = 0; i + 1 < n; ++i) {
    if (x[i + 1] <= x[i]) continue;
    const float length = gap(i);
    const auto from = static_cast<float>(y[i]);
    const auto to = static_cast<float>(y[i + 1]);
    // Stops short of x[i + 1], which the next segment writes as its own start. The test against
    // size keeps a knot beyond x[n - 1] from writing past the table.
    for (int32_t q = 0; q < x[i + 1] - x[i] && x[i] + q < size; ++q) {
      const float t = static_cast<float>(q) / length;
      const float t2 = t * t;
      const float t3 = t2 * t;
      // Cubic Hermite form: at t = 0 only `from` remains. Halfway from 0 to 10 over length 10 with
      // both slopes 1, the terms are 1.25 + 0 + 5 - 1.25 = 5, on the straight line.
      table[x[i] + q] = length * (t + (t3 - 2.0f * t2)) * slopes[i] +
                        (-3.0f * t2 + 2.0f * t3 + 1.0f) * from + (3.0f * t2 - 2.0f * t3) * to +
                        length * (t3 - t2) * slopes[i + 1];
    }
  }
  // No segment writes its own end, so the last knot is set separately.
  table[x[n - 1]] = static_cast<float>(y[n - 1]);
  return table.release();
}
