// JPEG encoding into memory and into a file, over the libjpeg API.
#pragma once

#include <cstdint>

#include "image/jpeg_errors.h"

// The longest side that the encoder takes.
inline constexpr int32_t kJpegMaxSide = 65500;

// Encodes a w x h image into a new buffer from the system's malloc (release it with free) and
// stores the stream's length in *outSize. Formats (src holds the whole image, rows dense):
//   6   R, G, B pixels, rows 3w apart: the library converts and subsamples (4:2:0);
//   8   NV21: luma, then h/2 rows of w/2 pairs V, U (3 w h / 2 bytes): YCbCr 4:2:0;
//   9   NV12, the pairs U, V: YCbCr 4:2:0;
//   11  luma, a (w/2) x (h/2) U plane, then the V plane: YCbCr 4:2:0;
//   any other: read as 11 and written as 4:2:2, each chroma row serving two rows.
// Sizes off the 16-pixel block grid (and odd ones) are padded by repeating the last sample and
// row; nothing outside the buffer is read. Errors (sizes of 0 or above the library's limits, an
// image larger than the address space, no memory) are logged once as "jpeg error: %s" and give null
// with *outSize 0; warnings are logged once and compression goes on.
uint8_t* zrEncodeJpeg(const uint8_t* src, int32_t width, int32_t height, int32_t* outSize,
                      int32_t quality, ZRJpegFormat format);

// The first output buffer of zrEncodeJpeg: (quality / 100)^5 x w x h, with the quality taken as
// at most 100, and at least 3,000,000 bytes. When that much memory is not to be had the stream
// starts in 4,096 bytes instead. The buffer doubles whenever the stream fills it.
int64_t zrJpegInitialBufferSize(int32_t quality, int32_t width, int32_t height);

// Encodes as zrEncodeJpeg and writes the stream to path. 0 on success; -1 when encoding,
// opening, writing or closing fails.
int32_t zrWriteJpegFile(const char* path, const uint8_t* src, int32_t width, int32_t height,
                        int32_t quality, ZRJpegFormat format);
