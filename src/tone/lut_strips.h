// A 256-entry table applied to a grey plane in horizontal strips on the worker pool.
#pragma once

#include <cstdint>

#include "base/block_processing.h"
#include "base/gray_image.h"

// The user record of zrApplyLutBlock.
struct ZRLutBlockJob {
  const ZRGrayImage* src;
  ZRGrayImage* dst;
  const uint8_t* table;
  const ZRRect* rect;  // Inclusive; null for whole rows.
};

// dst = table[src] over `strips` strips on as many threads; with a rectangle only inside it
// (limited to both planes). dst has src's size.
void zrApplyLutStrips(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                      const uint8_t table[256], int32_t strips);

// Whole rows, 4 strips on 4 threads.
void zrApplyLutStrips4(const ZRGrayImage* src, ZRGrayImage* dst, const uint8_t table[256]);

void zrApplyLutBlock(const ZRBlockRecord* block, ZRLutBlockJob* job);
