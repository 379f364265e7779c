/*
 * Pins the exact row ranges that the even and guided splitters give each part, with bounds on even
 * rows so that a pair of rows is never divided. The helper collects the spans of all parts in
 * order, which lets one comparison show gaps and overlaps too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/row_pair_split.h"

namespace {

template <class Share>
std::vector<ZRSpan> shares(int parts, Share share) {
  std::vector<ZRSpan> spans;
  for (int part = 0; part < parts; ++part) spans.push_back(share(part));
  return spans;
}

TEST(RowPairSplit, EvenSharesRoundTheirBoundsDownToEven) {
  // The bounds 33 and 66 of three equal shares become 32 and 66.
  EXPECT_EQ(shares(3,
                   [](int part) {
                     return zrEvenPairShare(part, 3, {0, 100}, 100);
                   }),
            (std::vector<ZRSpan>{{0, 32}, {32, 66}, {66, 100}}));
  // An odd end, made even for the last part by the caller.
  EXPECT_EQ(shares(2,
                   [](int part) {
                     return zrEvenPairShare(part, 2, {0, 9}, zrEvenFloor(9));
                   }),
            (std::vector<ZRSpan>{{0, 4}, {4, 8}}));
  // A part number below 0 gets an empty span.
  EXPECT_EQ(zrEvenPairShare(-1, 2, {0, 9}, 8), (ZRSpan{0, 0}));
}

// Each quarter of the parts takes 60% of the rows still left, and the last quarter takes the rest:
// 600, 240, 96 and 64 of 1000.
TEST(RowPairSplit, GuidedSharesFrontLoadTheRows) {
  EXPECT_EQ(shares(8,
                   [](int part) {
                     return zrGuidedPairShare(part, 8, {0, 1000}, 1000);
                   }),
            (std::vector<ZRSpan>{{0, 300},
                                 {300, 600},
                                 {600, 720},
                                 {720, 840},
                                 {840, 888},
                                 {888, 936},
                                 {936, 968},
                                 {968, 1000}}));
  const auto of32 = shares(32, [](int part) {
    return zrGuidedPairShare(part, 32, {0, 1000}, 1000);
  });
  // Eight parts share 600 rows, 75 each, so odd bounds such as 75 and 225 drop to 74 and 224.
  const int starts[] = {0, 74, 150, 224, 300, 374, 450, 524, 600};
  for (int part = 0; part < 9; ++part) EXPECT_EQ(of32[part].first, starts[part]) << part;
  for (int part = 8; part < 32; ++part) {
    EXPECT_EQ(of32[part].size(), part < 16 ? 30 : part < 24 ? 12 : 8) << part;
  }
}

}  // namespace
