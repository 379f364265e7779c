// YCbCr to RGB and back in Q8 fixed point, for the curves that act on colour components. Three
// forward and two backward coefficient sets are in use; each routine names the pair it takes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/gray_image.h"

// R = Y + (crToRed cr + 128) >> 8, G = Y + (cbToGreen cb + crToGreen cr + 128) >> 8,
// B = Y + (cbToBlue cb + 128) >> 8, with cb and cr the chroma less 128.
struct ZRYuvToRgbQ8 {
  int32_t crToRed;
  int32_t cbToGreen;
  int32_t crToGreen;
  int32_t cbToBlue;
};

// Y = (Y weights . RGB + 128) >> 8; Cb and Cr = 128 + (weights . RGB + 128) >> 8; all limited to
// 0..255.
struct ZRRgbToYuvQ8 {
  int32_t lumaR, lumaG, lumaB;
  int32_t cbR, cbG, cbB;
  int32_t crR, crG, crB;
};

// BT.601 full range.
inline constexpr ZRYuvToRgbQ8 kBt601ToRgb{359, -88, -183, 454};
// The same with a weaker blue, as the curve builders use it.
inline constexpr ZRYuvToRgbQ8 kCurveBuilderToRgb{359, -88, -183, 434};
// The set of the colour statistics and the per-component tone tables.
inline constexpr ZRYuvToRgbQ8 kStatisticsToRgb{351, -86, -176, 443};

inline constexpr ZRRgbToYuvQ8 kBt601ToYuv{77, 150, 29, -43, -85, 127, 128, -107, -21};
inline constexpr ZRRgbToYuvQ8 kToneTableToYuv{77, 150, 29, -44, -87, 131, 131, -110, -21};

struct ZRRgb {
  int32_t r, g, b;
};

struct ZRYuv {
  uint8_t y, cb, cr;
};

// The three colour offsets of a block's chroma.
inline ZRRgb zrColourOffsets(const ZRYuvToRgbQ8& set, int32_t cb, int32_t cr) {
  return {(set.crToRed * cr + 128) >> 8, (set.cbToGreen * cb + set.crToGreen * cr + 128) >> 8,
          (set.cbToBlue * cb + 128) >> 8};
}

inline uint8_t zrLimitByte(int32_t value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

inline ZRYuv zrRgbToYuv(const ZRRgbToYuvQ8& set, ZRRgb rgb) {
  return {zrLimitByte((set.lumaR * rgb.r + set.lumaG * rgb.g + set.lumaB * rgb.b + 128) >> 8),
          zrLimitByte(128 + ((set.cbR * rgb.r + set.cbG * rgb.g + set.cbB * rgb.b + 128) >> 8)),
          zrLimitByte(128 + ((set.crR * rgb.r + set.crG * rgb.g + set.crB * rgb.b + 128) >> 8))};
}

// A curve read at any component value. A plain 256-entry curve holds its ends (curve[0] below 0,
// curve[255] above 255); a 768-byte clamp-extended one, given at its first byte, is read at
// value + 256, its ends held beyond its reach.
struct ZRComponentCurve {
  const uint8_t* levels;
  bool extended;

  int32_t operator()(int32_t value) const {
    if (!extended) return levels[std::clamp(value, 0, 255)];
    return levels[std::clamp(value, -256, 511) + 256];
  }
};

struct ZRRgbCurves {
  ZRComponentCurve red, green, blue;

  ZRRgb operator()(int32_t luma, ZRRgb offsets) const {
    return {red(luma + offsets.r), green(luma + offsets.g), blue(luma + offsets.b)};
  }
};

// Builds the 768-byte clamp-extended form of a curve: 256 zeros, the curve, 256 bytes of 255.
inline void zrExtendCurve(const uint8_t curve[256], uint8_t extended[768]) {
  std::fill_n(extended, 256, uint8_t{0});
  std::copy_n(curve, 256, extended + 256);
  std::fill_n(extended + 512, 256, uint8_t{255});
}

// Two luma rows of a 4:2:0 image, their chroma rows, and the number of whole 2 x 2 blocks that
// have a chroma sample.
struct ZRRowPair {
  uint8_t* luma[2];
  uint8_t* cb;
  uint8_t* cr;
  int32_t blocks;
};

// Calls visit(pair) for the row pairs from firstRow on whose second row lies below endRow and
// inside y and whose chroma row lies inside u. A last odd row or column is not visited.
template <class Visit>
void zrForEachRowPair(ZRGrayImage& y, ZRGrayImage& u, ZRGrayImage& v, int32_t firstRow,
                      int32_t endRow, Visit visit) {
  const int32_t blocks = std::min(y.width / 2, u.width);
  for (int32_t top = std::max(firstRow, 0); top + 1 < endRow && top + 1 < y.height; top += 2) {
    const int32_t chromaRow = top / 2;
    if (chromaRow >= u.height) return;
    visit(ZRRowPair{{y.row(top), y.row(top + 1)}, u.row(chromaRow), v.row(chromaRow), blocks});
  }
}
