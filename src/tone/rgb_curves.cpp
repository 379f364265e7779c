/*
 * Applies three colour curves to planar YUV by converting pixels to RGB and back, and gathers
 * colour statistics on a sparse grid. The curve code walks row pairs, and each 2 x 2 block shares
 * one chroma pair, so a block's chroma offsets are taken once before its samples are overwritten.
 * The parallel entry wraps the arguments in a job, which the splitter narrows to a band of rows
 * and the body unpacks again. The statistics routines share one grid walk and one conversion; the
 * distance function works on two plain histograms.
 */
#include "tone/rgb_curves.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "tone/rgb_round_trip.h"

namespace {

constexpr int32_t kStatisticsStep = 8;
constexpr int32_t kClippedLevel = 250;

// The chroma of a curved colour scaled by the gain, rounded as the gain mode writes it.
uint8_t gainedChroma(float gain, int32_t weighted) {
  // weighted is in Q8, so adding 128 before the shift by 8 rounds to nearest. A weighted sum of
  // 2560 (10.0) with gain 1.5 gives 3968 >> 8 = 15, stored as 143.
  return zrLimitByte(128 + (zrTruncToInt(gain * static_cast<float>(weighted) + 128.0f) >> 8));
}

// The luma samples y(2r, 2c) of the statistics grid and their chroma, where all exist.
template <class Visit>
void statisticsGrid(const ZRGrayImage& y, const ZRGrayImage& u, const ZRGrayImage& v, Visit visit) {
  // r and c step through chroma, so the luma samples are 16 apart; testing against all three
  // planes covers planes of unequal size.
  for (int32_t r = 0; r < v.height && r < u.height && 2 * r < y.height; r += kStatisticsStep) {
    for (int32_t c = 0; c < v.width && c < u.width && 2 * c < y.width; c += kStatisticsStep) {
      visit(y.row(2 * r)[2 * c], u.row(r)[c], v.row(r)[c]);
    }
  }
}

ZRRgb statisticsColour(int32_t luma, int32_t cb, int32_t cr) {
  const ZRRgb offsets = zrColourOffsets(kStatisticsToRgb, cb, cr);
  return {zrLimitByte(luma + offsets.r), zrLimitByte(luma + offsets.g),
          zrLimitByte(luma + offsets.b)};
}

}  // namespace

void zrApplyRgbCurvesPlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                            int32_t lastRow, const uint8_t* curveR, const uint8_t* curveG,
                            const uint8_t* curveB, int32_t mode, const float* gain) {
  if (mode != 0 && !gain) {
    zrLogError("zrApplyRgbCurvesPlanar: gain mode without a gain table");
    return;
  }
  const ZRRgbCurves curves{{curveR, false}, {curveG, false}, {curveB, false}};
  const ZRRgbToYuvQ8& back = kBt601ToYuv;
  zrForEachRowPair(*y, *u, *v, firstRow, lastRow + 1, [&](const ZRRowPair& pair) {
    uint8_t* const* rows = pair.luma;
    for (int32_t block = 0; block < pair.blocks; ++block) {
      const int32_t x = 2 * block;
      uint8_t& cb = pair.cb[block];
      uint8_t& cr = pair.cr[block];
      const ZRRgb offsets = zrColourOffsets(kBt601ToRgb, cb - 128, cr - 128);
      // Kept because the mode 0 loop overwrites this pixel before the block's chroma is computed
      // from it.
      const uint8_t topLeft = rows[0][x];
      if (mode == 0) {
        for (int k = 0; k < 2; ++k) {
          for (int i = 0; i < 2; ++i) {
            rows[k][x + i] = zrRgbToYuv(back, curves(rows[k][x + i], offsets)).y;
          }
        }
        const ZRYuv chroma = zrRgbToYuv(back, curves(topLeft, offsets));
        cb = chroma.cb;
        cr = chroma.cr;
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 2; ++i) {
          uint8_t& luma = rows[k][x + i];
          if (luma == 255) continue;
          const ZRRgb curved = curves(luma, offsets);
          const uint8_t curvedLuma = zrRgbToYuv(back, curved).y;
          const float factor = gain[curvedLuma];
          if (k == 0 && i == 0) {
            // Uses the Q8 sums rather than finished chroma bytes, so the gain is applied before
            // rounding to a byte. Writing cb and cr here does not affect the other three pixels,
            // which use the offsets taken earlier.
            cb = gainedChroma(factor,
                              back.cbR * curved.r + back.cbG * curved.g + back.cbB * curved.b);
            cr = gainedChroma(factor,
                              back.crR * curved.r + back.crG * curved.g + back.crB * curved.b);
          }
          luma = zrTruncToByte(std::min(factor * static_cast<float>(curvedLuma), 255.0f));
        }
      }
    }
  });
}

void zrRgbCurvesPlanarBody(ZRRgbCurveJob& job) {
  zrApplyRgbCurvesPlanar(job.y, job.u, job.v, job.firstRow, job.lastRow, job.curveR, job.curveG,
                         job.curveB, job.mode, job.gain);
}

void zrSplitRgbCurveRows(int part, int parts, bool, ZRRgbCurveJob& job) {
  const int32_t rows = job.lastRow - job.firstRow + 1;
  // Whole pairs keep two workers from writing the same chroma row. 1080 rows over 8 parts give
  // 135, cut to 134; 5 rows over 8 parts give 0, raised to 2.
  const int32_t per = std::max(rows / parts & ~1, 2);
  const ZRSpan band = zrFixedShare(part, parts, {job.firstRow, job.lastRow + 1}, per);
  job.firstRow = band.first;
  // An empty band becomes lastRow = firstRow - 1, which makes the half-open range passed to the
  // row walk empty.
  job.lastRow = band.empty() ? band.first - 1 : band.last();
}

void zrApplyRgbCurvesPlanarJob(int32_t cores, ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v,
                               int32_t firstRow, int32_t lastRow, const uint8_t* curveR,
                               const uint8_t* curveG, const uint8_t* curveB, int32_t mode,
                               const float* gain) {
  if (cores <= 1) {
    zrApplyRgbCurvesPlanar(y, u, v, firstRow, lastRow, curveR, curveG, curveB, mode, gain);
    return;
  }
  zrRunParallel<zrRgbCurvesPlanarBody, zrSplitRgbCurveRows>(
      ZRRgbCurveJob{y, u, v, firstRow, lastRow, curveR, curveG, curveB, mode, gain}, cores);
}

int32_t zrRgbHistogramsYuv(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                           int32_t histR[256], int32_t histG[256], int32_t histB[256],
                           float* unclippedShare) {
  std::fill_n(histR, 256, 0);
  std::fill_n(histG, 256, 0);
  std::fill_n(histB, 256, 0);
  int32_t samples = 0;
  int32_t unclipped = 0;
  statisticsGrid(*y, *u, *v, [&](int32_t luma, int32_t cb, int32_t cr) {
    const ZRRgb colour = statisticsColour(luma, cb - 128, cr - 128);
    ++histR[colour.r];
    ++histG[colour.g];
    ++histB[colour.b];
    ++samples;
    if (std::max({colour.r, colour.g, colour.b}) < kClippedLevel) ++unclipped;
  });
  if (unclippedShare) {
    *unclippedShare =
        samples > 0 ? static_cast<float>(unclipped) / static_cast<float>(samples) : 0.0f;
  }
  return samples;
}

int32_t zrRgbDifferenceHistograms(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                                  int32_t histRB[512], int32_t histRG[512], int32_t histGB[512],
                                  float chromaScale, float fraction) {
  std::fill_n(histRB, 512, 0);
  std::fill_n(histRG, 512, 0);
  std::fill_n(histGB, 512, 0);
  int32_t lumaHist[256] = {};
  int32_t samples = 0;
  statisticsGrid(*y, *u, *v, [&](int32_t luma, int32_t, int32_t) {
    ++lumaHist[luma];
    ++samples;
  });
  const float limitCount = static_cast<float>(samples) * fraction;
  // 256 lets each sample pass when the running count never exceeds limitCount, as with a fraction
  // of 1. The strict comparison below picks the first level whose count goes beyond the share;
  // this needs a full pass over the grid before the differences can be counted.
  int32_t limit = 256;
  int64_t running = 0;
  for (int level = 0; level < 256; ++level) {
    running += lumaHist[level];
    if (limitCount < static_cast<float>(running)) {
      limit = level;
      break;
    }
  }
  // The scaled chroma wraps as a 16-bit number does.
  const auto scaled = [&](int32_t value) {
    // The raw byte is scaled before 128 is taken off, so the scale also acts on neutral chroma:
    // 160 x 1.5 - 128 = 112, and 128 x 1.5 - 128 = 64.
    const uint32_t product = zrTruncToUint(static_cast<float>(value) * chromaScale);
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(product - 128u)));
  };
  int32_t counted = 0;
  statisticsGrid(*y, *u, *v, [&](int32_t luma, int32_t cb, int32_t cr) {
    if (luma > limit) return;
    const ZRRgb colour = statisticsColour(luma, scaled(cb), scaled(cr));
    ++histRB[colour.r - colour.b + 255];
    ++histRG[colour.r - colour.g + 255];
    ++histGB[colour.g - colour.b + 255];
    ++counted;
  });
  return counted;
}

float zrCumulativeHistogramDistance(const int32_t* a, int32_t totalA, const int32_t* b,
                                    int32_t totalB, int32_t bins) {
  if (bins < 1) return 0.0f;
  double runningA = 0.0;
  double runningB = 0.0;
  double distance = 0.0;
  for (int32_t i = 0; i < bins; ++i) {
    // With a zero total the running share stays 0. Two histograms of 4 bins, one all in bin 0 and
    // the other all in bin 3, differ by 1 in the first three bins, giving 3.
    if (totalB != 0) runningB += static_cast<double>(b[i]) / totalB;
    if (totalA != 0) runningA += static_cast<double>(a[i]) / totalA;
    distance += std::fabs(runningA - runningB);
  }
  return static_cast<float>(distance);
}
