/*
 * Sharpens a grey plane in place in two passes: a Q10 row filter writes to a work image, and a
 * column filter finishes the blur from there, turns each pixel's distance from it into a
 * correction through a gain table, and mixes the result with the source by a weight mask. The mode
 * picks a row body and a column body, which the runners call once over the full range or in bands.
 * Column taps read work rows above and below their pixel, so the row pass must be finished first.
 */
#include "filters/sharpen/separable_filter.h"

#include <algorithm>

#include "base/even_row_split.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/work_split.h"
#include "filters/sharpen/q10_fir.h"

namespace {

// What sets one mode's column pass apart. The taps are held by pointer, so they have to outlive
// the variant, as the constants below do.
struct MaskedVariant {
  const ZRQ10Taps* taps;
  float cap;
  int32_t maxWeight;  // 16, or 8 with a shift of 3.
  bool linearEdgeRows;
};

// Flag 1 differs between the two sides: at most 3 for the smooth kernel, soft from 10 for the
// flat, wide and box ones. zrSeparableFilterByMode passes the smooth kernel flag 0, so kCapAtThree
// needs a direct kernel call or a job built by hand.
ZRGainShape shapeFor(bool modeFamily, int flag) {
  if (!modeFamily) return flag == 1 ? ZRGainShape::kCapAtThree : ZRGainShape::kKnee;
  switch (flag) {
    case 1:
      return ZRGainShape::kSoftFromTen;
    case 2:
      return ZRGainShape::kSoftFromFifteen;
    case 3:
      return ZRGainShape::kStrengthCap;
    default:
      return ZRGainShape::kKnee;
  }
}

// Each call builds its own gain table on the stack, so bands on different threads have no table to
// share or lock.
void maskedColumns(const ZRGrayImage* rowPassed, ZRGrayImage* image, float strength,
                   float noiseLevel, int firstCol, int lastCol, const ZRGrayImage* weights,
                   const MaskedVariant& variant, ZRGainShape shape) {
  ZRSharpenGainTable table;
  zrBuildSharpenGainTable(&table, strength, noiseLevel, variant.cap, shape);
  const int width = rowPassed->width;
  const int height = rowPassed->height;
  // A null or empty mask leaves m at 0, and (16 x sharp) >> 4 is sharp exactly, so one blend
  // serves both cases.
  const bool weighted = weights && weights->data && weights->width > 0 && weights->height > 0;
  const float columnScale =
      weighted ? static_cast<float>(weights->width) / static_cast<float>(width) : 0.0f;
  // Mask rows per plane row: a mask 45 high over 720 rows gives 0.0625, so row 100 reads mask row
  // 6 (6.25 truncated).
  const float rowScale =
      weighted ? static_cast<float>(weights->height) / static_cast<float>(height) : 0.0f;
  const int32_t linearGain = zrTruncToInt(strength * 256.0f);
  // The shift must be the log2 of maxWeight, or flat areas would change brightness; a variant with
  // another maximum needs a case here.
  const int shift = variant.maxWeight == 8 ? 3 : 4;
  zrQ10UnsharpColumns(
      rowPassed, image, *variant.taps, firstCol, lastCol,
      [&](int32_t sample, int32_t sum, int x, int y) {
        if (variant.linearEdgeRows && (y == 0 || y == height - 1)) {
          return zrLinearUnsharp(sample, sum, linearGain);
        }
        // The taps add up to 1024, so sum >> 8 is four times the blur and the index is the detail
        // in quarter levels. Sample 100 over a blur of 92 gives 400 - 368 = 32, that is 8 levels.
        const int32_t sharp = std::clamp(sample + table.at(4 * sample - (sum >> 8)), 0, 255);
        int32_t m = 0;
        if (weighted) {
          // The products can round up to the mask's own size; stay inside it.
          const int row =
              std::min(zrTruncToInt(static_cast<float>(y) * rowScale), weights->height - 1);
          const int column =
              std::min(zrTruncToInt(static_cast<float>(x) * columnScale), weights->width - 1);
          m = std::min<int32_t>(weights->row(row)[column], variant.maxWeight);
        }
        // Sample 100, sharp 110 and m = 4 of 16 give (400 + 1320) >> 4 = 107. The weights sum to
        // maxWeight, so the result stays between the two values and needs no clamp.
        return (m * sample + (variant.maxWeight - m) * sharp) >> shift;
      });
}

constexpr MaskedVariant kSmoothVariant{&kSmoothTaps, 60.0f, 16, false};
constexpr MaskedVariant kFlatVariant{&kFlatTaps, 60.0f, 16, false};
constexpr MaskedVariant kWideVariant{&kWideTaps, 60.0f, 16, false};
constexpr MaskedVariant kBoxVariant{&kBoxTaps, 60.0f, 16, false};
// The cap applies before the knee, so the largest correction is 15 + 30 / 2 = 30 here, and 15 + 45
// / 2 truncated to 37 with a cap of 60.
constexpr MaskedVariant kTriVariant{&kTriTaps, 45.0f, 8, true};

// The row and column passes of one mode of the filter by mode.
struct ModePair {
  void (*rowBody)(ZRRowBandJob*);
  void (*columnBody)(ZRColumnBandJob*);
  bool defaultMode;  // Takes temporary threads for its rows and ignores the caller's flag.
};

const ModePair& modePair(int mode) {
  static constexpr ModePair kTri{zrTriQ10Rows3TapBody, zrMaskedUnsharpTriQ10Columns3TapBody, false};
  static constexpr ModePair kFlat{zrFlatQ10Rows5TapBody, zrMaskedUnsharpFlatQ10Columns5TapBody,
                                  false};
  static constexpr ModePair kWide{zrWideQ10Rows7TapBody, zrMaskedUnsharpWideQ10Columns7TapBody,
                                  false};
  static constexpr ModePair kBox{zrBoxQ10Rows9TapBody, zrMaskedUnsharpBoxQ10Columns9TapBody, false};
  static constexpr ModePair kSmooth{zrSmoothQ10Rows5TapBody,
                                    zrMaskedUnsharpSmoothQ10Columns5TapBody, true};
  switch (mode) {
    case 3:
      return kTri;
    case 6:
      return kFlat;
    case 7:
      return kWide;
    case 9:
      return kBox;
    default:
      return kSmooth;
  }
}

}  // namespace

void zrRunBandPass(void (*body)(ZRRowBandJob*), const ZRRowBandJob& job, int threads,
                   bool temporaryOnNegative) {
  if (threads > 1 || (temporaryOnNegative && threads < 0)) {
    zrRunBody<zrSplitRowBands<ZRGrayImage>>(body, job, threads, temporaryOnNegative);
  } else {
    // Bodies take a mutable job, while the caller's is const and may be reused, so they get a
    // copy.
    ZRRowBandJob whole = job;
    body(&whole);
  }
}

// A negative count runs on the caller here, even when the row pass before it used temporary
// threads.
void zrRunColumnBandPass(void (*body)(ZRColumnBandJob*), const ZRColumnBandJob& job, int threads) {
  if (threads > 1) {
    zrRunBody<zrSplitColumnBands>(body, job, threads);
  } else {
    ZRColumnBandJob whole = job;
    body(&whole);
  }
}

ZRSpan zrColumnShare(int part, int parts, int pooled, int32_t last) {
  // Falling widths need at least one part a quarter and enough columns: 16 parts need 40. The
  // 64-bit products keep the comparison free of overflow.
  if (!pooled || parts < 4 || part < 0 || 2 * (int64_t{last} + 1) < 5 * int64_t{parts}) {
    return zrInclusiveShare(part, parts, last, 0);
  }
  // Each part ends where the next begins, so the quarters join without gaps; a later quarter starts
  // one past the column that ends the quarter before it.
  const auto start = [&](int i) {
    // The cap at one past the last column leaves late parts empty instead of starting beyond the
    // plane.
    return std::min(zrFallingQuarterStart(i, parts, 0, last, last, 1), last + 1);
  };
  const int32_t first = start(part);
  const int32_t end = part == parts - 1 ? last + 1 : start(part + 1);
  return {first, std::max(end, first)};
}

int zrSplitColumnBandsEven(int part, int parts, ZRColumnBandJob* copy) {
  return zrSplitColumnBands(part, parts, 0, copy);
}

// copy->last comes in as the plane's last column and goes out as the band's, so each part must
// start from a fresh copy of the job. An empty part gets last = -1, a range that holds no column.
int zrSplitColumnBands(int part, int parts, int pooled, ZRColumnBandJob* copy) {
  const ZRSpan band = zrColumnShare(part, parts, pooled, copy->last);
  copy->first = band.first;
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

void zrBuildSharpenGainTable(ZRSharpenGainTable* table, float strength, float noiseLevel, float cap,
                             ZRGainShape shape) {
  const auto lowLimit = static_cast<float>(zrTruncToInt(0.75f * noiseLevel));
  const auto highLimit = static_cast<float>(zrTruncToInt(1.5f * noiseLevel));
  // One loop fills both halves. With strength 2, noise 10 and i = 32 the detail is 8, above the
  // first limit of 7 and within the second of 15, so 16 / 1.15 truncates to 13.
  for (int i = 0; i <= ZRSharpenGainTable::kReach; ++i) {
    const float detail = static_cast<float>(i) * 0.25f;
    float gain = detail * strength;
    if (detail <= lowLimit) {
      gain = gain / 1.3f;
    } else if (detail <= highLimit) {
      gain = gain / 1.15f;
    }
    int32_t t = zrTruncToInt(std::min(gain, cap));
    switch (shape) {
      case ZRGainShape::kKnee:
        // A correction of 30 becomes 22.5, truncated to 22; 16 becomes 15, so the curve doesn't
        // drop at the knee.
        if (t >= 16) t = zrTruncToInt(15.0f + static_cast<float>(t - 15) * 0.5f);
        break;
      case ZRGainShape::kCapAtThree:
        t = std::min(t, 3);
        break;
      case ZRGainShape::kSoftFromTen:
        if (t >= 11) t = zrTruncToInt(10.0f + static_cast<float>(t - 10) / 10.0f);
        break;
      case ZRGainShape::kSoftFromFifteen:
        if (t >= 16) t = zrTruncToInt(15.0f + static_cast<float>(t - 15) / 10.0f);
        break;
      case ZRGainShape::kStrengthCap:
        if (static_cast<float>(t) > 2.0f * strength + 5.0f)
          t = zrTruncToInt(2.0f * strength + 5.0f);
        break;
    }
    // The symmetric range lets both t and -t fit in int16_t. The cap bounds from above only, so
    // large negative gains rely on this.
    t = std::clamp(t, -32767, 32767);
    table->entries[ZRSharpenGainTable::kReach + i] = static_cast<int16_t>(t);
    table->entries[ZRSharpenGainTable::kReach - i] = static_cast<int16_t>(-t);
  }
}

// centre points at the middle of the caller's array, which needs reach entries on either side of
// it.
void zrBuildPlainGainTable(int16_t* centre, int reach, float strength, float noiseLevel,
                           float cap) {
  // The limits are about twice those of zrBuildSharpenGainTable: noise 4 gives 6 and 12 rather
  // than 3 and 6, so with strength 2 a detail of 8 yields 16 / 1.1, truncated to 14.
  const auto lowLimit = static_cast<float>(2 * zrTruncToInt(noiseLevel * 0.75f));
  const auto highLimit = static_cast<float>(2 * zrTruncToInt(noiseLevel * 1.5f));
  for (int i = 0; i <= reach; ++i) {
    const float detail = static_cast<float>(i) * 0.25f;
    float gain = detail * strength;
    if (detail <= lowLimit) {
      gain = gain / 1.25f;
    } else if (detail <= highLimit) {
      gain = gain / 1.1f;
    }
    const int32_t t = std::clamp(zrTruncToInt(std::min(gain, cap)), -32767, 32767);
    centre[i] = static_cast<int16_t>(t);
    centre[-i] = static_cast<int16_t>(-t);
  }
}

void zrSmoothQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow,
                               int lastRow) {
  zrQ10FilterRows(src, dst, kSmoothTaps, firstRow, lastRow);
}
void zrFlatQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow) {
  zrQ10FilterRows(src, dst, kFlatTaps, firstRow, lastRow);
}
void zrWideQ10Rows7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow) {
  zrQ10FilterRows(src, dst, kWideTaps, firstRow, lastRow);
}
void zrBoxQ10Rows9TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow) {
  zrQ10FilterRows(src, dst, kBoxTaps, firstRow, lastRow);
}
void zrTriQ10Rows3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow) {
  zrQ10FilterRows(src, dst, kTriTaps, firstRow, lastRow);
}
// Gives the kernel the one-pointer signature that zrRunBandPass and ModePair expect.
void zrSmoothQ10Rows5TapBody(ZRRowBandJob* copy) { zrBandBody<zrSmoothQ10Rows5TapKernel>(copy); }
void zrFlatQ10Rows5TapBody(ZRRowBandJob* copy) { zrBandBody<zrFlatQ10Rows5TapKernel>(copy); }
void zrWideQ10Rows7TapBody(ZRRowBandJob* copy) { zrBandBody<zrWideQ10Rows7TapKernel>(copy); }
void zrBoxQ10Rows9TapBody(ZRRowBandJob* copy) { zrBandBody<zrBoxQ10Rows9TapKernel>(copy); }
void zrTriQ10Rows3TapBody(ZRRowBandJob* copy) { zrBandBody<zrTriQ10Rows3TapKernel>(copy); }

void zrMaskedUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                               float strength, float noiseLevel, int firstCol,
                                               int lastCol, const ZRGrayImage* weights, int flag) {
  maskedColumns(rowPassed, image, strength, noiseLevel, firstCol, lastCol, weights, kSmoothVariant,
                shapeFor(false, flag));
}
void zrMaskedUnsharpFlatQ10Columns5TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                             float strength, float noiseLevel, int firstCol,
                                             int lastCol, const ZRGrayImage* weights, int flag) {
  maskedColumns(rowPassed, image, strength, noiseLevel, firstCol, lastCol, weights, kFlatVariant,
                shapeFor(true, flag));
}
void zrMaskedUnsharpWideQ10Columns7TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                             float strength, float noiseLevel, int firstCol,
                                             int lastCol, const ZRGrayImage* weights, int flag) {
  maskedColumns(rowPassed, image, strength, noiseLevel, firstCol, lastCol, weights, kWideVariant,
                shapeFor(true, flag));
}
void zrMaskedUnsharpBoxQ10Columns9TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                            float strength, float noiseLevel, int firstCol,
                                            int lastCol, const ZRGrayImage* weights, int flag) {
  maskedColumns(rowPassed, image, strength, noiseLevel, firstCol, lastCol, weights, kBoxVariant,
                shapeFor(true, flag));
}
// Without a flag parameter, zrColumnBandBody picks its branch that passes the weights alone, so a
// flag in the job has no effect in mode 3.
void zrMaskedUnsharpTriQ10Columns3TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                            float strength, float noiseLevel, int firstCol,
                                            int lastCol, const ZRGrayImage* weights) {
  maskedColumns(rowPassed, image, strength, noiseLevel, firstCol, lastCol, weights, kTriVariant,
                ZRGainShape::kKnee);
}

void zrMaskedUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrMaskedUnsharpSmoothQ10Columns5TapKernel>(copy);
}
void zrMaskedUnsharpFlatQ10Columns5TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrMaskedUnsharpFlatQ10Columns5TapKernel>(copy);
}
void zrMaskedUnsharpWideQ10Columns7TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrMaskedUnsharpWideQ10Columns7TapKernel>(copy);
}
void zrMaskedUnsharpBoxQ10Columns9TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrMaskedUnsharpBoxQ10Columns9TapKernel>(copy);
}
void zrMaskedUnsharpTriQ10Columns3TapBody(ZRColumnBandJob* copy) {
  zrColumnBandBody<zrMaskedUnsharpTriQ10Columns3TapKernel>(copy);
}

void zrSeparableFilterByMode(ZRGrayImage* src, ZRGrayImage* work, int mode, float strength,
                             float noiseLevel, const ZRGrayImage* weights, int flag, int threads) {
  if (!zrCheckPlanePair<uint8_t>(src, work, "zrSeparableFilterByMode")) return;
  const ModePair& pair = modePair(mode);
  zrRunBandPass(pair.rowBody, {src, work, nullptr, 0, src->height - 1, 0, nullptr}, threads,
                pair.defaultMode);
  // ZRColumnBandJob lists its last column before its first, hence width - 1 ahead of 0. The flag
  // is forced to 0 in the default mode, which selects the knee.
  zrRunColumnBandPass(
      pair.columnBody,
      {work, src, work->width - 1, 0, strength, noiseLevel, pair.defaultMode ? 0 : flag, weights},
      threads);
}
