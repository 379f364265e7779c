// The made-up burst that the quality tests, the benchmark and the sample host merge.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "synthetic_burst.h"

namespace {

// Bands of row pairs, drawn from the last to the first, give the bytes of the frame drawn whole,
// and write nothing past it: each band's noise starts where the rows above it would have left the
// generator, luma and chroma apart. The sizes cross the points looked up at once (128 pixels)
// and leave a short last band.
TEST(SyntheticBurst, BandsDrawnInAnyOrderMakeTheWholeFrame) {
  struct Case {
    int width, height, bandPairs;
    int noisy;
  };
  const Case cases[] = {{960, 720, 7, 1}, {322, 242, 1, 1}, {258, 10, 2, 1},
                        {2, 2, 1, 1},     {4, 1000, 3, 1},  {400, 60, 4, 0}};
  constexpr size_t kGuard = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SyntheticBurst burst = syntheticBurstDefaults(c.width, c.height);
    burst.unevenPatches = 1;
    const size_t bytes = syntheticFrameBytes(&burst);
    for (int index : {0, 3}) {
      const SyntheticPose pose = syntheticPose(&burst, index);
      std::vector<uint8_t> whole(bytes);
      syntheticDrawFrame(&burst, pose, c.noisy, index, whole.data());
      std::vector<uint8_t> banded(bytes + kGuard, 0xA5);
      const int pairs = c.height / 2;
      for (int first = (pairs - 1) / c.bandPairs * c.bandPairs; first >= 0; first -= c.bandPairs) {
        syntheticDrawRowPairs(&burst, pose, c.noisy, index, first, first + c.bandPairs,
                              banded.data());
      }
      EXPECT_EQ(std::vector<uint8_t>(banded.begin(), banded.begin() + bytes), whole);
      EXPECT_EQ(std::vector<uint8_t>(banded.begin() + bytes, banded.end()),
                std::vector<uint8_t>(kGuard, 0xA5));
    }
  }
}

}  // namespace
