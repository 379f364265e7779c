/*
 * Tests the banded corner detector on flat, random, hand-drawn and rendered images. findPoints
 * wraps the call and returns the points found, and cellOf works out which of the 8 x 8 cells a
 * point belongs to, so that the share of each cell can be counted. Later tests require identical
 * points for any core count and any scratch contents. The last two go below the detector: they let
 * zrSplitCornerBands fill a job for each part, then run the bands or only check their row ranges
 * and memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "motion/corner_detection.h"
#include "support/pool.h"
#include "support/scene.h"

namespace {

std::vector<ZRPoint2f> findPoints(const TestPlane<>& image, int32_t maxPoints, int32_t cores,
                                  int32_t lowThreshold = 0) {
  // A small request can return more than it asks for: 100 points allow 2 in each of the 64 cells,
  // which makes 128.
  std::vector<ZRPoint2f> points(static_cast<size_t>(std::max(maxPoints, 128)));
  int32_t count = -1;
  EXPECT_EQ(zrFindPoints(&image, points.data(), &count, maxPoints, lowThreshold, nullptr, cores),
            0);
  // Should the count stay at -1, the list becomes empty and the failure is reported without a huge
  // resize.
  points.resize(static_cast<size_t>(std::max(count, 0)));
  return points;
}

TEST(CornerDetection, FlatAndTinyImagesGiveNoPoints) {
  const struct {
    int32_t width, height;
    // A fill of 50 selects a random image, and other values a flat one.
    uint8_t fill;
  } cases[] = {{320, 240, 128}, {320, 240, 0}, {24, 100, 50}, {100, 31, 50}, {25, 32, 50}};
  for (const auto& c : cases) {
    const TestPlane<> image =
        c.fill == 50 ? randomPlane(c.width, c.height, 1) : TestPlane<>(c.width, c.height, c.fill);
    // Cells cover the area inside a 12 pixel border and their height is (height - 24) / 8
    // truncated. Height 31 gives 0 and so no cells, 32 gives 1, and width 24 leaves no columns.
    if (c.width < 25 || c.height < 32 || c.fill != 50) {
      EXPECT_TRUE(findPoints(image, 200, 1).empty()) << c.width << " x " << c.height;
    } else {
      findPoints(image, 200, 1);  // The smallest size with cells: runs without reading outside.
    }
  }
}

int32_t cellOf(const ZRPoint2f& p, int32_t width, int32_t height) {
  // Rows share one truncated height, while each column edge is truncated from its own multiple, so
  // the columns spread over the full width. At 400 x 300 a cell is 47 wide and 34 high, and the
  // point (61, 46) falls in row 1, column 1, cell 9.
  const int32_t cellHeight = static_cast<int32_t>((height - 24) * 0.125f);
  const int32_t row = (static_cast<int32_t>(p.y) - 12) / cellHeight;
  int32_t column = 0;
  // Reported x values lie 2 to the right of the position that decides the cell, hence the
  // subtraction.
  while (column < 7 && static_cast<int32_t>(p.x) - 2 >=
                           12 + static_cast<int32_t>((column + 1) * (width - 24) * 0.125f)) {
    ++column;
  }
  return row * 8 + column;
}

TEST(CornerDetection, CellsKeepAtMostTheirShareAndPointsStayInside) {
  const TestPlane<> image = randomPlane(400, 300, 2);
  const struct {
    int32_t maxPoints, perCell;
  } cases[] = {{800, 12}, {200, 3}, {100, 2}, {1024, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxPoints);
    const std::vector<ZRPoint2f> points = findPoints(image, c.maxPoints, 1);
    // Noise has corners everywhere: nearly every cell fills its share.
    EXPECT_LE(points.size(), 64u * c.perCell);
    EXPECT_GT(points.size(), 48u * c.perCell);
    std::vector<int> perCell(64, 0);
    for (const ZRPoint2f& p : points) {
      // With that offset of 2 removed, x runs from 12 to width - 13, the same margin that y keeps.
      EXPECT_TRUE(p.x >= 14 && p.x <= 400 - 11 && p.y >= 12 && p.y <= 300 - 13)
          << p.x << ", " << p.y;
      ++perCell[cellOf(p, 400, 300)];
    }
    for (int cell = 0; cell < 64; ++cell) EXPECT_LE(perCell[cell], c.perCell) << "cell " << cell;
  }
}

// Four dots of rising contrast in the first cell; with two points per cell the two strongest come
// first, the strongest leading. Cells with fewer candidates keep scan order.
TEST(CornerDetection, FullCellsKeepTheirStrongestCorners) {
  // At 200 x 200 a cell is 22 pixels wide and high, so the four dots around (16, 16) to (26, 26)
  // share the first one and the dot at (120, 120) lies in another.
  TestPlane<> image(200, 200, 100);
  const struct {
    int32_t x, y, level;
  } dots[] = {{16, 16, 130}, {26, 26, 160}, {16, 26, 190}, {26, 16, 220}, {120, 120, 200}};
  for (const auto& dot : dots) {
    image.at(dot.x, dot.y) = static_cast<uint8_t>(dot.level);
  }
  // Asking for 100 points gives the two per cell that the test relies on.
  const std::vector<ZRPoint2f> points = findPoints(image, 100, 1, 1);
  ASSERT_GE(points.size(), 3u);
  const auto near = [](const ZRPoint2f& p, int32_t x, int32_t y) {
    // The dots are 10 apart, so a tolerance of 3 cannot take one for another.
    return std::abs(p.x - static_cast<float>(x)) <= 3 && std::abs(p.y - static_cast<float>(y)) <= 3;
  };
  EXPECT_TRUE(near(points[0], 26, 16)) << points[0].x << ", " << points[0].y;
  EXPECT_TRUE(near(points[1], 16, 26)) << points[1].x << ", " << points[1].y;
  EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                          [&](const ZRPoint2f& p) { return near(p, 120, 120); }));
}

TEST(CornerDetection, PointsDoNotDependOnTheCoreCount) {
  const Texture texture(9);
  const TestPlane<> image = renderFrame(texture, 641, 479, {1, 0, 0, 0, 1, 0}, 2.0f, 1);
  const std::vector<ZRPoint2f> inline1 = findPoints(image, 800, 1);
  std::vector<ZRPoint2f> pooled;
  {
    ScopedPool pool(4);
    pooled = findPoints(image, 800, 4);
  }
  // Three cores again, but after the pool has gone, which covers the path without one.
  const std::vector<ZRPoint2f> threads = findPoints(image, 800, 3);
  ASSERT_EQ(inline1.size(), pooled.size());
  ASSERT_EQ(inline1.size(), threads.size());
  for (size_t i = 0; i < inline1.size(); ++i) {
    EXPECT_TRUE(inline1[i].x == pooled[i].x && inline1[i].y == pooled[i].y) << i;
    EXPECT_TRUE(inline1[i].x == threads[i].x && inline1[i].y == threads[i].y) << i;
  }
}

// The detector must write every value it reads: random leftovers in a reused scratch buffer must
// not change a single point. Widths off the vector width leave unsmoothed columns.
TEST(CornerDetection, ScratchLeftoversDoNotReachThePoints) {
  const Texture texture(4);
  for (const auto& [width, height] : {std::pair{77, 47}, std::pair{645, 751}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const TestPlane<> image = renderFrame(texture, width, height, {1, 0, 0, 0, 1, 0}, 4.0f, 1);
    std::vector<uint8_t> clean(static_cast<size_t>(zrFindPointsScratchSize(width, height)), 0);
    // Only the contents differ between the two buffers. Size, threshold and core count are the
    // same in both calls.
    std::vector<uint8_t> used(clean.size());
    Random random(8);
    for (uint8_t& byte : used) byte = static_cast<uint8_t>(random.bits());
    std::vector<ZRPoint2f> expected(800), found(800);
    int32_t expectedCount = -1, foundCount = -1;
    ASSERT_EQ(zrFindPoints(&image, expected.data(), &expectedCount, 800, 1, clean.data(), 3), 0);
    ASSERT_EQ(zrFindPoints(&image, found.data(), &foundCount, 800, 1, used.data(), 3), 0);
    EXPECT_GT(expectedCount, 0);
    ASSERT_EQ(foundCount, expectedCount);
    for (int32_t i = 0; i < expectedCount; ++i) {
      EXPECT_TRUE(found[i].x == expected[i].x && found[i].y == expected[i].y) << i;
    }
  }
}

// Each response row is computed from the image rows around it alone, so any cut into bands gives
// the same rows: here the parts of one run in turn against the whole image as one band.
TEST(CornerDetection, ResponseRowsDoNotDependOnWhereTheBandsAreCut) {
  const Texture texture(5);
  const int32_t width = 83;
  const int32_t height = 301;
  const TestPlane<> image = renderFrame(texture, width, height, {1, 0, 0, 0, 1, 0}, 3.0f, 1);
  const auto responses = [&](int parts) {
    std::vector<uint8_t> scratch(static_cast<size_t>(zrFindPointsScratchSize(width, height)), 0);
    // The response plane occupies the start of the scratch buffer, and the split chooses where
    // each band's tensor planes go.
    auto* response = reinterpret_cast<int32_t*>(scratch.data());
    for (int part = 0; part < parts; ++part) {
      ZRCornerBandJob job = {width,    height,         height,  0,          100,       0,
                             response, scratch.data(), nullptr, image.data, image.data};
      zrSplitCornerBands(part, parts, true, job);
      zrCornerResponseBand(job);
    }
    // Only rows 4 to height - 10 are compared, since those are the rows the bands are responsible
    // for.
    return std::vector<int32_t>(response + 4 * width, response + (height - 9) * width);
  };
  const std::vector<int32_t> whole = responses(1);
  for (const int parts : {2, 3, 8, 9, 16, 64}) EXPECT_EQ(responses(parts), whole) << parts;
}

// Every response row from 4 to height - 10 belongs to exactly one band, and each band's tensor
// planes fit the scratch, whatever the number of parts.
TEST(CornerDetection, BandsWriteEveryResponseRowOnceInsideTheScratch) {
  for (const int32_t height : {32, 99, 100, 213, 750, 1080, 3000}) {
    for (const int parts : {1, 4, 8, 17, 32, 128}) {
      SCOPED_TRACE(testing::Message() << height << " rows, " << parts << " parts");
      const int32_t width = 40;
      std::vector<int> writes(static_cast<size_t>(height), 0);
      for (int part = 0; part < parts; ++part) {
        ZRCornerBandJob job = {};
        job.width = width;
        job.height = height;
        // With a null scratch base the tensor pointer is numerically its offset in bytes, so it
        // can be compared with the scratch size without allocating anything.
        job.scratch = nullptr;
        zrSplitCornerBands(part, parts, true, job);
        const int32_t rows = job.bandEnd - job.bandStart;
        // With more parts than the rows can feed, some bands come out empty or start past the
        // image, and they have no work to check.
        if (rows < 1 || job.bandStart >= height) continue;
        const auto tensorEnd = reinterpret_cast<uintptr_t>(job.tensor) + uint64_t{8} * width * rows;
        EXPECT_LE(tensorEnd, zrFindPointsScratchSize(width, height));
        // A band writes from its start + 4 to its end - 10, which is 13 rows fewer than it reads.
        // Fourteen rows are therefore the least that yield one, and neighbouring bands must
        // overlap by 13 to leave no gap.
        if (rows < 14) continue;
        for (int32_t r = job.bandStart + 4; r <= job.bandEnd - 10; ++r) ++writes[r];
      }
      // A count of 0 would be a row left unwritten, and 2 would be a row that two parallel bands
      // both write.
      for (int32_t r = 4; r <= height - 10; ++r) EXPECT_EQ(writes[r], 1) << "row " << r;
    }
  }
}

}  // namespace
