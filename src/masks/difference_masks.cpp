/*
 * Compares two frames pixel by pixel and turns smoothed differences into a mask. One template does
 * the work for four entry points: it looks up differences, smooths them, writes marks over the
 * mask, then closes and low-passes them, with a policy type deciding the pixels within the
 * threshold band. Its two scratch planes lie in the caller's buffer, and the mask is both second
 * frame and result. The offset variant stands apart: it allocates its own planes and adds marks of
 * 1 to an existing mask.
 */
#include "masks/difference_masks.h"

#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "image/binomial_smoothing.h"
#include "image/seven_tap_lowpass.h"
#include "masks/binary_morphology.h"
#include "masks/outside_fill.h"
#include "masks/thresholded_masks.h"

namespace {

constexpr uint8_t kAgree = 128;
constexpr uint8_t kFineMaskValue = 20;

struct Closing {
  int32_t dilation;
  int32_t erosion;
  int32_t lowpassRounds;
};

// How a pixel inside the threshold band is decided (never marked, or by the local detail), and the
// closing of the fine masks (flag 1), whose window w is 3.5 % of the image's smaller side.
struct NoDetail {
  bool marks(int32_t, int32_t) const { return false; }
  // For a smaller side of 1080, 0.035 x 1080 = 37.8 gives window 37, so the closing is {37, 18,
  // 4}.
  static Closing fineClosing(int32_t window) { return {window, window / 2, 4}; }
};

// Holds borrowed images, which must match the base in size because marks() reads them at the
// base's coordinates. With c1 = 10, c2 = 14, c3 = 50 and c4 = 45 the detail is 5 + 2 x 4 = 13,
// which marks at a threshold of 12 but not of 13.
struct DetailTest {
  const ZRGrayImage* c1;
  const ZRGrayImage* c2;
  const ZRGrayImage* c3;
  const ZRGrayImage* c4;
  int32_t threshold;

  bool marks(int32_t x, int32_t y) const {
    const auto at = [&](const ZRGrayImage* img) { return int32_t{img->row(y)[x]}; };
    return std::abs(at(c3) - at(c4)) + 2 * std::abs(at(c1) - at(c2)) > threshold;
  }
  static Closing fineClosing(int32_t) { return {27, 12, 4}; }
};

template <class Detail>
float differenceMask(const ZRGrayImage* base, ZRGrayImage* mask, const ZRRect* rect,
                     const uint8_t* lut, int32_t threshold, uint8_t* buffer, int32_t flag,
                     int32_t cores, const Detail& detail, const char* caller) {
  if (!zrIsSameSize(base, mask) || !rect || !lut || !buffer) {
    zrLogError("%s: bad arguments", caller);
    return 0.0f;
  }
  const int32_t w = base->width;
  const int32_t h = base->height;
  // The rectangle's far corner is exclusive here, and one more column and row stay outside.
  const int32_t left = std::clamp(rect->x0, 0, w);
  const int32_t top = std::clamp(rect->y0, 0, h);
  // Using left as the lower bound makes an inverted or one-column rectangle an empty range, so the
  // loops mark nothing.
  const int32_t right = std::clamp(rect->x1 - 1, left, w);
  const int32_t bottom = std::clamp(rect->y1 - 1, top, h);
  ZRGrayImage difference{w, h, buffer};
  // The second half of buffer, directly after the w x h bytes of the difference.
  ZRGrayImage smoothed{w, h, buffer + static_cast<size_t>(w) * h};

  // Agreement all around keeps stale buffer bytes from leaking into the smoothing at the
  // rectangle's edge.
  zrFillOutsideRect(&difference, top, bottom, left, right, kAgree);
  zrFillOutsideRect(mask, top, bottom, left, right, 0);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      // The table needs 256 x 256 entries: base 2 and mask 3 read entry 515. The mask's old pixels
      // are last needed here, before the marking loop overwrites them.
      difference.row(y)[x] = lut[base->row(y)[x] * 256 + mask->row(y)[x]];
    }
  }
  zrSmooth3x3Binomial(&difference, &smoothed, cores);

  const uint8_t value = flag == 1 ? kFineMaskValue : kGhostMaskValue;
  int64_t marked = 0;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      const int32_t e = smoothed.row(y)[x];
      uint8_t out = 0;
      // A threshold of 10 leaves 118 to 138 unmarked; from 128 upwards no byte can fall outside
      // the band.
      if (e > kAgree + threshold || e < kAgree - threshold) {
        out = value;
        ++marked;
      } else if (detail.marks(x, y)) {
        out = value;
      }
      mask->row(y)[x] = out;
    }
  }

  const int32_t fineWindow = zrTruncToInt(0.035f * static_cast<float>(std::min(w, h)));
  const Closing closing = flag == 1 ? Detail::fineClosing(fineWindow) : Closing{27, 17, 1};
  // Dilating by more than is eroded leaves the marked areas grown. Both passes look for the single
  // mark value, so they must precede the low-pass, which blends levels.
  zrDilateBinary(mask, closing.dilation, value, cores);
  zrErodeBinary(mask, closing.erosion, value, cores);
  for (int32_t round = 0; round < closing.lowpassRounds; ++round) {
    // The difference is no longer needed, so its plane carries the row pass, and each round ends
    // back in the mask.
    zrLowpassQ10Rows7Tap(mask, &difference, cores);
    zrLowpassQ10Columns7Tap(&difference, mask, cores);
  }
  // Divides by the whole image, not the rectangle, and counts marks before the closing.
  return static_cast<float>(marked) / static_cast<float>(int64_t{w} * h);
}

}  // namespace

void zrOffsetDifferenceMask(const ZRGrayImage* a, const ZRGrayImage* b, ZRGrayImage* mask,
                            int32_t threshold, float offsetA, float offsetB, int32_t cores) {
  if (!zrIsSameSize(a, b) || !zrIsSameSize(a, mask)) {
    zrLogError("zrOffsetDifferenceMask: bad images");
    return;
  }
  ZRGrayImage* limited = zrTryCreateGrayImage(a->width, a->height);
  ZRGrayImage* smoothed = zrTryCreateGrayImage(a->width, a->height);
  if (!limited || !smoothed) {
    zrLogError("Memory allocation failed: zrOffsetDifferenceMask");
    zrReleaseGrayImage(&limited);
    zrReleaseGrayImage(&smoothed);
    return;
  }
  // The cap bounds what one outlier can do. Threshold 6 gives 33, so a lone capped pixel moves its
  // own smoothed value by about 33 x 4 / 16 = 8. From threshold 24 the 127 applies, which keeps
  // the limits within 0 and 255.
  const int32_t limit =
      std::min(zrTruncToInt(16.0f * static_cast<float>(threshold) / 3.0f) + 1, 127);
  const float highest = static_cast<float>(kAgree + limit);
  const float lowest = static_cast<float>(kAgree - 1 - limit);
  for (size_t i = 0; i < a->area(); ++i) {
    float d = (static_cast<float>(a->data[i]) - offsetA) -
              (static_cast<float>(b->data[i]) - offsetB) + 128.0f;
    if (d > highest) d = highest;
    if (d < lowest) d = lowest;
    limited->data[i] = zrTruncToByte(d);
  }
  zrSmooth3x3Binomial(limited, smoothed, cores);
  for (int32_t y = 1; y < a->height - 1; ++y) {
    for (int32_t x = 1; x < a->width - 1; ++x) {
      const int32_t e = smoothed->row(y)[x];
      if (e > kAgree + threshold || e < kAgree - threshold) mask->row(y)[x] = 1;
    }
  }
  // Marks of 1 already in the mask before the call are dilated too, so repeated calls widen them
  // again.
  zrDilateBinary(mask, 3, 1, cores);
  zrReleaseGrayImage(&limited);
  zrReleaseGrayImage(&smoothed);
}

float zrDifferenceMaskRect(const ZRGrayImage* base, ZRGrayImage* mask, const ZRRect* rect,
                           const uint8_t* lut, int32_t threshold, uint8_t* buffer, int32_t flag,
                           int32_t cores) {
  return differenceMask(base, mask, rect, lut, threshold, buffer, flag, cores, NoDetail{},
                        "zrDifferenceMaskRect");
}

float zrDifferenceMask(const ZRGrayImage* base, ZRGrayImage* mask, const uint8_t* lut,
                       int32_t threshold, uint8_t* buffer, int32_t flag, int32_t cores) {
  // The size is read before the shared checks run, so a null base returns here, without a log
  // line.
  if (!base) return 0.0f;
  const ZRRect whole{0, 0, base->width, base->height};
  return zrDifferenceMaskRect(base, mask, &whole, lut, threshold, buffer, flag, cores);
}

float zrDifferenceMaskExtraRect(const ZRGrayImage* base, ZRGrayImage* mask, const ZRRect* rect,
                                const uint8_t* lut, int32_t threshold, int32_t detailThreshold,
                                uint8_t* buffer, const ZRGrayImage* c1, const ZRGrayImage* c2,
                                const ZRGrayImage* c3, const ZRGrayImage* c4, int32_t flag,
                                int32_t cores) {
  for (const ZRGrayImage* detail : {c1, c2, c3, c4}) {
    if (!zrIsSameSize(base, detail)) {
      zrLogError("zrDifferenceMaskExtraRect: bad detail images");
      return 0.0f;
    }
  }
  return differenceMask(base, mask, rect, lut, threshold, buffer, flag, cores,
                        DetailTest{c1, c2, c3, c4, detailThreshold}, "zrDifferenceMaskExtraRect");
}

float zrDifferenceMaskExtra(const ZRGrayImage* base, ZRGrayImage* mask, const uint8_t* lut,
                            int32_t threshold, int32_t detailThreshold, uint8_t* buffer,
                            const ZRGrayImage* c1, const ZRGrayImage* c2, const ZRGrayImage* c3,
                            const ZRGrayImage* c4, int32_t flag, int32_t cores) {
  if (!base) return 0.0f;
  const ZRRect whole{0, 0, base->width, base->height};
  return zrDifferenceMaskExtraRect(base, mask, &whole, lut, threshold, detailThreshold, buffer, c1,
                                   c2, c3, c4, flag, cores);
}
