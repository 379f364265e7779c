/*
 * Takes 2 x 2 blocks to RGB, through the three tables and back, with one set of colour offsets per
 * block computed before its chroma is overwritten.
 */
#include "tone/rgb_tone_tables.h"

#include <algorithm>

#include "tone/rgb_round_trip.h"

namespace {

// Level 251 is still converted; 252 is the first that skipBright keeps.
constexpr int32_t kBrightestConverted = 251;

}  // namespace

int32_t zrApplyRgbLutsPlanarRows(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                                 int32_t endRow, const uint8_t* lutR, const uint8_t* lutG,
                                 const uint8_t* lutB, int32_t skipBright) {
  const ZRRgbCurves curves{{lutR, false}, {lutG, false}, {lutB, false}};
  zrForEachRowPair(*y, *u, *v, firstRow, endRow, [&](const ZRRowPair& pair) {
    for (int32_t block = 0; block < pair.blocks; ++block) {
      const int32_t x = 2 * block;
      const ZRRgb offsets =
          zrColourOffsets(kStatisticsToRgb, pair.cb[block] - 128, pair.cr[block] - 128);
      // Copied before the loop overwrites it, because the new chroma must come from the old luma;
      // reading the pixel afterwards would send it through the tables twice.
      const uint8_t topLeft = pair.luma[0][x];
      for (uint8_t* row : pair.luma) {
        for (int i = 0; i < 2; ++i) {
          uint8_t& luma = row[x + i];
          if (skipBright != 0 && luma > kBrightestConverted) continue;
          luma = zrRgbToYuv(kToneTableToYuv, curves(luma, offsets)).y;
        }
      }
      if (skipBright != 0 && topLeft > kBrightestConverted) continue;
      const ZRYuv chroma = zrRgbToYuv(kToneTableToYuv, curves(topLeft, offsets));
      pair.cb[block] = chroma.cb;
      pair.cr[block] = chroma.cr;
    }
  });
  return endRow;
}
