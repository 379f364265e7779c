// Colour masks of the regions that the filtering masks protect (faces, as boxes with a point and
// an orientation): the region to use, per-channel value ranges fitted from the region's histograms,
// trapezoid look-up tables built from them, and masks whose value is the product of the three
// tables, some with edges that fade in a randomly jittered band; also a head-and-shoulders
// silhouette stamped at a region and a limited colour offset. The burst's road reaches none of it.
//
// Masks lie on a subsampled grid: mask pixel (i, j) stands for source pixel (j xStep, i yStep).
// Grid points beyond the mask's size are skipped, and every store is saturated to 0..255.
//
// Interleaved chroma, as the container holds it: byte x of a chroma row is V and byte x + 1 is U
// (read at x rounded down to even), with half as many rows as the luma. The container forms read
// the luma from y with the row stride as width, and the chroma block from u.
#pragma once

#include <array>
#include <cstdint>

#include "base/gray_image.h"
#include "image/yuv_image.h"

// One region of the caller: an inclusive box, a point in it and an orientation, in the caller's
// source resolution. Records lie back to back.
struct ZRSkinRegion {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
  int32_t pointX;
  int32_t pointY;
  int32_t orientation;  // Where the body lies from the head: see ZRSkinOrientation.
  int32_t unused[390];
};
static_assert(sizeof(ZRSkinRegion) == 397 * 4, "callers lay the records out back to back");

enum ZRSkinOrientation : int32_t {
  kSkinBodyBelow = 1,
  kSkinBodyLeft = 2,
  kSkinBodyAbove = 4,
  kSkinBodyRight = 8,
};

// A channel's trapezoid: 0 up to a, rising to 255 at b, 255 up to c, falling to 0 at d.
struct ZRTrapezoid {
  int32_t a;
  int32_t b;
  int32_t c;
  int32_t d;
};

struct ZRTrapezoidBreakpoints {
  ZRTrapezoid y;
  ZRTrapezoid u;
  ZRTrapezoid v;
  // The sum of count(v) x (v + 1) over the histogram by the total: one more than the mean.
  float meanY;
  float meanU;
  float meanV;
  // Written by zrLimitedColourOffset.
  float offsetY;
  float offsetU;
  float offsetV;
};
static_assert(sizeof(ZRTrapezoidBreakpoints) == 18 * 4);

// 1,000 slowly wandering values in [0.0068, 0.9115] that jitter the fading edges.
extern const float ZRSkinJitterTable[1000];

// Two head-and-shoulders figures of 256 x 256 (row x 256 + column): 0 inside, 255 outside, graded
// over three pixels along the outline. The head's top is at row 60, column 128; the second figure's
// shoulders are wider and reach the full width.
extern const std::array<std::array<uint8_t, 65'536>, 2> ZRSilhouetteTemplates;

// The region with the widest box (the first of equal ones), clamped to the image. For the
// orientations 1, 2, 4 and 8 the box is extended towards the body when `extend` is set (1.5 widths
// that way, 0.3 the other), or otherwise shrunk across the body's axis by a quarter on both sides.
// Both x coordinates are rounded down to even. False, with out unchanged, without regions.
bool zrPickWidestRegion(ZRRect* out, const ZRSkinRegion* regions, int32_t count, int32_t width,
                        int32_t height, int32_t extend);

// The breakpoints of the box x0 .. x1, y0 .. y1 (inclusive) from its histograms: Y from the 20th,
// 50th and 90th percentiles, U and V from the 20th, 50th and 80th, and the means. About 100 x 100
// samples are taken in Y and 200 x 200 in the chroma; the chroma planes are scaled by the luma's
// width over theirs. False, with out unchanged, when a histogram is empty.
bool zrFitSkinRangesFromRegion(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               ZRTrapezoidBreakpoints* out);

// The same on a container's luma and interleaved chroma.
bool zrFitSkinRangesFromRegionAlt(const ZRYUVMultiPlaneImage* img, int32_t x0, int32_t y0,
                                  int32_t x1, int32_t y1, ZRTrapezoidBreakpoints* out);

// Wider ranges from a luma plane and an interleaved chroma plane (its rows the luma's halved): Y
// from its 20th and 90th percentiles, the chroma from their 10th and 90th, all within 0..255.
// Writes the breakpoints and the means only.
bool zrFitSkinRangesWide(const ZRGrayImage* y, const ZRGrayImage* chroma, int32_t x0, int32_t y0,
                         int32_t x1, int32_t y1, ZRTrapezoidBreakpoints* out);

// The three trapezoid tables of the breakpoints; ramps are truncated, and a ramp of no width gives
// 0 at its foot.
void zrBuildTrapezoidLuts(uint8_t lutY[256], uint8_t lutU[256], uint8_t lutV[256],
                          const ZRTrapezoidBreakpoints* bp);

// On every grid point: p = trunc(lutY x lutV x lutU / 255^3 x gain), limited to 128, and mask =
// max(mask, trunc(p / 10 x strength)). The chroma planes are width / chromaWidth times smaller.
void zrAccumulateSkinMask(ZRGrayImage* mask, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          int32_t width, int32_t height, int32_t chromaWidth, int32_t ignored,
                          int32_t xStep, int32_t yStep, const uint8_t* lutY, const uint8_t* lutU,
                          const uint8_t* lutV, float gain, int32_t strength);

// The same on a container (mode 0); mode 1 writes p itself, without the limit, the strength or the
// maximum. Note the order of the chroma tables.
void zrAccumulateSkinMaskAlt(ZRGrayImage* mask, const ZRYUVMultiPlaneImage* img, int32_t xStep,
                             int32_t yStep, const uint8_t* lutY, const uint8_t* lutV,
                             const uint8_t* lutU, float gain, int32_t strength, int32_t mode);

// The product mask over the region's grid, faded to 0 towards the region's edges over a band of a
// tenth of its smaller side, the band's inner edge jittered by ZRSkinJitterTable at phases drawn
// with rand(). Grid columns go in pairs that share their chroma. Leaves the mask unchanged when
// the region leaves no band.
void zrSkinLutMaskRandomPhase(ZRGrayImage* mask, const ZRRect* region, const uint8_t* y,
                              const uint8_t* u, const uint8_t* v, int32_t width, int32_t height,
                              int32_t chromaWidth, int32_t xStep, int32_t yStep,
                              const uint8_t* lutY, const uint8_t* lutU, const uint8_t* lutV,
                              int32_t strength, float gain);

void zrSkinLutMaskRandomPhaseAlt(ZRGrayImage* mask, const ZRRect* region,
                                 const ZRYUVMultiPlaneImage* img, int32_t xStep, int32_t yStep,
                                 const uint8_t* lutY, const uint8_t* lutU, const uint8_t* lutV,
                                 int32_t strength, float gain);

// mask = trunc(product x gain), or, inverted, max(mask, 255 - product x gain); then a box blur of
// window (2 xStep) | 1 across and down on the calling thread. Unchanged when the blur's temporary
// cannot be had.
void zrSkinLutProductMask(ZRGrayImage* mask, const uint8_t* y, const uint8_t* chroma, int32_t width,
                          int32_t height, int32_t xStep, int32_t yStep, const uint8_t* lutY,
                          const uint8_t* lutU, const uint8_t* lutV, float gain, int32_t inverted);

// The offset of colour (0xRRGGBB) from the means of bp, scaled as a whole so that it moves Y by at
// most 40 and U and V by at most 20, times percent / 100, into bp's offsetY, offsetU and offsetV.
// Returns the colour's U.
int32_t zrLimitedColourOffset(uint32_t colour, int32_t percent, ZRTrapezoidBreakpoints* bp);

// A new 256 x 256 image of the first figure (which != 0) or the second; null without memory.
ZRGrayImage* zrLoadSilhouette(int32_t which);

// Fills out with 255 and the second figure stamped over it (the figure 255, its surroundings 0),
// scaled so that 85 figure pixels span the region's width, its head's top at the region's point,
// turned by the orientation. Leaves out unchanged for another orientation or a scale of 0.
void zrStampSilhouette(ZRGrayImage* out, const ZRSkinRegion* region, int32_t sourceWidth,
                       int32_t sourceHeight);
