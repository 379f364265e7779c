/*
 * Checks two smoothing spline fits and the monotone cubic table by properties that need no stored
 * results: exact interpolation, agreement between the two fits, bounds and null on bad input. A
 * fit may lower the weights in the caller's array, so the tests pass their own arrays and read
 * them back afterwards. How many re-weightings ran is visible only in the log, so a LogCapture has
 * to exist before the fit is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/memory.h"
#include "support/intercept.h"
#include "tone/curve_fitting.h"

namespace {

// Frees the returned array at the end of the scope, also when a failed ASSERT leaves the test
// early. After a refused allocation it hands null to zrFree.
struct Owned {
  float* values;
  ~Owned() { zrFree(values); }
};

// The extra 2 at indices 0, 3, 6 and so on puts kinks in the sine, which gives a smoothing fit
// something to flatten.
std::vector<float> bumpy(int n) {
  std::vector<float> y(n);
  for (int i = 0; i < n; ++i) y[i] = std::sin(i * 0.3f) * 10.0f + (i % 3 == 0 ? 2.0f : 0.0f);
  return y;
}

TEST(SmoothingSpline, PassesThroughTheValuesWithPOne) {
  const LogCapture log;
  const auto y = bumpy(12);
  std::vector<float> x(12), weights(12, 1.0f);
  // The gaps widen, 1.5, 2.5, 3.5 and on, so a fit that took the knots as evenly spaced would not
  // suit them.
  for (int i = 0; i < 12; ++i) x[i] = static_cast<float>(i * i) * 0.5f + i;
  const Owned fit{zrFitSmoothingSpline(y.data(), x.data(), weights.data(), 12, 1.0f, 0.01f)};
  ASSERT_NE(fit.values, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fit.values[i], y[i]);
  EXPECT_EQ(weights, std::vector<float>(12, 1.0f));
  EXPECT_TRUE(log.contains("iteraatioita 0"));
}

TEST(SmoothingSpline, UniformTwinMatchesEvenKnots) {
  const auto y = bumpy(30);
  std::vector<float> x(30), w1(30, 1.0f), w2(30, 1.0f);
  for (int i = 0; i < 30; ++i) x[i] = static_cast<float>(i) / 30.0f;
  // The fits get separate weight arrays, so that one cannot influence the other by re-weighting.
  const Owned general{zrFitSmoothingSpline(y.data(), x.data(), w1.data(), 30, 0.9f, 100.0f)};
  const Owned uniform{zrFitSmoothingSplineUniform(y.data(), w2.data(), 30, 0.9f, 100.0f)};
  double smoothness = 0;
  for (int i = 0; i < 30; ++i) {
    EXPECT_NEAR(general.values[i], uniform.values[i], 1e-2) << i;
    smoothness += std::fabs(uniform.values[i] - y[i]);
  }
  // Rules out that the two agree merely because both returned the input.
  EXPECT_GT(smoothness, 0.0);
}

// Re-weighting around the worst point lowers the weights within 40 of it, most at the point.
TEST(SmoothingSpline, LowersTheWeightsAroundTheWorstPoint) {
  std::vector<float> y(60, 0.0f);
  y[10] = 50.0f;
  std::vector<float> weights(60, 1.0f);
  // A limit of 1e9 is out of reach, so this is the plain fit with all weights still 1, and the
  // same array can start the second fit.
  Owned first{zrFitSmoothingSplineUniform(y.data(), weights.data(), 60, 0.5f, 1e9f)};
  const float worst = std::fabs(first.values[10] - y[10]);
  for (int i = 0; i < 60; ++i) ASSERT_LE(std::fabs(first.values[i] - y[i]), worst);

  const LogCapture log;
  // The limit lies just under the worst error of the plain fit, which forces at least one
  // re-weighting.
  const Owned second{
      zrFitSmoothingSplineUniform(y.data(), weights.data(), 60, 0.5f, worst * 0.999f)};
  EXPECT_FALSE(log.contains("iteraatioita 0"));
  EXPECT_LE(weights[10], 0.98f);
  EXPECT_EQ(*std::min_element(weights.begin(), weights.end()), weights[10]);
  // Index 49 is 39 away from the spike and is lowered; index 50 is 40 away and keeps exactly 1.
  // This holds only while the worst point stays at 10.
  for (int i = 0; i < 50; ++i) EXPECT_LT(weights[i], 1.0f) << i;
  for (int i = 50; i < 60; ++i) EXPECT_EQ(weights[i], 1.0f) << i;
}

TEST(SmoothingSpline, GivesUpAfterAThousandReweightings) {
  const LogCapture log;
  const auto y = bumpy(8);
  std::vector<float> weights(8, 1.0f);
  // An absolute error cannot be below -1, so only the cap on the rounds ends the loop.
  const Owned fit{zrFitSmoothingSplineUniform(y.data(), weights.data(), 8, 0.3f, -1.0f)};
  ASSERT_NE(fit.values, nullptr);
  EXPECT_TRUE(log.contains("iteraatioita 1000"));
  EXPECT_EQ(weights[7], 1.0f);
}

TEST(SmoothingSpline, TooFewPointsOrNoMemoryGiveNull) {
  const auto y = bumpy(10);
  std::vector<float> weights(10, 1.0f);
  {
    // The inner scope ends this watch before refuseEachAllocation starts its own runs.
    const AllocationWatch watch;
    EXPECT_EQ(zrFitSmoothingSplineUniform(y.data(), weights.data(), 3, 0.5f, 1.0f), nullptr);
    EXPECT_EQ(watch.requests(), 0);
  }
  refuseEachAllocation([&](const AllocationWatch& watch) {
    // The fit must be null exactly when a request was refused. The huge limit keeps the runs from
    // re-weighting the array they share.
    const Owned fit{zrFitSmoothingSplineUniform(y.data(), weights.data(), 10, 0.5f, 1e9f)};
    EXPECT_EQ(fit.values == nullptr, watch.refusedAny());
  });
}

TEST(MonotoneCubic, FollowsItsKnotsWithoutOvershoot) {
  struct Knots {
    std::vector<int32_t> x, y;
  };
  {
    const Knots k{{0, 128, 255}, {0, 128, 255}};
    const Owned table{zrMonotoneCubicTable(k.x.data(), k.y.data(), 3)};
    for (int i = 0; i <= 255; ++i) EXPECT_NEAR(table.values[i], i, 1e-4) << i;
  }
  {
    // A natural cubic spline through these knots would dip below 0 before 100; the flat stretch
    // must stay at exactly 0.
    const Knots k{{0, 100, 255}, {0, 0, 255}};
    const Owned table{zrMonotoneCubicTable(k.x.data(), k.y.data(), 3)};
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(table.values[i], 0.0f) << i;
    for (int i = 101; i <= 255; ++i) EXPECT_GE(table.values[i], table.values[i - 1]) << i;
  }
  {
    // A peak: the differences change sign, the slope there is 0 and nothing divides by 0.
    const Knots k{{0, 100, 200}, {0, 100, 0}};
    const Owned table{zrMonotoneCubicTable(k.x.data(), k.y.data(), 3)};
    for (int i = 0; i <= 200; ++i) {
      EXPECT_TRUE(std::isfinite(table.values[i])) << i;
      EXPECT_LE(table.values[i], 100.0f + 1e-3f) << i;
    }
    EXPECT_EQ(table.values[100], 100.0f);
  }
}

TEST(MonotoneCubic, FewKnotsAndBadKnots) {
  const int32_t x2[] = {10, 30}, y2[] = {20, 60};
  // Two knots give a straight line of slope (60 - 20) / (30 - 10) = 2, so entry 15 is 30. Entries
  // before the first knot hold its value, 20.
  const Owned line{zrMonotoneCubicTable(x2, y2, 2)};
  for (int i = 0; i <= 30; ++i) EXPECT_NEAR(line.values[i], i < 10 ? 20 : 20 + 2 * (i - 10), 1e-4);
  const int32_t x1[] = {5}, y1[] = {7};
  const Owned single{zrMonotoneCubicTable(x1, y1, 1)};
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(single.values[i], 7.0f);
  const int32_t negative[] = {-1, 4, 9};
  EXPECT_EQ(zrMonotoneCubicTable(negative, negative, 3), nullptr);
  EXPECT_EQ(zrMonotoneCubicTable(x1, y1, 0), nullptr);
}

}  // namespace
