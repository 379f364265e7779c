/*
 * Samples a grey frame at transformed positions and stores or adds the results in 32-bit images.
 * Three of the warps go through warpTrimmed, which gives the region scan a row trimmer and a
 * callback for the single pixel; the callback alone decides what is written. The sub-pixel warp
 * instead walks its rectangle itself and clamps positions to the source. The two accumulating
 * warps add to what the images hold, so a caller has to clear sum and weight or count before the
 * first frame of a stack.
 */
#include "motion/accumulation_warp.h"

#include "motion/valid_region_scan.h"

// The first index is the vertical fraction, the second the horizontal one. Weights peak in the
// corners, where the position is close to a whole pixel, and are lowest in the middle: entry
// [0][10] is 255 exp(-1) = 94 and entry [10][10] is 255 exp(-1.414) = 62. The table equals its own
// transpose.
const ZRSubpixelWeightTable kSubpixelWeightTable = {
    {255, 231, 209, 189, 171, 155, 140, 127, 115, 104, 94,
     104, 115, 127, 140, 155, 171, 189, 209, 231, 255},
    {231, 221, 204, 186, 169, 153, 139, 126, 114, 103, 93,
     103, 114, 126, 139, 153, 169, 186, 204, 221, 231},
    {209, 204, 192, 178, 163, 149, 135, 123, 112, 101, 92,
     101, 112, 123, 135, 149, 163, 178, 192, 204, 209},
    {189, 186, 178, 167, 155, 142, 130, 119, 109, 99, 90,
     99,  109, 119, 130, 142, 155, 167, 178, 186, 189},
    {171, 169, 163, 155, 145, 134, 124, 114, 104, 95, 87,
     95,  104, 114, 124, 134, 145, 155, 163, 169, 171},
    {155, 153, 149, 142, 134, 126, 117, 108, 99,  91, 83,
     91,  99,  108, 117, 126, 134, 142, 149, 153, 155},
    {140, 139, 135, 130, 124, 117, 109, 101, 94,  86, 79,
     86,  94,  101, 109, 117, 124, 130, 135, 139, 140},
    {127, 126, 123, 119, 114, 108, 101, 95,  88,  82, 75,
     82,  88,  95,  101, 108, 114, 119, 123, 126, 127},
    {115, 114, 112, 109, 104, 99, 94, 88, 82, 76, 71, 76, 82, 88, 94, 99, 104, 109, 112, 114, 115},
    {104, 103, 101, 99, 95, 91, 86, 82, 76, 71, 66, 71, 76, 82, 86, 91, 95, 99, 101, 103, 104},
    {94, 93, 92, 90, 87, 83, 79, 75, 71, 66, 62, 66, 71, 75, 79, 83, 87, 90, 92, 93, 94},
    {104, 103, 101, 99, 95, 91, 86, 82, 76, 71, 66, 71, 76, 82, 86, 91, 95, 99, 101, 103, 104},
    {115, 114, 112, 109, 104, 99, 94, 88, 82, 76, 71, 76, 82, 88, 94, 99, 104, 109, 112, 114, 115},
    {127, 126, 123, 119, 114, 108, 101, 95,  88,  82, 75,
     82,  88,  95,  101, 108, 114, 119, 123, 126, 127},
    {140, 139, 135, 130, 124, 117, 109, 101, 94,  86, 79,
     86,  94,  101, 109, 117, 124, 130, 135, 139, 140},
    {155, 153, 149, 142, 134, 126, 117, 108, 99,  91, 83,
     91,  99,  108, 117, 126, 134, 142, 149, 153, 155},
    {171, 169, 163, 155, 145, 134, 124, 114, 104, 95, 87,
     95,  104, 114, 124, 134, 145, 155, 163, 169, 171},
    {189, 186, 178, 167, 155, 142, 130, 119, 109, 99, 90,
     99,  109, 119, 130, 142, 155, 167, 178, 186, 189},
    {209, 204, 192, 178, 163, 149, 135, 123, 112, 101, 92,
     101, 112, 123, 135, 149, 163, 178, 192, 204, 209},
    {231, 221, 204, 186, 169, 153, 139, 126, 114, 103, 93,
     103, 114, 126, 139, 153, 169, 186, 204, 221, 231},
    {255, 231, 209, 189, 171, 155, 140, 127, 115, 104, 94,
     104, 115, 127, 140, 155, 171, 189, 209, 231, 255},
};

namespace {

using zr_scan::Span;

// A row that still needs trimming at the ninth test is dropped, even if that last trim would have
// been enough.
constexpr int32_t kMostTrims = 9;

// Trims the row ends until their positions lie in the source: the right end while it reaches the
// last column or passes the last row, the left end while it passes the last row. False when the
// row is dropped.
bool trimEnds(const ZRTransform3x3& sampling, float row, int32_t srcW, int32_t srcH, Span* span) {
  const auto limitX = static_cast<float>(srcW - 1);
  const auto limitY = static_cast<float>(srcH - 1);
  for (int32_t test = 0; test < kMostTrims; ++test) {
    const zr_scan::Corner first =
        zr_scan::mapAffine(sampling, static_cast<float>(span->start), row);
    const zr_scan::Corner last = zr_scan::mapAffine(sampling, static_cast<float>(span->end), row);
    // The limits differ on purpose of the comparison: a right end exactly on the last column is
    // trimmed, while an end exactly on the last row is kept.
    const bool rightAcross = last.x >= limitX;
    const bool rightBelow = last.y > limitY;
    const bool leftBelow = first.y > limitY;
    if (!rightAcross && !rightBelow && !leftBelow) return true;
    // Along a row the mapped y changes linearly, so with both ends below the last row everything
    // between them is below it too.
    if (rightBelow && leftBelow) return false;
    // The flags add as integers: a right end that is both across and below moves in by two columns
    // in one round, the left end by at most one.
    span->end -= rightAcross + rightBelow;
    span->start += leftBelow;
  }
  return false;
}

// The scan of the valid region with the iterative end trimming; Pixel(x, y, sx, sy) handles one
// pixel.
template <class Pixel>
int32_t warpTrimmed(const ZRGrayImage& src, const ZRIntImage& frame, const ZRTransform3x3& sampling,
                    const ZRTransform3x3& forward, const ZRRect* rect, Pixel pixel) {
  // Rectangles include their last column and row, hence the -1 for the whole frame.
  const ZRRect region = rect ? *rect : ZRRect{0, 0, frame.width - 1, frame.height - 1};
  return zr_scan::scanValidRegion(
      sampling, forward, frame.width, frame.height, region,
      [&](float row, Span* span) { return trimEnds(sampling, row, src.width, src.height, span); },
      pixel);
}

// The mask byte of frame pixel (x, y), the mask being a smaller picture of the whole frame.
class MaskLookup {
 public:
  // Without a mask every byte reads 0.
  MaskLookup(const ZRGrayImage* mask, int32_t frameWidth)
      : mask_(mask && mask->data && mask->width > 0 && mask->height > 0 ? mask : nullptr),
        scale_(mask_ ? static_cast<float>(mask->width) / static_cast<float>(frameWidth) : 0) {}

  // Rows use the width ratio as well, so the mask is taken to have the frame's aspect. With a mask
  // 320 wide for a frame 640 wide, pixel (101, 51) reads mask byte (50, 25). The clamps keep the
  // index inside the mask when its height does not match that ratio.
  uint8_t at(int32_t x, int32_t y) const {
    if (!mask_) return 0;
    const int32_t column =
        std::clamp(zrTruncToInt(scale_ * static_cast<float>(x)), 0, mask_->width - 1);
    const int32_t row =
        std::clamp(zrTruncToInt(scale_ * static_cast<float>(y)), 0, mask_->height - 1);
    return mask_->row(row)[column];
  }

 private:
  // Borrowed, so the mask must outlive the lookup. Null stands for a missing or empty mask.
  const ZRGrayImage* mask_;
  float scale_;
};

int32_t indexOfFraction(float value) {
  const float fraction = value - std::floor(value);
  return std::clamp(zrTruncToInt(fraction * 21.0f), 0, 20);
}

}  // namespace

int32_t zrWarpNearestToFixedMasked(const ZRGrayImage* src, ZRIntImage* dst, const ZRGrayImage* mask,
                                   const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                                   float, const ZRRect* rect) {
  const MaskLookup lookup(mask, dst->width);
  return warpTrimmed(*src, *dst, *sampling, *forward, rect,
                     [&](int32_t x, int32_t y, double sx, double sy) {
                       uint8_t pixel;
                       // Skipped pixels keep what dst held before the call.
                       if (lookup.at(x, y) != 0 || !zr_scan::nearest(*src, sx, sy, &pixel)) return;
                       // Fixed point with 16 fractional bits. The largest value, 255 * 65536 =
                       // 16711680, fits easily in 32 bits.
                       dst->row(y)[x] = pixel * 65536;
                     });
}

int32_t zrAccumulateWarpWeighted(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* weight,
                                 const ZRGrayImage* mask, const ZRTransform3x3* sampling,
                                 const ZRTransform3x3* forward, float gain, const ZRRect* rect) {
  const MaskLookup lookup(mask, sum->width);
  return warpTrimmed(*src, *sum, *sampling, *forward, rect,
                     [&](int32_t x, int32_t y, double sx, double sy) {
                       uint8_t nearestPixel;
                       if (!zr_scan::nearest(*src, sx, sy, &nearestPixel)) return;
                       // Adding 0.5 and truncating rounds to the nearest centre for positions that
                       // are not negative, which keeps the squared distance at 0.5 or less.
                       const double ix = zrTruncToInt(sx + 0.5);
                       const double iy = zrTruncToInt(sy + 0.5);
                       const double distance = (ix - sx) * (ix - sx) + (iy - sy) * (iy - sy);
                       const int32_t closeness = zrTruncToInt((1 - distance) * 255);
                       // The mask byte grades the pixel: 0 counts five times, 4 once, 5 not at
                       // all. At (3.25, 7.5) the centre is (3, 8), the squared distance 0.3125 and
                       // the closeness 175; a mask byte of 2 then gives the factor 525.
                       const int32_t factor = (5 - lookup.at(x, y)) * closeness;
                       const auto pixel = static_cast<float>(nearestPixel);
                       // The gain enters the sum but not the weight, so sum divided by weight is
                       // the brightness after gain.
                       sum->row(y)[x] += zrTruncToInt(pixel * gain * static_cast<float>(factor));
                       weight->row(y)[x] += factor;
                     });
}

int32_t zrAccumulateWarpCount(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* count,
                              const ZRGrayImage*, const ZRTransform3x3* sampling,
                              const ZRTransform3x3* forward, float, const ZRRect* rect) {
  return warpTrimmed(*src, *sum, *sampling, *forward, rect,
                     [&](int32_t x, int32_t y, double sx, double sy) {
                       uint8_t pixel;
                       // Returning before both additions keeps sum and count in step, so their
                       // quotient is the mean over the frames that reached this pixel.
                       if (!zr_scan::nearest(*src, sx, sy, &pixel)) return;
                       sum->row(y)[x] += pixel;
                       count->row(y)[x] += 1;
                     });
}

int32_t zrWarpSubpixelWeighted(const ZRGrayImage* src, ZRIntImage* sum, ZRIntImage* weight,
                               const ZRTransform3x3* sampling, const ZRTransform3x3*,
                               const ZRRect* rect) {
  if (!rect) return 0;
  // The rectangle is clipped to the frame; one that lies wholly outside leaves the loops empty.
  const int32_t y0 = std::max(rect->y0, 0), y1 = std::min(rect->y1, sum->height - 1);
  const int32_t x0 = std::max(rect->x0, 0), x1 = std::min(rect->x1, sum->width - 1);
  const auto lastColumn = static_cast<float>(src->width - 1);
  const auto lastRow = static_cast<float>(src->height - 1);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const zr_scan::Corner at =
          zr_scan::mapAffine(*sampling, static_cast<float>(x), static_cast<float>(y));
      // std::clamp passes a NaN through, so it is replaced by 0 first.
      const float sx = std::isnan(at.x) ? 0 : std::clamp(at.x, 0.0f, lastColumn);
      const float sy = std::isnan(at.y) ? 0 : std::clamp(at.y, 0.0f, lastRow);
      // The result of nearest is not tested. Should it find no pixel, the 0 set here gives a sum
      // of 0, while the weight is stored all the same.
      uint8_t pixel = 0;
      zr_scan::nearest(*src, sx, sy, &pixel);
      const int32_t w = zrSubpixelWeight(sx, sy);
      // Assigned, not added, unlike the accumulating warps. The product is at most 255 * 255 =
      // 65025, which a float holds exactly.
      sum->row(y)[x] = zrTruncToInt(static_cast<float>(w) * static_cast<float>(pixel));
      weight->row(y)[x] = w;
    }
  }
  return 0;
}

int32_t zrSubpixelWeight(float x, float y) {
  // An infinite value minus its floor is NaN and has no bin, so such positions take the corner
  // entry, 255.
  if (!std::isfinite(x) || !std::isfinite(y)) return kSubpixelWeightTable[0][0];
  return kSubpixelWeightTable[indexOfFraction(y)][indexOfFraction(x)];
}
