// Whole bursts of a made-up hand-held scene: 5 frames, noise of standard deviation 8, shake of
// 0.4 % of the width with a little roll, a ball that crosses the picture. The output is slightly
// zoomed to hide the burst's motion, so the clean scene, as the base frame saw it, is first
// registered to the output; every figure below compares the output with that clean picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lumenstack.h"
#include "synthetic_burst.h"

namespace {

constexpr int32_t kWidth = 960, kHeight = 720, kNV21 = 8;

struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> nv21;
  double luma(double x, double y) const { return bilinear(x, y, 0, 1, width, 0); }
  // Chroma in luma coordinates; channel 0 is V, 1 is U.
  double chroma(double x, double y, int32_t channel) const {
    return bilinear(x / 2 - 0.25, y / 2 - 0.25, size_t(width) * height + channel, 2, width / 2, 1);
  }

 private:
  double bilinear(double x, double y, size_t start, int32_t step, int32_t w,
                  int32_t chromaRows) const {
    const int32_t h = chromaRows ? height / 2 : height;
    x = std::clamp(x, 0.0, w - 1.001);
    y = std::clamp(y, 0.0, h - 1.001);
    const int32_t x0 = int32_t(x), y0 = int32_t(y);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int32_t xi, int32_t yi) {
      return double(nv21[start + size_t(yi) * width + size_t(xi) * step]);
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  }
};

struct Strengths {
  int32_t noiseReduction = 3, colorNoiseReduction = 5, deghosting = 60;
};

struct BurstResult {
  int32_t merged = -1;
  int32_t base = -1;
  Picture output;
  std::vector<Picture> frames;  // As the host added them.
};

Picture drawFrame(const SyntheticBurst& burst, SyntheticPose pose, bool noisy, int32_t index) {
  Picture p;
  p.width = burst.width;
  p.height = burst.height;
  p.nv21.resize(syntheticFrameBytes(&burst));
  syntheticDrawFrame(&burst, pose, noisy, index, p.nv21.data());
  return p;
}

std::vector<Picture> drawBurst(const SyntheticBurst& burst) {
  std::vector<Picture> frames;
  for (int32_t i = 0; i < burst.frames; ++i) {
    frames.push_back(drawFrame(burst, syntheticPose(&burst, i), true, i));
  }
  return frames;
}

enum class Intake { kInPlace, kCopied };

// Runs frames through an engine of ISO 100 with the other strengths 0. Copied intake leaves the
// host's frames in `hostFrames`, which must come out as they went in.
BurstResult runBurst(std::vector<Picture> frames, Strengths s, Intake intake = Intake::kInPlace,
                     std::vector<Picture>* hostFrames = nullptr) {
  BurstResult r;
  r.frames = frames;
  const int32_t w = frames[0].width, h = frames[0].height;
  ZRLumenstackEngine* engine = nullptr;
  EXPECT_EQ(ZRInitializeLumenstackWithCores(int32_t(frames.size()), kNV21, w, h, 0, 0, 1.0f, w, h,
                                            0, 0, -1, -1, -1, -1, -1, -1, 4, 0, &engine),
            0);
  if (!engine) return r;
  r.output.width = ZRLumenstack_GetOuputWidth(engine);
  r.output.height = ZRLumenstack_GetOuputHeight(engine);
  r.output.nv21.assign(size_t(r.output.width) * r.output.height * 3 / 2, 0);
  ZRLumenstack_AddOutputBuffer(r.output.nv21.data(), engine);
  for (Picture& f : frames) {
    EXPECT_EQ(intake == Intake::kCopied ? ZRLumenstack_AddFrameAndAllocate(f.nv21.data(), engine)
                                        : ZRLumenstack_AddFrame(f.nv21.data(), engine),
              0);
  }
  r.merged = ZRLumenstack_Process_phase1(s.deghosting, nullptr, 0.85f, nullptr, 0, 0.0f, engine);
  EXPECT_EQ(ZRLumenstack_Process_phase2(s.noiseReduction, s.colorNoiseReduction, 0, 0, 100, 1.0f, 0,
                                        0, 0, s.deghosting, 0, 0, engine),
            0);
  r.base = ZRLumenstack_GetBaseFrameIndex(engine);
  ZRReleaseLumenstack(&engine);
  if (hostFrames) *hostFrames = std::move(frames);
  return r;
}

// Output pixel (x, y) shows base-frame point (centre + (x - centre) / scale + offset).
struct Registration {
  double scale = 1, offsetX = 0, offsetY = 0;
  double inX(double x, int32_t w) const { return w / 2.0 + (x - w / 2.0) / scale + offsetX; }
  double inY(double y, int32_t h) const { return h / 2.0 + (y - h / 2.0) / scale + offsetY; }
};

double misfit(const Picture& out, const Picture& clean, const Registration& g) {
  double sum = 0;
  for (int32_t y = out.height / 8; y < out.height * 7 / 8; y += 6) {
    for (int32_t x = out.width / 8; x < out.width * 7 / 8; x += 6) {
      sum += std::abs(out.luma(x, y) - clean.luma(g.inX(x, out.width), g.inY(y, out.height)));
    }
  }
  return sum;
}

// A coarse-to-fine search for the zoom and shift that fit the clean base frame to the output.
Registration registerTo(const Picture& out, const Picture& clean) {
  Registration best;
  double bestMisfit = misfit(out, clean, best);
  const auto tryAround = [&](double scaleStep, int32_t scaleSteps, double shiftStep,
                             int32_t shiftSteps) {
    const Registration centre = best;
    for (int32_t s = -scaleSteps; s <= scaleSteps; ++s) {
      for (int32_t dy = -shiftSteps; dy <= shiftSteps; ++dy) {
        for (int32_t dx = -shiftSteps; dx <= shiftSteps; ++dx) {
          const Registration g{centre.scale + s * scaleStep, centre.offsetX + dx * shiftStep,
                               centre.offsetY + dy * shiftStep};
          const double m = misfit(out, clean, g);
          if (m < bestMisfit) bestMisfit = m, best = g;
        }
      }
    }
  };
  tryAround(0.005, 0, 1.0, 0);
  for (int32_t s = 0; s <= 30; ++s) {
    const Registration g{1.0 + 0.005 * s, 0, 0};
    const double m = misfit(out, clean, g);
    if (m < bestMisfit) bestMisfit = m, best = g;
  }
  tryAround(0.0, 0, 1.0, 6);
  tryAround(0.001, 4, 0.25, 3);
  tryAround(0.0002, 4, 0.1, 2);
  return best;
}

// What kind of place an output pixel shows, from the clean picture around it.
enum class Place { kFlat, kEdge, kOther };

struct Comparison {
  const Picture& picture;
  const Picture& clean;
  Registration g;  // Identity for a frame compared with its own clean copy.

  double cleanLuma(double x, double y) const {
    return clean.luma(g.inX(x, picture.width), g.inY(y, picture.height));
  }
  double cleanChroma(double x, double y, int32_t c) const {
    return clean.chroma(g.inX(x, picture.width), g.inY(y, picture.height), c);
  }

  Place placeOf(int32_t x, int32_t y) const {
    double low = 255, high = 0, lowC = 255, highC = 0;
    for (int32_t dy = -5; dy <= 5; dy += 5) {
      for (int32_t dx = -5; dx <= 5; dx += 5) {
        const double v = cleanLuma(x + dx, y + dy);
        low = std::min(low, v), high = std::max(high, v);
        for (int32_t c = 0; c < 2; ++c) {
          const double cv = cleanChroma(x + dx, y + dy, c);
          lowC = std::min(lowC, cv), highC = std::max(highC, cv);
        }
      }
    }
    if (high - low < 1.5 && highC - lowC < 1.5) return Place::kFlat;
    const double gx = cleanLuma(x + 1, y) - cleanLuma(x - 1, y);
    const double gy = cleanLuma(x, y + 1) - cleanLuma(x, y - 1);
    return std::hypot(gx, gy) > 60 ? Place::kEdge : Place::kOther;
  }

  // Standard deviation of the difference from the clean picture over `place`, within `keep`; in
  // luma, and in both chroma channels together.
  void noise(Place place, const std::function<bool(int32_t, int32_t)>& keep, double* luma,
             double* chroma) const {
    double sum[2] = {0, 0}, squares[2] = {0, 0};
    int64_t count[2] = {0, 0};
    for (int32_t y = 16; y < picture.height - 16; y += 2) {
      for (int32_t x = 16; x < picture.width - 16; x += 2) {
        if (!keep(x, y) || placeOf(x, y) != place) continue;
        const double d = picture.luma(x, y) - cleanLuma(x, y);
        sum[0] += d, squares[0] += d * d, ++count[0];
        if (x % 4 == 0 && y % 4 == 0) {
          for (int32_t c = 0; c < 2; ++c) {
            const double dc = picture.chroma(x, y, c) - cleanChroma(x, y, c);
            sum[1] += dc, squares[1] += dc * dc, ++count[1];
          }
        }
      }
    }
    const auto deviation = [&](int32_t k) {
      const double mean = sum[k] / double(count[k]);
      return std::sqrt(squares[k] / double(count[k]) - mean * mean);
    };
    *luma = count[0] ? deviation(0) : NAN;
    *chroma = count[1] ? deviation(1) : NAN;
  }

  // Mean absolute luma difference from the clean picture over the pixels that `keep` takes.
  double meanError(const std::function<bool(int32_t, int32_t)>& keep) const {
    return meanOver(
        keep, [&](int32_t x, int32_t y) { return std::abs(picture.luma(x, y) - cleanLuma(x, y)); });
  }

  // The same for the chroma, both channels together.
  double meanChromaError(const std::function<bool(int32_t, int32_t)>& keep) const {
    return meanOver(keep, [&](int32_t x, int32_t y) {
      return (std::abs(picture.chroma(x, y, 0) - cleanChroma(x, y, 0)) +
              std::abs(picture.chroma(x, y, 1) - cleanChroma(x, y, 1))) /
             2;
    });
  }

 private:
  double meanOver(const std::function<bool(int32_t, int32_t)>& keep,
                  const std::function<double(int32_t, int32_t)>& error) const {
    double sum = 0;
    int64_t count = 0;
    for (int32_t y = 16; y < picture.height - 16; ++y) {
      for (int32_t x = 16; x < picture.width - 16; ++x) {
        if (!keep(x, y)) continue;
        sum += error(x, y);
        ++count;
      }
    }
    return count ? sum / double(count) : NAN;
  }
};

// The band of rows that the ball crosses, in a picture of `height` rows, with room for the shake.
bool inBallBand(int32_t y, int32_t height) { return y > height * 0.53 && y < height * 0.71; }

class WholeBurst : public ::testing::Test {
 protected:
  void SetUp() override {
    burst_ = syntheticBurstDefaults(kWidth, kHeight);
    frames_ = drawBurst(burst_);
  }

  Picture cleanBase(int32_t base) const {
    return drawFrame(burst_, syntheticPose(&burst_, base), false, base);
  }

  SyntheticBurst burst_;
  std::vector<Picture> frames_;
};

const auto kAwayFromBall = [](int32_t, int32_t y) { return !inBallBand(y, kHeight); };

// The noise of flat areas away from the ball, in the base frame and in the output.
struct FlatNoise {
  double lumaBefore, chromaBefore, lumaAfter, chromaAfter;
};

FlatNoise flatNoise(const BurstResult& r, const Picture& clean) {
  FlatNoise n;
  const Comparison before{r.frames[r.base], clean, {}};
  const Comparison after{r.output, clean, registerTo(r.output, clean)};
  before.noise(Place::kFlat, kAwayFromBall, &n.lumaBefore, &n.chromaBefore);
  after.noise(Place::kFlat, kAwayFromBall, &n.lumaAfter, &n.chromaAfter);
  ::testing::Test::RecordProperty(
      "luma_noise", std::to_string(n.lumaBefore) + " -> " + std::to_string(n.lumaAfter));
  ::testing::Test::RecordProperty(
      "chroma_noise", std::to_string(n.chromaBefore) + " -> " + std::to_string(n.chromaAfter));
  return n;
}

TEST_F(WholeBurst, MergesAllFramesAndHalvesTheNoiseOfFlatAreas) {
  const BurstResult r = runBurst(frames_, Strengths{});
  ASSERT_EQ(r.merged, 5);
  const FlatNoise n = flatNoise(r, cleanBase(r.base));
  EXPECT_NEAR(n.lumaBefore, 8.0, 0.5);
  EXPECT_LE(n.lumaAfter, n.lumaBefore / 2) << "luma " << n.lumaBefore << " -> " << n.lumaAfter;
  EXPECT_LE(n.chromaAfter, n.chromaBefore / 2)
      << "chroma " << n.chromaBefore << " -> " << n.chromaAfter;
}

TEST_F(WholeBurst, TheMergeAloneLowersTheNoise) {
  Strengths noFilters;
  noFilters.noiseReduction = 0;
  noFilters.colorNoiseReduction = 0;
  const BurstResult r = runBurst(frames_, noFilters);
  ASSERT_EQ(r.merged, 5);
  const FlatNoise n = flatNoise(r, cleanBase(r.base));
  // Five frames averaged alike would give 1 / sqrt(5) = 0.45 of the noise.
  EXPECT_LE(n.lumaAfter, 0.7 * n.lumaBefore) << "luma " << n.lumaBefore << " -> " << n.lumaAfter;
  EXPECT_LE(n.chromaAfter, 0.7 * n.chromaBefore)
      << "chroma " << n.chromaBefore << " -> " << n.chromaAfter;
}

// A doubled edge differs from the clean one by far more than noise; seams show as larger errors
// along the lines between the 4 x 4 blocks than beside them.
TEST_F(WholeBurst, EdgesStaySingleAndBlocksMeetWithoutSeams) {
  const BurstResult r = runBurst(frames_, Strengths{});
  ASSERT_GE(r.merged, 4);
  const Picture clean = cleanBase(r.base);
  const Comparison before{r.frames[r.base], clean, {}};
  const Comparison after{r.output, clean, registerTo(r.output, clean)};
  const auto edges = [&](const Comparison& c) {
    return [&c](int32_t x, int32_t y) {
      return !inBallBand(y, kHeight) && c.placeOf(x, y) == Place::kEdge;
    };
  };
  const double edgeBefore = before.meanError(edges(before));
  const double edgeAfter = after.meanError(edges(after));
  // The base frame alone through the same engine: the resampling and the filters soften its
  // edges as much, but nothing can double them.
  const BurstResult alone = runBurst({r.frames[r.base]}, Strengths{});
  ASSERT_EQ(alone.merged, 1);
  const Comparison single{alone.output, clean, registerTo(alone.output, clean)};
  const double edgeSingle = single.meanError(edges(single));
  // The frames averaged as they came, without alignment: every edge doubled by the shake.
  Picture unaligned = r.frames[0];
  for (size_t i = 0; i < unaligned.nv21.size(); ++i) {
    int32_t sum = 0;
    for (const Picture& f : r.frames) sum += f.nv21[i];
    unaligned.nv21[i] = uint8_t((sum + 2) / 5);
  }
  const Comparison doubled{unaligned, clean, {}};
  const double edgeDoubled = doubled.meanError(edges(doubled));
  RecordProperty("edge_error", std::to_string(edgeAfter) + " (alone " + std::to_string(edgeSingle) +
                                   ", unaligned " + std::to_string(edgeDoubled) + ")");
  EXPECT_LE(edgeAfter, 1.2 * edgeSingle + 1.0)
      << "error at edges: base frame " << edgeBefore << ", base frame alone through the engine "
      << edgeSingle << ", unaligned mean " << edgeDoubled << ", output " << edgeAfter;
  EXPECT_LT(edgeAfter, edgeDoubled / 2);

  const auto nearBlockLine = [](int32_t v, int32_t size) {
    for (int32_t k = 1; k < 4; ++k) {
      if (std::abs(v - k * size / 4) <= 3) return true;
    }
    return false;
  };
  const double onLines = after.meanError([&](int32_t x, int32_t y) {
    return !inBallBand(y, kHeight) && (nearBlockLine(x, kWidth) || nearBlockLine(y, kHeight));
  });
  const double elsewhere = after.meanError([&](int32_t x, int32_t y) {
    return !inBallBand(y, kHeight) && !nearBlockLine(x, kWidth) && !nearBlockLine(y, kHeight);
  });
  RecordProperty("block_lines", std::to_string(onLines) + " vs " + std::to_string(elsewhere));
  EXPECT_LE(onLines, 1.25 * elsewhere + 0.5)
      << "on block lines " << onLines << ", elsewhere " << elsewhere;
}

// The ball of every frame, drawn into the base frame's view without noise, and the output compared
// with the clean picture deep inside each (its outline blurs a little in every frame). Returns the
// luma and the chroma error for each frame's ball.
struct BallErrors {
  std::vector<double> luma, chroma;
  std::vector<bool> apart;  // The ball lies clear of where the base frame has it.
};

// One set of errors for each selection, which picks the ball's pixels by how far its luma lies from
// its background's there.
using BallSelection = std::function<bool(double lumaContrast)>;
std::vector<BallErrors> ballErrorsBy(const SyntheticBurst& burst, const BurstResult& r,
                                     const std::vector<BallSelection>& selections) {
  std::vector<BallErrors> errors(selections.size());
  const Picture clean = drawFrame(burst, syntheticPose(&burst, r.base), false, r.base);
  const Comparison after{r.output, clean, registerTo(r.output, clean)};
  for (int32_t i = 0; i < burst.frames; ++i) {
    SyntheticPose pose = syntheticPose(&burst, r.base);
    pose.ballX = syntheticPose(&burst, i).ballX;
    const Picture withBall = drawFrame(burst, pose, false, i);
    SyntheticPose empty = pose;
    empty.ballX = -1;
    const Picture withoutBall = drawFrame(burst, empty, false, i);
    const auto differs = [&](double x, double y) {
      return std::abs(withBall.luma(x, y) - withoutBall.luma(x, y)) >= 20 ||
             std::abs(withBall.chroma(x, y, 0) - withoutBall.chroma(x, y, 0)) >= 20 ||
             std::abs(withBall.chroma(x, y, 1) - withoutBall.chroma(x, y, 1)) >= 20;
    };
    const bool apart =
        i == r.base || std::abs(pose.ballX - syntheticPose(&burst, r.base).ballX) > 2 * 0.055;
    for (size_t k = 0; k < selections.size(); ++k) {
      const auto inside = [&](int32_t x, int32_t y) {
        const double bx = after.g.inX(x, r.output.width), by = after.g.inY(y, r.output.height);
        if (!selections[k](std::abs(withBall.luma(bx, by) - withoutBall.luma(bx, by)))) {
          return false;
        }
        for (int32_t d = -6; d <= 6; d += 6) {
          if (!differs(bx + d, by) || !differs(bx, by + d)) return false;
        }
        return true;
      };
      errors[k].luma.push_back(after.meanError(inside));
      errors[k].chroma.push_back(after.meanChromaError(inside));
      errors[k].apart.push_back(apart);
    }
  }
  return errors;
}

BallErrors ballErrors(const SyntheticBurst& burst, const BurstResult& r) {
  return ballErrorsBy(burst, r, {[](double) { return true; }})[0];
}

// The ball stands out from the patches in luma wherever it goes, so no ghost of it stays, in
// luma or in colour.
TEST_F(WholeBurst, AMovingBallAppearsOnceWhereTheBaseFrameHasIt) {
  const BurstResult r = runBurst(frames_, Strengths{});
  ASSERT_EQ(r.merged, 5);
  const BallErrors e = ballErrors(burst_, r);
  for (int32_t i = 0; i < burst_.frames; ++i) {
    RecordProperty("ball_" + std::to_string(i),
                   std::to_string(e.luma[i]) + " / " + std::to_string(e.chroma[i]));
    if (!e.apart[i]) continue;
    const char* what =
        i == r.base ? "the base frame's ball is missing" : "a ghost of the ball of frame ";
    EXPECT_LE(e.luma[i], 8.0) << what << i;
    EXPECT_LE(e.chroma[i], 3.0) << what << i;
  }
}

// The engine works in copies of its own, so the host's frames must not change by a byte.
TEST_F(WholeBurst, CopiedFramesStayAsTheHostWroteThem) {
  std::vector<Picture> afterwards;
  const BurstResult r = runBurst(frames_, Strengths{}, Intake::kCopied, &afterwards);
  ASSERT_EQ(afterwards.size(), frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) {
    size_t changed = 0, first = 0;
    for (size_t k = 0; k < frames_[i].nv21.size(); ++k) {
      if (afterwards[i].nv21[k] != frames_[i].nv21[k] && !changed++) first = k;
    }
    EXPECT_EQ(changed, 0u) << "frame " << i << ": from byte " << first << " (row " << first / kWidth
                           << ", column " << first % kWidth << ")";
  }
  EXPECT_GE(r.merged, 4);
}

// Burst frames 1 and 3 spoilt: one shaken into a blur, one of another place.
TEST_F(WholeBurst, LeavesOutABlurredFrameAndAFrameOfAnotherScene) {
  Picture& blurred = frames_[1];
  const std::vector<uint8_t> sharp = blurred.nv21;
  const int32_t radius = 4;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      int32_t sum = 0, count = 0;
      for (int32_t dy = -radius; dy <= radius; ++dy) {
        for (int32_t dx = -radius; dx <= radius; ++dx) {
          const int32_t sx = std::clamp(x + dx, 0, kWidth - 1),
                        sy = std::clamp(y + dy, 0, kHeight - 1);
          sum += sharp[size_t(sy) * kWidth + sx];
          ++count;
        }
      }
      blurred.nv21[size_t(y) * kWidth + x] = uint8_t((sum + count / 2) / count);
    }
  }
  SyntheticBurst elsewhere = burst_;
  elsewhere.scene = 1;
  frames_[3] = drawFrame(elsewhere, syntheticPose(&elsewhere, 3), true, 3);
  const BurstResult r = runBurst(frames_, Strengths{});
  EXPECT_EQ(r.merged, 3);
  EXPECT_NE(r.base, 1);
  EXPECT_NE(r.base, 3);
}

// The same scene with patches of unlike luma, one (blue, 41) about as dark as the ball (30). The
// engine's checks see only luma, so this burst shows two limits that the usual one avoids.
SyntheticBurst unevenBurst(int32_t width, int32_t height) {
  SyntheticBurst burst = syntheticBurstDefaults(width, height);
  burst.unevenPatches = 1;
  return burst;
}

double meanLuma(const Picture& p) {
  double sum = 0;
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i) sum += p.nv21[i];
  return sum / (double(p.width) * p.height);
}

// The largest share by which a frame's mean luma departs from the base frame's.
double largestDeparture(const BurstResult& r) {
  double largest = 0;
  for (const Picture& f : r.frames) {
    largest = std::max(largest, std::abs(meanLuma(f) / meanLuma(r.frames[r.base]) - 1));
  }
  return largest;
}

// A frame more than 1 % brighter or darker than the base frame is left out. Where the dark ball
// moves between bright and dark patches, a frame departs from the base by more than that; over
// patches of one luma no frame does, and all five are merged.
TEST(UnevenPatches, ABallCrossingPatchesOfUnlikeLumaCostsAFrame) {
  const BurstResult uneven = runBurst(drawBurst(unevenBurst(800, 600)), Strengths{});
  const BurstResult even = runBurst(drawBurst(syntheticBurstDefaults(800, 600)), Strengths{});
  RecordProperty("departures", std::to_string(largestDeparture(uneven)) + " uneven, " +
                                   std::to_string(largestDeparture(even)) + " even");
  EXPECT_GT(largestDeparture(uneven), 0.01);
  EXPECT_EQ(uneven.merged, 4);
  EXPECT_LT(largestDeparture(even), 0.005);
  EXPECT_EQ(even.merged, 5);
}

// The ghost weights come from luma alone. Where another frame's ball lies on the blue patch, whose
// luma is close to its own, nothing keeps that frame out: the luma stays right, but the ball's
// colour shows through. Where it lies on a patch of quite another luma its ghost is kept out in
// chroma too.
TEST(UnevenPatches, ABallOfItsBackgroundsLumaLeavesAColourGhost) {
  const SyntheticBurst burst = unevenBurst(kWidth, kHeight);
  const BurstResult r = runBurst(drawBurst(burst), Strengths{});
  ASSERT_EQ(r.merged, 5);
  const std::vector<BallErrors> parts =
      ballErrorsBy(burst, r,
                   {[](double contrast) { return contrast < 20; },
                    [](double contrast) { return contrast > 50; }});
  const BallErrors& alike = parts[0];
  const BallErrors& unlike = parts[1];
  int32_t ghosts = 0;
  for (int32_t i = 0; i < burst.frames; ++i) {
    RecordProperty("ball_" + std::to_string(i),
                   std::to_string(alike.chroma[i]) + " / " + std::to_string(unlike.chroma[i]));
    if (i == r.base || !unlike.apart[i]) continue;
    EXPECT_LE(unlike.luma[i], 8.0) << "a luma ghost of the ball of frame " << i;
    EXPECT_LT(unlike.chroma[i], 3.0) << "a colour ghost of the ball of frame " << i;
    if (std::isnan(alike.chroma[i])) continue;
    EXPECT_LE(alike.luma[i], 8.0) << "a luma ghost of the ball of frame " << i;
    // One frame's share of the ball's colour against the blue's, about 95 levels, is near 10.
    EXPECT_GT(alike.chroma[i], 5.0) << "no colour ghost of the ball of frame " << i;
    ++ghosts;
  }
  EXPECT_GE(ghosts, 1) << "no ball lay on a background of its own luma";
}

}  // namespace
