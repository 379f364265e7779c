/*
 * Ranks the frames of a raw burst, read straight from their buffers, and lists the ones to keep
 * first in an index array. takeSharpestFramesFromOriginalYUV measures sharpness and brightness on
 * a sparse grid, mostly in parallel, then hands both arrays to zrSelectFramesExtended. Brightness
 * mode 1 pushes frames out by zeroing their sharpness, so it must run before the ranking; mode 0
 * compares with the base and so runs after it. Pixels are only read.
 */
#include "engine/frame_selection_extended.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/parallel_for.h"
#include "engine/frame_selection.h"

namespace {

constexpr int32_t kGridStep = 8;

// The luma sample at (x, y) of a raw frame.
int32_t lumaAt(const ZRRawFrames& f, const uint8_t* frame, int32_t x, int32_t y) {
  // The stride counts pixels, not bytes: types 12 and 13 spend two bytes on each, hence the
  // doubled offsets, and the 16-bit types index whole samples.
  const ptrdiff_t row = static_cast<ptrdiff_t>(y) * f.stride;
  switch (f.type) {
    case 12:
      return frame[2 * row + 2 * x];
    case 13:
      return frame[2 * row + 2 * x + 1];
    case 17:
    case 18:
    case 19:
      return reinterpret_cast<const uint16_t*>(frame)[row + x];
    default:
      return frame[row + x];
  }
}

// Parts share the pointers and differ only in index; each writes its own element of the two
// arrays, so no lock is needed.
struct MeasureJob {
  const ZRRawFrames* frames;
  const ZRSelectionRules* rules;
  float* sharpness;
  float* brightness;
  int32_t index;
};

void measureBody(const MeasureJob& job) {
  // Skips the -1 that oneFramePerPart lets through, and any index past the last frame.
  if (job.index < 0 || job.index >= job.frames->count) return;
  zrMeasureFrameYUV(*job.frames, job.index, *job.rules, &job.sharpness[job.index],
                    &job.brightness[job.index]);
}

void oneFramePerPart(int part, int, bool, MeasureJob& job) { job.index = std::clamp(part, -1, 10); }

}  // namespace

// Both results are sums divided by the samples counted. 16-bit samples are not scaled to 8 bits,
// so values compare only between frames of one type.
void zrMeasureFrameYUV(const ZRRawFrames& f, int32_t index, const ZRSelectionRules& rules,
                       float* sharpness, float* brightness) {
  const uint8_t* frame = f.frames[index];
  // With a rectangle weight of 1 or more, positions outside the rectangles are skipped altogether,
  // for brightness and for the sample count too. A smaller weight is merely added to the position
  // weight.
  const bool rectsOnly = rules.rects && rules.rectCount > 0 && rules.rectWeight >= 1.0f;
  const int32_t cx = f.width / 2;
  const int32_t cy = f.height / 2;
  double sharpSum = 0.0, brightSum = 0.0;
  int64_t samples = 0;
  for (int32_t y = 0; f.width >= 9 && y < f.height; y += kGridStep) {
    // The detector reads up to x + 7, which this bound keeps inside the row: a width of 17 gives x
    // = 0 and 8, the last read being at 15.
    for (int32_t x = 0; x < f.width - 8; x += kGridStep) {
      const float inside = zrRectWeightAt(x, y, rules.rects, rules.rectCount, rules.rectWeight);
      if (rectsOnly && inside == 0.0f) continue;
      const int32_t d = lumaAt(f, frame, x, y) + lumaAt(f, frame, x + 3, y) -
                        lumaAt(f, frame, x + 4, y) - lumaAt(f, frame, x + 7, y);
      const double dx = x - cx, dy = y - cy;
      // The weight is 1.1 at the centre, 0.6 at a distance of 100 pixels and tends to 0.1 far out.
      const double position = rectsOnly ? 0.0 : 10000.0 / (dx * dx + dy * dy + 10000.0) + 0.1;
      // Squared in double because a 16-bit step can reach 131070, whose square overflows int32.
      sharpSum += double(d) * d * (position + inside);
      brightSum += lumaAt(f, frame, x, y);
      ++samples;
    }
  }
  const double divisor = samples > 0 ? static_cast<double>(samples) : 1.0;
  *sharpness = static_cast<float>(sharpSum / divisor);
  *brightness = static_cast<float>(brightSum / divisor);
}

// Splits the frames at their mean and tests them against the mean of the larger group, a tie going
// to the bright one. Brightness 100, 100, 100, 200 has mean 125, so the dark group's 100 is the
// reference; with tolerance 0.2 the last frame, at ratio 2, gets sharpness 0. Returns the number
// zeroed.
int32_t zrBrightnessMajorityCheck(const float* brightness, float* sharpness, int32_t count,
                                  float tolerance) {
  if (count < 1) return 0;
  double total = 0.0;
  for (int32_t i = 0; i < count; ++i) total += brightness[i];
  const double mean = total / count;
  double brightSum = 0.0, darkSum = 0.0;
  int32_t bright = 0, dark = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (brightness[i] >= mean) {
      brightSum += brightness[i], ++bright;
    } else {
      darkSum += brightness[i], ++dark;
    }
  }
  int32_t zeroed = 0;
  if (bright < dark) {
    const double reference = darkSum / dark;
    for (int32_t i = 0; i < count; ++i) {
      if (brightness[i] > reference &&
          zrBrightnessRatio(brightness[i], reference) > 1.0 + tolerance) {
        zrLogVerbose(
            "Rejecting frame %d because brightness is too different to reference "
            "brightness %f calculated over dark frames",
            i, reference);
        sharpness[i] = 0.0f, ++zeroed;
      }
    }
  } else {
    const double reference = bright ? brightSum / bright : 0.0;
    for (int32_t i = 0; i < count; ++i) {
      if (brightness[i] < reference &&
          zrBrightnessRatio(brightness[i], reference) < 1.0 - tolerance) {
        zrLogVerbose(
            "Rejecting frame %d because brightness is too different to reference "
            "brightness %f calculated over bright frames",
            i, reference);
        sharpness[i] = 0.0f, ++zeroed;
      }
    }
  }
  return zeroed;
}

// The reference is the frame with the most frames within tolerance of it. Frames not near it get
// sharpness 0, except a host base, which keeps its value but is not counted as left.
float zrBrightnessReferenceCheck(const float* brightness, float* sharpness, int32_t count,
                                 float tolerance, int32_t hostBase) {
  // The test is relative to i and so not symmetric: with tolerance 0.22, 80 is near 100 (0.2 off)
  // but 100 is not near 80 (0.25 off). A frame of brightness 0 is near none, itself included.
  const auto near = [&](int32_t i, int32_t j) {
    return brightness[i] > 0.0f && std::fabs(brightness[j] / brightness[i] - 1.0f) <= tolerance;
  };
  int32_t reference = 0, bestCount = -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t within = 0;
    for (int32_t j = 0; j < count; ++j) within += near(i, j);
    if (within > bestCount || (within == bestCount && sharpness[i] > sharpness[reference])) {
      bestCount = within;
      reference = i;
    }
  }
  int32_t left = 0;
  for (int32_t j = 0; j < count; ++j) {
    if (near(reference, j)) {
      ++left;
      continue;
    }
    if (j == hostBase) {
      zrLogVerbose(
          "Brightness check: rejecting frame %d because brightness [%f] is too "
          "different to reference brightness [%f]",
          j, double(brightness[j]), double(brightness[reference]));
      continue;
    }
    zrLogVerbose("Brightness check: rejecting frame %d because brightness is too different", j);
    sharpness[j] = 0.0f;
  }
  zrLogVerbose("Brightness check: selected referece brightness as %.2f",
               double(count > 0 ? brightness[reference] : 0.0f));
  zrLogVerbose("Number of frames after brightness check : %d", left);
  return count > 0 ? brightness[reference] : 0.0f;
}

// Fills order with all count indices, the kept ones first, and returns the base. May zero entries
// of the caller's sharpness. The wanted count matters only without a valid host base.
int32_t zrSelectFramesExtended(float* sharpness, const float* brightness, int32_t count,
                               int32_t wanted, int32_t* kept, int32_t* order,
                               const ZRSelectionRules& rules) {
  *kept = 0;
  if (count < 1) return 0;
  const bool hostValid = rules.hostBase >= 0 && rules.hostBase < count;
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  if (rules.brightnessMode == 1 && rules.tolerance != 0.0f) {
    zrBrightnessReferenceCheck(brightness, sharpness, count, rules.tolerance,
                               hostValid ? rules.hostBase : -1);
  }
  int32_t n = 0;
  if (!hostValid) {
    ZRBuffer<float> sorted;
    // On failure the result is 0 as for frame 0; *kept staying 0 tells them apart.
    if (!sorted.allocate(count)) return 0;
    std::copy_n(sharpness, count, sorted.data());
    zrSortFloatDescendingWithIndex(sorted.data(), order, 0, count - 1);
    const float threshold = sorted[0] * rules.sharpnessRatio;
    zrLogVerbose("Sharpness check: input frame %d selected as base frame", order[0]);
    zrLogVerbose("Sharpness check: sharpness threshold value %.2f", double(threshold));
    n = std::clamp(wanted, 1, count);
    // Values descend, so the first one below the threshold ends the kept range: 100, 90, 70 with
    // ratio 0.8 keeps two.
    for (int32_t i = 1; i < n; ++i) {
      if (sorted[i] < threshold) {
        n = i;
        zrLogVerbose("Input frames discarded because sharpness value smaller than threshold");
        break;
      }
    }
  } else {
    const float base = sharpness[rules.hostBase];
    // A base of 100 with ratio 0.8 accepts 80 to 120; much sharper frames are refused as well.
    const float low = base * rules.sharpnessRatio, high = (2.0f - rules.sharpnessRatio) * base;
    order[n++] = rules.hostBase;
    int32_t closest = -1;
    for (int32_t i = 0; i < count; ++i) {
      if (i == rules.hostBase) continue;
      if (sharpness[i] >= low && sharpness[i] <= high) {
        order[n++] = i;
      } else if (closest < 0 ||
                 std::fabs(sharpness[i] - base) < std::fabs(sharpness[closest] - base)) {
        closest = i;
      }
    }
    // If the band admits nobody, the frame nearest in sharpness becomes the partner.
    if (rules.minimumPair && n < 2 && closest >= 0) order[n++] = closest;
    int32_t tail = n;
    for (int32_t i = 0; i < count; ++i) {
      if (std::find(order, order + n, i) == order + n) order[tail++] = i;
    }
  }
  // Takes effect only without a host base, where order[1] is the runner-up. The mode 0 test below
  // may still remove it.
  if (rules.minimumPair && count > 1 && n < 2) n = 2;
  // Brightness against the base.
  if (rules.tolerance != 0.0f && rules.brightnessMode == 0) {
    const float reference = brightness[order[0]];
    // After a drop i stays, since the next frame has moved into its place: 3, 1, 4 becomes 3, 4, 1
    // with n = 2. The base at 0 is not tested.
    for (int32_t i = 1; i < n;) {
      const float ratio = reference > 0.0f ? brightness[order[i]] / reference : 1.0f;
      if (ratio > 1.0f + rules.tolerance || ratio < 1.0f - rules.tolerance) {
        zrLogVerbose("Input frame discarded because of the brightness difference");
        const int32_t dropped = order[i];
        std::copy(order + i + 1, order + n, order + i);
        order[n - 1] = dropped;
        --n;
      } else {
        ++i;
      }
    }
  }
  *kept = n;
  return order[0];
}

// The base is order[0]. If allocation fails, *kept is 0 and order is left untouched.
void takeSharpestFramesFromOriginalYUV(const ZRRawFrames& frames, int32_t wanted, int32_t* kept,
                                       int32_t* order, const ZRSelectionRules& rules) {
  *kept = 0;
  ZRBuffer<float> sharpness, brightness;
  if (!sharpness.tryAllocate(frames.count) || !brightness.tryAllocate(frames.count)) {
    zrLogError("Memory allocation failed: takeSharpestFramesFromOriginalYUV");
    return;
  }
  // One part per frame; frames beyond the eleventh are measured here.
  const MeasureJob job = {&frames, &rules, sharpness.data(), brightness.data(), 0};
  // The limit of 11 matches the clamp to index 10 in oneFramePerPart and the start of the loop
  // below; change all three together.
  zrRunParallelStatic<measureBody, oneFramePerPart>(job, std::min(frames.count, 11));
  for (int32_t i = 11; i < frames.count; ++i) {
    zrMeasureFrameYUV(frames, i, rules, &sharpness[i], &brightness[i]);
  }
  for (int32_t i = 0; i < frames.count; ++i) {
    zrLogVerbose("Sharpness value for input frame %d: %.2f", i, double(sharpness[i]));
    if (rules.tolerance != 0.0f) {
      zrLogVerbose("Brightness value for input frame %d: %.2f", i, double(brightness[i]));
    }
  }
  zrSelectFramesExtended(sharpness.data(), brightness.data(), frames.count, wanted, kept, order,
                         rules);
}
