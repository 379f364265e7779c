// Per-component tone tables on a planar YUV 4:2:0 image.
#pragma once

#include <cstdint>

#include "base/gray_image.h"

// Sends every luma pixel of the rows firstRow to endRow - 1, with its block's chroma, to R, G and
// B, through lutR, lutG and lutB and back to luma; each block's chroma is rewritten from its
// top-left pixel. With skipBright, pixels above 251 stay, and so does the chroma of a block whose
// top-left pixel does. Rows go in pairs from firstRow; a last odd row or column stays as it is.
// Returns endRow.
int32_t zrApplyRgbLutsPlanarRows(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t firstRow,
                                 int32_t endRow, const uint8_t* lutR, const uint8_t* lutG,
                                 const uint8_t* lutB, int32_t skipBright);
