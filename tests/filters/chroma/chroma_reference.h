// The chroma filter written out plainly, one output at a time, as a yardstick for the vector
// code. Grouped outputs take their group's first mask value and the table reciprocal; every
// other output divides in single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/reciprocal.h"
#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_weight_rows.h"

namespace reference {

// Samples are widened to int so that differences and weighted sums need no casts. Rows are packed:
// the copy reads plane.data as one run of width * height samples. at() checks no bounds, so
// callers must pick coordinates inside the plane.
template <class Sample>
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<int> values;

  Plane(int w, int h) : width(w), height(h), values(size_t(w) * h) {}
  Plane(const ZRImagePlane<Sample>& plane) : Plane(plane.width, plane.height) {
    for (size_t i = 0; i < values.size(); ++i) values[i] = plane.data[i];
  }
  int& at(int x, int y) { return values[size_t(y) * width + x]; }
  int at(int x, int y) const { return values[size_t(y) * width + x]; }
};

// Holds what stays fixed for one run. maskScale is a 16.16 factor from image to mask coordinates
// and stays 0 without a mask.
struct Setup {
  int weightClass;
  ZRChromaWeightRows weights;
  const ZRGrayImage* mask;
  int maskScale;
  int guideScale;
  int height;    // Rounded down to even.
  bool grouped;  // Whether the 8-bit vector stretches exist at all.
};

// The weight falls along eight straight segments, each 1 << c differences long, and is 0 from 8 <<
// c on. With c = 2, a difference of 13 starts at knot 3 and takes off (1 * step + 2) >> 2. The
// rounding term shifts by c - 1, so weightClass must be at least 1.
inline int weightOf(const Setup& setup, int difference, int row) {
  const int c = setup.weightClass;
  if (difference >= 8 << c) return 0;
  const uint8_t* knots = setup.weights.rows + 9 * row;
  const uint8_t* steps = setup.weights.steps + 8 * row;
  const int knot = difference >> c;
  return knots[knot] - (((difference & ((1 << c) - 1)) * steps[knot] + (1 << (c - 1))) >> c);
}

// Mask values 0 to 3 give row 0, 4 to 7 give row 1 and larger ones row 2; without a mask row 0
// serves everywhere.
inline int rowAt(const Setup& setup, int x, int y) {
  if (setup.mask == nullptr) return 0;
  const int64_t my = int64_t{y} * setup.maskScale >> 16;
  const int64_t mx = int64_t{x} * setup.maskScale >> 16;
  const int value = setup.mask->data[my * setup.mask->width + mx];
  return std::min(value >> 2, 2);
}

struct Tap {
  int u, v, guide;
};

// One output: the reference once, then five taps.
inline void mean(const Setup& setup, int shiftDifference, int secondShift, bool fixedCentreGuide,
                 Tap reference, const Tap (&taps)[5], int row, bool grouped, int& outU, int& outV) {
  // Starting at 1 for the reference keeps the divisor above zero even when all five taps weigh 0.
  int weightSum = 1, sumU = reference.u, sumV = reference.v;
  for (int i = 0; i < 5; ++i) {
    const int wu = weightOf(setup, std::abs(reference.u - taps[i].u) >> shiftDifference, row);
    const int wv = weightOf(setup, std::abs(reference.v - taps[i].v) >> shiftDifference, row);
    // Where the centre tap shares the reference's position, its guide difference is 0 anyway; 255
    // then stands in for the row's first knot.
    const int wg =
        fixedCentreGuide && i == 2
            ? 255
            : weightOf(setup, std::abs(reference.guide - taps[i].guide) >> shiftDifference, row);
    const int p = ((wv * wu) >> 8) * wg;
    // With three weights of 255, p is 254 * 255 = 64770 and w is 31 + 15 = 46. Five such taps
    // bring weightSum to 1 + 230 = 231, the table's template argument.
    const int w = (p >> 11) + (p >> secondShift);
    weightSum += w;
    sumU += w * taps[i].u;
    sumV += w * taps[i].v;
  }
  const auto divide = [&](int sum) {
    // Both branches round to nearest, one by adding half the divisor first, the other by adding
    // 0.5 last. They stay separate because a float product and a float quotient can fall on
    // different sides of a whole number.
    if (grouped) {
      return int(float(sum + (weightSum >> 1)) * kReciprocalTable<231>[weightSum]);
    }
    return int(float(sum) / float(weightSum) + 0.5f);
  };
  outU = divide(sumU);
  outV = divide(sumV);
}

template <class Sample>
struct Filter {
  Setup setup;
  const Plane<Sample>& guide;
  const Plane<Sample>& srcU;
  const Plane<Sample>& srcV;
  // Differences of wider samples are divided by 4 before the weight lookup.
  int shift = sizeof(Sample) == 1 ? 0 : 2;

  int W() const { return srcU.width; }
  int G(int x, int y) const { return guide.at(setup.guideScale * x, setup.guideScale * y); }

  void pass1(int s, const Plane<Sample>& inU, const Plane<Sample>& inV, Plane<Sample>& outU,
             Plane<Sample>& outV) const {
    // T makes the stretch from s to right a whole number of 16-pixel groups. With W = 100 and s =
    // 26, T is 16 and right is 58, which leaves two groups. T is at least 1, so x + s stays inside
    // the row for x < right.
    const int T = (W() - 2 * s) % 16 + 16;
    const int right = W() - s - T;
    for (int y = 0; y < setup.height; y += 2) {
      for (int x = 0; x <= 2 * ((W() >> 1) - 1); x += 2) {
        const bool grouped = setup.grouped && x >= s && x < right;
        const int maskX = grouped ? s + (x - s) / 16 * 16 : x;
        // A tap that would leave the image falls back to the centre position, which then counts
        // again. The right-hand tap already does so from right on, for grouped and single outputs
        // alike.
        const int n[5][2] = {{x, y < s ? y : y - s},
                             {x < s ? x : x - s, y},
                             {x, y},
                             {x >= right ? x : x + s, y},
                             {x, y >= setup.height - s ? y : y + s}};
        Tap taps[5];
        for (int i = 0; i < 5; ++i) {
          taps[i] = {inU.at(n[i][0], n[i][1]), inV.at(n[i][0], n[i][1]), G(n[i][0], n[i][1])};
        }
        mean(setup, shift, 12, true, {srcU.at(x, y), srcV.at(x, y), G(x, y)}, taps,
             rowAt(setup, maskX, y), grouped, outU.at(x / 2, y / 2), outV.at(x / 2, y / 2));
      }
    }
  }

  void pass2(int s, const Plane<Sample>& inU, const Plane<Sample>& inV, Plane<Sample>& outU,
             Plane<Sample>& outV) const {
    // The step s is in full-size pixels, while the input planes here are half size, so taps lie h
    // apart. With W = 100 and s = 8, T is 10 and end is 36: outputs 4 to 35 form four groups of
    // eight.
    const int h = s / 2;
    const int T = (W() / 2 - s) % 8 + 8;
    const int end = ((W() - s) >> 1) - T;
    for (int y = 0; y < setup.height; y += 2) {
      const int Y = y / 2;
      for (int X = 0; X < (W() >> 1); ++X) {
        const bool grouped = setup.grouped && X >= h && X < end;
        const int maskX = 2 * (grouped ? h + (X - h) / 8 * 8 : X);
        const int n[5][2] = {{X, y < s ? Y : Y - h},
                             {X < h ? X : X - h, Y},
                             {X, Y},
                             {X >= end ? X : X + h, Y},
                             {X, y >= setup.height - s ? Y : Y + h}};
        Tap taps[5];
        for (int i = 0; i < 5; ++i) {
          taps[i] = {inU.at(n[i][0], n[i][1]), inV.at(n[i][0], n[i][1]),
                     G(2 * n[i][0], 2 * n[i][1])};
        }
        // The taps come from the previous pass, but the reference is still the unfiltered source,
        // so errors of one pass don't shift what the next compares against.
        mean(setup, shift, 12, true, {srcU.at(2 * X, y), srcV.at(2 * X, y), G(2 * X, y)}, taps,
             rowAt(setup, maskX, y), grouped, outU.at(X, Y), outV.at(X, Y));
      }
    }
  }

  void pass3(const Plane<Sample>& inU, const Plane<Sample>& inV, Plane<Sample>& outU,
             Plane<Sample>& outV) const {
    const int T = (W() / 2 - 2) % 4 + 4;
    const int end = ((W() - 2) >> 1) - T;
    for (int y = 0; y < setup.height; y += 2) {
      const int j = y / 2;
      for (int k = 0; k < (W() >> 1); ++k) {
        const bool grouped = setup.grouped && k >= 1 && k < end;
        const int maskX = 2 * (grouped ? 1 + (k - 1) / 4 * 4 : k);
        const int n[5][2] = {{k, y < 2 ? j : j - 1},
                             {k < 1 ? k : k - 1, j},
                             {k, j},
                             {k >= end ? k : k + 1, j},
                             {k, y >= setup.height - 2 ? j : j + 1}};
        Tap taps[5];
        for (int i = 0; i < 5; ++i) {
          taps[i] = {inU.at(n[i][0], n[i][1]), inV.at(n[i][0], n[i][1]),
                     G(2 * n[i][0], 2 * n[i][1])};
        }
        const int row = rowAt(setup, maskX, y);
        // The four pixels of a block share taps and mask row, but each has its own source and
        // guide reference. Three of them lie off the centre tap's position, so its guide weight
        // has to be looked up.
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const int px = 2 * k + dx, py = y + dy;
            mean(setup, shift, 13, false, {srcU.at(px, py), srcV.at(px, py), G(px, py)}, taps, row,
                 grouped, outU.at(px, py), outV.at(px, py));
          }
        }
      }
    }
  }
};

// The whole filter; dstU and dstV start as copies of the sources.
template <class Sample>
void filter(const ZRImagePlane<Sample>& guidePlane, const ZRImagePlane<Sample>& u,
            const ZRImagePlane<Sample>& v, const ZRGrayImage* mask, int mode,
            const ZRChromaSettings& settings, Plane<Sample>& dstU, Plane<Sample>& dstV) {
  const Plane<Sample> guide(guidePlane), srcU(u), srcV(v);
  const int W = u.width, H = u.height;
  dstU = srcU;
  dstV = srcV;
  // Returning here leaves plain copies and keeps W - 1 and H - 1 below from being zero.
  if (W < 2 || H < 2) return;
  Setup setup{};
  setup.weightClass = settings.weightClass;
  zrBuildChromaWeightRows(settings.weightClass, setup.weights, settings.sigmaLow,
                          settings.sigmaHigh);
  setup.mask = mask;
  if (mask != nullptr) {
    // The smaller of the two ratios serves both axes, so the tighter one limits the mask
    // coordinates.
    setup.maskScale = std::min(int(float(mask->width - 1) / float(W - 1) * 65536.0f),
                               int(float(mask->height - 1) / float(H - 1) * 65536.0f));
  }
  setup.guideScale = int(float(guidePlane.width) / float(W));
  setup.height = H & ~1;
  setup.grouped = sizeof(Sample) == 1;
  int s1 = 26, s2 = 8;
  // A guide four times as wide takes the shortest steps whatever the mode is.
  if (setup.guideScale == 4) {
    s1 = 8, s2 = 4;
  } else if (mode == 1 || mode == 3) {
    s1 = 14, s2 = 6;
  }
  const Filter<Sample> f{setup, guide, srcU, srcV};
  Plane<Sample> u1(W >> 1, H >> 1), v1(W >> 1, H >> 1), u2(W >> 1, H >> 1), v2(W >> 1, H >> 1);
  f.pass1(s1, srcU, srcV, u1, v1);
  f.pass2(s2, u1, v1, u2, v2);
  f.pass3(u2, v2, dstU, dstV);
  // The passes leave an odd last column and row untouched. The column goes first, so that the row
  // copy also fills the corner from a finished pixel.
  for (Plane<Sample>* plane : {&dstU, &dstV}) {
    if (W % 2 == 1) {
      for (int y = 0; y < setup.height; ++y) plane->at(W - 1, y) = plane->at(W - 2, y);
    }
    if (H % 2 == 1) {
      for (int x = 0; x < W; ++x) plane->at(x, H - 1) = plane->at(x, H - 2);
    }
  }
}

}  // namespace reference
