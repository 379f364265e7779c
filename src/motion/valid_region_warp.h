// Affine warps of a grey frame over the part of the destination that the warped frame covers (its
// valid region). The sampling matrix maps destination to source pixels, the forward matrix source
// to destination; only their first two rows are read. The destination's size is the frame's.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "motion/transform.h"

// Bilinear warp of the valid region inside rect (null: the whole destination). The row ends are
// pulled in so that their 2 x 2 squares stay in the frame; a sampling matrix that is not the
// forward matrix's inverse is clamped into the source. With a mask, each written position's mask
// byte becomes 0. Returns -1 when the forward corners are out of order (nothing written), else 0.
int32_t zrAffineWarpGrayRect(const ZRGrayImage* src, ZRGrayImage* dst, ZRGrayImage* mask,
                             const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                             const ZRRect* rect);

// The whole destination but its last row; a position whose square leaves the frame gives 0.
int32_t zrAffineWarpGrayValid(const ZRGrayImage* src, ZRGrayImage* dst,
                              const ZRTransform3x3* sampling, const ZRTransform3x3* forward);

// The nearest-pixel twin of zrAffineWarpGrayRect, without a mask.
int32_t zrAffineWarpGrayRectNearest(const ZRGrayImage* src, ZRGrayImage* dst,
                                    const ZRTransform3x3* sampling, const ZRTransform3x3* forward,
                                    const ZRRect* rect);
