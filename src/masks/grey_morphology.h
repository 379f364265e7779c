// Grey dilation (running maximum) and erosion (running minimum) by a square window, one pass along
// the rows and one along the columns. Each line pass keeps a backward and a forward running
// extreme per block of k samples, so an output costs the same few comparisons whatever k is.
//
// The window of output i covers inputs i - k / 2 .. i - k / 2 + k - 1: centred for odd k, one
// sample further left than right for even k. Positions before the line read its first sample and
// positions after it its last. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gray_image.h"

// ---- Line passes ----
// n samples of src through a window of k (at least 1) into dst, which must not overlap src. bufA
// and bufB hold k samples each. Nothing happens for n or k below 1.
void zrMaxLine(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
               uint8_t* dst);
void zrMinLine(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
               uint8_t* dst);

// The same over samples `stride` apart, in src and in dst alike: a column.
void zrMaxLineStrided(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
                      uint8_t* dst, ptrdiff_t stride);
void zrMinLineStrided(const uint8_t* src, int32_t n, int32_t k, uint8_t* bufA, uint8_t* bufB,
                      uint8_t* dst, ptrdiff_t stride);

void zrMaxLine16(const uint16_t* src, int32_t n, int32_t k, uint16_t* bufA, uint16_t* bufB,
                 uint16_t* dst);
void zrMinLine16(const uint16_t* src, int32_t n, int32_t k, uint16_t* bufA, uint16_t* bufB,
                 uint16_t* dst);

// ---- In place ----
// Dilates img by a k x k square over rows 0 .. lastRow, with the result placed one row up and one
// column left of the source: away from the edges, pixel (x, y) becomes the maximum of the square
// centred on (x + 1, y + 1). That offset is what lets both passes run in place.
//
// Without a rectangle the row pass reads rows 1 .. lastRow - 2 and writes each into the row above,
// over columns 0 .. width - 2; the image's last row is then copied over the one before it, and the
// column pass runs over columns 1 .. width - 2 and rows 1 .. lastRow - 1, each column reading its
// right neighbour. With a rectangle the row pass reads rows y0 + 1 .. min(y1 + 1, lastRow) - 1
// over columns x0 .. x1, and the column pass writes columns x0 + 1 .. x1 (never reading past the
// image's last column). Pixels outside these ranges keep their values.
//
// lastRow is at most the height (which reads every row through the last); the column pass stops
// at the image's last row. Returns false, having logged it and changed nothing, when its two
// k-sample buffers cannot be had or k is below 1.
bool zrHorLineMorphGrayDilateWithRect(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k,
                                      const ZRRect* rect);

// The erosion twin. Instead of the last-row copy of the dilation it copies, over the columns that
// the row pass covers, the last row that pass read onto the last row it wrote.
bool zrHorLineMorphGrayErodeWithRect(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k,
                                     const ZRRect* rect);

// The two above over the whole image. `first` is not read.
bool zrDilateGray(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k);
bool zrErodeGray(ZRGrayImage* img, int32_t first, int32_t lastRow, int32_t k);
// The two above that log no failure to get their buffers, for a caller that names it in a line of
// its own. A bad image or window is still logged.
bool zrTryDilateGray(ZRGrayImage* img, int32_t lastRow, int32_t k);
bool zrTryErodeGray(ZRGrayImage* img, int32_t lastRow, int32_t k);

// ---- With a second image ----
// The centred k x k dilation (erosion) of the whole of img, edges replicated: every row of img
// into tmp, then every column of tmp back into img. tmp must have img's size. False, with img
// unchanged, on a size mismatch, k below 1 or no memory.
bool zrDilateGrayTwoImage(ZRGrayImage* img, ZRGrayImage* tmp, int32_t k);
bool zrErodeGrayTwoImage(ZRGrayImage* img, ZRGrayImage* tmp, int32_t k);

// 16-bit samples, on the interior only: rows and columns 1 .. size - 2 of img, taken as a plane of
// its own (the window's edges replicate the interior's edge samples). Rows of img go into tmp,
// columns of tmp come back into img; the outer ring of img keeps its values. `height` limits the
// rows used. tmp must be at least as large as img. False, with img unchanged, on bad sizes, k below
// 1 or no memory; an interior of nothing is no error.
bool zrDilateGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k);
bool zrErodeGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k);

// Erosion then dilation, and dilation then erosion.
bool zrOpenGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k);
bool zrCloseGray16(ZRGray16Image* img, ZRGray16Image* tmp, int32_t height, int32_t k);
