#include "masks/connected_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <string>
#include <vector>

#include "base/memory.h"
#include "support/intercept.h"
#include "support/planes.h"

namespace {

// Component numbers by flood fill: -1 for pixels outside every component.
struct Flooded {
  std::vector<int> ids;
  int count = 0;
};

template <class InSet, class Joins>
Flooded flood(int width, int height, bool diagonals, InSet inSet, Joins joins) {
  Flooded out{std::vector<int>(static_cast<size_t>(width) * height, -1), 0};
  for (int start = 0; start < width * height; ++start) {
    if (out.ids[start] >= 0 || !inSet(start % width, start / width)) continue;
    std::queue<int> queue;
    queue.push(start);
    out.ids[start] = out.count;
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop();
      const int x = at % width;
      const int y = at / width;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonals && dx != 0 && dy != 0)) continue;
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int neighbour = ny * width + nx;
          if (out.ids[neighbour] >= 0 || !inSet(nx, ny) || !joins(x, y, nx, ny)) continue;
          out.ids[neighbour] = out.count;
          queue.push(neighbour);
        }
      }
    }
    ++out.count;
  }
  return out;
}

// The holes as the header defines them: 8-connected zero regions off the border, boxes of at most
// w/4 x h/4.
TestPlane<uint8_t> holesFilled(const TestPlane<uint8_t>& mask, uint8_t value) {
  const int w = mask.width;
  const int h = mask.height;
  const Flooded zeros = flood(
      w, h, true, [&](int x, int y) { return mask.at(x, y) == 0; },
      [](int, int, int, int) { return true; });
  TestPlane<uint8_t> out(mask);
  for (int id = 0; id < zeros.count; ++id) {
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int i = 0; i < w * h; ++i) {
      if (zeros.ids[i] != id) continue;
      x0 = std::min(x0, i % w), x1 = std::max(x1, i % w);
      y0 = std::min(y0, i / w), y1 = std::max(y1, i / w);
    }
    if (x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1) continue;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > (w / 4) * (h / 4)) continue;
    for (int i = 0; i < w * h; ++i) {
      if (zeros.ids[i] == id) out.data[i] = value;
    }
  }
  return out;
}

// Rows of '#' (the value 5) and '.' (0) at the top left of a canvas of '#'.
TestPlane<uint8_t> maskFrom(const std::vector<std::string>& rows, int width, int height) {
  return makePlane(width, height, [&](int x, int y) {
    const bool zero = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) &&
                      rows[y][x] == '.';
    return zero ? 0 : 5;
  });
}

// The work area of a width x height mask and no more, one byte off alignment, to show that the size
// covers the tables sized to the mask and the alignment too.
struct WorkArea {
  WorkArea(int width, int height) : bytes{zrHoleFillWorkSize(width, height) + 1, 1} {}
  TestPlane<uint8_t> bytes;
  void* start() { return bytes.data + 1; }
};

TEST(FillHoles, Cases) {
  // On 16 x 16 canvases boxes of up to 16 pixels are filled.
  const struct {
    const char* name;
    std::vector<std::string> rows;
    int size;
    int filled;
    int maxWidth;
    int maxHeight;
  } cases[] = {
      {"ring", {"########", "##..####", "##...###"}, 16, 1, 3, 2},
      {"open to the border", {"##.#####", "##..####", "##...###"}, 16, 0, -1, -1},
      {"corner contact joins", {"######", "#..###", "#..###", "###..#", "###..#"}, 16, 1, 4, 4},
      {"two holes", {"#######", "#.##..#", "#.#####", "#######", "###.###"}, 16, 3, 2, 2},
      {"all zero", {"....", "....", "....", "...."}, 4, 0, -1, -1},
      {"nothing zero", {}, 4, 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlane<uint8_t> mask = maskFrom(c.rows, c.size, c.size);
    const TestPlane<uint8_t> expected = holesFilled(mask, 5);
    WorkArea work(c.size, c.size);
    int maxWidth = 0;
    int maxHeight = 0;
    EXPECT_EQ(zrFillHoles(&mask, 5, work.start(), &maxWidth, &maxHeight), c.filled);
    EXPECT_TRUE(samePixels(mask, expected));
    EXPECT_EQ(maxWidth, c.maxWidth);
    EXPECT_EQ(maxHeight, c.maxHeight);
  }
}

TEST(FillHoles, LargestFilledBoxIsAQuarterEachWay) {
  // 20 x 20: boxes up to 5 x 5 = 25 pixels are filled; a 2 x 13 box of 26 is not.
  for (const auto& [holeWidth, holeHeight, filled] : {std::tuple{5, 5, 1}, {2, 13, 0}}) {
    TestPlane<uint8_t> mask(20, 20, 5);
    for (int y = 3; y < 3 + holeHeight; ++y) {
      for (int x = 3; x < 3 + holeWidth; ++x) mask.at(x, y) = 0;
    }
    WorkArea work(20, 20);
    EXPECT_EQ(zrFillHoles(&mask, 5, work.start(), nullptr, nullptr), filled);
    EXPECT_EQ(mask.at(4, 4), filled ? 5 : 0);
  }
}

TEST(FillHoles, RandomMasksMatchTheFloodFill) {
  uint32_t seed = 3;
  for (const auto& [width, height, density] :
       {std::tuple{40, 30, 55}, {64, 64, 70}, {33, 47, 80}, {9, 200, 60}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    Random random(seed++);
    TestPlane<uint8_t> mask = makePlane(
        width, height, [&](int, int) { return random.between(0, 99) < density ? 16 : 0; });
    const TestPlane<uint8_t> expected = holesFilled(mask, 16);
    WorkArea work(width, height);
    zrFillHoles(&mask, 16, work.start(), nullptr, nullptr);
    EXPECT_TRUE(samePixels(mask, expected));
  }
}

TEST(FillHoles, RowsFullOfRunsFitTheTablesSizedToTheMask) {
  // Zeros in every even column give each row (width + 1) / 2 zero runs, the most it can have, and
  // the mask as many runs as its tables hold. Then four one-pixel holes, each taking one zero from
  // the rows above and below it and cutting its column into more holes: still more runs than
  // width / 2 a row would allow.
  for (const int width : {15, 16}) {
    for (const bool holes : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (holes ? " with holes" : ""));
      const int height = 16;
      const auto closesAHole = [&](int x, int y) {
        return holes && (x == 2 || x == 8) && (y == 1 || y == 3 || y == 7 || y == 9);
      };
      TestPlane<uint8_t> mask = makePlane(
          width, height, [&](int x, int y) { return x % 2 == 0 && !closesAHole(x, y) ? 0 : 5; });
      const TestPlane<uint8_t> expected = holesFilled(mask, 5);
      WorkArea work(width, height);
      LogCapture log;
      EXPECT_GE(zrFillHoles(&mask, 5, work.start(), nullptr, nullptr), holes ? 4 : 0);
      EXPECT_TRUE(samePixels(mask, expected));
      EXPECT_FALSE(log.contains("too many"));
    }
  }
}

TEST(FillHoles, OverflowingRunsFillNothing) {
  // 2,001 zero runs in one row.
  TestPlane<uint8_t> mask =
      makePlane(4003, 3, [](int x, int y) { return y == 1 && x % 2 == 1 ? 0 : 5; });
  const TestPlane<uint8_t> before(mask);
  WorkArea work(mask.width, mask.height);
  LogCapture log;
  EXPECT_EQ(zrFillHoles(&mask, 5, work.start(), nullptr, nullptr), 0);
  EXPECT_TRUE(samePixels(mask, before));
  EXPECT_TRUE(log.contains("no hole filled"));
}

TEST(FillHoles, FullComponentTableFillsTheHolesThatGotOne) {
  // One-pixel zeros at odd (x, y): 410 a row, 102,500 in all. The first 50,000 in raster order get
  // the slots; those in column 819 or row 499 touch the border, so of 121 whole rows and 390 more
  // zeros, 50,000 - 121 are filled. Every later zero stays open.
  const int width = 820;
  const int height = 500;
  TestPlane<uint8_t> mask =
      makePlane(width, height, [](int x, int y) { return x % 2 == 1 && y % 2 == 1 ? 0 : 5; });
  WorkArea work(width, height);
  LogCapture log;
  EXPECT_EQ(zrFillHoles(&mask, 5, work.start(), nullptr, nullptr), 49'879);
  EXPECT_TRUE(log.contains("stay open"));
  int zerosSeen = 0;
  int wrong = 0;
  for (int y = 1; y < height; y += 2) {
    for (int x = 1; x < width; x += 2) {
      const bool slotted = zerosSeen++ < kComponentBlobs;
      const bool hole = slotted && x != width - 1 && y != height - 1;
      wrong += mask.at(x, y) != (hole ? 5 : 0);
    }
  }
  EXPECT_EQ(wrong, 0);
  // Below the capacities the same kind of mask fills every hole.
  TestPlane<uint8_t> fewer = makePlane(300, 300, [](int x, int y) {
    return x % 2 == 1 && y % 2 == 1 && x < 299 && y < 299 ? 0 : 5;
  });
  EXPECT_EQ(zrFillHoles(&fewer, 5, work.start(), nullptr, nullptr), 149 * 149);
}

TEST(Labelling, AFullTableReusesTheLowestEmptiedSlots) {
  // Row 0 opens 3 x 400 one-pixel components, 0 1 2 (x = 0, 2, 4) in each group of six columns;
  // row 1 joins the first two of each group, emptying one slot of each pair. Then single pixels on
  // odd rows from 3 fill the table and run past it: the first of those past it must take the
  // emptied slots from the lowest up, and the rest find none.
  const int width = 2400;
  const int groups = width / 6;
  const int height = 3 + 2 * (kComponentBlobs / (width / 2) + 2);
  const TestPlane<uint8_t> img = makePlane(width, height, [&](int x, int y) {
    if (y == 0) return x % 6 == 0 || x % 6 == 2 || x % 6 == 4 ? 1 : 0;
    if (y == 1) return x % 6 == 1 ? 1 : 0;
    return y >= 3 && y % 2 == 1 && x % 2 == 0 ? 1 : 0;
  });
  ZRBlob* blobs = nullptr;
  ZRRun* runs = nullptr;
  LogCapture log;
  EXPECT_EQ(zrLabelBinaryComponents(&img, &blobs, &runs), kComponentBlobs);
  ASSERT_NE(blobs, nullptr);
  // The pixels that open components after row 1, in raster order.
  std::vector<std::pair<int, int>> late;
  for (int y = 3; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) late.emplace_back(x, y);
  }
  const int direct = kComponentBlobs - 3 * groups;
  std::vector<int> emptied;
  for (int slot = 0; slot < 3 * groups; ++slot) {
    const ZRBlob& blob = blobs[slot];
    if (blob.head && blob.head->y == 0) continue;
    if (!blob.head || blob.head->y >= 2) emptied.push_back(slot);
  }
  ASSERT_EQ(static_cast<int>(emptied.size()), groups);
  for (int i = 0; i < groups; ++i) {
    const ZRBlob& blob = blobs[emptied[i]];
    ASSERT_NE(blob.head, nullptr);
    EXPECT_EQ(blob.head->x0, late[direct + i].first);
    EXPECT_EQ(blob.head->y, late[direct + i].second);
  }
  EXPECT_TRUE(log.contains("some pixels are unlabelled"));
  zrFree(blobs);
  zrFree(runs);
}

TEST(Labelling, BinaryComponentsAreTheEightConnectedSets) {
  Random random(8);
  const TestPlane<uint8_t> img =
      makePlane(50, 40, [&](int, int) { return random.between(0, 99) < 45 ? 1 : 0; });
  ZRBlob* blobs = nullptr;
  ZRRun* runs = nullptr;
  const int32_t slots = zrLabelBinaryComponents(&img, &blobs, &runs);
  ASSERT_NE(blobs, nullptr);
  const Flooded expected = flood(
      50, 40, true, [&](int x, int y) { return img.at(x, y) != 0; },
      [](int, int, int, int) { return true; });
  int components = 0;
  for (int i = 0; i < slots; ++i) {
    if (!blobs[i].head) continue;
    ++components;
    const int id = expected.ids[blobs[i].head->y * 50 + blobs[i].head->x0];
    int pixels = 0;
    for (const ZRRun* run = blobs[i].head; run; run = run->next) {
      EXPECT_EQ(run->blob, &blobs[i]);
      for (int x = run->x0; x <= run->x1; ++x) {
        EXPECT_EQ(expected.ids[run->y * 50 + x], id);
        EXPECT_GE(x, blobs[i].x0);
        EXPECT_LE(x, blobs[i].x1);
        ++pixels;
      }
    }
    EXPECT_EQ(pixels, std::count(expected.ids.begin(), expected.ids.end(), id));
  }
  EXPECT_EQ(components, expected.count);
  zrFree(blobs);
  zrFree(runs);
}

TEST(Labelling, ToleranceSplitsRunsAndComponents) {
  // Row 0: 10 12 | 30 31 | (0) | 5; row 1 joins 12 and 31 only where the ranges come close.
  const TestPlane<uint8_t> img(6, 2,
                               {10, 12, 30, 31, 0, 5,  //
                                11, 40, 33, 0, 0, 0});
  ZRBlob* blobs = nullptr;
  ZRRangeRun* runs = nullptr;
  const int32_t slots = zrLabelGrayComponents(&img, &blobs, &runs, 3);
  ASSERT_NE(runs, nullptr);
  // Runs: [10 12], [30 31], [5], then [11], [40], [33]. 11 joins the first, 33 the second, 40 none.
  EXPECT_EQ(runs[0].x1, 1);
  EXPECT_EQ(runs[1].minimum, 30);
  EXPECT_EQ(runs[1].maximum, 31);
  EXPECT_EQ(runs[1].count, 2);
  EXPECT_EQ(runs[3].blob, runs[0].blob);
  EXPECT_EQ(runs[5].blob, runs[1].blob);
  EXPECT_NE(runs[4].blob, runs[1].blob);
  EXPECT_EQ(slots, 4);
  zrFree(blobs);
  zrFree(runs);

  // 16-bit samples are signed: -999 (and values within the tolerance of it) are missing.
  const TestPlane<uint16_t> img16(4, 1,
                                  {static_cast<uint16_t>(-999), static_cast<uint16_t>(-997),
                                   static_cast<uint16_t>(-5), static_cast<uint16_t>(-4)});
  EXPECT_EQ(zrLabelGray16Components(&img16, &blobs, &runs, 2), 1);
  EXPECT_EQ(runs[0].x0, 2);
  EXPECT_EQ(runs[0].minimum, -5);
  EXPECT_EQ(runs[0].maximum, -4);
  zrFree(blobs);
  zrFree(runs);
}

TEST(Labelling, StatsOfABarAndOfALargeSquare) {
  TestPlane<uint8_t> mask(12, 6), labels(12, 6, 99);
  for (int y = 2; y <= 4; ++y) {
    for (int x = 1; x <= 9; ++x) mask.at(x, y) = static_cast<uint8_t>(x);
  }
  mask.at(11, 0) = 7;
  std::vector<ZRBlobStats> stats(kComponentBlobs);
  ASSERT_EQ(zrLabelComponentStats(&mask, &labels, stats.data(), 0), 2);
  // The second record is the bar: dx -4..4 gives a = 180 / 27 + 1/12 = 6.75, the truncated rows
  // give c = 0, so major = trunc(2 sqrt 2 x sqrt 13.5) = 10 and minor = 0.
  const ZRBlobStats& bar = stats[1];
  EXPECT_EQ(stats[0].pixelCount, 1);
  EXPECT_EQ((std::array{bar.x0, bar.y0, bar.x1, bar.y1}), (std::array{1, 2, 9, 4}));
  EXPECT_EQ(bar.pixelCount, 27);
  EXPECT_EQ(bar.boxArea, 27);
  EXPECT_EQ(bar.valueSum, 135u);
  EXPECT_EQ(bar.meanValue, 5);
  EXPECT_EQ(bar.majorAxis, 10);
  EXPECT_EQ(bar.minorAxis, 0);
  EXPECT_FLOAT_EQ(bar.eccentricity, 1.0f);
  EXPECT_EQ(bar.label, 2);
  EXPECT_EQ(labels.at(5, 3), 2);
  EXPECT_EQ(labels.at(11, 0), 1);
  EXPECT_EQ(labels.at(0, 0), 0);

  // A square whose moments pass 2^31: both axes are 2 sqrt 2 x sqrt(2 x side^2 / 12).
  TestPlane<uint8_t> square(1200, 1200, 1), squareLabels(1200, 1200);
  ASSERT_EQ(zrLabelComponentStats(&square, &squareLabels, stats.data(), 0), 1);
  const double axis = 2.0 * std::sqrt(2.0) * std::sqrt(2.0 * 1200.0 * 1200.0 / 12.0);
  EXPECT_NEAR(stats[0].majorAxis, axis, 1.5);
  EXPECT_NEAR(stats[0].minorAxis, axis, 1.5);
  EXPECT_EQ(stats[0].valueSum, 1200u * 1200u);
}

TEST(Labelling, PaintsComponentsThatTouchTheScaledTarget) {
  TestPlane<uint8_t> mask(8, 8), target(4, 4);
  for (int x = 0; x < 3; ++x) mask.at(x, 0) = 1;  // Touched below.
  for (int x = 5; x < 8; ++x) mask.at(x, 6) = 1;  // Untouched.
  target.at(1, 0) = 9;
  zrPaintTouchedComponents(&target, &mask);
  // Half scale: every second pixel of a run is looked at, so pixels 0 and 2 give 0 and 1.
  EXPECT_EQ(target.at(0, 0), 255);
  EXPECT_EQ(target.at(1, 0), 255);
  EXPECT_EQ(target.at(2, 3), 0);
  EXPECT_EQ(target.at(3, 3), 0);
}

TEST(Labelling, PerComponentOperations) {
  TestPlane<uint8_t> mask(6, 4);
  for (const auto& [x, y] : {std::pair{1, 0}, {2, 0}, {2, 1}, {3, 2}}) mask.at(x, y) = 1;
  ZRBlob* blobs = nullptr;
  ZRRun* runs = nullptr;
  ASSERT_EQ(zrLabelBinaryComponents(&mask, &blobs, &runs), 1);
  const ZRBlob* blob = &blobs[0];
  TestPlane<uint8_t> a = makePlane(6, 4, [](int x, int y) { return x + 10 * y; });
  TestPlane<uint8_t> b(6, 4, 6);
  const ZRGrayImage* pair[] = {&a, &b};
  float sums[2];
  zrBlobSumImages(pair, blob, 2, sums);
  EXPECT_FLOAT_EQ(sums[0], 1 + 2 + 12 + 23);
  EXPECT_FLOAT_EQ(sums[1], 24);

  zrBlobScaleBy51(&a, &b, blob);  // 6 x 51 saturates.
  EXPECT_EQ(a.at(2, 1), 255);
  EXPECT_EQ(a.at(0, 0), 0);
  zrBlobClear(&a, 0, blob);
  EXPECT_EQ(a.at(3, 2), 0);
  zrBlobMax(&a, &b, blob);
  EXPECT_EQ(a.at(1, 0), 6);
  b.at(1, 0) = 2;
  zrBlobCopy(&a, &b, blob);
  EXPECT_EQ(a.at(1, 0), 2);
  ZRGrayImage* both[] = {&a, &b};
  zrBlobOneHot(both, blob, 2, 0, 1);
  EXPECT_EQ(a.at(2, 0), 0);
  EXPECT_EQ(b.at(2, 0), 60);
  EXPECT_EQ(b.at(0, 0), 6);

  // Half size: rows 0 and 2 are even; row 0's run 1..2 maps to pixels 0..1 of row 0, row 2's
  // pixel 3 to pixel 1 of row 1.
  TestPlane<uint8_t> half(3, 2, 10);
  float sum = 0.0f;
  float inverse = 0.0f;
  zrBlobHalfSum(&half, blob, &sum, &inverse);
  EXPECT_FLOAT_EQ(sum, 30);
  EXPECT_FLOAT_EQ(inverse, 3 * 245);
  zrBlobHalfSet(&half, blob, 1);
  EXPECT_EQ(half.values(), (std::vector<uint8_t>{1, 1, 10, 10, 1, 10}));
  zrFree(blobs);
  zrFree(runs);
}

TEST(TwoPassLabelling, LabelsAreTheFourConnectedSets) {
  // Diagonal contact does not join.
  const TestPlane<uint8_t> diagonal(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  TestPlane<int32_t> labels(3, 3);
  uint32_t* counts = nullptr;
  EXPECT_EQ(zrTwoPass4ConnectedComponentsGray(&diagonal, &labels, &counts, 0, nullptr), 3);
  EXPECT_EQ(labels.values(), (std::vector<int32_t>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  zrFree(counts);

  // Random images of few values: two pixels share a label exactly when the flood fill joins
  // them, and the counts are the sizes. A comb of many teeth joining late needs every
  // equivalence kept.
  uint32_t seed = 5;
  for (const auto& [width, height, tolerance] : {std::tuple{30, 20, 1}, {41, 33, 0}, {64, 9, 2}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    Random random(seed++);
    const TestPlane<uint8_t> img = makePlane(width, height, [&](int x, int y) {
      if (y == height - 1 || x % 3 == 0) return 4;
      return random.between(0, 5);
    });
    const Flooded expected = flood(
        width, height, false, [&](int x, int y) { return img.at(x, y) != 0; },
        [&](int x, int y, int nx, int ny) {
          return std::abs(img.at(x, y) - img.at(nx, ny)) <= tolerance;
        });
    TestPlane<int32_t> result(width, height);
    std::vector<uint32_t> work(3 * (static_cast<size_t>(width) * height + 1));
    const int32_t provisional =
        zrTwoPass4ConnectedComponentsGray(&img, &result, &counts, tolerance, work.data());
    ASSERT_EQ(counts, work.data() + width * height + 1);
    std::vector<int> labelOf(expected.count, -1);
    for (int i = 0; i < width * height; ++i) {
      if (expected.ids[i] < 0) {
        ASSERT_EQ(result.data[i], 0);
        continue;
      }
      ASSERT_GE(result.data[i], 1);
      ASSERT_LE(result.data[i], provisional);
      if (labelOf[expected.ids[i]] < 0) labelOf[expected.ids[i]] = result.data[i];
      ASSERT_EQ(result.data[i], labelOf[expected.ids[i]]) << i % width << ", " << i / width;
    }
    for (int id = 0; id < expected.count; ++id) {
      EXPECT_EQ(counts[labelOf[id]], std::count(expected.ids.begin(), expected.ids.end(), id));
    }
  }
}

TEST(Labelling, AllocationFailuresHandBackNothing) {
  const TestPlane<uint8_t> img = randomPlane(20, 10, 2, 0, 2);
  TestPlane<uint8_t> labels(20, 10, 7);
  TestPlane<int32_t> intLabels(20, 10, 7);
  std::vector<ZRBlobStats> stats(kComponentBlobs);
  refuseEachAllocation([&](const AllocationWatch& watch) {
    ZRBlob* blobs = nullptr;
    ZRRun* runs = nullptr;
    const int32_t slots = zrLabelBinaryComponents(&img, &blobs, &runs);
    EXPECT_EQ(blobs == nullptr, watch.refusedAny());
    EXPECT_EQ(slots == 0, watch.refusedAny());
    zrFree(blobs);
    zrFree(runs);
  });
  refuseEachAllocation([&](const AllocationWatch& watch) {
    uint32_t* counts = nullptr;
    TestPlane<int32_t> attempt(intLabels);
    zrTwoPass4ConnectedComponentsGray(&img, &attempt, &counts, 0, nullptr);
    EXPECT_EQ(counts == nullptr, watch.refusedAny());
    if (watch.refusedAny()) {
      EXPECT_TRUE(samePixels(attempt, intLabels));
    }
    zrFree(counts);
  });
  refuseEachAllocation([&](const AllocationWatch& watch) {
    TestPlane<uint8_t> attempt(labels);
    const int32_t records = zrLabelComponentStats(&img, &attempt, stats.data(), 0);
    if (watch.refusedAny()) {
      EXPECT_EQ(records, 0);
      EXPECT_TRUE(samePixels(attempt, labels));
    }
  });
}

}  // namespace
