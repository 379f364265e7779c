// Made-up bursts for whole-pipeline tests: a textured scene drawn through support/scene.h, shifted
// a little in every frame, with noise, an optional moving square, and colours that tell where they
// came from. Frames are planar 4:2:0 and are written into every input layout the engine reads;
// outputs are read back alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/planes.h"
#include "support/scene.h"

// Planar 4:2:0 with even sizes: y is width x height, u and v (width / 2) x (height / 2).
struct PlanarFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> u;
  std::vector<uint8_t> v;

  PlanarFrame() = default;
  PlanarFrame(int32_t w, int32_t h)
      : width(w), height(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {}
  uint8_t& lumaAt(int32_t x, int32_t y0) { return y[size_t(y0) * width + x]; }
  uint8_t lumaAt(int32_t x, int32_t y0) const { return y[size_t(y0) * width + x]; }
  uint8_t uAt(int32_t x, int32_t y0) const { return u[size_t(y0) * (width / 2) + x]; }
  uint8_t vAt(int32_t x, int32_t y0) const { return v[size_t(y0) * (width / 2) + x]; }
};

// The scene: luma brightens from top to bottom under a texture of blobs and edges that corners
// and tracking can hold on to; the left half of the picture is reddish (U 90, V 170), the right
// half bluish (U 170, V 90).
struct BurstScene {
  int32_t width = 320;
  int32_t height = 240;
  int32_t frames = 4;
  float shiftPerFrame = 0.0f;  // Pixels to the right and down per frame.
  float noise = 4.0f;          // Standard deviation of the luma noise.
  bool movingSquare = false;   // A bright square that jumps between frames.
  float brightness = 1.0f;     // Scales the luma of the texture: below 1, a dim scene.
  uint32_t seed = 1;

  static constexpr uint8_t kLeftU = 90, kLeftV = 170, kRightU = 170, kRightV = 90;

  double texture(double x, double y) const {
    const double blobs =
        40.0 * std::sin(x * 0.21) * std::sin(y * 0.17) + 25.0 * std::sin(x * 0.053 + y * 0.071);
    const double grid =
        (static_cast<int64_t>(std::floor(x / 12)) + static_cast<int64_t>(std::floor(y / 12))) % 2
            ? 18.0
            : -18.0;
    return brightness * (60.0 + 100.0 * y / height + blobs + grid);
  }

  PlanarFrame frame(int32_t index) const {
    PlanarFrame f(width, height);
    const double shift = shiftPerFrame * index;
    const TestPlane<> luma = renderFrame([this](double x, double y) { return texture(x, y); },
                                         width, height, Affine::shift(-shift, -shift), noise,
                                         seed * 7919u + static_cast<uint32_t>(index));
    std::copy(luma.begin(), luma.end(), f.y.begin());
    if (movingSquare) {
      const int32_t left = 40 + 50 * index;
      for (int32_t y = 100; y < std::min(140, height); ++y) {
        for (int32_t x = left; x < std::min(left + 40, width); ++x) f.lumaAt(x, y) = 235;
      }
    }
    for (int32_t y = 0; y < height / 2; ++y) {
      for (int32_t x = 0; x < width / 2; ++x) {
        const bool left = 2 * x + shift < width / 2;
        f.u[size_t(y) * (width / 2) + x] = left ? kLeftU : kRightU;
        f.v[size_t(y) * (width / 2) + x] = left ? kLeftV : kRightV;
      }
    }
    return f;
  }
};

// One frame in an input layout of the engine, with padCols bytes after each luma row and padRows
// rows below the picture (pads hold 7). luma is the buffer; chroma is the second buffer of type 16
// and empty otherwise.
struct LayoutFrame {
  std::vector<uint8_t> luma;
  std::vector<uint8_t> chroma;
};

inline LayoutFrame toLayout(const PlanarFrame& f, int32_t type, int32_t padCols, int32_t padRows) {
  const int32_t w = f.width, h = f.height;
  const size_t stride = size_t(w) + padCols;
  const size_t rows = size_t(h) + padRows;
  LayoutFrame out;
  const auto lumaPlane = [&](std::vector<uint8_t>& buffer) {
    for (int32_t y = 0; y < h; ++y) std::memcpy(&buffer[y * stride], &f.y[size_t(y) * w], w);
  };
  // Pairs (first, second) per chroma sample, in `chromaRows` rows of `stride` bytes; rows of the
  // 4:2:2 layout repeat their 4:2:0 row.
  const auto pairs = [&](uint8_t* chroma, bool vFirst, int32_t rowRepeat) {
    for (int32_t r = 0; r < (h / 2) * rowRepeat; ++r) {
      for (int32_t x = 0; x < w / 2; ++x) {
        const uint8_t u = f.uAt(x, r / rowRepeat), v = f.vAt(x, r / rowRepeat);
        chroma[r * stride + 2 * x] = vFirst ? v : u;
        chroma[r * stride + 2 * x + 1] = vFirst ? u : v;
      }
    }
  };
  switch (type) {
    case 1:
      out.luma.assign(stride * rows, 7);
      lumaPlane(out.luma);
      break;
    case 8:
    case 9:
    case 10: {
      const size_t chromaBytes = type == 10 ? stride * rows : stride * rows / 2;
      out.luma.assign(stride * rows + chromaBytes, 7);
      lumaPlane(out.luma);
      pairs(&out.luma[stride * rows], type == 8, type == 10 ? 2 : 1);
      break;
    }
    case 11: {
      const size_t half = stride / 2, planeBytes = half * (rows / 2);
      out.luma.assign(stride * rows + 2 * planeBytes, 7);
      lumaPlane(out.luma);
      for (int32_t r = 0; r < h / 2; ++r) {
        for (int32_t x = 0; x < w / 2; ++x) {
          out.luma[stride * rows + r * half + x] = f.uAt(x, r);
          out.luma[stride * rows + planeBytes + r * half + x] = f.vAt(x, r);
        }
      }
      break;
    }
    case 12:
    case 13: {
      out.luma.assign(2 * stride * rows, 7);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; x += 2) {
          uint8_t* p = &out.luma[2 * stride * y + 2 * x];
          const uint8_t y0 = f.lumaAt(x, y), y1 = f.lumaAt(x + 1, y);
          const uint8_t u = f.uAt(x / 2, y / 2), v = f.vAt(x / 2, y / 2);
          if (type == 12) {
            p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
          } else {
            p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
          }
        }
      }
      break;
    }
    case 15: {
      out.luma.assign(stride * rows * 3 / 2, 7);
      lumaPlane(out.luma);
      uint8_t* chroma = &out.luma[stride * rows];
      for (int32_t r = 0; r < h / 4; ++r) {
        for (int32_t x = 0; x < w / 4; ++x) {
          chroma[r * stride + 2 * x] = f.vAt(2 * x, 2 * r);
          chroma[r * stride + 2 * x + 1] = f.uAt(2 * x, 2 * r);
        }
      }
      break;
    }
    case 16:
      out.luma.assign(stride * rows, 7);
      lumaPlane(out.luma);
      out.chroma.assign(stride * rows / 2, 7);
      pairs(out.chroma.data(), false, 1);
      break;
    default:
      break;
  }
  return out;
}

// An output read back into planes: NV21 of width x height with luma rows `stride` apart and
// `rowsBeforeChroma` luma rows, the chroma there or at `chroma`; planar and packed alike.
inline PlanarFrame readOutput(const uint8_t* buffer, const uint8_t* chroma, int32_t layout,
                              int32_t width, int32_t height, int32_t stride,
                              int32_t rowsBeforeChroma) {
  PlanarFrame f(width, height);
  const size_t s = stride;
  if (layout == 12 || layout == 13) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; x += 2) {
        const uint8_t* p = buffer + 2 * s * y + 2 * x;
        const bool yuyv = layout == 12;
        f.lumaAt(x, y) = yuyv ? p[0] : p[1];
        // An odd size ends in half a pair or half a row pair, which has no chroma sample of the
        // planes' own.
        if (x + 1 == width) continue;
        f.lumaAt(x + 1, y) = yuyv ? p[2] : p[3];
        if (y % 2 == 0 && y + 1 < height) {
          f.u[size_t(y / 2) * (width / 2) + x / 2] = yuyv ? p[1] : p[0];
          f.v[size_t(y / 2) * (width / 2) + x / 2] = yuyv ? p[3] : p[2];
        }
      }
    }
    return f;
  }
  for (int32_t y = 0; y < height; ++y) std::memcpy(&f.y[size_t(y) * width], buffer + y * s, width);
  const uint8_t* c = chroma ? chroma : buffer + s * rowsBeforeChroma;
  for (int32_t r = 0; r < height / 2; ++r) {
    for (int32_t x = 0; x < width / 2; ++x) {
      if (layout == 11) {
        const size_t half = s / 2, plane = half * (rowsBeforeChroma / 2);
        f.u[size_t(r) * (width / 2) + x] = c[r * half + x];
        f.v[size_t(r) * (width / 2) + x] = c[plane + r * half + x];
      } else {
        f.v[size_t(r) * (width / 2) + x] = c[r * s + 2 * x];
        f.u[size_t(r) * (width / 2) + x] = c[r * s + 2 * x + 1];
      }
    }
  }
  return f;
}

// Mean of a rectangle of a plane of `width` samples a row.
inline double meanOf(const std::vector<uint8_t>& plane, int32_t width, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1) {
  double sum = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) sum += plane[size_t(y) * width + x];
  }
  return sum / (double(x1 - x0) * (y1 - y0));
}

// Three NV21 frames of the scene at width x height: frame i blurred by a 7 x 7 box on its left
// half (i = 0), its right half (i = 1) or all over (i = 2), 3 pixels from the edges left sharp,
// so that weights over one half decide which frame is the sharpest.
inline std::vector<LayoutFrame> halfBlurredFrames(int32_t width, int32_t height) {
  constexpr int32_t radius = 3;
  BurstScene scene;
  scene.width = width, scene.height = height, scene.frames = 3;
  std::vector<LayoutFrame> frames;
  for (int32_t i = 0; i < scene.frames; ++i) {
    PlanarFrame f = scene.frame(i);
    const PlanarFrame sharp = f;
    const int32_t x0 = i == 1 ? width / 2 : 0, x1 = i == 0 ? width / 2 : width;
    for (int32_t y = radius; y < height - radius; ++y) {
      for (int32_t x = std::max(x0, radius); x < std::min(x1, width - radius); ++x) {
        int32_t sum = 0;
        for (int32_t dy = -radius; dy <= radius; ++dy) {
          for (int32_t dx = -radius; dx <= radius; ++dx) sum += sharp.lumaAt(x + dx, y + dy);
        }
        f.lumaAt(x, y) = static_cast<uint8_t>(sum / ((2 * radius + 1) * (2 * radius + 1)));
      }
    }
    frames.push_back(toLayout(f, 8, 0, 0));
  }
  return frames;
}
