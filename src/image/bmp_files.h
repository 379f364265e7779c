// Uncompressed BMP files (a 54-byte header and bottom-up rows of B, G, R padded to 4 bytes), for
// looking at images during development. Messages go to the standard error stream.
#pragma once

#include <cstdint>

#include "image/int_and_rgb_images.h"

// The size of the pixel data of the file at path, width x height x (bits / 8), with the header's
// fields stored through the pointers; 0 when the file cannot be read, has no "BM" signature, gives
// a width, height or depth below 1, or a size above INT32_MAX.
int32_t CheckBmpImageInfo(const char* path, int32_t* width, int32_t* height, int32_t* bitsPerPixel);

// Reads the pixels, rows without their pads, into buf (at least the size CheckBmpImageInfo gives).
// With flip 1 the rows come top-down and, at 24 bits, in the order R, G, B; otherwise as the file
// has them. 1 when read; 0, with a message, when the header is refused as above, the file is
// compressed or its pixels do not follow the header directly, or the data are short.
int32_t ReadBmpImage(const char* path, uint8_t* buf, int32_t* width, int32_t* height,
                     int32_t* bitsPerPixel, int32_t flip);

// Writes width x height pixels of bytesPerPixel bytes, rows dense. With flip 1 the pixels are
// taken as top-down (R, G, B at 3 bytes per pixel) and stored bottom-up (B, G, R); pixels is never
// changed. 1 when the whole file was written and closed, 0 otherwise.
int32_t WriteBmpImage(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                      int32_t bytesPerPixel, int32_t flip);

// Writes a format-8 image when path ends in "bmp" (any case); the writer's result, else 0.
int32_t zrSaveRgbImageAsBmp(const ZRRgbImage* image, const char* path);

// A new format-8 image (top-down R, G, B; stride 3 x width) from a 24-bit file whose name ends in
// "bmp", or null.
ZRRgbImage* zrLoadBmpAsRgbImage(const char* path);

// width x height pixels of three 32-bit values each.
struct ZRTriple32Image {
  int32_t width;
  int32_t height;
  int32_t* data;
};

// A record that owns its unset samples, or null; release nulls the caller's pointer.
ZRTriple32Image* zrCreateTriple32Image(int32_t width, int32_t height);
void zrReleaseTriple32Image(ZRTriple32Image** image);
