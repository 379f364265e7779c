/*
 * Checks the building blocks of the chroma filter one by one against numbers written out by hand.
 * Strength and mode give two sigmas and a weight class; a builder turns these into rows of knots
 * and the steps between them; the range weight interpolates in those rows; and the pass functions
 * read them through a job that also names the rows to work on. The tests follow that path, with
 * the splitting of rows between parts checked on its own before the passes are called directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/work_split.h"
#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_weight_rows.h"
#include "support/planes.h"

namespace {

// The 8-bit settings interpolate between whole strengths, and the 16-bit ones drop to the whole
// strength below. At 0.25 in mode 0 the high sigma is 4 + 0.25 x (10 - 4) = 5.5 at 8 bits but 4 at
// 16 bits. Strengths outside the range act like its ends: -3 as 0 and 12.5 as 10.
TEST(ChromaSettings, StrengthAndModePickSigmasAndClass) {
  const struct {
    float strength;
    int mode;
    ZRChromaSettings interpolated;
    ZRChromaSettings whole;
  } cases[] = {
      {0.0f, 0, {1, 4, 1}, {1, 4, 1}},      {0.25f, 0, {1.25f, 5.5f, 2}, {1, 4, 1}},
      {0.5f, 0, {1.5f, 7, 3}, {1, 4, 1}},   {0.9f, 0, {1.9f, 9.4f, 4}, {1, 4, 1}},
      {1.0f, 0, {2, 10, 4}, {2, 10, 4}},    {1.99f, 2, {3.98f, 11.98f, 4}, {2, 10, 4}},
      {2.0f, 1, {4, 12, 5}, {4, 12, 5}},    {10.0f, 0, {30, 35, 5}, {30, 35, 5}},
      {12.5f, 0, {30, 35, 5}, {30, 35, 5}}, {-3.0f, 0, {1, 4, 1}, {1, 4, 1}},
      {0.0f, 3, {1, 6, 2}, {1, 6, 2}},      {1.0f, 3, {2, 7, 3}, {2, 7, 3}},
      {2.0f, 3, {3, 10, 4}, {3, 10, 4}},    {3.0f, 3, {5, 12, 5}, {5, 12, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strength << ", mode " << c.mode);
    const ZRChromaSettings interpolated = zrChromaSettings(c.strength, c.mode);
    // Interpolated sigmas carry float rounding, so they get a tolerance; the whole-step ones below
    // must match exactly.
    EXPECT_NEAR(interpolated.sigmaLow, c.interpolated.sigmaLow, 1e-5f);
    EXPECT_NEAR(interpolated.sigmaHigh, c.interpolated.sigmaHigh, 1e-5f);
    EXPECT_EQ(interpolated.weightClass, c.interpolated.weightClass);
    const ZRChromaSettings whole = zrChromaSettings16(c.strength, c.mode);
    EXPECT_EQ(whole.sigmaLow, c.whole.sigmaLow);
    EXPECT_EQ(whole.sigmaHigh, c.whole.sigmaHigh);
    EXPECT_EQ(whole.weightClass, c.whole.weightClass);
  }
}

TEST(ChromaWeightRows, BuildersGiveTheKnotsOfBothCurves) {
  using Row = std::vector<int>;
  const struct {
    int weightClass;
    float sigmaLow;
    float sigmaHigh;
    Row low;
    Row high;
  } cases[] = {
      {1, 1, 4, {255, 101, 46, 13, 2, 0, 0, 0, 0}, {255, 224, 166, 123, 101, 86, 72, 59, 46}},
      {4, 2, 10, {255, 2, 0, 0, 0, 0, 0, 0, 0}, {255, 118, 67, 30, 9, 2, 0, 0, 0}},
      {5, 4, 12, {255, 2, 0, 0, 0, 0, 0, 0, 0}, {255, 81, 21, 2, 0, 0, 0, 0, 0}},
      {5, 15, 20, {255, 96, 40, 9, 1, 0, 0, 0, 0}, {255, 118, 67, 30, 9, 2, 0, 0, 0}},
      {5, 30, 35, {255, 159, 96, 67, 40, 21, 9, 3, 1}, {255, 176, 107, 79, 55, 34, 19, 9, 4}},
      {2, 1, 6, {255, 46, 2, 0, 0, 0, 0, 0, 0}, {255, 205, 135, 101, 81, 63, 46, 32, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.weightClass << ", " << c.sigmaLow);
    ZRChromaWeightRows weights;
    zrBuildChromaWeightRows(c.weightClass, weights, c.sigmaLow, c.sigmaHigh);
    // Row 0 follows the low sigma, and rows 1 and 2 both follow the high one.
    const Row expected[3] = {c.low, c.high, c.high};
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(Row(weights.rows + 9 * row, weights.rows + 9 * row + 9), expected[row]);
      // Nine knots leave eight steps, so rows are 9 apart in one table and 8 apart in the other.
      // Each step is the drop to the next knot, such as 255 - 224 = 31; a step that disagrees with
      // its knots would bend the interpolated curve.
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(weights.steps[8 * row + k], expected[row][k] - expected[row][k + 1]);
      }
    }
  }
}

// In class 1 the knots lie 2 apart, so even differences give a knot and odd ones the middle of
// two, rounded down: a difference of 1 gives 255 - 31 / 2 = 239.5, returned as 239. The offsets 9
// and 8 select row 1 in the two tables.
TEST(ChromaWeightRows, RangeWeightInterpolatesBetweenKnots) {
  ZRChromaWeightRows weights;
  zrBuildChromaWeightRows1(weights.rows, weights.steps, 1, 4);
  const int expected[] = {255, 239, 224, 195, 166, 144, 123, 112, 101, 93, 86, 79, 72, 65, 59, 52};
  for (int d = 0; d < 16; ++d) {
    EXPECT_EQ(rangeWeight<1>(d, weights.rows + 9, weights.steps + 8), expected[d]) << d;
    // A 10-bit difference loses its two low bits first, so 4d to 4d + 3 all weigh the same as d
    // does at 8 bits.
    for (int low = 0; low < 4; ++low) {
      EXPECT_EQ(rangeWeight16<1>(4 * d + low, weights.rows + 9, weights.steps + 8), expected[d]);
    }
  }
  // The weight is cut to 0 from a difference of 16 on, although the last knot of this row is 46.
  // The zero thus comes from the range check and not from the table.
  EXPECT_EQ(rangeWeight<1>(16, weights.rows + 9, weights.steps + 8), 0);
  EXPECT_EQ(rangeWeight16<1>(64, weights.rows + 9, weights.steps + 8), 0);
  EXPECT_EQ(rangeWeight16<5>(1024, weights.rows + 9, weights.steps + 8), 0);
  EXPECT_EQ(zrChromaWeightRowOf(3), 0);
  EXPECT_EQ(zrChromaWeightRowOf(7), 1);
  EXPECT_EQ(zrChromaWeightRowOf(11), 2);
  EXPECT_EQ(zrChromaWeightRowOf(200), 2);
}

// Collects the span of every part, as the filter's loop would ask for them.
std::vector<ZRSpan> chromaParts(int end, int parts, bool pooled) {
  std::vector<ZRSpan> spans;
  for (int part = 0; part < parts; ++part) {
    // A fresh job for each part is essential: the split reads endRow as the total number of rows
    // and then overwrites it with the end of the part.
    ZRChromaFilterJob job{};
    job.endRow = end;
    zrChromaSplitRows(part, parts, pooled, job);
    spans.push_back({job.firstRow, job.endRow});
  }
  return spans;
}

TEST(ChromaSplit, EvenInlineAndGuidedOnThePool) {
  // Bounds are rounded down to even rows: a third of 100 is 33, which becomes 32, and two thirds
  // is 66.
  EXPECT_EQ(chromaParts(100, 3, false), (std::vector<ZRSpan>{{0, 32}, {32, 66}, {66, 100}}));
  const std::vector<ZRSpan> guided = chromaParts(1000, 32, true);
  // On the pool the parts shrink towards the end. The first eight share 600 rows, 75 each before
  // rounding to even, so they start at 0, 74, 150 and so on. The other groups of eight take 30, 12
  // and 8 rows a part: 600 + 240 + 96 + 64 = 1000.
  const int starts[] = {0, 74, 150, 224, 300, 374, 450, 524, 600};
  for (int part = 0; part < 9; ++part) EXPECT_EQ(guided[part].first, starts[part]) << part;
  for (int part = 8; part < 32; ++part) {
    EXPECT_EQ(guided[part].size(), part < 16 ? 30 : part < 24 ? 12 : 8) << part;
  }
}

TEST(ChromaSplit, PartsTileTheRowsInPairs) {
  for (bool pooled : {false, true}) {
    for (int end : {0, 2, 6, 38, 100, 1124, 3000}) {
      for (int parts : {1, 2, 3, 4, 7, 8, 32, 128}) {
        SCOPED_TRACE(testing::Message() << pooled << ", " << end << " rows, " << parts);
        int next = 0;
        for (const ZRSpan& span : chromaParts(end, parts, pooled)) {
          // With more parts than row pairs some parts get nothing, and where such an empty span
          // lies does not matter. The others must join without gap or overlap. Their bounds must
          // be even because one row of the half-size planes stands for two full rows.
          if (span.empty()) continue;
          EXPECT_EQ(span.first, next);
          EXPECT_EQ(span.first % 2, 0);
          EXPECT_EQ(span.end % 2, 0);
          next = span.end;
        }
        EXPECT_EQ(next, end);
      }
    }
  }
}

// The job of one pass over all rows of the planes, with no mask scale, so that every position reads
// the one mask byte.
ZRChromaFilterJob passJob(int step, int tail, const ZRChromaWeightRows& weights,
                          const TestPlane<uint8_t>& u, const TestPlane<uint8_t>& v,
                          const TestPlane<uint8_t>& guide, const TestPlane<uint8_t>& inU,
                          const TestPlane<uint8_t>& inV, TestPlane<uint8_t>& outU,
                          TestPlane<uint8_t>& outV, const uint8_t* mask) {
  // The job only borrows the planes, the weights and the mask, so all of them must outlive the
  // pass call. The initialisers have to stay in the order in which the struct declares its fields.
  return {.step = step,
          .firstRow = 0,
          .endRow = u.height,
          .guideWidth = guide.width,
          .width = u.width,
          .height = u.height,
          .maskWidth = 0,
          .guideScale = guide.width / u.width,
          .maskScale = 0,
          .tail = tail,
          .weightRows = weights.rows,
          .weightSteps = weights.steps,
          .origU = u.data,
          .origV = v.data,
          .guide = guide.data,
          .inU = inU.data,
          .inV = inV.data,
          .outU = outU.data,
          .outV = outV.data,
          .mask = mask};
}

// The worked examples of the first two passes: one output in a vector group and one in a scalar
// stretch, where the right neighbour is the centre.
TEST(ChromaPasses, WeighNeighboursAsWorkedOutByHand) {
  ZRChromaWeightRows weights;
  zrBuildChromaWeightRows1(weights.rows, weights.steps, 1, 4);
  // Level 1 selects the high-sigma row, where a difference of 10 still weighs 86. In row 0 that
  // weight is 0, and the first pass would leave the centre at 100.
  const uint8_t maskLevelOne = 4;
  const struct {
    int neighbour;
    int inGroup;
    int inTail;
  } cases[] = {{110, 106, 103}, {116, 100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.neighbour);
    // First pass: centres (30, 30) in a group and (60, 30) in the last stretch.
    TestPlane<uint8_t> u(100, 60, uint8_t(c.neighbour)), v(100, 60, 50), guide(100, 60, 50);
    // Outputs have half the size, so these centres land at (15, 15) and (30, 15).
    u.at(30, 30) = u.at(60, 30) = 100;
    TestPlane<uint8_t> outU(50, 30), outV(50, 30);
    ZRChromaFilterJob job = passJob(26, 16, weights, u, v, guide, u, v, outU, outV, &maskLevelOne);
    zrChromaPass1Class1(&job);
    EXPECT_EQ(outU.at(15, 15), c.inGroup);
    EXPECT_EQ(outU.at(30, 15), c.inTail);
    EXPECT_EQ(outV.at(15, 15), 50);
  }
  // Second pass: source 100, first-pass results 102 at the centre and 104 around it.
  TestPlane<uint8_t> u(64, 40, 100), v(64, 40, 50), guide(64, 40, 50);
  TestPlane<uint8_t> halfU(32, 20, 104), halfV(32, 20, 50), outU(32, 20), outV(32, 20);
  halfU.at(8, 10) = halfU.at(2, 10) = 102;
  ZRChromaFilterJob job =
      passJob(8, 8, weights, u, v, guide, halfU, halfV, outU, outV, &maskLevelOne);
  zrChromaPass2Class1(&job);
  // The result lies between the centre's 102 and the surrounding 104, so neither copying the
  // centre nor ignoring it would pass.
  EXPECT_EQ(outU.at(8, 10), 103);
  EXPECT_EQ(outU.at(2, 10), 103);
}

// The third pass, worked by hand with the class-1 rows of strength 0 at mask level 1: source U 100,
// second-pass U 102 at the block and 110 around it, V flat. The centre tap weighs 33 and each
// outer tap 12, so a block in a vector group gives 8,746 / 82 = 107; in the tail the right tap is
// the centre again, 10,792 / 103 = 105. The centre's guide weight is measured too: an output whose
// guide differs from every tap's by 16 or more keeps its source value.
TEST(ChromaPasses, ThirdPassWeighsEachOutputAgainstItsOwnReferences) {
  ZRChromaWeightRows weights;
  zrBuildChromaWeightRows1(weights.rows, weights.steps, 1, 4);
  const uint8_t maskLevelOne = 4;
  TestPlane<uint8_t> u(64, 40, 100), v(64, 40, 50), guide(64, 40, 200);
  TestPlane<uint8_t> halfU(32, 20, 110), halfV(32, 20, 50), outU(64, 40), outV(64, 40);
  // One half-size sample covers a block of 2 x 2 outputs: (10, 10) covers columns and rows 20 to
  // 21, and (27, 10) covers columns 54 to 55.
  halfU.at(10, 10) = halfU.at(27, 10) = 102;
  guide.at(21, 21) = 150;
  ZRChromaFilterJob job =
      passJob(2, 6, weights, u, v, guide, halfU, halfV, outU, outV, &maskLevelOne);
  zrChromaPass3Class1(&job);
  // The source itself enters with weight 1: 33 x 102 + 4 x 12 x 110 + 100 = 8,746, and 33 + 48 + 1
  // = 82. At (21, 21) all the other weights are 0, which leaves the source's 100, while the rest
  // of that block still gives 107.
  const struct {
    int x, y, expected;
  } cases[] = {{20, 20, 107}, {21, 20, 107}, {20, 21, 107}, {21, 21, 100},
               {54, 20, 105}, {55, 20, 105}, {54, 21, 105}, {55, 21, 105}};
  for (const auto& c : cases) {
    EXPECT_EQ(outU.at(c.x, c.y), c.expected) << c.x << ", " << c.y;
    EXPECT_EQ(outV.at(c.x, c.y), 50) << c.x << ", " << c.y;
  }
}

}  // namespace
