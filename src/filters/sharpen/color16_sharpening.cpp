/*
 * Sharpens three-channel images with a separable low-pass spread over two images: the row pass
 * writes work, and the column pass filters work vertically and corrects img in place. Neighbours
 * come from work, and img is read only at the sample being rewritten, so column bands do not
 * depend on each other. For this, work must be complete before the column pass and distinct from
 * img. Jobs carry inclusive indices; the split functions narrow a copy to one band and mark an
 * empty one with last = -1, which the kernels' loops skip.
 */
#include "filters/sharpen/color16_sharpening.h"

#include <algorithm>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "filters/sharpen/plane_checks.h"
#include "filters/sharpen/separable_filter.h"

namespace {

// The taps add up to 1024, so each pass scales by 2 to the power of 10, which the shifts later
// remove.
constexpr int32_t kTaps[5] = {56, 250, 412, 250, 56};
constexpr int kChannels = 3;
constexpr int kTableReach = 5119;
constexpr int32_t kMaxSample = 1023;

// The correction of a detail of k quarter levels, k from -5119 to 5119.
struct Color16GainTable {
  int16_t entries[2 * kTableReach + 1];

  // Entry kTableReach stands for zero detail. Samples up to 1023 give at most 4 x 1023 = 4092
  // quarters either way; the clamp keeps anything larger inside the array.
  int32_t at(int32_t quarters) const {
    return entries[kTableReach + std::clamp(quarters, -kTableReach, kTableReach)];
  }
};

bool sameColorImages(const ZRColor16Image* a, const ZRColor16Image* b, const char* caller) {
  if (!a || !b || !a->data || !b->data || a->width <= 0 || a->height <= 0 || a->width != b->width ||
      a->height != b->height) {
    zrLogError("%s: images missing or of different sizes", caller);
    return false;
  }
  return true;
}

uint16_t* rowOf(const ZRColor16Image* image, int y) {
  // Rows are packed without padding. The offset is computed in ptrdiff_t so that a large image
  // does not overflow int.
  return image->data + static_cast<ptrdiff_t>(y) * kChannels * image->width;
}

void runColumns(ZRColor16Job job, int threads) {
  if (threads <= 1) {
    zrTableUnsharpColor16ColumnsBody(&job);
  } else {
    zrRunJob<zrTableUnsharpColor16ColumnsBody, zrSplitColor16Columns>(job, threads);
  }
}

}  // namespace

void zrSmoothColor16RowsKernel(const ZRColor16Image* src, ZRColor16Image* dst, int firstRow,
                               int lastRow) {
  const int width = src->width;
  for (int y = std::max(firstRow, 0); y <= std::min(lastRow, src->height - 1); ++y) {
    const uint16_t* in = rowOf(src, y);
    uint16_t* out = rowOf(dst, y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        // Starting at 512, half of 1024, makes the shift round to nearest. Columns beyond the
        // edges repeat the edge pixel.
        int32_t sum = 512;
        for (int j = -2; j <= 2; ++j)
          sum += kTaps[j + 2] * in[kChannels * std::clamp(x + j, 0, width - 1) + c];
        out[kChannels * x + c] = static_cast<uint16_t>(sum >> 10);
      }
    }
  }
}

void zrTableUnsharpColor16ColumnsKernel(const ZRColor16Image* rowPassed, ZRColor16Image* image,
                                        float strength, float noiseLevel, int firstCol,
                                        int lastCol) {
  Color16GainTable table;
  // The pointer handed over is the middle entry, matching the offset in at(). The table is built
  // afresh in each call, so once per column band.
  zrBuildPlainGainTable(table.entries + kTableReach, kTableReach, strength, noiseLevel, 1023.0f);
  const int64_t gain = zrTruncToInt(strength * 256.0f);
  const int height = rowPassed->height;
  firstCol = std::max(firstCol, 0);
  lastCol = std::min(lastCol, rowPassed->width - 1);
  for (int y = 0; y < height; ++y) {
    // With four rows or fewer this covers the whole image.
    const bool linear = y < 2 || y >= height - 2;
    const uint16_t* rows[5];
    for (int j = -2; j <= 2; ++j) rows[j + 2] = rowOf(rowPassed, std::clamp(y + j, 0, height - 1));
    uint16_t* out = rowOf(image, y);
    for (int i = kChannels * firstCol; i < kChannels * (lastCol + 1); ++i) {
      int32_t sum = 0;
      for (int j = 0; j < 5; ++j) sum += kTaps[j] * rows[j][i];
      const int32_t sample = out[i];
      int64_t value;
      if (linear) {
        // The shift by 18 removes 10 bits of taps and 8 of gain. At strength 1, sample 600 and
        // low-pass 500 give 1200 - 500 = 700. The 64 bits are needed: at strength 9 the product
        // can reach 1047552 x 2304.
        value = ((gain + 256) * sample >> 8) - (int64_t{sum} * gain >> 18);
      } else {
        // sum >> 8 is four times the low-pass, so the index counts quarter levels: 600 against 500
        // gives 2400 - 2000 = 400.
        value = sample + table.at(4 * sample - (sum >> 8));
      }
      out[i] = static_cast<uint16_t>(std::clamp<int64_t>(value, 0, kMaxSample));
    }
  }
}

void zrSmoothColor16RowsBody(ZRColor16Job* c) {
  zrSmoothColor16RowsKernel(c->source, c->rowPassed, c->first, c->last);
}

// In this pass the job's source is the row-passed image, and its rowPassed field stays null.
void zrTableUnsharpColor16ColumnsBody(ZRColor16Job* c) {
  zrTableUnsharpColor16ColumnsKernel(c->source, c->image, c->strength, c->noiseLevel, c->first,
                                     c->last);
}

int zrSplitColor16Rows(int part, int parts, int, ZRColor16Job* copy) {
  // On entry last is the last row of the whole range, so it has to be read before the band
  // overwrites it.
  const ZRSpan band = zrInclusiveShare(part, parts, copy->last, 1);
  copy->first = band.first;
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

int zrSplitColor16ColumnsEven(int part, int parts, ZRColor16Job* copy) {
  return zrSplitColor16Columns(part, parts, 0, copy);
}

int zrSplitColor16ColumnsDecreasing(int part, int parts, ZRColor16Job* copy) {
  return zrSplitColor16Columns(part, parts, 1, copy);
}

int zrSplitColor16Columns(int part, int parts, int pooled, ZRColor16Job* copy) {
  const ZRSpan band = zrColumnShare(part, parts, pooled, copy->last);
  copy->first = band.first;
  copy->last = band.empty() ? -1 : band.last();
  return copy->first;
}

void zrSmoothColor16Rows(ZRColor16Image* img, ZRColor16Image* work, int threads) {
  if (!sameColorImages(img, work, "zrSmoothColor16Rows")) return;
  // The initialiser follows the field order, last before first. Counts 0 and 1 run on the calling
  // thread.
  ZRColor16Job job{img, work, nullptr, img->height - 1, 0, 0.0f, 0.0f};
  if (threads < 0 || threads > 1) {
    zrRunJobOrTemporary<zrSmoothColor16RowsBody, zrSplitColor16Rows>(job, threads);
  } else {
    zrSmoothColor16RowsBody(&job);
  }
}

void zrTableUnsharpColor16Columns(ZRColor16Image* work, ZRColor16Image* img, float strength,
                                  float noiseLevel, int threads) {
  if (!sameColorImages(work, img, "zrTableUnsharpColor16Columns")) return;
  runColumns({work, nullptr, img, work->width - 1, 0, strength, noiseLevel}, threads);
}

void zrSharpenColor16(ZRColor16Image* img, ZRColor16Image* work, float strength, float noiseLevel,
                      int threads) {
  // Images of another type are left as they are, without a log message.
  if (!img || img->type != kColor16ImageType) return;
  if (!sameColorImages(img, work, "zrSharpenColor16")) return;
  zrSmoothColor16RowsKernel(img, work, 0, img->height - 1);
  runColumns({work, nullptr, img, work->width - 1, 0, strength, noiseLevel}, threads);
}
