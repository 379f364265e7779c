// Made-up scenes of known motion for tests: a scene seen through an affine map, with noise, and
// optionally a rectangle whose content moves on its own. The motion tests draw grey frames of a
// random texture with it; support/burst_scene.h draws whole bursts in the engine's layouts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/planes.h"
#include "support/random.h"

// A smooth random texture: two octaves of value noise on lattices of 4 and 16 pixels.
class Texture {
 public:
  explicit Texture(uint32_t seed) {
    Random random(seed);
    for (float& v : fine_) v = random.uniform(0, 1);
    for (float& v : coarse_) v = random.uniform(0, 1);
  }

  float operator()(double x, double y) const {
    return static_cast<float>(40 + 110 * lattice(fine_, x / 4, y / 4) +
                              70 * lattice(coarse_, x / 16, y / 16));
  }

 private:
  static constexpr int kSide = 512;

  static double lattice(const std::vector<float>& values, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    const auto v = [&](double i, double j) {
      const auto ix = static_cast<int>(((static_cast<int64_t>(i) % kSide) + kSide) % kSide);
      const auto iy = static_cast<int>(((static_cast<int64_t>(j) % kSide) + kSide) % kSide);
      return static_cast<double>(values[iy * kSide + ix]);
    };
    return (1 - ax) * (1 - ay) * v(fx, fy) + ax * (1 - ay) * v(fx + 1, fy) +
           (1 - ax) * ay * v(fx, fy + 1) + ax * ay * v(fx + 1, fy + 1);
  }

  std::vector<float> fine_ = std::vector<float>(kSide * kSide);
  std::vector<float> coarse_ = std::vector<float>(kSide * kSide);
};

// Row-major 2 x 3 affine map in double precision.
struct Affine {
  double a, b, c, d, e, f;

  void apply(double x, double y, double* ox, double* oy) const {
    *ox = a * x + b * y + c;
    *oy = d * x + e * y + f;
  }

  Affine inverse() const {
    const double det = a * e - b * d;
    return {e / det, -b / det, (b * f - c * e) / det, -d / det, a / det, (c * d - a * f) / det};
  }

  static Affine shift(double x, double y) { return {1, 0, x, 0, 1, y}; }

  // Turns by `degrees` about (cx, cy), scales by `scale` about it, then shifts.
  static Affine motion(double degrees, double scale, double shiftX, double shiftY, double cx,
                       double cy) {
    const double t = degrees * 3.14159265358979 / 180;
    const double cs = std::cos(t) * scale, sn = std::sin(t) * scale;
    return {cs, -sn, cx - cs * cx + sn * cy + shiftX, sn, cs, cy - sn * cx - cs * cy + shiftY};
  }
};

// A rectangle of the frame whose content moves by its own shift on top of the frame's motion.
struct MovingPatch {
  int32_t x0, y0, x1, y1;
  double shiftX, shiftY;
};

// The frame that sees `scene` (brightness at a reference position, any callable) through
// `referenceToFrame`: frame pixel q shows the scene at the reference position that the map takes
// to q. Noise of the given deviation is added, one draw per pixel in row order, and the sum is
// clamped to 0..255 and truncated.
template <class Scene>
TestPlane<> renderFrame(const Scene& scene, int32_t width, int32_t height,
                        const Affine& referenceToFrame, float noise, uint32_t seed,
                        const MovingPatch* patch = nullptr) {
  const Affine frameToReference = referenceToFrame.inverse();
  Random random(seed);
  return makePlane(width, height, [&](int x, int y) {
    double qx = x, qy = y;
    if (patch && x >= patch->x0 && x <= patch->x1 && y >= patch->y0 && y <= patch->y1) {
      qx -= patch->shiftX;
      qy -= patch->shiftY;
    }
    double rx, ry;
    frameToReference.apply(qx, qy, &rx, &ry);
    const double value = static_cast<double>(scene(rx, ry)) + noise * random.normal();
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
  });
}

// Two noise-free frames of `scene` for tracking: the reference, and the next frame moved by
// (2, 1) pixels.
struct FramePair {
  TestPlane<> reference, moved;
};

template <class Scene>
FramePair shiftedFramePair(const Scene& scene, int32_t width, int32_t height) {
  return {renderFrame(scene, width, height, Affine::shift(0, 0), 0, 1),
          renderFrame(scene, width, height, Affine::shift(2, 1), 0, 2)};
}
