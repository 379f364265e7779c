/*
 * Reduces a window of a 4:2:0 frame to a small RGB image in one loop over the output pixels.
 * Planar and NV21 chroma share that loop and differ only in how two small views address U and V,
 * so a change to the reduction reaches both. The around-a-point calls choose the factor first,
 * since the window is measured in output pixels, then go through the explicit-window calls.
 */
#include "image/preview_rgb.h"

#include <algorithm>
#include <cstring>

#include "base/saturate.h"

namespace {

constexpr int32_t kHalfWindow = 120;
constexpr int32_t kLargeSide = 1000;

// Fixed point with 8 fraction bits. 4640 is 298 x 16 - 128: it takes off the black level of 16 and
// adds the half that makes the shift round. With neutral chroma (128), y = 16 gives 128 >> 8 = 0
// and y = 235 gives 65390 >> 8 = 255; stronger colours can leave the byte range, hence the clamp.
void storeRgb(uint8_t* pixel, int32_t y, int32_t u, int32_t v) {
  const int32_t luma = 298 * y - 4640, cb = u - 128, cr = v - 128;
  pixel[0] = zrClampToByte((luma + 409 * cr) >> 8);
  pixel[1] = zrClampToByte((luma - 208 * cr - 100 * cb) >> 8);
  pixel[2] = zrClampToByte((luma + 516 * cb) >> 8);
}

// The chroma sample of one channel at chroma position (x, y).
struct Chroma {
  const uint8_t* base;
  ptrdiff_t rowStride;
  int32_t step;

  int32_t at(int32_t x, int32_t y) const { return base[y * rowStride + ptrdiff_t{x} * step]; }
};

void preview(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h, int32_t x0, int32_t y0,
             int32_t x1, int32_t y1, int32_t f, bool nv21) {
  if (!out) return;
  *out = nullptr;
  if (!frame || w < 2 || h < 2 || f < 1) return;
  ZRRgbImage* image = zrCreateRgbImage(w / f, h / f, ZRRgbFormat::kRgb8);
  if (!image) return;
  std::memset(image->data, 0, static_cast<size_t>(image->stride) * image->height);
  *out = image;
  const ptrdiff_t area = ptrdiff_t{w} * h;
  const uint8_t* chroma = frame + area;
  const Chroma u = nv21 ? Chroma{chroma + 1, w, 2} : Chroma{chroma, w / 2, 1};
  // Planar V starts a quarter of the luma area after U: in an 8 x 4 frame U is at byte 32, V at
  // byte 40.
  const Chroma v = nv21 ? Chroma{chroma, w, 2} : Chroma{chroma + area / 4, w / 2, 1};
  const bool half = f == 2;
  // The outputs whose samples lie inside the frame.
  const int32_t reachX = std::min(image->width, half ? w / 2 : w / 4);
  // At f = 1 the image is larger than the samples can fill, so w / 4 and h / 4 stop the reads
  // there.
  const int32_t reachY = std::min(image->height, half ? h / 2 : h / 4);
  for (int32_t y = std::max(y0, 0); y < std::min(y1, reachY); ++y) {
    for (int32_t x = std::max(x0, 0); x < std::min(x1, reachX); ++x) {
      int32_t luma, cb, cr;
      if (half) {
        const uint8_t* top = frame + ptrdiff_t{2 * y} * w + 2 * x;
        luma = (top[0] + top[1] + top[w] + top[w + 1]) >> 2;
        cb = u.at(x, y);
        cr = v.at(x, y);
      } else {
        const uint8_t* top = frame + ptrdiff_t{4 * y} * w + 4 * x;
        // The weights add up to 4 x 1 + 4 x 3 = 16, hence the shift by 4.
        luma = (top[0] + top[1] + top[2] + top[3] +
                3 * (top[w] + top[w + 1] + top[w + 2] + top[w + 3])) >>
               4;
        const auto mean = [&](const Chroma& c) {
          return (c.at(2 * x, 2 * y) + c.at(2 * x + 1, 2 * y) + c.at(2 * x, 2 * y + 1) +
                  c.at(2 * x + 1, 2 * y + 1)) >>
                 2;
        };
        cb = mean(u);
        cr = mean(v);
      }
      storeRgb(image->data + 3 * (ptrdiff_t{y} * image->width + x), luma, cb, cr);
    }
  }
}

struct Window {
  int32_t x0, y0, x1, y1;
};

Window windowAround(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t f) {
  const int32_t c = cx / f, d = cy / f;
  // Near an edge the window is cut, not shifted: w = 4000, cx = 100, f = 4 give columns 0 to 144.
  return {std::max(c - kHalfWindow, 0), std::max(d - kHalfWindow, 0),
          std::min(c + kHalfWindow, w / f), std::min(d + kHalfWindow, h / f)};
}

}  // namespace

void zrPreviewRgbFromI420(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, int32_t f) {
  preview(out, frame, w, h, x0, y0, x1, y1, f, false);
}

void zrPreviewRgbFromNV21(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, int32_t f) {
  preview(out, frame, w, h, x0, y0, x1, y1, f, true);
}

void zrPreviewRgbFromI420AroundPoint(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h,
                                     int32_t cx, int32_t cy) {
  const int32_t f = std::min(w, h) > kLargeSide ? 4 : 2;
  const Window window = windowAround(w, h, cx, cy, f);
  zrPreviewRgbFromI420(out, frame, w, h, window.x0, window.y0, window.x1, window.y1, f);
}

void zrPreviewRgbFromNV21AroundPoint(ZRRgbImage** out, const uint8_t* frame, int32_t w, int32_t h,
                                     int32_t cx, int32_t cy, int32_t allowQuarter) {
  const int32_t f = allowQuarter && std::min(w, h) > kLargeSide ? 4 : 2;
  const Window window = windowAround(w, h, cx, cy, f);
  // Only the start is rounded down, so a start of 5 becomes 4 and the window gains a column.
  zrPreviewRgbFromNV21(out, frame, w, h, window.x0 & ~1, window.y0 & ~1, window.x1, window.y1, f);
}
