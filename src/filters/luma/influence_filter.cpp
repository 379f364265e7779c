/*
 * Changes each interior pixel by a sum of tabulated values for its differences to the eight
 * neighbours, and copies the rest of the plane. The entry point checks the planes and the mode,
 * runs the row kernel whole or in bands, then copies the border. Each kernel call builds its own
 * table and reads pixels only from src, so bands need no order among themselves. The copy step
 * repeats the kernel's bounds, and both must change together.
 */
#include "filters/luma/influence_filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/profile.h"
#include "base/work_split.h"
#include "filters/luma/plane_checks.h"

namespace {

constexpr int32_t kMargin = 3;
constexpr int32_t kSaturation = 1232;
using Curve = std::array<int32_t, 511>;

// Odd in the difference, rising with it and saturating at 1,232. The first entries are given; past
// them each curve grows with the cube of the difference from its value at 6.
Curve curve(const std::array<int32_t, 7>& firstEntries) {
  Curve table{};
  for (int32_t d = 0; d <= 255; ++d) {
    // With 17 as the value at 6, a difference of 7 gives 17 * 343 / 216 = 26, and 26 is the first
    // to saturate. With 63 and 118 those are 17 and 14.
    const int32_t value =
        d < 7 ? firstEntries[d]
              : std::min<int32_t>(kSaturation,
                                  static_cast<int32_t>(int64_t{firstEntries[6]} * d * d * d / 216));
    table[255 + d] = value;
    table[255 - d] = -value;
  }
  return table;
}

const Curve kCurveA = curve({0, 0, 1, 3, 6, 10, 17});
const Curve kCurveB = curve({0, 0, 3, 10, 22, 40, 63});
const Curve kCurveC = curve({0, 1, 7, 20, 43, 76, 118});

struct Blend {
  const Curve* x;
  const Curve* y;
  float u;
  float v;
};

// The weights u and v add up to 1. In mode 1 both branches meet at kCurveB alone when f is 5, so
// the mix has no jump there. An unknown mode leaves blend untouched.
bool blendFor(int32_t mode, float f, Blend& blend) {
  switch (mode) {
    case 0:
      blend = {&kCurveB, &kCurveA, f / 20.0f, 1.0f - f / 20.0f};
      return true;
    case 1:
      if (f <= 5.0f) {
        blend = {&kCurveB, &kCurveA, 0.5f + f / 10.0f, 0.5f - f / 10.0f};
      } else {
        blend = {&kCurveC, &kCurveB, f / 10.0f - 0.5f, 1.5f - f / 10.0f};
      }
      return true;
    case 2:
      blend = {&kCurveC, &kCurveB, 0.5f + f / 20.0f, 0.5f - f / 20.0f};
      return true;
    default:
      return false;
  }
}

}  // namespace

void zrInfluenceFilter3x3Rows(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                              int32_t firstRow, int32_t lastRow, int32_t margin, float f,
                              int32_t mode, int32_t) {
  Blend blend{};
  if (!blendFor(mode, f, blend)) return;
  std::array<int32_t, 511> table;
  const float scale = f * 0.125f;
  for (size_t i = 0; i < table.size(); ++i) {
    const float mixed =
        blend.u * static_cast<float>((*blend.x)[i]) + blend.v * static_cast<float>((*blend.y)[i]);
    // The cast truncates towards zero, which keeps the table odd. In mode 2 with f = 10 a
    // difference of 2 gives 7 * 12.5 = 87.5, stored as 87; f = 0 makes every entry 0.
    table[i] = static_cast<int32_t>(mixed * scale * 10.0f);
  }
  margin = std::max(margin, 1);
  // Inclusive. The bound height - 2 keeps the row below inside the plane when margin is 1; with
  // margin 3 the last row is height - 3, but the last column is width - 4.
  const int32_t last = std::min({height - margin, lastRow, height - 2});
  for (int32_t y = std::max(firstRow, margin); y <= last; ++y) {
    for (int32_t x = margin; x < width - margin; ++x) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(y) * width + x;
      const int32_t centre = src[at];
      int32_t pull = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dy != 0 || dx != 0) pull += table[src[at + dy * width + dx] - centre + 255];
        }
      }
      // Brighter neighbours make pull positive and lower the pixel: eight of 102 around 100, at 87
      // each, give 696 >> 8 = 2 and so 98.
      dst[at] = static_cast<uint8_t>(std::clamp(centre - (pull >> 8), 0, 255));
    }
  }
}

void zrSplitInfluenceBands(int part, int parts, bool, ZRInfluenceJob& job) {
  const ZRSpan band = zrInclusiveShare(part, parts, job.lastRow, 0);
  job.firstRow = band.first;
  // The kernel starts at row 1 or later, so -1 makes an empty band write nothing.
  job.lastRow = band.empty() ? -1 : band.last();
}

void zrInfluenceBandBody(const ZRInfluenceJob& job) {
  zrInfluenceFilter3x3Rows(job.src->data, job.dst->data, job.src->width, job.src->height,
                           job.firstRow, job.lastRow, kMargin, job.f, job.mode, 0);
}

void zrInfluenceFilter3x3(const ZRGrayImage* src, ZRGrayImage* dst, float f, int32_t mode, int32_t,
                          int32_t threads) {
  if (!zrDistinctPlanesOfOneSize("zrInfluenceFilter3x3", src, dst)) return;
  const int32_t width = src->width;
  const int32_t height = src->height;
  Blend blend{};
  // Computed here only to test the mode; each band derives its own blend.
  if (!blendFor(mode, f, blend)) {
    std::memcpy(dst->data, src->data, src->area());
    return;
  }
  const ZRInfluenceJob job{src, dst, f, mode, 0, height - 1};
  if (threads > 1) {
    zrRunParallel<zrInfluenceBandBody, zrSplitInfluenceBands>(job, threads);
  } else {
    zrInfluenceBandBody(job);
  }
  // Every pixel that the filter does not reach keeps its source value.
  const ZRProfileScope stage("loppumemcopyt");
  for (int32_t y = 0; y < height; ++y) {
    const bool filteredRow = y >= kMargin && y <= height - kMargin && y <= height - 2;
    // The filtered middle must not be overwritten: at width 7 only column 3 is left out of the
    // copy, and at width 6 or less the whole row is copied.
    const int32_t firstFiltered = std::min(kMargin, width);
    const int32_t endFiltered = std::max(width - kMargin, firstFiltered);
    if (!filteredRow || endFiltered <= firstFiltered) {
      std::memcpy(dst->row(y), src->row(y), width);
      continue;
    }
    std::memcpy(dst->row(y), src->row(y), firstFiltered);
    std::memcpy(dst->row(y) + endFiltered, src->row(y) + endFiltered, width - endFiltered);
  }
}
