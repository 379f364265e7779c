/*
 * Runs YUV frames through a 256-level tone curve, either on luma alone or on R, G and B, and
 * rewrites luma and chroma block by block. The job functions check their input, fill a
 * ZRCurveApplyJob and hand it to zrRunParallel with a body and the shared row splitter. A body
 * then builds or copies its curve and walks the chroma rows of its part, so the parts share no
 * curve and write to separate rows. Within a block the new chroma must be computed before the luma
 * it depends on is overwritten.
 */
#include "tone/curve_jobs.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "tone/rgb_round_trip.h"
#include "tone/tone_gain.h"

namespace {

// The logistic's width by strength: smaller is steeper.
constexpr float ZRSigmoidWidths[11] = {0.5f,    0.4269f, 0.3633f, 0.3092f, 0.2632f, 0.224f,
                                       0.1906f, 0.1622f, 0.1381f, 0.1175f, 0.1f};

// A curve in both forms: the clamp-extended bytes for colour components, the plain 256 inside.
struct Curve {
  // The curve at level v sits at entry 256 + v, so colour components from -256 to 511 have an
  // entry of their own.
  uint8_t extended[768];

  const uint8_t* plain() const { return extended + 256; }
  ZRRgbCurves components() const {
    const ZRComponentCurve each{extended, true};
    return {each, each, each};
  }
};

struct BlockRows {
  // Pointers from index size onwards are null, so a 2 x 2 block must not touch rows[2] or rows[3].
  uint8_t* rows[4];
  int32_t size;
};

// Each luma pixel takes curve[Y]; the block's chroma comes from its top-left pixel's curved colour.
ZRYuv lumaCurveBlock(const Curve& curve, const BlockRows& block, int32_t first, uint8_t cb,
                     uint8_t cr) {
  const ZRRgb offsets = zrColourOffsets(kCurveBuilderToRgb, cb - 128, cr - 128);
  // Taken before the loop below, which replaces the top-left luma that this colour is computed
  // from.
  const ZRYuv chroma = zrRgbToYuv(kBt601ToYuv, curve.components()(block.rows[0][first], offsets));
  for (int k = 0; k < block.size; ++k) {
    for (int i = 0; i < block.size; ++i) {
      uint8_t& luma = block.rows[k][first + i];
      luma = curve.plain()[luma];
    }
  }
  return chroma;
}

// Each pixel of a 2 x 2 block goes through the curve in RGB; the chroma comes from the bottom-right
// pixel.
ZRYuv rgbCurveBlock(const Curve& curve, const BlockRows& block, int32_t first, uint8_t cb,
                    uint8_t cr) {
  const ZRRgb offsets = zrColourOffsets(kCurveBuilderToRgb, cb - 128, cr - 128);
  const ZRRgbCurves components = curve.components();
  // Reads the bottom-right luma before the loop replaces it; computed afterwards, the chroma would
  // go through the curve twice.
  const ZRYuv chroma = zrRgbToYuv(kBt601ToYuv, components(block.rows[1][first + 1], offsets));
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) {
      uint8_t& luma = block.rows[k][first + i];
      // The four pixels share the offsets of the old chroma, and only their luma is kept from the
      // round trip.
      luma = zrRgbToYuv(kBt601ToYuv, components(luma, offsets)).y;
    }
  }
  return chroma;
}

// Walks the chroma rows of three planes, 2 x 2 or 4 x 4 blocks by the row's ratio.
void planarRows(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow, int32_t endRow,
                const Curve& curve, bool rgb) {
  // An empty chroma plane has to leave here, because zrChromaBlockSize divides by its width.
  if (u->width <= 0) return;
  for (int32_t r = std::max(firstRow, 0); r < endRow && r < u->height; ++r) {
    BlockRows block{{}, zrChromaBlockSize(*y, *u)};
    // The RGB path handles 2 x 2 blocks only, so a frame with 4 x 4 blocks keeps its pixels
    // unchanged in that mode.
    if (rgb && block.size == 4) continue;
    for (int k = 0; k < block.size; ++k) block.rows[k] = y->row(block.size * r + k);
    uint8_t* cbRow = u->row(r);
    uint8_t* crRow = v->row(r);
    for (int32_t x = 0; x < u->width; ++x) {
      // Luma columns beyond the last chroma sample are not visited: with 1921 luma and 960 chroma
      // columns, column 1920 keeps its values.
      const int32_t first = x * block.size;
      const ZRYuv chroma = rgb ? rgbCurveBlock(curve, block, first, cbRow[x], crRow[x])
                               : lumaCurveBlock(curve, block, first, cbRow[x], crRow[x]);
      cbRow[x] = chroma.cb;
      crRow[x] = chroma.cr;
    }
  }
}

// Applies the gamma first and the stretch to its result, so both points refer to levels after the
// gamma. strength only switches the stretch on or off here; its size does not matter.
Curve gammaCurve(double gamma, int32_t strength, int32_t blackPoint, int32_t whitePoint) {
  uint8_t stretch[256];
  // A stretch needs a white point above the black point.
  const bool stretched = strength > 0 && whitePoint > blackPoint;
  if (stretched) {
    // Sends the black point to 0 and keeps the white point in place rather than raising it to 255.
    // With 16 and 235 the factor is 235 / 219, so level 100 becomes 84 * 1.073, about 90.
    const float factor =
        static_cast<float>(whitePoint) / static_cast<float>(whitePoint - blackPoint);
    for (int i = 0; i < 256; ++i) {
      if (i < blackPoint) {
        stretch[i] = 0;
      } else if (i > whitePoint) {
        stretch[i] = zrClampToByte(whitePoint);
      } else {
        stretch[i] = zrTruncToByte(static_cast<float>(i - blackPoint) * factor);
      }
    }
  }
  uint8_t levels[256];
  for (int i = 0; i < 256; ++i) {
    levels[i] = zrTruncToByte(255.0 * std::pow(i / 255.0, gamma));
    // stretch is filled only when stretched is true, so it must be read under the same condition.
    if (stretched) levels[i] = stretch[levels[i]];
  }
  Curve curve;
  zrExtendCurve(levels, curve.extended);
  return curve;
}

Curve sigmoidCurve(double gamma, int32_t strength) {
  // The clamp keeps the index inside the 11 entries for any strength.
  const float width = ZRSigmoidWidths[std::clamp(strength, 0, 10)];
  const float edge = std::exp(0.5f / width);
  // low rescales the logistic so that 0, 0.5 and 1 map to themselves at any width; without it the
  // ends would miss black and white. At t = 0, q equals edge and the two terms of the sum cancel.
  const float low = 1.0f / (1.0f - edge);
  uint8_t levels[256];
  for (int i = 0; i < 256; ++i) {
    const float t = static_cast<float>(zrTruncToInt(255.0 * std::pow(i / 255.0, gamma))) / 255.0f;
    // For t = 0.25 the result is about 0.235 at strength 0 and about 0.07 at strength 10, so even
    // strength 0 bends the curve slightly.
    const float q = std::exp(-(t - 0.5f) / width);
    levels[i] = zrTruncToByte(255.0f * (low + (1.0f - 2.0f * low) / (q + 1.0f)));
  }
  Curve curve;
  zrExtendCurve(levels, curve.extended);
  return curve;
}

// The first segment rises to 192 at the knee level knee / slope; the second compresses the rest of
// the range into the top 64 levels.
Curve kneeCurve(double knee, float slope) {
  const float rise = std::clamp(slope, 0.0f, 10.0f);
  uint8_t levels[256];
  // A slope of 0 or less gives an all-black curve and must not reach the division by rise below.
  if (!(rise > 0.0f)) {
    std::fill_n(levels, 256, uint8_t{0});
  } else {
    // With knee 128 and slope 2 the knee level is 64. Level 32 gives 64 * 192 / 128 = 96, level 64
    // gives 192, and level 100 gives 64 * 72 / 127 + 192, about 228. A knee of 0 or less leaves
    // the first segment empty, so nothing is divided by it.
    const int32_t kneeLevel = zrTruncToInt(knee / static_cast<double>(rise));
    for (int i = 0; i < 256; ++i) {
      const float at = rise * static_cast<float>(i);
      if (i < kneeLevel) {
        // Scaling by 192 / knee makes this segment meet the second one at 192.
        levels[i] = zrTruncToByte(static_cast<double>(at * 192.0f) / knee);
      } else if (knee >= 255.0) {
        // No range is left above such a knee, and the division by 255 - knee would fail or change
        // sign.
        levels[i] = 255;
      } else {
        const double compressed = 64.0 * (static_cast<double>(at) - knee) / (255.0 - knee) + 192.0;
        // A slope above 1 takes high levels past 255: in the example above, level 128 would reach
        // 256.5.
        levels[i] = zrTruncToByte(std::min(255.0, compressed));
      }
    }
  }
  Curve curve;
  zrExtendCurve(levels, curve.extended);
  return curve;
}

bool checkSemiPlanar(const uint8_t* data, int32_t width, int32_t height, const char* caller) {
  // Zero sizes pass, since the row loops then have nothing to do.
  if (!data || width < 0 || height < 0) {
    zrLogError("%s: bad image %d x %d", caller, width, height);
    return false;
  }
  return true;
}

}  // namespace

void zrGammaCurvePlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                        int32_t endRow, double gamma, int32_t strength, int32_t rgbMode,
                        int32_t blackPoint, int32_t whitePoint) {
  const Curve curve = gammaCurve(gamma, strength, blackPoint, whitePoint);
  planarRows(y, u, v, firstRow, endRow, curve, rgbMode != 0);
}

void zrSigmoidCurveSemiPlanar(uint8_t* data, int32_t width, int32_t height, int32_t firstRow,
                              int32_t endRow, double gamma, int32_t strength, int32_t rgbMode) {
  const Curve curve = sigmoidCurve(gamma, strength);
  // Interleaved chroma follows the luma directly and has the same row stride. The cast makes the
  // offset ptrdiff_t arithmetic instead of a 32-bit product.
  uint8_t* chromaPlane = data + static_cast<ptrdiff_t>(width) * height;
  for (int32_t r = std::max(firstRow, 0); r < endRow && r < height / 2; ++r) {
    uint8_t* chroma = chromaPlane + static_cast<ptrdiff_t>(width) * r;
    BlockRows block{{data + static_cast<ptrdiff_t>(width) * 2 * r,
                     data + static_cast<ptrdiff_t>(width) * (2 * r + 1)},
                    2};
    for (int32_t x = 0; x < width / 2; ++x) {
      // Cb comes first in each pair here. Both bytes are passed by value, so writing the results
      // afterwards cannot disturb the computation.
      const ZRYuv result =
          rgbMode != 0 ? rgbCurveBlock(curve, block, 2 * x, chroma[2 * x], chroma[2 * x + 1])
                       : lumaCurveBlock(curve, block, 2 * x, chroma[2 * x], chroma[2 * x + 1]);
      chroma[2 * x] = result.cb;
      chroma[2 * x + 1] = result.cr;
    }
  }
}

void zrKneeCurveNV21(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                     int32_t endRow, double knee, float slope) {
  const Curve curve = kneeCurve(knee, slope);
  for (int32_t r = std::max(firstRow, 0); r < endRow && r < y->height / 2; ++r) {
    // u supplies the chroma and v receives it, while luma is changed in place. Both chroma buffers
    // use the luma width as their stride.
    const uint8_t* source = u->data + static_cast<ptrdiff_t>(y->width) * r;
    uint8_t* target = v->data + static_cast<ptrdiff_t>(y->width) * r;
    BlockRows block{{y->row(2 * r), y->row(2 * r + 1)}, 2};
    for (int32_t x = 0; x < y->width / 2; ++x) {
      // Pairs are stored Cr first, so the odd byte is passed as Cb and the results are written
      // back in the same order. Each pair is read before it is written, which also allows source
      // and target to be the same buffer.
      const ZRYuv result = lumaCurveBlock(curve, block, 2 * x, source[2 * x + 1], source[2 * x]);
      target[2 * x] = result.cr;
      target[2 * x + 1] = result.cb;
    }
  }
}

void zrApplyRgbLutPlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                         int32_t endRow, const uint8_t* table) {
  Curve curve;
  // The table must hold all 768 entries, already extended, because nothing is clamped or extended
  // here.
  std::copy_n(table, 768, curve.extended);
  planarRows(y, u, v, firstRow, endRow, curve, true);
}

void zrCurveBuildApplyBody(ZRCurveApplyJob& job) {
  // The layout also picks the curve: a single semi-planar buffer gets the logistic one, which
  // ignores blackPoint and whitePoint, and separate planes get the gamma curve with its stretch.
  if (job.singleBuffer != 0) {
    zrSigmoidCurveSemiPlanar(job.y->data, job.y->width, job.y->height, job.firstRow, job.endRow,
                             job.curveParam, job.strength, job.rgbMode);
  } else {
    zrGammaCurvePlanar(job.y, job.u, job.v, job.firstRow, job.endRow, job.curveParam, job.strength,
                       job.rgbMode, job.blackPoint, job.whitePoint);
  }
}

void zrRgbLutBody(ZRCurveApplyJob& job) {
  zrApplyRgbLutPlanar(job.y, job.u, job.v, job.firstRow, job.endRow, job.curve);
}

void zrKneeCurveBody(ZRCurveApplyJob& job) {
  zrKneeCurveNV21(job.y, job.u, job.v, job.firstRow, job.endRow, job.curveParam, job.curveSlope);
}

void zrToneGainByLumaBody(ZRCurveApplyJob& job) {
  zrApplyToneGainByLuma(job.y, job.u, job.v, job.firstRow, job.endRow, job.curve, job.colourBoost,
                        job.shadowChroma);
}

void zrApplyCurvesJob(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t, double gamma,
                      int32_t strength, int32_t rgbMode, int32_t blackPoint, int32_t whitePoint,
                      int32_t cores) {
  // The bodies do not test for null planes or for luma that is too small, so a failed check must
  // end the job here.
  if (!zrCheckChromaBlocks(y, u, v, "zrApplyCurvesJob")) return;
  ZRCurveApplyJob job = zrPlanarCurveJob(y, u, v);
  job.curveParam = gamma;
  job.rgbMode = rgbMode;
  job.strength = strength;
  job.blackPoint = blackPoint;
  job.whitePoint = whitePoint;
  zrRunParallel<zrCurveBuildApplyBody, zrSplitCurveRows>(job, cores);
}

void zrApplyCurvesSemiPlanarJob(uint8_t* data, int32_t width, int32_t height, int32_t, double gamma,
                                int32_t strength, int32_t rgbMode, int32_t cores) {
  if (!checkSemiPlanar(data, width, height, "zrApplyCurvesSemiPlanarJob")) return;
  // The job points to this local image, so every part must have finished before the function
  // returns. u and v stay null, which the single-buffer path allows.
  ZRGrayImage image{width, height, data};
  ZRCurveApplyJob job{};
  job.y = &image;
  job.curveParam = gamma;
  job.rgbMode = rgbMode;
  // Half the height, rounded down: the last luma row of an odd height is not processed.
  job.endRow = height / 2;
  job.strength = strength;
  job.singleBuffer = 1;
  zrRunParallel<zrCurveBuildApplyBody, zrSplitCurveRows>(job, cores);
}

void zrApplyRgbToneLutYuv420(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t, double unused,
                             const uint8_t* table, int32_t cores) {
  if (!table || !zrCheckChromaBlocks(y, u, v, "zrApplyRgbToneLutYuv420")) return;
  ZRCurveApplyJob job = zrPlanarCurveJob(y, u, v);
  // Carried along in the job, but zrRgbLutBody does not read it.
  job.curveParam = unused;
  job.curve = table;
  zrRunParallel<zrRgbLutBody, zrSplitCurveRows>(job, cores);
}

void zrApplyKneeCurveJob(ZRGrayImage* image, const uint8_t* srcChroma, double slope, double knee,
                         int32_t cores) {
  if (!image || !srcChroma ||
      !checkSemiPlanar(image->data, image->width, image->height, "zrApplyKneeCurveJob")) {
    return;
  }
  const int32_t chromaRows = image->height / 2;
  // The const_cast only serves the field type; zrKneeCurveNV21 reads this buffer through a const
  // pointer.
  ZRGrayImage source{image->width, chromaRows, const_cast<uint8_t*>(srcChroma)};
  // The result goes into the chroma that follows the image's own luma, replacing what was there.
  ZRGrayImage target{image->width, chromaRows,
                     image->data + static_cast<ptrdiff_t>(image->width) * image->height};
  ZRCurveApplyJob job{};
  job.y = image;
  job.u = &source;
  job.v = &target;
  // curveParam carries the knee and curveSlope the slope, the reverse of this function's parameter
  // order.
  job.curveParam = knee;
  job.curveSlope = static_cast<float>(slope);
  job.endRow = chromaRows;
  zrRunParallel<zrKneeCurveBody, zrSplitCurveRows>(job, cores);
}
