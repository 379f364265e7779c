/*
 * Scales luma and chroma by gains read from tables that are built on the stack before the chroma
 * rows are walked. A chroma sample is handled together with the luma block it covers: the gain
 * index comes from the old values, the luma is rewritten, then the chroma with the gain of the
 * top-left pixel. The vector form takes groups of eight samples, the float form single ones. A row
 * writes only its own chroma and luma rows, so calls on separate row ranges do not overlap.
 */
#include "tone/tone_gain.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "base/simd.h"

namespace {

constexpr int kGroup = 8;  // Chroma samples per vector step.

struct ToneGains {
  float luma[256];
  float chroma[256];
  int16_t lumaQ8[256];
  int16_t chromaQ8[256];
};

// How much the chroma of level `level` keeps under the shadow parameter.
float shadowFactor(int level, float shadow) {
  // The negated test also sends a NaN to 1. With shadow 2, levels below 16 keep 0.55, levels from
  // 32 keep everything, and level 24 has t = 0.5 and keeps 0.775.
  if (!(shadow > 1.1f)) return 1.0f;
  const float darkest = 1.1f / shadow;
  const auto at = static_cast<float>(level);
  if (at < 8.0f * shadow) return darkest;
  if (at >= 16.0f * shadow) return 1.0f;
  const float t = (16.0f - at / shadow) / 8.0f;
  return (1.0f - t) + darkest * t;
}

int16_t toQ8(float gain) { return zrTruncTo<int16_t>(0.5f + gain * 256.0f); }

// capDark: the chroma gain of the levels up to 16 fades from the luma gain towards at most 1.1.
void buildGains(const uint8_t* curve, int32_t colourBoost, float shadow, bool capDark,
                ToneGains& gains) {
  const float colour = 1.0f + static_cast<float>(colourBoost) / 20.0f;
  // Level 0 has no quotient curve[0] / 0. Black luma stays 0 whatever curve[0] holds, and the
  // chroma there takes neither the curve nor the colour boost.
  gains.luma[0] = 1.0f;
  gains.chroma[0] = shadowFactor(0, shadow);
  for (int level = 1; level < 256; ++level) {
    const float gain = static_cast<float>(curve[level]) / static_cast<float>(level);
    float chromaGain = gain;
    if (capDark && level <= 16) {
      const float capped = std::min(gain, 1.1f);
      if (level <= 8) {
        chromaGain = capped;
      } else {
        // Level 8 has the full cap and level 16 none, which joins level 17 without a step. With
        // gain 1.5, level 12 has t = 0.5 and gets 1.3.
        const float t = static_cast<float>(16 - level) / 8.0f;
        chromaGain = (1.0f - t) * gain + t * capped;
      }
    }
    gains.luma[level] = gain;
    gains.chroma[level] = colour * shadowFactor(level, shadow) * chromaGain;
  }
  for (int level = 0; level < 256; ++level) {
    gains.lumaQ8[level] = toQ8(gains.luma[level]);
    gains.chromaQ8[level] = toQ8(gains.chroma[level]);
  }
}

// The luma rows under chroma row r, and the block size.
struct BlockRows {
  uint8_t* rows[4];
  int32_t size;
};

BlockRows blockRows(ZRGrayImage& y, const ZRGrayImage& u, int32_t chromaRow) {
  BlockRows block{{}, zrChromaBlockSize(y, u)};
  for (int k = 0; k < block.size; ++k) block.rows[k] = y.row(block.size * chromaRow + k);
  return block;
}

// ---- Float form ----

// The largest colour offset of a chroma sample, in Q8 coefficients.
int32_t largestOffsetQ8(int32_t cb, int32_t cr) {
  // Never negative: when cb and cr are both below 0 the green term is above 0, and otherwise red
  // or blue is at least 0. The brightness index therefore never falls below the luma.
  return std::max({359 * cr, -88 * cb - 183 * cr, 454 * cb});
}

// Up to luma 128 the index is the largest component itself. For luma 192 and a largest component
// of 255, above is 64 and the index is (64 x 255 + 64 x 192) >> 7 = 223. A weighted average of two
// bytes stays a valid table index.
int32_t brightnessIndex(int32_t luma, int32_t largestOffset) {
  const int32_t largest = std::clamp(luma + ((largestOffset + 128) >> 8), 0, 255);
  const int32_t above = std::clamp(luma - 128, 0, 255);
  return ((128 - above) * largest + above * luma) >> 7;
}

uint8_t gainChroma(uint8_t value, float gain) {
  return zrClampToByte(128 + zrTruncToInt((static_cast<float>(value) - 128.0f) * gain));
}

uint8_t gainLuma(uint8_t value, float gain) {
  return zrClampToByte(zrTruncToInt(gain * static_cast<float>(value)));
}

uint8_t blend(uint8_t old, uint8_t fresh, int32_t weight) {
  return static_cast<uint8_t>(((255 - weight) * old + weight * fresh) >> 8);
}

enum class Index { Brightness, Luma };

// One chroma sample and its luma block. weight 255 stands for no blend at all.
template <Index Rule>
void scalarSample(const ToneGains& gains, const BlockRows& block, int32_t x, uint8_t& cb,
                  uint8_t& cr, int32_t weight, bool blended) {
  const int32_t offset = largestOffsetQ8(cb - 128, cr - 128);
  const auto indexOf = [&](uint8_t luma) {
    return Rule == Index::Brightness ? brightnessIndex(luma, offset) : int32_t{luma};
  };
  const int32_t first = x * block.size;
  // Looked up before the luma loop, which overwrites the top-left pixel this index needs.
  const float chromaGain = gains.chroma[indexOf(block.rows[0][first])];
  // The blend divides by 256 with weights that total 255, so weight 255 would turn a fresh 200
  // into 199; unweighted calls store the new byte directly.
  const auto write = [&](uint8_t& target, uint8_t fresh) {
    target = blended ? blend(target, fresh, weight) : fresh;
  };
  for (int k = 0; k < block.size; ++k) {
    for (int i = 0; i < block.size; ++i) {
      uint8_t& luma = block.rows[k][first + i];
      write(luma, gainLuma(luma, gains.luma[indexOf(luma)]));
    }
  }
  write(cb, gainChroma(cb, chromaGain));
  write(cr, gainChroma(cr, chromaGain));
}

// ---- Vector form ----

// Eight chroma samples from column x and their 2 x 2 or 4 x 4 blocks.
template <int Block>
void vectorGroup(const ToneGains& gains, const BlockRows& rows, int32_t x, uint8_t* cbRow,
                 uint8_t* crRow) {
  const int16x8_t neutral = vdupq_n_s16(128);
  const int16x8_t cb = vsubq_s16(vreinterpretq_s16_u16(zrLoadWidened(cbRow + x)), neutral);
  const int16x8_t cr = vsubq_s16(vreinterpretq_s16_u16(zrLoadWidened(crRow + x)), neutral);
  // Halved Q8 coefficients with a shift of 7 keep the products in 16 bits: 227 x -128 is -29056,
  // while 454 x -128 would overflow.
  const int16x8_t red = vmulq_n_s16(cr, 179);
  const int16x8_t green = vsubq_s16(vmulq_n_s16(cb, -44), vmulq_n_s16(cr, 91));
  const int16x8_t blue = vmulq_n_s16(cb, 227);
  const int16x8_t offset = vrshrq_n_s16(vmaxq_s16(vmaxq_s16(red, green), blue), 7);

  // The offset of each luma pixel of a block row, Block vectors of 8 pixels.
  int16x8_t offsets[Block];
  // Each zip doubles the lanes: one gives the 16 luma pixels of a row of 2 x 2 blocks their
  // offsets, a second the 32 pixels of 4 x 4 blocks.
  const int16x8x2_t pairs = vzipq_s16(offset, offset);
  if constexpr (Block == 2) {
    offsets[0] = pairs.val[0];
    offsets[1] = pairs.val[1];
  } else {
    const int16x8x2_t low = vzipq_s16(pairs.val[0], pairs.val[0]);
    const int16x8x2_t high = vzipq_s16(pairs.val[1], pairs.val[1]);
    offsets[0] = low.val[0];
    offsets[1] = low.val[1];
    offsets[2] = high.val[0];
    offsets[3] = high.val[1];
  }

  int16_t topIndices[Block * kGroup] = {};
  for (int k = 0; k < Block; ++k) {
    uint8_t* luma = rows.rows[k] + x * Block;
    for (int part = 0; part < Block; ++part) {
      const int16x8_t value = vreinterpretq_s16_u16(zrLoadWidened(luma + part * kGroup));
      const int16x8_t largest =
          vminq_s16(vmaxq_s16(vaddq_s16(value, offsets[part]), vdupq_n_s16(0)), vdupq_n_s16(255));
      const int16x8_t above = vmaxq_s16(vsubq_s16(value, neutral), vdupq_n_s16(0));
      // The two factors total 128 and both values are at most 255, so the sum is at most 32640 and
      // fits a signed 16-bit lane.
      const int16x8_t index = vshrq_n_s16(
          vaddq_s16(vmulq_s16(vsubq_s16(neutral, above), largest), vmulq_s16(above, value)), 7);
      int16_t indices[kGroup];
      vst1q_s16(indices, index);
      if (k == 0) std::copy_n(indices, kGroup, topIndices + part * kGroup);
      int16_t gathered[kGroup];
      for (int lane = 0; lane < kGroup; ++lane) gathered[lane] = gains.lumaQ8[indices[lane]];
      const int16x8_t gain = vld1q_s16(gathered);
      // The products need 32 bits: 200 x 384 (gain 1.5) is 76800. The shift rounds where the float
      // form truncates, so luma 101 at 1.5 gives 152 here and 151 there.
      const int32x4_t low = vrshrq_n_s32(vmulq_s32(zrWidenLow(value), zrWidenLow(gain)), 8);
      const int32x4_t high = vrshrq_n_s32(vmulq_s32(zrWidenHigh(value), zrWidenHigh(gain)), 8);
      zrStoreNarrowed(luma + part * kGroup, zrNarrowToInt16(low, high));
    }
  }

  int16_t gathered[kGroup];
  for (int lane = 0; lane < kGroup; ++lane) {
    gathered[lane] = gains.chromaQ8[topIndices[lane * Block]];
  }
  const int16x8_t chromaGain = vld1q_s16(gathered);
  const auto scaled = [&](int16x8_t deviation) {
    const int32x4_t low = vrshrq_n_s32(vmulq_s32(zrWidenLow(deviation), zrWidenLow(chromaGain)), 8);
    const int32x4_t high =
        vrshrq_n_s32(vmulq_s32(zrWidenHigh(deviation), zrWidenHigh(chromaGain)), 8);
    return vqaddq_s16(zrNarrowToInt16(low, high), neutral);
  };
  zrStoreNarrowed(cbRow + x, scaled(cb));
  zrStoreNarrowed(crRow + x, scaled(cr));
}

// ---- Row walks ----

template <Index Rule>
void scalarRows(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow, int32_t endRow,
                const ToneGains& gains, const ZRGrayImage* weights) {
  // The block size rests on y.width / u.width, so an empty chroma plane must leave first.
  if (u->width <= 0) return;
  const bool blended = weights != nullptr;
  float rowScale = 1.0f;
  int32_t step = 1;
  if (blended) {
    // Rows map by a fractional ratio, columns by a whole step: 100 chroma columns over 30 weights
    // give step 3, and column 99 would read weight 33 but is held at 29.
    rowScale = static_cast<float>(v->height) / static_cast<float>(weights->height);
    step = std::max(zrTruncToInt(static_cast<float>(v->width) / static_cast<float>(weights->width)),
                    1);
  }
  for (int32_t r = std::max(firstRow, 0); r < endRow && r < u->height; ++r) {
    const BlockRows block = blockRows(*y, *u, r);
    uint8_t* cbRow = u->row(r);
    uint8_t* crRow = v->row(r);
    const uint8_t* weightRow = nullptr;
    if (blended) {
      const int32_t at = zrTruncToInt(static_cast<float>(r) / rowScale);
      weightRow = weights->row(std::clamp(at, 0, weights->height - 1));
    }
    for (int32_t x = 0; x < u->width; ++x) {
      const int32_t weight = blended ? weightRow[std::min(x / step, weights->width - 1)] : 255;
      // More than a shortcut: blending with weight 0 would still turn an old 200 into (255 x 200)
      // >> 8 = 199.
      if (weight == 0) continue;
      scalarSample<Rule>(gains, block, x, cbRow[x], crRow[x], weight, blended);
    }
  }
}

}  // namespace

void zrCurveApplyBody(ZRCurveApplyJob& job) {
  if (job.weights) {
    zrApplyToneGainWeighted(job.y, job.u, job.v, job.firstRow, job.endRow, job.curve,
                            job.colourBoost, job.shadowChroma, job.weights);
  } else {
    zrApplyToneGainNEON(job.y, job.u, job.v, job.firstRow, job.endRow, job.curve, job.colourBoost,
                        job.shadowChroma);
  }
}

void zrApplyToneGainNEON(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                         int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                         float shadowChroma) {
  if (u->width <= 0) return;
  ToneGains gains;
  buildGains(curve, colourBoost, shadowChroma, true, gains);
  for (int32_t r = std::max(firstRow, 0); r < endRow && r < u->height; ++r) {
    const BlockRows block = blockRows(*y, *u, r);
    uint8_t* cbRow = u->row(r);
    uint8_t* crRow = v->row(r);
    int32_t x = 0;
    // With 20 chroma columns, groups start at 0 and 8, and columns 16 to 19 fall to the scalar
    // loop; no group reaches past the row's end.
    for (; x < u->width - (kGroup - 1); x += kGroup) {
      if (block.size == 4) {
        vectorGroup<4>(gains, block, x, cbRow, crRow);
      } else {
        vectorGroup<2>(gains, block, x, cbRow, crRow);
      }
    }
    for (; x < u->width; ++x) {
      scalarSample<Index::Brightness>(gains, block, x, cbRow[x], crRow[x], 255, false);
    }
  }
}

void zrApplyToneGainWeighted(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                             int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                             float shadowChroma, ZRGrayImage* weights) {
  // The row and column ratios in scalarRows divide by these sizes.
  if (weights->width <= 0 || weights->height <= 0) return;
  ToneGains gains;
  buildGains(curve, colourBoost, shadowChroma, true, gains);
  scalarRows<Index::Brightness>(y, u, v, firstRow, endRow, gains, weights);
}

void zrApplyToneGainByLuma(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                           int32_t endRow, const uint8_t* curve, int32_t colourBoost,
                           float shadowChroma) {
  ToneGains gains;
  buildGains(curve, colourBoost, shadowChroma, false, gains);
  scalarRows<Index::Luma>(y, u, v, firstRow, endRow, gains, nullptr);
}
