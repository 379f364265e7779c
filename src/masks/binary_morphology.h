// Dilation and erosion of two-valued masks by a square window, in place. A mask holds 0 and one
// mask value v; the set pixels are those equal to v, and every other value counts as unset.
// Dilation writes v, erosion writes !v (0, or 1 when v is 0).
//
// The row pass walks each row from run to run and jumps a whole window after each, so its cost
// follows the number of runs, not the window. The column pass that follows walks the rows too,
// keeping for each column how far back its last starting pixel lies, so it costs the same few
// vector steps per pixel whatever the window.
//
// Window: the radius is r = (window - 1) / 2. Dilation sets [x - r, x + r] around every set pixel
// x, so windows 1 and 2 leave the mask unchanged. Erosion clears [x - r, x + r] around every unset
// pixel and also every run of set pixels shorter than the window between two unset pixels that it
// joins in one stride: with an even window that bridging is what erodes at all (window 2 removes a
// set pixel with unset pixels on both sides). A window below 1 does nothing.
//
// Rectangle (inclusive corners, may be null for the whole image, limited to the image): lines
// outside it are left alone and pixels outside it are not read. Fills are clipped to it, except
// that a row dilation spreads up to r pixels past its right edge, into the image.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of one pass. The driver sets first = end = the number of lines (height for
// the row pass, width for the column pass); zrSplitMorphBands cuts that into bands.
struct ZRBinaryMorphJob {
  int32_t window;
  ZRGrayImage* image;
  uint8_t value;
  int32_t first;
  int32_t end;
  const ZRRect* rect;
};

// Part `part` of `parts` gets lines [per x part, per x (part + 1)) with per = end / parts; the last
// part runs to the end, and a negative part gets nothing. `flag` is not read. Returns the new end.
int32_t zrSplitMorphBands(int32_t part, int32_t parts, int32_t flag, ZRBinaryMorphJob* job);

// The passes, over rows (or columns) [first, end).
void zrDilateBinaryRows(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
                        const ZRRect* rect);
void zrDilateBinaryColumns(ZRGrayImage* img, int32_t first, int32_t end, int32_t window,
                           uint8_t value, const ZRRect* rect);
void zrErodeBinaryRows(ZRGrayImage* img, int32_t first, int32_t end, int32_t window, uint8_t value,
                       const ZRRect* rect);
void zrErodeBinaryColumns(ZRGrayImage* img, int32_t first, int32_t end, int32_t window,
                          uint8_t value, const ZRRect* rect);

enum class ZRBinaryMorph { kDilate, kErode };

// The two halves of a pass through a second plane, for drivers that lay out the bands themselves.
// The row half reads rows [first, end) of img and writes their row pass into the same rows of
// rowPassed (img's size, another plane), over the rectangle's columns and any spill right of it.
// The column half reads rowPassed and writes the finished rows [first, end) into img, walking the
// rows: it reads up to r + 1 rows beyond the band on either side. Every band of the row half must
// be done before any band of the column half starts; the bands of either half may run at once.
void zrBinaryRowPassInto(ZRBinaryMorph kind, const ZRGrayImage* img, ZRGrayImage* rowPassed,
                         int32_t first, int32_t end, int32_t window, uint8_t value,
                         const ZRRect* rect);
void zrBinaryColumnPassFrom(ZRBinaryMorph kind, const ZRGrayImage* rowPassed, ZRGrayImage* img,
                            int32_t first, int32_t end, int32_t window, uint8_t value,
                            const ZRRect* rect);

// The row pass and then the column pass, each in bands of rows on the worker pool for cores above
// 1, or on the calling thread, through a second plane that they allocate; short of memory they
// work in place, the column pass down the columns. The result does not depend on cores or memory.
// A null image does nothing.
void zrDilateBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                            int32_t cores);
void zrErodeBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                           int32_t cores);

// The same through a plane of the caller's (img's size, another plane), whose bytes it leaves
// undefined; one that does not fit is not used.
void zrDilateBinaryThrough(ZRGrayImage* img, ZRGrayImage* through, int32_t window, uint8_t value,
                           const ZRRect* rect, int32_t cores);
void zrErodeBinaryThrough(ZRGrayImage* img, ZRGrayImage* through, int32_t window, uint8_t value,
                          const ZRRect* rect, int32_t cores);

void zrDilateBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores);
void zrErodeBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores);

// Opening is erosion then dilation; closing is dilation then erosion.
void zrOpenBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores);
void zrOpenBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                          int32_t cores);
void zrCloseBinary(ZRGrayImage* img, int32_t window, uint8_t value, int32_t cores);
void zrCloseBinaryWithRect(ZRGrayImage* img, int32_t window, uint8_t value, const ZRRect* rect,
                           int32_t cores);
