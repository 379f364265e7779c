// What every pass of the chroma filter is handed, in both sample widths: its argument block, the
// settings that pick its weights, and the split of its rows over the workers.
#pragma once

#include <cstdint>

// The argument block of each pass. Rows and columns are full-size chroma positions unless named
// otherwise. Pointers in the record point into the caller's planes or the driver's frame.
template <class Sample>
struct ZRChromaFilterJobOf {
  int32_t step;                // Neighbour distance in full-size samples; passes 2 and 3 halve it.
  int32_t firstRow;            // Even; set per part by the splitter.
  int32_t endRow;              // Even, exclusive.
  int32_t guideWidth;          // The guide's row stride.
  int32_t width;               // W, the row stride of the full-size chroma planes.
  int32_t height;              // H', the chroma height rounded down to even.
  int32_t maskWidth;           // The mask's row stride, or 0 without a mask.
  int32_t guideScale;          // Guide columns (and rows) per chroma column.
  int32_t maskScale;           // 16.16 factor from chroma to mask coordinates, or 0 without a mask.
  int32_t tail;                // Columns at a row's right end that the pass computes one by one.
  const uint8_t* weightRows;   // Three rows of 9 knots.
  const uint8_t* weightSteps;  // Three rows of 8 knot-to-knot drops.
  const Sample* origU;         // The unfiltered source, in every pass.
  const Sample* origV;
  const Sample* guide;
  const Sample* inU;  // What the pass reads its neighbours from.
  const Sample* inV;
  Sample* outU;  // What it writes; pass 3's may be origU and origV themselves.
  Sample* outV;
  const uint8_t* mask;  // The block weight mask, or one zero byte.
};

using ZRChromaFilterJob = ZRChromaFilterJobOf<uint8_t>;
using ZRChromaFilterJob16 = ZRChromaFilterJobOf<uint16_t>;

// The sigmas and the weight class that a strength and a mode give.
struct ZRChromaSettings {
  float sigmaLow;       // For mask levels 0..3.
  float sigmaHigh;      // For mask levels 4 and above.
  int32_t weightClass;  // 1..5: the weight rows' knots lie 2^class sample values apart.
};

// The splitter of every pass, in both sample widths: the guided split on the worker pool, the
// even split elsewhere. Both keep the bounds even.
template <class Sample>
void zrChromaSplitRows(int part, int parts, bool pooled, ZRChromaFilterJobOf<Sample>& job);

// The even split: shares of about the same size.
template <class Sample>
void zrChromaSplitRowsEven(int part, int parts, ZRChromaFilterJobOf<Sample>& job);

// The guided split: the early parts get the most rows.
template <class Sample>
void zrChromaSplitRowsGuided(int part, int parts, ZRChromaFilterJobOf<Sample>& job);
