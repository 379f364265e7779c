// The separable unsharp mask by mode: a Q10 row pass into a work image, then a column pass that
// completes the low-pass, looks the detail up in a noise-shaped gain table and mixes the sharpened
// pixel with the source by a block weight, in place.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/gray_image.h"
#include "base/work_split.h"
#include "image/row_band_job.h"

// The argument block of every column pass of the family.
struct ZRColumnBandJob {
  const ZRGrayImage* rowPassed;
  ZRGrayImage* image;  // Read and written.
  int32_t last;        // The part's last column, inclusive.
  int32_t first;
  float strength;
  float noiseLevel;
  int32_t flag;  // The gain variant of the masked passes.
  const ZRGrayImage* weights;
};

// The parallel-for body of a pass: its kernel over the copy's band, rows or columns.
template <auto Kernel>
void zrBandBody(ZRRowBandJob* copy) {
  Kernel(copy->src, copy->dst, copy->first, copy->last);
}

// The same for a column pass of the unsharp family; the kernel gets the job's weights, and its
// flag, where its argument list has them.
template <auto Kernel>
void zrColumnBandBody(ZRColumnBandJob* c) {
  using Fn = decltype(Kernel);
  using Image = const ZRGrayImage*;
  if constexpr (std::is_invocable_v<Fn, Image, ZRGrayImage*, float, float, int, int, Image, int>) {
    Kernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first, c->last, c->weights,
           c->flag);
  } else if constexpr (std::is_invocable_v<Fn, Image, ZRGrayImage*, float, float, int, int,
                                           Image>) {
    Kernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first, c->last, c->weights);
  } else {
    Kernel(c->rowPassed, c->image, c->strength, c->noiseLevel, c->first, c->last);
  }
}

// Runs a row-band pass (rows or columns, as the job's range says) over the job's whole range: in
// bands on the pool for threads > 1, on -threads temporary threads for a negative count when
// temporaryOnNegative is set, otherwise once on the caller.
void zrRunBandPass(void (*body)(ZRRowBandJob*), const ZRRowBandJob& job, int threads,
                   bool temporaryOnNegative);

// Runs a column pass of the unsharp family over the job's columns: in column bands on the pool for
// threads > 1, otherwise once on the caller.
void zrRunColumnBandPass(void (*body)(ZRColumnBandJob*), const ZRColumnBandJob& job, int threads);

// Columns first to last of the job for one part. Off the pool: (last / parts + 1) columns a part.
// On the pool: four quarters of parts with falling widths, about 60, 24, 9.6 and 6.4 % of the
// columns, so that the parts handed out last are short; planes of fewer than 2.5 columns a part
// take the even split.
int zrSplitColumnBands(int part, int parts, int pooled, ZRColumnBandJob* copy);
int zrSplitColumnBandsEven(int part, int parts, ZRColumnBandJob* copy);

// The columns of one part, 0 to last over all parts, as zrSplitColumnBands deals them; pooled
// picks the falling quarters.
ZRSpan zrColumnShare(int part, int parts, int pooled, int32_t last);

// The correction of a detail of k quarter grey levels, k from -1279 to 1279; odd in k.
struct ZRSharpenGainTable {
  static constexpr int kReach = 1279;
  int16_t entries[2 * kReach + 1];

  // Details beyond the table's reach take its last entry.
  int32_t at(int32_t quarters) const {
    return entries[kReach + (quarters < -kReach ? -kReach : quarters > kReach ? kReach : quarters)];
  }
};

// How a table's corrections are shaped after the cap.
enum class ZRGainShape {
  kKnee,         // From 16 on, half the excess over 15.
  kCapAtThree,   // At most 3.
  kSoftFromTen,  // From 11 on, a tenth of the excess over 10.
  kSoftFromFifteen,
  kStrengthCap,  // At most 2 x strength + 5.
};

// T[i] = trunc(min(i / 4 x strength / (1.3 at or below 0.75 x noise, 1.15 to 1.5 x noise, else 1),
// cap)), shaped.
void zrBuildSharpenGainTable(ZRSharpenGainTable* table, float strength, float noiseLevel, float cap,
                             ZRGainShape shape);

// The gain table of the plain table unsharp masks, without knee or flag: centre[i] = trunc(min(
// i / 4 x strength / (1.25 at or below 2 x trunc(0.75 x noise), 1.1 to 2 x trunc(1.5 x noise),
// else 1), cap)) and centre[-i] = -centre[i], for i up to reach.
void zrBuildPlainGainTable(int16_t* centre, int reach, float strength, float noiseLevel, float cap);

// Sharpens src in place. Mode 3 blurs with [300 424 300], 6 with [153 153 412 153 153], 7 with
// [128 128 160 192 160 128 128], 9 with [110 110 110 117 130 117 110 110 110] and every other mode
// with [56 250 412 250 56]. The weight image, scaled over the plane, keeps m / 16 of the source
// (m / 8 in mode 3, whose first and last rows take a plain linear gain instead); a null one keeps
// nothing, and weights above 16 (8) count as that. flag picks the gain shape of modes 6, 7 and 9:
// 1 soft from 10, 2 soft from 15, 3 capped at 2 x strength + 5, else the knee; the default mode
// always takes the knee. work has src's size and keeps the row pass. threads > 1 uses the pool;
// in the default mode a negative count runs the row pass on that many temporary threads.
void zrSeparableFilterByMode(ZRGrayImage* src, ZRGrayImage* work, int mode, float strength,
                             float noiseLevel, const ZRGrayImage* weights, int flag, int threads);

// Row kernels over rows firstRow to lastRow, inclusive, and their bodies.
void zrSmoothQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);
void zrFlatQ10Rows5TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);
void zrWideQ10Rows7TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);
void zrBoxQ10Rows9TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);
void zrTriQ10Rows3TapKernel(const ZRGrayImage* src, ZRGrayImage* dst, int firstRow, int lastRow);
void zrSmoothQ10Rows5TapBody(ZRRowBandJob* copy);
void zrFlatQ10Rows5TapBody(ZRRowBandJob* copy);
void zrWideQ10Rows7TapBody(ZRRowBandJob* copy);
void zrBoxQ10Rows9TapBody(ZRRowBandJob* copy);
void zrTriQ10Rows3TapBody(ZRRowBandJob* copy);

// Masked column kernels over columns firstCol to lastCol, inclusive, and their bodies.
void zrMaskedUnsharpSmoothQ10Columns5TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                               float strength, float noiseLevel, int firstCol,
                                               int lastCol, const ZRGrayImage* weights, int flag);
void zrMaskedUnsharpFlatQ10Columns5TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                             float strength, float noiseLevel, int firstCol,
                                             int lastCol, const ZRGrayImage* weights, int flag);
void zrMaskedUnsharpWideQ10Columns7TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                             float strength, float noiseLevel, int firstCol,
                                             int lastCol, const ZRGrayImage* weights, int flag);
void zrMaskedUnsharpBoxQ10Columns9TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                            float strength, float noiseLevel, int firstCol,
                                            int lastCol, const ZRGrayImage* weights, int flag);
void zrMaskedUnsharpTriQ10Columns3TapKernel(const ZRGrayImage* rowPassed, ZRGrayImage* image,
                                            float strength, float noiseLevel, int firstCol,
                                            int lastCol, const ZRGrayImage* weights);
void zrMaskedUnsharpSmoothQ10Columns5TapBody(ZRColumnBandJob* copy);
void zrMaskedUnsharpFlatQ10Columns5TapBody(ZRColumnBandJob* copy);
void zrMaskedUnsharpWideQ10Columns7TapBody(ZRColumnBandJob* copy);
void zrMaskedUnsharpBoxQ10Columns9TapBody(ZRColumnBandJob* copy);
void zrMaskedUnsharpTriQ10Columns3TapBody(ZRColumnBandJob* copy);
