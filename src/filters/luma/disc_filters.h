// Blurs whose kernels are chosen by a size: multi-scale separable blurs that add two or three
// kernel pairs, and range-weighted averages over a disc. Highlights pass through
// ZRHighlightBoostLut first, which lifts the four brightest levels (255 becomes 512), so that a
// saturated pixel weighs about twice its value.
#pragma once

#include <array>
#include <cstdint>

#include "base/gray_image.h"

extern const std::array<uint16_t, 256> ZRHighlightBoostLut;

// ---- Separable passes ----

struct ZRSeparablePassJob {
  int32_t firstRow;  // Rows of the row pass, columns of the column pass.
  int32_t lastRow;   // Exclusive.
  int32_t count;     // Height for the row pass, width for the column pass.
  const ZRGrayImage* src;
  ZRIntImage* dst;
  const ZRIntImage* srcInt;
  int32_t taps;
  const int16_t* kernel;
};

// out[y][x] = sum over t of kernel[t] x boost(src[y][x + t - K/2]), samples past the row's ends
// repeating its end pixel. Rows in parallel.
void zrSeparableRowPass(const ZRGrayImage* src, ZRIntImage* dst, const int16_t* kernel, int32_t K,
                        int32_t cores);
// The column twin on 32-bit samples, without the boost. Columns in parallel.
void zrSeparableColumnPass(const ZRIntImage* src, ZRIntImage* dst, const int16_t* kernel, int32_t K,
                           int32_t cores);
void zrSeparableRowBody(const ZRSeparablePassJob& job);
void zrSeparableColumnBody(const ZRSeparablePassJob& job);
// Cuts 0..count-1 at trunc(per x part) in single precision; the last part ends at count.
void zrSplitSpan(int part, int parts, bool pooled, ZRSeparablePassJob& job);

// Single-threaded whole-plane passes; the row filter reads the samples without the boost.
void zrSeparableRowFilter(const ZRGrayImage* src, ZRIntImage* dst, const int16_t* kernel,
                          int32_t K);
void zrSeparableColumnFilter(const ZRIntImage* src, ZRIntImage* dst, const int16_t* kernel,
                             int32_t K);

// Replace the plane by clamp(trunc((sum over the pairs (r_i, c_i) of the column pass of the row
// pass) x (1 / S)), 0, 255). On a failed allocation, or with S of 0, the plane is left as it is.
void zrThreeScaleBlur(ZRGrayImage* plane, int32_t K, const int16_t* r1, const int16_t* r2,
                      const int16_t* r3, const int16_t* c1, const int16_t* c2, const int16_t* c3,
                      int32_t S, int32_t cores);
void zrTwoScaleBlur(ZRGrayImage* plane, int32_t K, const int16_t* r1, const int16_t* r2,
                    const int16_t* c1, const int16_t* c2, int32_t S, int32_t cores);

// ---- Disc filters ----

struct ZRDiscFilterJob {
  const ZRGrayImage* src;
  ZRGrayImage* out;
  const ZRGrayImage* alpha;    // Or the selection plane.
  const ZRGrayImage* blurMap;  // Or the guide.
  int32_t diameter;            // The largest diameter, or the diameter.
  const uint8_t* mask;
  int32_t firstRow;
  int32_t lastRow;  // Exclusive.
  int32_t endRow;
};

// Filters the plane in place with a disc of diameter d (1 to 40), each cell weighted by how close
// its guide value is to the centre's (differences of 76 and more count nothing). Bands of d + 1
// rows and columns at the border take a box blur of width d instead. On a failed allocation the
// plane is left as it is.
void zrDiscRangeFilter(int32_t d, ZRGrayImage* plane, const ZRGrayImage* guide);
// The parallel form over the part's rows, adding to what out holds: pixels whose selection is 0
// are skipped.
void zrDiscRangeFilterBody(const ZRDiscFilterJob& job);

// Blends into out (which holds the plane to blend into) a disc average of src whose diameter, 1 to
// 2 dmax + 1 but at most 40, follows blurMap, by alpha (0 to 128). Cells whose blur-map value
// differs from the centre's by 64 or more count nothing. A frame of dmax + 1 pixels is left alone.
void zrVariableDiscFilter(int32_t dmax, const ZRGrayImage* src, ZRGrayImage* out,
                          const ZRGrayImage* alpha, const ZRGrayImage* blurMap, int32_t cores);
void zrVariableDiscFilterBody(const ZRDiscFilterJob& job);
// Shares of trunc((last - first) / parts) rows; the last part ends at the end row.
void zrSplitDiscRows(int part, int parts, bool pooled, ZRDiscFilterJob& job);

// Copies the frame of src outside an inner rectangle into dst (same size): rows 0..border-1 and
// the last `border` rows whole, and of the rows between the first `border` bytes and those from
// column rightStart on (none when rightStart is past the row).
void zrCopyBorderFrame(const ZRGrayImage* src, ZRGrayImage* dst, int32_t rightStart,
                       int32_t border);
