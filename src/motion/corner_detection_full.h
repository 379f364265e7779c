// A second family of Harris detectors, which the alignment does not use: unshifted Prewitt products
// in 32 bits, a 9-tap Gaussian and a double-precision response, with one 8 x 8 cell grid over rows
// and columns 8 to size - 9. A single call for an image or a band of it, a banded driver, a
// stage-parallel driver, and a body that runs the single call on one image of a list. All give the
// same points for the same image.
#pragma once

#include <cstdint>

#include "motion/tracker_context.h"

// Scratch bytes of a single call: 16 x width x height.
int64_t zrFindPointsFullImageScratchSize(int32_t width, int32_t height);
// Scratch bytes of zrFindPointsBanded: the response plane and every band's planes.
int64_t zrFindPointsBandedScratchSize(int32_t width, int32_t height);

// Corners of a width x height image of `pixels` (row stride = width) into points, stored as
// (x + 2, y + rowOffset); room for 64 x the per-cell share. With responsePlane given it only
// computes: response rows 5 to height - 9 of the band (from 4 for rowOffset 0, and to height - 5
// when lastBand) go to responsePlane rows rowOffset + 5 on. Count 0 on every early exit; no
// output when memory runs out.
void zrFindPointsFullImage(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                           int32_t* count, int32_t threshold, int32_t maxPoints, uint8_t* scratch,
                           int32_t rowOffset, int32_t* responsePlane, bool lastBand = true);

// The single call on bands of rows on the worker pool, then one selection over the whole image;
// threshold 3000, or 200 when lowThreshold > 0.
void zrFindPointsBanded(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                        int32_t maxPoints, int32_t lowThreshold, uint8_t* scratch, int32_t* count,
                        int32_t cores);

// Each stage on the worker pool in row bands, then the selection on the calling thread.
void zrFindPointsParallel(const uint8_t* pixels, int32_t width, int32_t height, ZRPoint2f* points,
                          int32_t* count, int32_t threshold, int32_t maxPoints, int32_t cores);

struct ZRFindPointsBandJob {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t* response;
  uint8_t* scratch;
  int32_t part;
  int32_t bandStart;
  int32_t bandEnd;
  uint8_t* bandScratch;
};
void zrSplitFindPointsBands(int part, int parts, bool pooled, ZRFindPointsBandJob& job);
void zrFindPointsBandBody(const ZRFindPointsBandJob& job);

// One image of a list per part.
struct ZRFindPointsImageJob {
  const ZRGrayImage* images;
  ZRPoint2f** lists;
  int32_t* counts;
  int32_t maxPoints;
  int32_t threshold;
  int32_t part;
};
void zrFindPointsImageBody(const ZRFindPointsImageJob& job);

// Kernels. Gradients and products of rows and columns 1 to size - 2; every border value is 0.
void zrPrewittGradients(const uint8_t* pixels, int16_t* gx, int16_t* gy, int32_t width,
                        int32_t height, int32_t* xx, int32_t* yy, int32_t* xy);
// [28 68 127 184 209 184 127 68 28]: across (sum / 512), then down (sum kept); values within 4 of
// the border are 0. Returns false, with the allocator's line, when its work plane cannot be had.
bool zrSmoothProductPlane9(const int32_t* source, int32_t* target, int32_t width, int32_t height);
// trunc((A B - C^2 - 0.04 (A + B)^2) x 2^-31) in double; 0 within 4 of the border.
void zrCornerResponseDouble(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* response,
                            int32_t width, int32_t height);

// Stage launchers of zrFindPointsParallel.
void zrPrewittGradientsParallel(const uint8_t* pixels, int16_t* gx, int16_t* gy, int32_t width,
                                int32_t height, int32_t cores);
void zrTensorProductsParallel(const int16_t* gx, const int16_t* gy, int32_t* xx, int32_t* yy,
                              int32_t* xy, int32_t width, int32_t height, int32_t cores);
// False, logging nothing, when its work plane cannot be had: zrFindPointsParallel names the
// failure.
bool zrSmoothProductsParallel(const int32_t* source, int32_t* target, int32_t width, int32_t height,
                              int32_t cores);
bool zrSmoothProductPlanesParallel(int32_t* const sources[3], int32_t* const targets[3],
                                   int32_t width, int32_t height);
void zrCornerResponseParallel(const int32_t* a, const int32_t* b, const int32_t* c,
                              int32_t* response, int32_t width, int32_t height, int32_t cores);
