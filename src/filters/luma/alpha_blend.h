// Blends a planar YUV 4:2:0 image into another of the same size by an 8-bit alpha map whose
// resolution is the image's divided by a whole factor: alpha 0 keeps the destination, 255 takes
// the source. Above factor 1 the weight is interpolated across each block of luma pixels, from the
// samples above and to the left towards the block's own sample at its bottom-right pixel.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Luma rows are W bytes apart, chroma rows W / 2. The factors are H / alphaH and W / alphaW; a
// factor of 0 blends nothing, and rows and columns past the alpha map's last whole block are left
// alone. At factor 1 only the luma is blended. cores above 1 runs bands of alpha rows on the pool,
// below -1 on temporary threads.
void zrAlphaBlendYuv(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                     const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                     const uint8_t* alpha, int32_t alphaW, int32_t alphaH, int32_t cores);

// Alpha rows firstAlphaRow..lastAlphaRow-1 at factor 1, 2, 4 or any other. The factor-4 blend
// takes its quarter steps by arithmetic shifts, so negative steps round down; the others divide
// toward zero. The members of a fixed factor blend an image of another factor as the driver does,
// so they stay inside the planes; the member for any factor always divides.
void zrAlphaBlendYuvScale1(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow);
void zrAlphaBlendYuvScale2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow);
void zrAlphaBlendYuvScale4(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow);
void zrAlphaBlendYuvScaleN(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t W, int32_t H,
                           const uint8_t* alpha, int32_t alphaW, int32_t alphaH,
                           int32_t firstAlphaRow, int32_t lastAlphaRow);

struct ZRAlphaBlendJob {
  ZRImagePlane<const uint8_t> alpha;
  ZRGrayImage dstY;
  ZRGrayImage dstU;
  ZRGrayImage dstV;
  ZRImagePlane<const uint8_t> srcY;
  ZRImagePlane<const uint8_t> srcU;
  ZRImagePlane<const uint8_t> srcV;
  int32_t lastAlphaRow;  // Exclusive.
  int32_t firstAlphaRow;
};

void zrAlphaBlendYuvBody(const ZRAlphaBlendJob& job);
// Bands of whole multiples of 4 alpha rows; the last part takes the rest.
void zrSplitFourRowBands(int part, int parts, bool pooled, ZRAlphaBlendJob& job);
