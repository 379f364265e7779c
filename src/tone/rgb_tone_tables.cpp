#include "tone/rgb_tone_tables.h"

#include <algorithm>

#include "tone/rgb_round_trip.h"

namespace {

constexpr int32_t kBrightestConverted = 251;

}  // namespace

int32_t zrApplyRgbLutsPlanarRows(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                                 int32_t endRow, const uint8_t* lutR, const uint8_t* lutG,
                                 const uint8_t* lutB, int32_t skipBright) {
  const ZRRgbCurves curves{{lutR, false}, {lutG, false}, {lutB, false}};
  for (int32_t r = std::max(firstRow, 0); r + 1 < endRow && r + 1 < y->height; r += 2) {
    const int32_t chromaRow = r / 2;
    if (chromaRow >= u->height) break;
    uint8_t* rows[2] = {y->row(r), y->row(r + 1)};
    uint8_t* cbRow = u->row(chromaRow);
    uint8_t* crRow = v->row(chromaRow);
    for (int32_t x = 0; x + 1 < y->width && x / 2 < u->width; x += 2) {
      const ZRRgb offsets =
          zrColourOffsets(kStatisticsToRgb, cbRow[x / 2] - 128, crRow[x / 2] - 128);
      const uint8_t topLeft = rows[0][x];
      for (uint8_t* row : rows) {
        for (int i = 0; i < 2; ++i) {
          uint8_t& luma = row[x + i];
          if (skipBright != 0 && luma > kBrightestConverted) continue;
          luma = zrRgbToYuv(kToneTableToYuv, curves(luma, offsets)).y;
        }
      }
      if (skipBright != 0 && topLeft > kBrightestConverted) continue;
      const ZRYuv chroma = zrRgbToYuv(kToneTableToYuv, curves(topLeft, offsets));
      cbRow[x / 2] = chroma.cb;
      crRow[x / 2] = chroma.cr;
    }
  }
  return endRow;
}
