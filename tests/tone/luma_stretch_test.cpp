#include <gtest/gtest.h>

#include "support/planes.h"
#include "support/pool.h"
#include "support/random.h"
#include "tone/luma_stretch.h"

namespace {

// A flat plane at level L: the sampled range widens to L - 127 .. L + 127, the black point is 15,
// the white point 240, and the ramp sends L to trunc(0.5 + slope (L - 14)) + minimum.
TEST(LumaStretch, FlatPlanesFollowTheRamp) {
  const struct { int level, expected; } cases[] = {{80, 61}, {200, 223}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    TestPlane<> y(5, 3, static_cast<uint8_t>(c.level));
    const ScopedPool pool(2);
    zrStretchLumaPercentiles(&y, 0.01f, 0.99f, 2);
    for (int row = 0; row < 3; ++row) {
      for (int x = 0; x < 5; ++x) {
        // The last odd row and column stay.
        EXPECT_EQ(y.at(x, row), row < 2 && x < 4 ? c.expected : c.level) << x << ", " << row;
      }
    }
  }
}

TEST(LumaStretch, FullRangePlaneStretchesOntoTheFullRange) {
  const TestPlane<> ramp = makePlane(256, 16, [](int x, int) { return x; });
  TestPlane<> y(ramp);
  zrStretchLumaPercentiles(&y, 0.01f, 0.99f, 1);
  // The ramp starts one slope above the black point.
  EXPECT_EQ(y.at(0, 0), 1);
  EXPECT_EQ(y.at(255, 0), 255);
  for (int x = 1; x < 256; ++x) EXPECT_GE(y.at(x, 0), y.at(x - 1, 0)) << x;
}

TEST(Equalise, TwoLevelsSpreadToTheEndsAndOneLevelIsKept) {
  const TestPlane<> two = makePlane(8, 4, [](int x, int) { return x % 2 == 0 ? 10 : 20; });
  TestPlane<> out(8, 4);
  zrEqualizeHistogramPlane(&two, &out);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.at(x, 0), x % 2 == 0 ? 0 : 255);
  const TestPlane<> flat(3, 3, 42);
  TestPlane<> flatOut(3, 3);
  zrEqualizeHistogramPlane(&flat, &flatOut);
  EXPECT_EQ(flatOut.values(), flat.values());

  // The rectangle's end corner is outside it.
  TestPlane<> image = makePlane(6, 4, [](int x, int) { return x < 3 ? 10 : 20; });
  const int32_t rect[4] = {2, 1, 4, 3};
  zrEqualizeHistogramRect(&image, rect);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(image.at(x, y), inside ? (x == 2 ? 0 : 255) : (x < 3 ? 10 : 20)) << x << ", " << y;
    }
  }
  TestPlane<> uniform(4, 4, 99);
  const int32_t all[4] = {0, 0, 4, 4};
  zrEqualizeHistogramRect(&uniform, all);
  EXPECT_EQ(uniform.values(), TestPlane<>(4, 4, 99).values());
}

}  // namespace
