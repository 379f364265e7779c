/*
 * Maps a grey plane through a byte table in parallel strips. The entry point checks the planes,
 * packs them into a job on its stack and has zrProcessBlocks pass each block back through a
 * captureless lambda that restores the job's type. Without a rectangle a block is mapped as one
 * run of bytes; with one, each block maps only its overlap.
 */
#include "tone/lut_strips.h"

#include <algorithm>

#include "base/log.h"
#include "tone/histogram_arithmetic.h"

void zrApplyLutBlock(const ZRBlockRecord* block, ZRLutBlockJob* job) {
  const ZRGrayImage& src = *job->src;
  ZRGrayImage& dst = *job->dst;
  if (!job->rect) {
    const int32_t rows = block->y1 - block->y0 + 1;
    if (rows > 0) {
      // One run over several rows works because the entry check made both widths equal; dst may be
      // taller.
      zrMapBytes(src.row(block->y0), dst.data + static_cast<ptrdiff_t>(block->y0) * src.width,
                 static_cast<ptrdiff_t>(rows) * src.width, job->table);
    }
    return;
  }
  const ZRRect& rect = *job->rect;
  // The corners are inclusive; a strip above or below the rectangle gets y0 > y1 and maps nothing.
  const int32_t y0 = std::max({block->y0, rect.y0, 0});
  const int32_t y1 = std::min({block->y1, rect.y1, src.height - 1, dst.height - 1});
  const int32_t x0 = std::max({block->x0, rect.x0, 0});
  const int32_t x1 = std::min({block->x1, rect.x1, src.width - 1, dst.width - 1});
  for (int32_t y = y0; y <= y1 && x0 <= x1; ++y) {
    zrMapBytes(src.row(y) + x0, dst.row(y) + x0, x1 - x0 + 1, job->table);
  }
}

void zrApplyLutStrips(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                      const uint8_t table[256], int32_t strips) {
  if (!src || !dst || !table ||
      (!rect && (dst->width != src->width || dst->height < src->height))) {
    zrLogError("zrApplyLutStrips: planes do not match");
    return;
  }
  if (src->width <= 0 || src->height <= 0) return;
  ZRLutBlockJob job{src, dst, table, rect};
  const ZRBlockCallback callback = [](const ZRBlockRecord* block, void* user) {
    zrApplyLutBlock(block, static_cast<ZRLutBlockJob*>(user));
  };
  zrProcessBlocks(src->width, src->height, 1, std::max(strips, 1), src->data, callback, &job,
                  strips);
}

void zrApplyLutStrips4(const ZRGrayImage* src, ZRGrayImage* dst, const uint8_t table[256]) {
  zrApplyLutStrips(src, dst, nullptr, table, 4);
}
