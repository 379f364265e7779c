// Colour curves in RGB on planar YUV 4:2:0 (u and v half the luma size), and colour statistics.
// Rows go in pairs from firstRow to lastRow (inclusive); a last odd row or column, and blocks
// without chroma, stay as they are.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// The argument block of zrRgbCurvesPlanarBody.
struct ZRRgbCurveJob {
  ZRGrayImage* y;
  ZRGrayImage* u;
  ZRGrayImage* v;
  int32_t firstRow;
  int32_t lastRow;
  const uint8_t* curveR;
  const uint8_t* curveG;
  const uint8_t* curveB;
  int32_t mode;
  const float* gain;
};

// Each pixel goes to R, G and B with its block's chroma (BT.601 full range in Q8), each channel
// through its curve, and back. Mode 0: every luma becomes that of its curved colour, the block's
// chroma that of its top-left pixel. Any other mode also scales the new luma and the chroma by
// gain[new luma], and leaves pixels of luma 255 (and a block whose top-left pixel is one) alone.
void zrApplyRgbCurvesPlanar(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                            int32_t lastRow, const uint8_t* curveR, const uint8_t* curveG,
                            const uint8_t* curveB, int32_t mode, const float* gain);

// zrApplyRgbCurvesPlanar on `cores` cores, in bands of whole row pairs.
void zrApplyRgbCurvesPlanarJob(int32_t cores, ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v,
                               int32_t firstRow, int32_t lastRow, const uint8_t* curveR,
                               const uint8_t* curveG, const uint8_t* curveB, int32_t mode,
                               const float* gain);

void zrRgbCurvesPlanarBody(ZRRgbCurveJob& job);

// Bands of an even number of rows (at least 2) from the job's firstRow; the last part ends at the
// job's lastRow, and parts beyond it are empty.
void zrSplitRgbCurveRows(int part, int parts, bool pooled, ZRRgbCurveJob& job);

// A fast approximation of mode 0: each curve as 16 straight pieces, the colour in Q7, a luma of
// the red and green curves alone pulled towards 255 above level 250. Groups of 16 luma pixels
// take vector code, the rest of a row the same arithmetic one block at a time.
void zrApplyRgbCurvesPlanarNEON(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                                int32_t lastRow, const uint8_t* curveR, const uint8_t* curveG,
                                const uint8_t* curveB);

// Histograms of R, G and B at every 8th chroma position in each direction. *unclippedShare (when
// not null) becomes the share of samples with all three below 250, 0 without samples. Returns the
// number of samples.
int32_t zrRgbHistogramsYuv(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                           int32_t histR[256], int32_t histG[256], int32_t histB[256],
                           float* unclippedShare);

// Histograms of R - B, R - G and G - B (offset by 255, 511 bins used of 512) over the samples of
// the same grid whose luma is at most the fraction percentile, the chroma first scaled by
// chromaScale. Returns the number of samples counted.
int32_t zrRgbDifferenceHistograms(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                                  int32_t histRB[512], int32_t histRG[512], int32_t histGB[512],
                                  float chromaScale, float fraction);

// The L1 distance between the normalised running counts of two histograms of `bins` bins; 0 for
// bins < 1. An empty histogram counts as all zeros.
float zrCumulativeHistogramDistance(const int32_t* a, int32_t totalA, const int32_t* b,
                                    int32_t totalB, int32_t bins);
