#include "motion/valid_region_warp.h"

#include "motion/valid_region_scan.h"

namespace {

using zr_scan::Span;

// Pulls each row end in by a pixel when its 2 x 2 square would leave the frame. False when the
// whole row lies on or below the last row.
bool guardEnds(const ZRTransform3x3& sampling, float row, int32_t width, int32_t height,
               Span* span) {
  const auto limitX = static_cast<float>(width - 1);
  const auto limitY = static_cast<float>(height - 1);
  const zr_scan::Corner start = zr_scan::mapAffine(sampling, static_cast<float>(span->start), row);
  const zr_scan::Corner end = zr_scan::mapAffine(sampling, static_cast<float>(span->end), row);
  int32_t last = span->end;
  if (end.x >= limitX) --last;
  if (start.y >= limitY && end.y >= limitY) return false;
  if (start.y >= limitY) ++span->start;
  if (end.y >= limitY) --last;
  span->end = last;
  return true;
}

// The scan of the valid region with the single end guards; Pixel(x, y, sx, sy) writes one pixel.
template <class Pixel>
int32_t warpValidRegion(const ZRGrayImage& dst, const ZRTransform3x3& sampling,
                        const ZRTransform3x3& forward, ZRRect region, Pixel pixel) {
  return zr_scan::scanValidRegion(
      sampling, forward, dst.width, dst.height, region,
      [&](float row, Span* span) { return guardEnds(sampling, row, dst.width, dst.height, span); },
      pixel);
}

ZRRect regionOf(const ZRGrayImage& dst, const ZRRect* rect) {
  return rect ? *rect : ZRRect{0, 0, dst.width - 1, dst.height - 1};
}

}  // namespace

int32_t zrAffineWarpGrayRect(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* mask,
                             const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                             const ZRRect* rect) {
  return warpValidRegion(*dst, *sampling, *forward, regionOf(*dst, rect),
                         [&](int32_t x, int32_t y, double sx, double sy) {
                           // Matrices that are not each other's inverse can reach outside the
                           // source; such pixels are skipped.
                           float value;
                           if (!zr_scan::bilinear(*src, sx, sy, &value)) return;
                           dst->row(y)[x] = zrTruncToByte(value);
                           if (mask) mask->row(y)[x] = 0;
                         });
}

int32_t zrAffineWarpGrayValid(const ZRGrayImage* src, ZRGrayImage* dst,
                              const ZRTransform3x3* sampling, const ZRTransform3x3* forward) {
  const ZRRect region = {0, 0, dst->width - 1, dst->height - 2};
  return warpValidRegion(*dst, *sampling, *forward, region,
                         [&](int32_t x, int32_t y, double sx, double sy) {
                           float value;
                           const bool inside = zr_scan::bilinear(*src, sx, sy, &value);
                           dst->row(y)[x] = inside ? zrTruncToByte(value) : 0;
                         });
}

int32_t zrAffineWarpGrayRectNearest(const ZRGrayImage* src, ZRGrayImage* dst,
                                    const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                                    const ZRRect* rect) {
  return warpValidRegion(*dst, *sampling, *forward, regionOf(*dst, rect),
                         [&](int32_t x, int32_t y, double sx, double sy) {
                           uint8_t value;
                           if (zr_scan::nearest(*src, sx, sy, &value)) dst->row(y)[x] = value;
                         });
}
