#include "engine/frame_selection.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/memory.h"
#include "base/order_statistics.h"
#include "base/parallel_for.h"
#include "base/work_split.h"

namespace {

constexpr int32_t kGridStep = 8;

// The step detector over eight pixels of one row: two pixels on the left against two on the right.
int32_t stepResponse(const uint8_t* p) { return static_cast<int16_t>(p[0] + p[3] - p[4] - p[7]); }

// Calls visit(x, y, pixel) at every grid position that has room for the step detector, and
// returns their number.
template <class Visit>
int64_t forEachGridSample(const ZRGrayImage* image, Visit visit) {
  int64_t samples = 0;
  if (image->width < 9) return 0;
  for (int32_t y = 0; y < image->height; y += kGridStep) {
    const uint8_t* row = image->row(y);
    for (int32_t x = 0; x < image->width - 8; x += kGridStep) {
      visit(x, y, row + x);
      ++samples;
    }
  }
  return samples;
}

float perSample(double sum, int64_t samples) {
  return samples > 0 ? static_cast<float>(sum / static_cast<double>(samples)) : 0.0f;
}

// Moves position `from` of the kept range to just behind it, shifting the rest forward.
void moveBehindKept(int32_t* order, int32_t from, int32_t kept) {
  const int32_t dropped = order[from];
  for (int32_t i = from; i + 1 < kept; ++i) order[i] = order[i + 1];
  order[kept - 1] = dropped;
}

struct Measures {
  ZRBuffer<float> sharpness;
  ZRBuffer<float> brightness;
  ZRBuffer<int32_t> order;
};

// Splits the frames at their mean brightness and zeroes the sharpness of those that lie too far
// from the larger group's mean, so that the sharpness ranking leaves them out.
void dropBrightnessMinority(Measures& m, int32_t n, float tolerance) {
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) total += m.brightness[i];
  const double mean = total / n;
  double brightSum = 0.0, darkSum = 0.0;
  int32_t bright = 0, dark = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (m.brightness[i] >= mean) {
      brightSum += m.brightness[i];
      ++bright;
    } else {
      darkSum += m.brightness[i];
      ++dark;
    }
  }
  const double brightMean = bright ? brightSum / bright : 0.0;
  const double darkMean = dark ? darkSum / dark : 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double b = m.brightness[i];
    if (bright < dark) {
      if (b > darkMean && zrBrightnessRatio(b, darkMean) > 1.0 + tolerance) m.sharpness[i] = 0.0f;
    } else if (b < brightMean && zrBrightnessRatio(b, brightMean) < 1.0 - tolerance) {
      m.sharpness[i] = 0.0f;
    }
  }
}

// After the base is chosen: frames whose brightness differs from the base's by more than the
// tolerance move behind the kept range.
int32_t keepConsistentBrightness(const Measures& m, int32_t* order, int32_t kept, float tolerance) {
  const double reference = m.brightness[order[0]];
  int32_t i = 1;
  while (i < kept) {
    const double b = m.brightness[order[i]];
    const double ratio = zrBrightnessRatio(b, reference);
    const bool dropped = b > reference ? ratio > 1.0 + tolerance : ratio < 1.0 - tolerance;
    if (dropped) {
      moveBehindKept(order, i, kept);
      --kept;
    } else {
      ++i;
    }
  }
  return kept;
}

// When the host names the base: it keeps the frames whose sharpness lies within a band around its
// own; the rest move behind the kept range.
int32_t keepAroundHostBase(const Measures& m, int32_t* order, int32_t n, int32_t base,
                           float ratio) {
  const float baseSharpness = m.sharpness[base];
  const float low = baseSharpness * ratio;
  const float high = (2.0f - ratio) * baseSharpness;
  zrLogVerbose("Sharpness check: input frame %d selected as base frame (user selected base frame)",
               base);
  int32_t kept = 1;
  order[0] = base;
  ZRBuffer<int32_t> droppedFrames;
  if (!droppedFrames.allocate(n)) return -1;
  int32_t droppedCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i == base) continue;
    const float s = m.sharpness[i];
    bool keep = true;
    if (s < low) {
      if (s != 0.0f) {
        zrLogVerbose(
            "Input frame %d discarded because sharpness value smaller than threshold "
            "(%f < %f)",
            i, static_cast<double>(s), static_cast<double>(low));
      }
      keep = false;
    } else if (s > high) {
      zrLogVerbose(
          "Input frame %d discarded because sharpness value is too much larger than "
          "threshold (%f > %f)",
          i, static_cast<double>(s), static_cast<double>(high));
      keep = false;
    }
    // A merge takes at most kMaxMergedFrames frames.
    if (keep && kept < kMaxMergedFrames) {
      order[kept++] = i;
    } else {
      droppedFrames[droppedCount++] = i;
    }
  }
  for (int32_t i = 0; i < droppedCount; ++i) order[kept + i] = droppedFrames[i];
  return kept;
}

// Puts the frame store in selection order: slot k takes the planes of slot order[k], so the base
// is slot 0 and the kept frames follow it.
bool reorderStore(ZRLumenstackEngine* e, const int32_t* order, int32_t n, int32_t kept,
                  bool releaseDropped) {
  ZRBuffer<ZRGrayImage> y, u, v;
  if (!y.allocate(n) || !u.allocate(n) || !v.allocate(n)) return false;
  for (int32_t k = 0; k < n; ++k) {
    y[k] = e->frameY[order[k]];
    u[k] = e->frameU[order[k]];
    v[k] = e->frameV[order[k]];
  }
  for (int32_t k = 0; k < n; ++k) {
    e->frameY[k] = y[k];
    e->frameU[k] = u[k];
    e->frameV[k] = v[k];
  }
  if (releaseDropped) {
    // The storage belongs to the slot the frame was added to, which the reordering does not move.
    for (int32_t k = kept; k < n; ++k) {
      ZRSlotStorage& storage = e->slotStorage[order[k]];
      zrFree(storage.y);
      zrFree(storage.u);
      zrFree(storage.v);
      storage = {};
      e->frameY[k].data = e->frameU[k].data = e->frameV[k].data = nullptr;
    }
  }
  return true;
}

// The frames' measures, a part of the frames to each core. A measure is an ordered sum over its
// whole frame, so a frame is never split.
struct ZRMeasureJob {
  ZRSpan frames;
  const ZRGrayImage* luma;
  const float* regionWeights;
  const int32_t* weightRects;
  int32_t weightRectCount;
  float rectWeight;
  float* sharpness;
  float* brightness;
};

void measureFrames(const ZRMeasureJob& job) {
  for (int32_t i = job.frames.first; i < job.frames.end; ++i) {
    const ZRGrayImage* luma = &job.luma[i];
    job.sharpness[i] = job.regionWeights
                           ? zrRegionWeightedSharpness(luma, job.regionWeights, job.weightRects,
                                                       job.weightRectCount, job.rectWeight)
                           : zrCentreWeightedSharpness(luma);
    job.brightness[i] = zrGridMeanBrightness(luma);
  }
}

void splitMeasuredFrames(int part, int parts, bool, ZRMeasureJob& job) {
  job.frames = zrProportionalShare(part, parts, job.frames);
}

}  // namespace

float zrCentreWeightedSharpness(const ZRGrayImage* image) {
  const int32_t cx = image->width / 2;
  const int32_t cy = image->height / 2;
  double sum = 0.0;
  const int64_t samples = forEachGridSample(image, [&](int32_t x, int32_t y, const uint8_t* p) {
    const int32_t d = stepResponse(p);
    const float dx = static_cast<float>(x - cx);
    const float dy = static_cast<float>(y - cy);
    const float distance = std::sqrt(dx * dx + dy * dy);
    sum += static_cast<double>(d * d) * 100.0 / (static_cast<double>(distance) + 100.0);
  });
  return perSample(sum, samples);
}

float zrRectWeightAt(int32_t x, int32_t y, const int32_t* rects, int32_t rectCount, float value) {
  for (int32_t i = 0; rects && i < rectCount; ++i) {
    const int32_t* r = rects + 4 * static_cast<ptrdiff_t>(i);
    // In 64 bits the far edges are exact for any rectangle a host gives.
    const int64_t right = int64_t{r[0]} + r[2];
    const int64_t bottom = int64_t{r[1]} + r[3];
    if (x >= r[0] && x <= right && y >= r[1] && y <= bottom) return value;
  }
  return 0.0f;
}

float zrRegionWeightedSharpness(const ZRGrayImage* image, const float* weights,
                                const int32_t* rects, int32_t rectCount, float rectWeight) {
  // Images too small for four columns or three rows of regions use one region for those.
  const int32_t columnWidth = std::max(image->width / 4, 1);
  const int32_t rowHeight = std::max(image->height / 3, 1);
  double sum = 0.0;
  const int64_t samples = forEachGridSample(image, [&](int32_t x, int32_t y, const uint8_t* p) {
    const int32_t d = stepResponse(p);
    const int32_t region = std::min(x / columnWidth, 3) + 4 * std::min(y / rowHeight, 3);
    const float weight = weights[region] + zrRectWeightAt(x, y, rects, rectCount, rectWeight);
    sum += static_cast<double>(d * d) * static_cast<double>(weight);
  });
  return perSample(sum, samples);
}

double zrBrightnessRatio(double brightness, double reference) {
  if (reference > 0.0) return brightness / reference;
  return brightness > 0.0 ? INFINITY : 1.0;
}

float zrGridMeanBrightness(const ZRGrayImage* image) {
  double sum = 0.0;
  const int64_t samples =
      forEachGridSample(image, [&](int32_t, int32_t, const uint8_t* p) { sum += p[0]; });
  return perSample(sum, samples);
}

float zrGradientL1Sharpness(const ZRGrayImage* image) {
  double sum = 0.0;
  const int64_t samples = forEachGridSample(
      image, [&](int32_t, int32_t, const uint8_t* p) { sum += std::abs(stepResponse(p)); });
  return perSample(sum, samples);
}

int32_t zrFindSharpestFrame(const ZRLumenstackEngine* e, uint8_t* const* lumaPlanes,
                            int32_t count) {
  int32_t best = 0;
  float bestSharpness = -1.0f;
  for (int32_t i = 0; i < count; ++i) {
    const ZRGrayImage plane = {e->cols, e->rows, lumaPlanes[i]};
    const float s = zrCentreWeightedSharpness(&plane);
    if (s > bestSharpness) {
      bestSharpness = s;
      best = i;
    }
  }
  return best;
}

int32_t zrTrackingWorkSize(int32_t width, int32_t height, int32_t, int32_t cores) {
  const int32_t divisor = width > 4000 ? 8 : width > 2000 ? 4 : 2;
  const int32_t a = width / divisor;
  const int32_t b = height / divisor;
  const int32_t tracked = cores >= 2 ? static_cast<int32_t>(1.0 + 1.13 * b) : b;
  return (cores >= 2 ? 4 * a * b : 0) + 16 * a * tracked;
}

int32_t zrSelectFrames(ZRLumenstackEngine* e, int32_t* count, float tolerance, float ratio,
                       int32_t releaseDropped, int32_t brightnessMode, const float* regionWeights,
                       const int32_t* weightRects, int32_t weightRectCount, float rectWeight,
                       int32_t hostBase) {
  const int32_t n = e->framesAdded;
  Measures m;
  if (n < 1) return 0;
  if (!m.sharpness.allocate(n) || !m.brightness.allocate(n) || !m.order.allocate(n)) return -1;
  const bool hostBaseValid = hostBase >= 0 && hostBase < n;
  const ZRMeasureJob measures = {
      {0, n},          e->frameY.data(), regionWeights,      weightRects,
      weightRectCount, rectWeight,       m.sharpness.data(), m.brightness.data()};
  zrRunParallel<measureFrames, splitMeasuredFrames>(measures, e->cores);
  for (int32_t i = 0; i < n; ++i) m.order[i] = i;
  const float hostSharpness = hostBaseValid ? m.sharpness[hostBase] : -1.0f;
  int32_t* order = m.order.data();
  int32_t kept = 0;

  if (*count == -2) {
    int32_t base = 0;
    float best = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (m.sharpness[i] > best) {
        best = m.sharpness[i];
        base = i;
      }
    }
    const int32_t partner = base + 1 < n ? base + 1 : base - 1;
    int32_t next = 0;
    order[next++] = base;
    if (partner >= 0) order[next++] = partner;
    for (int32_t i = 0; i < n; ++i) {
      if (i != base && i != partner) order[next++] = i;
    }
    kept = std::min(n, 2);
  } else {
    if (brightnessMode == 1 && tolerance != 0.0f) {
      dropBrightnessMinority(m, n, tolerance);
      if (hostBaseValid && m.sharpness[hostBase] == 0.0f) {
        zrLogVerbose(
            "Brightness check wants to remove user selected base frame, but lets not "
            "remove it!");
        m.sharpness[hostBase] = hostSharpness;
      }
    }
    if (!hostBaseValid) {
      ZRBuffer<float> sorted;
      if (!sorted.allocate(n)) return -1;
      std::copy(m.sharpness.begin(), m.sharpness.end(), sorted.begin());
      zrSortFloatDescendingWithIndex(sorted.data(), order, 0, n - 1);
      const int32_t wanted = std::clamp(*count, 1, std::min(n, kMaxMergedFrames));
      kept = wanted;
      for (int32_t i = 1; i < wanted; ++i) {
        if (sorted[i] < sorted[0] * ratio) {
          kept = i;
          break;
        }
      }
    } else {
      kept = keepAroundHostBase(m, order, n, hostBase, ratio);
      if (kept < 0) return -1;
    }
  }
  // Brightness consistency with the base.
  if (tolerance != 0.0f && brightnessMode == 0 && kept >= 1) {
    kept = keepConsistentBrightness(m, order, kept, tolerance);
  }
  const int32_t base = order[0];
  if (!reorderStore(e, order, n, kept, releaseDropped != 0)) return -1;
  *count = kept;
  return base;
}
