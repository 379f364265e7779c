#include "colour_difference.h"

#include <gtest/gtest.h>

namespace {

struct LabPair {
  Lab first;
  Lab second;
  double difference;  // Published to four decimals.
};

// Pairs from the published test data of CIEDE2000: a blue pair near the hue where the rotation
// term peaks, a grey against a colour, a pair far apart in lightness and chroma, a pair one unit
// apart, and a pair of greens close together.
TEST(ColourDifference, MatchesThePublishedPairs) {
  const LabPair pairs[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{50.0, 2.5, 0.0}, {50.0, 3.1736, 0.5854}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const LabPair& pair : pairs) {
    EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.difference, 1e-4);
    EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.difference, 1e-4);
  }
}

// White, black and a full red of sRGB, as their full-range YCbCr samples.
TEST(ColourDifference, ConvertsYCbCrToTheKnownLabColours) {
  const Lab white = labOfYCbCr(255, 128, 128);
  EXPECT_NEAR(white.lightness, 100.0, 0.01);
  EXPECT_NEAR(white.a, 0.0, 0.01);
  EXPECT_NEAR(white.b, 0.0, 0.01);
  const Lab black = labOfYCbCr(0, 128, 128);
  EXPECT_NEAR(black.lightness, 0.0, 0.01);
  // Red 255, 0, 0 is Y 76.245, Cb 84.97, Cr 255.5 (clipped back to red); CIELAB 53.24, 80.09,
  // 67.20.
  const Lab red = labOfYCbCr(76.245, 128 - 0.168736 * 255, 128 + 0.5 * 255);
  EXPECT_NEAR(red.lightness, 53.24, 0.05);
  EXPECT_NEAR(red.a, 80.09, 0.1);
  EXPECT_NEAR(red.b, 67.20, 0.1);
}

}  // namespace
