// JPEG decoding from memory or a file into the module's layouts, over the libjpeg API.
#pragma once

#include <cstdint>

#include "image/jpeg_errors.h"

// The full-size output dimensions of a JPEG. 0 on success; 1 on any failure, both outputs then 0.
int32_t zrReadJpegSizeFromMemory(const uint8_t* data, uint32_t size, int32_t* width,
                                 int32_t* height);
int32_t zrReadJpegSizeFromFile(const char* path, int32_t* width, int32_t* height);

// Decodes, scaled by scaleNum / scaleDenom, into a new buffer from the system's malloc (release it
// with free); width and height receive the result's size. With w x h the decoded size:
//   1   grey samples, w x h (255 - K of a CMYK file);
//   6   R, G, B, 3 w h bytes (a grey file repeats each sample three times);
//   8, 9, 11  NV21, NV12 or planar 4:2:0 of the even size W x H (W = w rounded down to even, an
//       odd last row and column dropped), the chroma the truncated mean of each 2 x 2 block, in a
//       buffer of 3 w h / 2 bytes; a grey file gives w x h luma and neutral chroma;
//   12, 13  packed Y0 U Y1 V or U Y0 V Y1 rows of 2 W bytes, the chroma the truncated mean of each
//       pixel pair (128 for a grey file).
// Null, with both outputs 0, for another code ("jpeg error: unsupported format (%d)"), a corrupt
// stream, a result that would be empty or larger than INT32_MAX bytes, or no memory.
uint8_t* zrDecodeJpegScaled(const uint8_t* data, uint32_t size, uint32_t scaleNum,
                            uint32_t scaleDenom, int32_t* width, int32_t* height,
                            ZRJpegFormat format);

// zrDecodeJpegScaled at full size.
uint8_t* zrDecodeJpeg(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                      ZRJpegFormat format);

// Reads the whole file at path and decodes it at full size; null when it cannot be read.
uint8_t* zrReadJpegFile(const char* path, int32_t* width, int32_t* height, ZRJpegFormat format);
