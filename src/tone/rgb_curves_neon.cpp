// The vector approximation of the RGB curves. Every intermediate is a 16-bit lane: the colour
// sums saturate at the 16-bit limits in the order written, and the shifts round without overflow.
// The scalar tail repeats that arithmetic exactly, so a row's result does not depend on where the
// vector groups end.
#include <algorithm>
#include <cstdint>

#include "base/saturate.h"
#include "base/simd.h"
#include "tone/rgb_curves.h"
#include "tone/rgb_round_trip.h"

namespace {

constexpr int kPieces = 16;
// Sixteen luma pixels cover eight blocks, so one group reads eight chroma samples per plane, a
// full register of 16-bit lanes.
constexpr int kGroupPixels = 16;
constexpr int32_t kNearWhite = 250;
// The pull weight reaches at most 5 x 25 = 125 of 128, at luma 255, so 128 - pull stays positive,
// also in the unsigned lanes.
constexpr int32_t kNearWhitePull = 25;

// A curve as 16 straight pieces; a falling piece is flat.
struct PiecewiseCurve {
  uint8_t base[kPieces];
  uint8_t slope[kPieces];

  explicit PiecewiseCurve(const uint8_t* curve) {
    for (int k = 0; k < kPieces; ++k) {
      base[k] = curve[16 * k];
      // The slope is in sixteenths per level over the 15 steps inside a piece. A rise of 30 gives
      // 480 / 15 = 32, that is 2 per level; a rise of 10 gives 10.67, cut to 10, so the piece ends
      // (10 x 15) >> 4 = 9 above its base.
      const float rise = static_cast<float>((curve[16 * k + 15] - curve[16 * k]) * 16);
      slope[k] = static_cast<uint8_t>(zrTruncToUint(static_cast<double>(rise) / 15.0));
    }
  }

  int32_t operator()(int32_t value) const {
    // Truncating both the slope and the product keeps a rising piece at or below its last entry.
    return (base[value >> 4] + ((slope[value >> 4] * (value & 15)) >> 4)) & 255;
  }

  uint8x16_t operator()(uint8x16_t value) const {
    // The high four bits pick the piece; sixteen pieces fit one 16-byte register as a lookup
    // table. Products reach up to 255 x 15 = 3825, so the sums are widened to 16 bits.
    const uint8x16_t piece = vshrq_n_u8(value, 4);
    const uint8x16_t offset = vandq_u8(value, vdupq_n_u8(15));
    const uint8x16_t bases = zrLookUp16(vld1q_u8(base), piece);
    const uint8x16_t slopes = zrLookUp16(vld1q_u8(slope), piece);
    const auto half = [&](uint16x8_t b, uint16x8_t s, uint16x8_t o) {
      return vandq_u16(vaddq_u16(b, vshrq_n_u16(vmulq_u16(s, o), 4)), vdupq_n_u16(255));
    };
    return zrNarrowToBytes(half(zrWidenLow(bases), zrWidenLow(slopes), zrWidenLow(offset)),
                           half(zrWidenHigh(bases), zrWidenHigh(slopes), zrWidenHigh(offset)));
  }
};

struct Curves {
  PiecewiseCurve red, green, blue;
};

// ---- One pixel at a time ----

int32_t saturate16(int32_t value) { return std::clamp(value, -32768, 32767); }

int32_t roundQ7ToByte(int32_t value) { return std::clamp((value + 64) >> 7, 0, 255); }

struct Colour {
  int32_t r, g, b;
};

Colour colourQ7(int32_t luma, int32_t cb, int32_t cr) {
  // The weights are in Q7: 179 / 128 is about 1.40. Luma 100 with cr 20 gives 12800 + 3580 =
  // 16380, which rounds to 128. Luma 255 alone takes 32640, so a bright colour can saturate at
  // 32767, which then clamps to 255.
  const int32_t scaled = luma << 7;
  return {roundQ7ToByte(saturate16(scaled + 179 * cr)),
          roundQ7ToByte(saturate16(saturate16(scaled - 44 * cb) - 91 * cr)),
          roundQ7ToByte(saturate16(scaled + 227 * cb))};
}

int32_t curvedLuma(const Curves& curves, int32_t luma, Colour colour) {
  // The weights sum to 126 of 128, so curves that both give 255 mix to only 251. At luma 255 the
  // pull is 125 and (125 x 255 + 3 x 251 + 64) >> 7 = 255; up to luma 250 the pull is 0 and the
  // mix is returned unchanged.
  const int32_t mixed = (37 * curves.red(colour.r) + 89 * curves.green(colour.g) + 64) >> 7;
  const int32_t pull = kNearWhitePull * std::max(luma - kNearWhite, 0);
  return (pull * 255 + (128 - pull) * mixed + 64) >> 7;
}

void scalarBlock(const Curves& curves, uint8_t* const rows[2], int32_t x, uint8_t& cbOut,
                 uint8_t& crOut) {
  const int32_t cb = cbOut - 128;
  const int32_t cr = crOut - 128;
  // Taken before the loop overwrites the top-left luma, since the chroma is derived from the
  // original pixel.
  const Colour first = colourQ7(rows[0][x], cb, cr);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) {
      uint8_t& luma = rows[k][x + i];
      luma = static_cast<uint8_t>(curvedLuma(curves, luma, colourQ7(luma, cb, cr)));
    }
  }
  const int32_t r = curves.red(first.r);
  const int32_t g = curves.green(first.g);
  const int32_t b = curves.blue(first.b);
  // The cb weights sum to 0, so greys give 16384, which is 128 in Q7. The cr sum can reach 64 x
  // 255 + 16448 = 32768, one above the 16-bit limit, hence its saturation; the cb sum stays
  // between 319 and 32449 and needs none.
  cbOut = static_cast<uint8_t>(roundQ7ToByte(-21 * r - 42 * g + 63 * b + 16448 - 64));
  crOut = static_cast<uint8_t>(roundQ7ToByte(saturate16(64 * r - 53 * g - 10 * b + 16448) - 64));
}

// ---- Sixteen pixels at a time ----

uint8x16_t colourChannel(int16x8_t low, int16x8_t high) {
  return zrNarrowToBytes(vrshrq_n_s16(low, 7), vrshrq_n_s16(high, 7));
}

struct Colours {
  uint8x16_t r, g, b;
};

// The colours of 16 luma pixels whose chroma lanes have been doubled to match them.
Colours coloursQ7(uint8x16_t luma, const int16x8x2_t& cb, const int16x8x2_t& cr) {
  const int16x8_t low = vshlq_n_s16(vreinterpretq_s16_u16(zrWidenLow(luma)), 7);
  const int16x8_t high = vshlq_n_s16(vreinterpretq_s16_u16(zrWidenHigh(luma)), 7);
  // Plain multiplies are enough in these three: the largest product, 227 x -128 = -29056, fits a
  // signed lane, so only the sums need the saturating forms.
  const auto red = [&](int16x8_t scaled, int16x8_t crLanes) {
    return vqaddq_s16(scaled, vmulq_n_s16(crLanes, 179));
  };
  const auto green = [&](int16x8_t scaled, int16x8_t cbLanes, int16x8_t crLanes) {
    return vqsubq_s16(vqsubq_s16(scaled, vmulq_n_s16(cbLanes, 44)), vmulq_n_s16(crLanes, 91));
  };
  const auto blue = [&](int16x8_t scaled, int16x8_t cbLanes) {
    return vqaddq_s16(scaled, vmulq_n_s16(cbLanes, 227));
  };
  return {colourChannel(red(low, cr.val[0]), red(high, cr.val[1])),
          colourChannel(green(low, cb.val[0], cr.val[0]), green(high, cb.val[1], cr.val[1])),
          colourChannel(blue(low, cb.val[0]), blue(high, cb.val[1]))};
}

uint16x8_t curvedLumaLanes(uint16x8_t luma, uint16x8_t red, uint16x8_t green) {
  const uint16x8_t mixed = vshrq_n_u16(
      vaddq_u16(vaddq_u16(vmulq_n_u16(red, 37), vmulq_n_u16(green, 89)), vdupq_n_u16(64)), 7);
  // The saturating subtraction gives 0 below 250, as the scalar max does.
  const uint16x8_t pull =
      vmulq_n_u16(vqsubq_u16(luma, vdupq_n_u16(kNearWhite)), static_cast<uint16_t>(kNearWhitePull));
  const uint16x8_t sum = vaddq_u16(
      vaddq_u16(vmulq_n_u16(pull, 255), vmulq_u16(vsubq_u16(vdupq_n_u16(128), pull), mixed)),
      vdupq_n_u16(64));
  return vshrq_n_u16(sum, 7);
}

void vectorGroup(const Curves& curves, uint8_t* const rows[2], int32_t x, uint8_t* cbRow,
                 uint8_t* crRow) {
  const int16x8_t neutral = vdupq_n_s16(128);
  const int16x8_t cb = vsubq_s16(vreinterpretq_s16_u16(zrLoadWidened(cbRow + x / 2)), neutral);
  const int16x8_t cr = vsubq_s16(vreinterpretq_s16_u16(zrLoadWidened(crRow + x / 2)), neutral);
  // Zipping a register with itself repeats each lane (c0, c0, c1, c1, ...), so each chroma value
  // lines up with its two luma pixels.
  const int16x8x2_t cbLanes = vzipq_s16(cb, cb);
  const int16x8x2_t crLanes = vzipq_s16(cr, cr);
  uint8x16_t firstR = vdupq_n_u8(0), firstG = firstR, firstB = firstR;
  for (int k = 0; k < 2; ++k) {
    const uint8x16_t luma = vld1q_u8(rows[k] + x);
    const Colours colours = coloursQ7(luma, cbLanes, crLanes);
    const uint8x16_t red = curves.red(colours.r);
    const uint8x16_t green = curves.green(colours.g);
    if (k == 0) {
      firstR = red;
      firstG = green;
      // Blue enters only the chroma, so it is curved for the top row alone.
      firstB = curves.blue(colours.b);
    }
    const uint16x8_t low = curvedLumaLanes(zrWidenLow(luma), zrWidenLow(red), zrWidenLow(green));
    const uint16x8_t high =
        curvedLumaLanes(zrWidenHigh(luma), zrWidenHigh(red), zrWidenHigh(green));
    vst1q_u8(rows[k] + x, zrNarrowToBytes(low, high));
  }
  // The top-left pixel of each block sits in the even lanes.
  const auto even = [](uint8x16_t v) {
    return vuzpq_s16(vreinterpretq_s16_u16(zrWidenLow(v)), vreinterpretq_s16_u16(zrWidenHigh(v)))
        .val[0];
  };
  const int16x8_t r = even(firstR);
  const int16x8_t g = even(firstG);
  const int16x8_t b = even(firstB);
  const int16x8_t lift = vdupq_n_s16(16448 - 64);
  const int16x8_t cbSum = vaddq_s16(
      vaddq_s16(vsubq_s16(vmulq_n_s16(b, 63), vmulq_n_s16(r, 21)), vmulq_n_s16(g, -42)), lift);
  const int16x8_t crSum = vqaddq_s16(
      vsubq_s16(vsubq_s16(vmulq_n_s16(r, 64), vmulq_n_s16(g, 53)), vmulq_n_s16(b, 10)), lift);
  zrStoreNarrowed(cbRow + x / 2, vrshrq_n_s16(cbSum, 7));
  zrStoreNarrowed(crRow + x / 2, vrshrq_n_s16(crSum, 7));
}

}  // namespace

void zrApplyRgbCurvesPlanarNEON(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                                int32_t lastRow, const uint8_t* curveR, const uint8_t* curveG,
                                const uint8_t* curveB) {
  const Curves curves{PiecewiseCurve(curveR), PiecewiseCurve(curveG), PiecewiseCurve(curveB)};
  zrForEachRowPair(*y, *u, *v, firstRow, lastRow + 1, [&](const ZRRowPair& pair) {
    int32_t x = 0;
    // With 20 blocks a row has 40 paired pixels: groups start at 0 and 16, and the scalar loop
    // takes the 4 blocks from x = 32.
    for (; x + kGroupPixels <= 2 * pair.blocks; x += kGroupPixels) {
      vectorGroup(curves, pair.luma, x, pair.cb, pair.cr);
    }
    for (; x / 2 < pair.blocks; x += 2) {
      scalarBlock(curves, pair.luma, x, pair.cb[x / 2], pair.cr[x / 2]);
    }
  });
}
