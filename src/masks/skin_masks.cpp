/*
 * Finds skin-coloured pixels and writes their strength into a coarse mask. The fit functions turn
 * histograms of a region into trapezoid breakpoints and means, zrBuildTrapezoidLuts turns the
 * breakpoints into one table per channel, and the mask functions multiply the three table values
 * at every grid point, so they run in that order. Planar and interleaved chroma meet in
 * SkinPlanes, which lets both layouts share the same loops. The colour offset also needs the means
 * of a fit first. Picking a region and stamping a silhouette work from region records and need no
 * fit.
 */
#include "masks/skin_masks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/histogram.h"
#include "base/log.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "image/box_blur.h"

namespace {

// ---- Regions ----

int32_t downToEven(int32_t value) { return value & ~1; }

// ---- Range fitting ----

struct ChannelHistogram {
  // Left uninitialised where the fits declare it: the arrays hold data once histogram or
  // interleavedHistograms has returned true.
  uint32_t counts[256];
  uint32_t cumulative[256];
  uint32_t total;

  // The first level whose running count reaches percent of the total.
  int32_t percentile(int32_t percent) const {
    for (int32_t level = 0; level < 256; ++level) {
      // Both products are taken in 64 bits, because a 32-bit count times 100 overflows above about
      // 42.9 million samples. With 200 samples and 20 percent, the first level whose running count
      // is at least 40 is returned.
      if (int64_t{cumulative[level]} * 100 >= int64_t{percent} * total) return level;
    }
    return 255;
  }

  // Each level is weighted as level + 1, so a region filled with level 100 gives 101. The total
  // must not be zero, which the histogram helpers report by returning false.
  float mean() const {
    double sum = 0.0;
    for (int32_t level = 0; level < 256; ++level)
      sum += static_cast<double>(counts[level]) * (level + 1);
    return static_cast<float>(sum / total);
  }
};

// Distances between samples. For interleaved chroma, chromaX counts bytes, so it must be even to
// keep landing on the first byte of a pair.
struct SampleSteps {
  int32_t lumaX;
  int32_t lumaY;
  int32_t chromaX;
  int32_t chromaY;
};

// About 100 luma and 200 chroma steps across wide boxes; narrow ones are read at every sample (the
// interleaved chroma at every pair, so at least 2 there).
SampleSteps stepsFor(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t narrowChromaX) {
  const int32_t width = x1 - x0;
  const int32_t height = y1 - y0;
  SampleSteps steps{1, 1, narrowChromaX, 1};
  if (width >= 101) {
    // A box 1000 wide gives a luma step of 10 and a chroma step of 5 rounded down to 4. The lower
    // bound of 2 also applies to planar chroma here.
    steps.lumaX = width / 100;
    steps.chromaX = std::max(downToEven(width / 200), std::max(narrowChromaX, 2));
  }
  if (height >= 101) {
    steps.lumaY = height / 100;
    // Heights from 101 to 199 divide to 0, and a step of 0 would not advance, hence the minimum of
    // 1.
    steps.chromaY = std::max(height / 200, 1);
  }
  return steps;
}

// The median limits both inner corners, which keeps a < b <= c < d. With p20 = 80, p50 = 120 and
// p90 = 180 the result is {50, 110, 130, 230}. Corners may fall outside 0 .. 255; trapezoidLut
// clips them.
ZRTrapezoid lumaTrapezoid(const ChannelHistogram& h) {
  const int32_t p20 = h.percentile(20);
  const int32_t p50 = h.percentile(50);
  const int32_t p90 = h.percentile(90);
  return {p20 - 30, std::min(p50, p20 + 30), std::max(p90 - 50, p50), p90 + 50};
}

// The same scheme with narrower margins. With p20 = 110, p50 = 118 and p80 = 130 the result is
// {100, 118, 120, 140}, the median taking the place of p20 + 10.
ZRTrapezoid chromaTrapezoid(const ChannelHistogram& h) {
  const int32_t p20 = h.percentile(20);
  const int32_t p50 = h.percentile(50);
  const int32_t p80 = h.percentile(80);
  return {p20 - 10, std::min(p50, p20 + 10), std::max(p80 - 10, p50), p80 + 10};
}

// The box limited to the plane, the last column kept `pairWidth` - 1 bytes from its end; empty
// boxes give an empty histogram.
bool clipToPlane(ZRRect* box, const ZRGrayImage& img, int32_t pairWidth) {
  *box = {std::max(box->x0, 0), std::max(box->y0, 0), std::min(box->x1, img.width - pairWidth),
          std::min(box->y1, img.height - 1)};
  // Both corners are inclusive, so x0 == x1 is still one column. With a pair width of 2 and a
  // plane 100 wide, the last start is 98 and its second byte is 99.
  return box->x0 <= box->x1 && box->y0 <= box->y1;
}

// An empty box skips the counting and leaves the arrays unset, so on false the caller must not
// read percentiles or the mean.
bool histogram(ChannelHistogram* out, const ZRGrayImage& img, ZRRect box, int32_t yStep,
               int32_t xStep) {
  out->total = clipToPlane(&box, img, 1)
                   ? zrHistogramRect(&img, &box, 256, out->counts, out->cumulative, yStep, xStep)
                   : 0;
  return out->total > 0;
}

// The first byte of each pair is counted as V and the second as U, the order that
// SkinPlanes::chroma also reads. Both channels share one total.
bool interleavedHistograms(ChannelHistogram* v, ChannelHistogram* u, const ZRGrayImage& chroma,
                           ZRRect box, int32_t yStep, int32_t xStep) {
  const uint32_t total =
      clipToPlane(&box, chroma, 2)
          ? zrHistogramRectTwoChannel(&chroma, &box, 256, v->counts, v->cumulative, u->counts,
                                      u->cumulative, yStep, xStep)
          : 0;
  v->total = total;
  u->total = total;
  return total > 0;
}

// Leaves the offset fields of the breakpoints alone; zrLimitedColourOffset fills those in.
void storeFit(ZRTrapezoidBreakpoints* out, const ChannelHistogram& y, const ChannelHistogram& u,
              const ChannelHistogram& v) {
  out->y = lumaTrapezoid(y);
  out->u = chromaTrapezoid(u);
  out->v = chromaTrapezoid(v);
  out->meanY = y.mean();
  out->meanU = u.mean();
  out->meanV = v.mean();
}

// Returns false so that a fit can log and fail in one statement. The fits use it for unusable
// arguments as well as for empty boxes.
bool emptyFit(const char* caller) {
  zrLogError("%s: empty region", caller);
  return false;
}

// ---- Trapezoid tables ----

void trapezoidLut(uint8_t lut[256], const ZRTrapezoid& t) {
  // Levels that no later loop reaches, below the rise and above the fall, stay at 0.
  std::fill_n(lut, 256, uint8_t{0});
  // Starting at a + 1 leaves nothing to do when a == b, so the division by zero cannot occur. With
  // a = 50 and b = 110, level 70 becomes 20 x 255 / 60 = 85.
  for (int32_t i = std::max(t.a + 1, 0); i <= std::min(t.b, 255); ++i) {
    lut[i] = zrTruncToByte(static_cast<float>(i - t.a) * 255.0f / static_cast<float>(t.b - t.a));
  }
  for (int32_t i = std::max(t.b, 0); i <= std::min(t.c, 255); ++i) lut[i] = 255;
  for (int32_t i = std::max(t.c, 0); i <= std::min(t.d, 255); ++i) {
    // When c == d the loop visits just that one level, and 0 replaces the plateau's 255 there
    // instead of dividing by zero.
    lut[i] =
        t.d == t.c
            ? 0
            : zrTruncToByte(static_cast<float>(t.d - i) * 255.0f / static_cast<float>(t.d - t.c));
  }
}

// ---- The grid ----

// Where the pixels of a frame are: a luma plane and the chroma, planar or interleaved.
struct SkinPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  // Non-null selects the interleaved layout; u, v, chromaWidth and chromaRatio are then not read.
  const uint8_t* interleaved;
  // Also the row stride, of the luma and of interleaved chroma. fromContainer passes the
  // container's stride here, so the grid then runs across the whole stride.
  int32_t width;
  int32_t height;
  int32_t chromaWidth;  // Planar chroma: samples per row.
  int32_t chromaRatio;  // Planar chroma: the luma's size over the chroma's.

  uint8_t luma(int32_t x, int32_t y0) const { return y[static_cast<ptrdiff_t>(y0) * width + x]; }
  // V and U of the luma pixel (x, y).
  std::pair<uint8_t, uint8_t> chroma(int32_t x, int32_t y0) const {
    if (interleaved) {
      // Two luma rows share a chroma row, and the even column starts the pair: x = 7 reads bytes 6
      // (V) and 7 (U).
      const uint8_t* pair = interleaved + static_cast<ptrdiff_t>(y0 / 2) * width + downToEven(x);
      return {pair[0], pair[1]};
    }
    // One ratio serves both directions. With a ratio of 2, the luma pixel (7, 5) reads chroma
    // column 3 of row 2.
    const ptrdiff_t at = static_cast<ptrdiff_t>(y0 / chromaRatio) * chromaWidth + x / chromaRatio;
    return {v[at], u[at]};
  }
};

bool planarOk(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, int32_t height,
              int32_t chromaWidth) {
  // A chroma plane no wider than the luma keeps the ratio at 1 or more, so chroma() never divides
  // by zero.
  return y && u && v && width > 0 && height > 0 && chromaWidth > 0 && chromaWidth <= width;
}

SkinPlanes planar(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                  int32_t height, int32_t chromaWidth) {
  return {y, u, v, nullptr, width, height, chromaWidth, width / chromaWidth};
}

// Only the y and u pointers are checked because fromContainer reads V and U together through the u
// pointer.
bool containerOk(const ZRYUVMultiPlaneImage* img) {
  return img && img->y && img->u && img->yRowStride > 0 && img->height > 0;
}

SkinPlanes fromContainer(const ZRYUVMultiPlaneImage& img) {
  return {img.y, nullptr, nullptr, img.u, img.yRowStride, img.height, 0, 1};
}

// Calls visit(mask pixel, x, y) for every grid point that lies in both the frame and the mask.
template <class Visit>
void forEachGridPoint(ZRGrayImage* mask, int32_t width, int32_t height, int32_t xStep,
                      int32_t yStep, Visit visit) {
  // Mask pixel (j, i) stands for frame pixel (j * xStep, i * yStep). Both steps must be at least 1
  // or the loops would not end, which gridOk checks. Mask pixels beyond the frame's grid are not
  // visited and keep their values.
  for (int32_t y = 0, i = 0; y < height && i < mask->height; y += yStep, ++i) {
    uint8_t* row = mask->row(i);
    for (int32_t x = 0, j = 0; x < width && j < mask->width; x += xStep, ++j) visit(row + j, x, y);
  }
}

// Filled by position as {Y, U, V}. Some public functions take the tables in another order, so
// check the braces when changing a signature.
struct SkinTables {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

// trunc(lutY / 255 x lutV / 255 x lutU / 255 x gain), in that order.
uint32_t productYVU(const SkinTables& luts, uint8_t y, uint8_t v, uint8_t u, float gain) {
  // Three table values of 255 give the gain itself, and a 0 in any table gives 0. Reordering the
  // float operations can change the rounding and so the truncated result.
  return zrTruncToUint(static_cast<float>(luts.y[y]) / 255.0f * static_cast<float>(luts.v[v]) /
                       255.0f * static_cast<float>(luts.u[u]) / 255.0f * gain);
}

uint32_t limitedTo128(uint32_t p) { return p > 127 ? 128 : p; }

// The strength counts in tenths: a value of 128 at strength 5 becomes 64.
uint8_t strengthened(float value, int32_t strength) {
  return zrTruncToByte(value / 10.0f * static_cast<float>(strength));
}

// The steps are loop increments and, in fadedRegionMask, divisors, so zero must be refused here.
bool gridOk(const ZRGrayImage* mask, int32_t xStep, int32_t yStep) {
  return zrIsUsablePlane(mask) && xStep >= 1 && yStep >= 1;
}

// The plain form overwrites the mask with the product capped at 255. The other form keeps the
// larger of the old and new value, so repeated calls with different tables gather into one mask.
void accumulate(ZRGrayImage* mask, const SkinPlanes& planes, int32_t xStep, int32_t yStep,
                const SkinTables& luts, float gain, int32_t strength, bool plainProduct) {
  forEachGridPoint(
      mask, planes.width, planes.height, xStep, yStep, [&](uint8_t* out, int32_t x, int32_t y) {
        const auto [v, u] = planes.chroma(x, y);
        const uint32_t p = productYVU(luts, planes.luma(x, y), v, u, gain);
        if (plainProduct) {
          *out = static_cast<uint8_t>(std::min<uint32_t>(p, 255));
        } else {
          const uint8_t value = strengthened(static_cast<float>(limitedTo128(p)), strength);
          *out = std::max(*out, value);
        }
      });
}

// ---- The faded region ----

float clamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// Rounds up to a multiple of the step: 13 with step 4 gives 16, and 16 stays 16. For negative
// values the remainder is negative too, so -5 gives -4.
int32_t roundUpTo(int32_t value, int32_t step) {
  return value <= 0 ? value - value % step : (value + step - 1) / step * step;
}

// Fades the skin product towards the region's edges over a band whose position wavers by a table.
// The row phases move the left and right edges, the column phases the top and bottom ones.
void fadedRegionMask(ZRGrayImage* mask, const ZRRect& region, const SkinPlanes& planes,
                     int32_t xStep, int32_t yStep, const SkinTables& luts, int32_t strength,
                     float gain) {
  constexpr int32_t kPhases = 1000;
  int32_t rowPhases[2];
  int32_t columnStart[2];
  // Four draws from std::rand are made before the size check below, so a region too small to draw
  // still advances the shared generator. A fixed seed repeats the result as long as the draw order
  // stays the same.
  for (int32_t& phase : rowPhases) phase = std::rand() % kPhases;
  for (int32_t& phase : columnStart) phase = std::rand() % kPhases;

  // The start is moved down to the grid, 13 with step 4 becoming 12, so that xStart / xStep is
  // exactly the mask column for that frame column.
  const int32_t xStart = std::max(region.x0 - region.x0 % xStep, 0);
  const int32_t xEnd = std::min(roundUpTo(region.x1, xStep), planes.width - 1);
  const int32_t yStart = std::max(region.y0 - region.y0 % yStep, 0);
  const int32_t yEnd = std::min(roundUpTo(region.y1, yStep), planes.height - 1);
  const int32_t right = xEnd - xStep + 1;
  const int32_t bottom = yEnd - yStep + 1;
  // A tenth of the shorter side: a usable area of 200 by 100 gives a band of 10.
  const float band = std::min(0.1f * static_cast<float>(right - xStart),
                              0.1f * static_cast<float>(bottom - yStart));
  // Also catches areas of zero or negative size, before the divisions by the band.
  if (!(band > 0.0f)) return;
  // Smaller bands step through the table faster: a band of 10 moves 25 entries at a time and wraps
  // after 40 steps, and bands of 250 or more move one entry.
  const int32_t phaseStep = zrTruncToInt(std::max(250.0f / band, 1.0f));
  const auto jitter = [&](int32_t phase) { return band * ZRSkinJitterTable[phase]; };
  const auto advance = [&](int32_t& phase) { phase = (phase + phaseStep) % kPhases; };

  for (int32_t y = yStart, i = yStart / yStep; y <= bottom && i < mask->height; y += yStep, ++i) {
    advance(rowPhases[0]);
    advance(rowPhases[1]);
    // Restarting from the same phases in every row gives a column the same top and bottom jitter
    // in all rows, so those edges form continuous wavy lines.
    int32_t columnPhases[2] = {columnStart[0], columnStart[1]};
    const float fy = static_cast<float>(y);
    uint8_t* row = mask->row(i);
    // Handles two mask pixels per turn. The bound keeps x + xStep at or before right, so the
    // second luma read stays inside the frame.
    for (int32_t x = xStart, j = xStart / xStep; x <= xEnd - 2 * xStep + 1;
         x += 2 * xStep, j += 2) {
      advance(columnPhases[0]);
      advance(columnPhases[1]);
      const float fx = static_cast<float>(x);
      // Rises from 0 at the edge to 1 one band further in: with no jitter, yStart = 40 and a band
      // of 10, row 45 gives 0.5.
      const float top =
          clamp01((fy - (static_cast<float>(yStart) + jitter(columnPhases[0]))) / band);
      const float low =
          clamp01((static_cast<float>(bottom) - (fy + jitter(columnPhases[1]))) / band);
      const float left = clamp01((fx - (static_cast<float>(xStart) + jitter(rowPhases[0]))) / band);
      const float far = clamp01((static_cast<float>(right) - (fx + jitter(rowPhases[1]))) / band);
      const float weight = top * low * left * far;
      // Chroma and weight are taken at x and shared by both mask pixels of the pair; the second
      // one reads just its own luma.
      const auto [vByte, uByte] = planes.chroma(x, y);
      const uint8_t v = vByte;
      const uint8_t u = uByte;
      // lutU first here: the order of the products is the mask's own.
      const auto product = [&](uint8_t luma) {
        return limitedTo128(zrTruncToUint(static_cast<float>(luts.u[u]) / 255.0f *
                                          static_cast<float>(luts.y[luma]) / 255.0f *
                                          static_cast<float>(luts.v[v]) / 255.0f * gain));
      };
      // The column loop is bounded by the frame and not by the mask, so each of the two writes
      // checks the mask's width.
      if (j < mask->width) {
        const float faded = weight * static_cast<float>(product(planes.luma(x, y)));
        const float m = std::min(std::max(static_cast<float>(row[j]), faded), 128.0f);
        // The strength is applied after the maximum, so it scales the old value too: an old 100
        // over a faded 40 at strength 5 becomes 50. In accumulate it scales just the new value.
        row[j] = strengthened(m, strength);
      }
      if (j + 1 < mask->width) {
        const float faded = weight * static_cast<float>(product(planes.luma(x + xStep, y)));
        row[j + 1] = strengthened(std::max(static_cast<float>(row[j + 1]), faded), strength);
      }
    }
  }
}

// ---- Silhouettes ----

struct TemplatePosition {
  // Tests some of the figure's sides, not all of them. The caller must still check that row and
  // column lie in 0 .. 255.
  bool inside;
  int32_t row;
  int32_t column;
};

// Template (row, column) of output pixel (i, j), the head's top at (px, py), t output pixels per
// template pixel: upright, upside down, or with the template's rows along x.
TemplatePosition templatePosition(int32_t orientation, int32_t i, int32_t j, float px, float py,
                                  float t) {
  const auto along = [t](float from, int32_t to) {
    return zrTruncToInt((static_cast<float>(to) - from) / t);
  };
  const auto against = [t](float from, int32_t to) {
    return zrTruncToInt((from - static_cast<float>(to)) / t);
  };
  switch (orientation) {
    case kSkinBodyBelow: {
      // The head point sits at template row 64, column 128. With t = 2 and the point at (300,
      // 200), top is 72 and left is 44, so the output pixel in row 200, column 300 maps to (64,
      // 128).
      const auto top = static_cast<float>(zrTruncToInt(py - 64.0f * t));
      const auto left = static_cast<float>(zrTruncToInt(px - 128.0f * t));
      // The figure spans 128 t on either side of the point, wherever truncation put its left
      // end: a left end moved rightward does not carry the right end with it.
      const float right = px + 128.0f * t;
      const auto x = static_cast<float>(j);
      // The comparisons with top and left are needed besides the range check: a pixel less than t
      // before an edge divides to a fraction above -1, which truncates to 0 and would pass as the
      // first row or column.
      return {static_cast<float>(i) > top && x > left && x < right, along(top, i), along(left, j)};
    }
    case kSkinBodyAbove: {
      // Both axes count back from the far corner, which turns the figure by half a turn.
      const auto bottom = static_cast<float>(zrTruncToInt(py + 64.0f * t));
      const auto right = static_cast<float>(zrTruncToInt(px + 128.0f * t));
      return {static_cast<float>(i) < bottom && static_cast<float>(j) < right, against(bottom, i),
              against(right, j)};
    }
    // The template's rows run rightwards along x and its columns downwards along y.
    case kSkinBodyRight: {
      const auto left = static_cast<float>(zrTruncToInt(px - 64.0f * t));
      const auto top = static_cast<float>(zrTruncToInt(py - 128.0f * t));
      return {static_cast<float>(j) > left && static_cast<float>(i) > top, along(left, j),
              along(top, i)};
    }
    // Reached for kSkinBodyLeft, since zrStampSilhouette turns other values away. Rows count
    // leftwards and columns upwards.
    default: {
      const auto right = static_cast<float>(zrTruncToInt(px + 64.0f * t));
      const auto bottom = static_cast<float>(zrTruncToInt(py + 128.0f * t));
      return {static_cast<float>(j) < right && static_cast<float>(i) < bottom, against(right, j),
              against(bottom, i)};
    }
  }
}

}  // namespace

bool zrPickWidestRegion(ZRRect* out, const ZRSkinRegion* regions, int32_t count, int32_t width,
                        int32_t height, int32_t extend) {
  if (!out || !regions || count < 1 || width < 1 || height < 1) return false;
  const ZRSkinRegion* widest = regions;
  for (int32_t i = 1; i < count; ++i) {
    // The strict comparison keeps the first of equally wide regions. The absolute value lets
    // regions with swapped x ends compete by their size.
    if (std::abs(regions[i].x1 - regions[i].x0) > std::abs(widest->x1 - widest->x0)) {
      widest = &regions[i];
    }
  }
  const ZRSkinRegion& r = *widest;
  const float w = static_cast<float>(std::abs(r.x1 - r.x0));
  ZRRect clamped{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width - 1),
                 std::min(r.y1, height - 1)};
  ZRRect extended = clamped;
  // Every extension is measured in region widths, including the vertical ones, and uses the width
  // before clamping to the frame.
  const auto x = [&](int32_t value, float widths) {
    return std::clamp(zrTruncToInt(static_cast<float>(value) + widths * w), 0, width - 1);
  };
  const auto y = [&](int32_t value, float widths) {
    return std::clamp(zrTruncToInt(static_cast<float>(value) + widths * w), 0, height - 1);
  };
  const int32_t quarterWidth = (clamped.x1 - clamped.x0) / 4;
  const int32_t quarterHeight = (clamped.y1 - clamped.y0) / 4;
  switch (r.orientation) {
    case kSkinBodyBelow:
    case kSkinBodyAbove: {
      const bool below = r.orientation == kSkinBodyBelow;
      // The long reach goes towards the body. A region 100 wide with rows 200 .. 300 and the body
      // below becomes rows 170 .. 450, if the frame is tall enough.
      extended.y0 = y(r.y0, below ? -0.3f : -1.5f);
      extended.y1 = y(r.y1, below ? 1.5f : 0.3f);
      // The unextended choice keeps the middle half across the body's axis: columns 100 .. 300
      // become 150 .. 250.
      clamped.x0 += quarterWidth;
      clamped.x1 -= quarterWidth;
      break;
    }
    case kSkinBodyLeft:
    case kSkinBodyRight: {
      const bool left = r.orientation == kSkinBodyLeft;
      extended.x0 = x(r.x0, left ? -1.5f : -0.3f);
      extended.x1 = x(r.x1, left ? 0.3f : 1.5f);
      clamped.y0 += quarterHeight;
      clamped.y1 -= quarterHeight;
      break;
    }
    // With any other orientation, both choices remain the region clamped to the frame.
    default:
      break;
  }
  *out = extend ? extended : clamped;
  // Even columns make both ends coincide with the start of a pair in interleaved chroma.
  out->x0 = downToEven(out->x0);
  out->x1 = downToEven(out->x1);
  return true;
}

bool zrFitSkinRangesFromRegion(const ZRGrayImage* y, const ZRGrayImage* u, const ZRGrayImage* v,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               ZRTrapezoidBreakpoints* out) {
  if (!zrIsUsablePlane(y) || !zrIsUsablePlane(u) || !zrIsUsablePlane(v) || !out)
    return emptyFit("zrFitSkinRangesFromRegion");
  const SampleSteps steps = stepsFor(x0, y0, x1, y1, 1);
  const int32_t ratio = std::max(y->width / u->width, 1);
  // The far corner is inclusive, hence the - 1: with a ratio of 2, luma columns 100 .. 200 become
  // chroma columns 50 .. 99.
  const ZRRect chromaBox{x0 / ratio, y0 / ratio, x1 / ratio - 1, y1 / ratio - 1};
  ChannelHistogram luma;
  ChannelHistogram blue;
  ChannelHistogram red;
  // Evaluation stops at the first empty histogram, and out is written after all three succeed, so
  // a failed fit leaves it as it was.
  if (!histogram(&luma, *y, {x0, y0, x1, y1}, steps.lumaY, steps.lumaX) ||
      !histogram(&blue, *u, chromaBox, steps.chromaY, steps.chromaX) ||
      !histogram(&red, *v, chromaBox, steps.chromaY, steps.chromaX)) {
    return emptyFit("zrFitSkinRangesFromRegion");
  }
  storeFit(out, luma, blue, red);
  return true;
}

bool zrFitSkinRangesFromRegionAlt(const ZRYUVMultiPlaneImage* img, int32_t x0, int32_t y0,
                                  int32_t x1, int32_t y1, ZRTrapezoidBreakpoints* out) {
  if (!containerOk(img) || !out) return emptyFit("zrFitSkinRangesFromRegionAlt");
  // Views onto the container's memory, with the stride as width; no pixels are copied.
  const ZRGrayImage luma{img->yRowStride, img->height, img->y};
  const ZRGrayImage chroma{img->yRowStride, img->height / 2, img->u};
  const SampleSteps steps = stepsFor(x0, y0, x1, y1, 2);
  // Columns are byte positions and so are not halved, while rows are. The box (101, 51) .. (201,
  // 151) becomes columns 100 .. 200 and rows 24 .. 74.
  const ZRRect chromaBox{downToEven(x0), downToEven(y0 / 2), downToEven(x1),
                         downToEven(y1 / 2 - 1)};
  ChannelHistogram y;
  ChannelHistogram u;
  ChannelHistogram v;
  if (!histogram(&y, luma, {x0, y0, x1, y1}, steps.lumaY, steps.lumaX) ||
      !interleavedHistograms(&v, &u, chroma, chromaBox, steps.chromaY, steps.chromaX)) {
    return emptyFit("zrFitSkinRangesFromRegionAlt");
  }
  storeFit(out, y, u, v);
  return true;
}

bool zrFitSkinRangesWide(const ZRGrayImage* y, const ZRGrayImage* chroma, int32_t x0, int32_t y0,
                         int32_t x1, int32_t y1, ZRTrapezoidBreakpoints* out) {
  if (!zrIsUsablePlane(y) || !zrIsUsablePlane(chroma) || !out)
    return emptyFit("zrFitSkinRangesWide");
  const SampleSteps steps = stepsFor(x0, y0, x1, y1, 2);
  const ZRRect chromaBox{downToEven(x0), y0 / 2, x1, y1 / 2 - 1};
  ChannelHistogram luma;
  ChannelHistogram u;
  ChannelHistogram v;
  if (!histogram(&luma, *y, {x0, y0, x1, y1}, steps.lumaY, steps.lumaX) ||
      !interleavedHistograms(&v, &u, *chroma, chromaBox, steps.chromaY, steps.chromaX)) {
    return emptyFit("zrFitSkinRangesWide");
  }
  const auto byte = [](int32_t value) { return std::clamp(value, 0, 255); };
  const int32_t y20 = luma.percentile(20);
  const int32_t y90 = luma.percentile(90);
  // Fixed margins without the median, clamped to bytes: y20 = 80 and y90 = 180 give {50, 110, 130,
  // 255}.
  out->y = {byte(y20 - 30), byte(y20 + 30), byte(y90 - 50), byte(y90 + 100)};
  // Uses the 10th and 90th percentiles, so more of the region falls inside the range than with
  // chromaTrapezoid: 100 and 150 give {90, 110, 140, 170}.
  const auto chromaRange = [&](const ChannelHistogram& h) {
    const int32_t p10 = h.percentile(10);
    const int32_t p90 = h.percentile(90);
    return ZRTrapezoid{byte(p10 - 10), byte(p10 + 10), byte(p90 - 10), byte(p90 + 20)};
  };
  out->u = chromaRange(u);
  out->v = chromaRange(v);
  out->meanY = luma.mean();
  out->meanU = u.mean();
  out->meanV = v.mean();
  return true;
}

void zrBuildTrapezoidLuts(uint8_t lutY[256], uint8_t lutU[256], uint8_t lutV[256],
                          const ZRTrapezoidBreakpoints* bp) {
  // One missing argument leaves all three tables unchanged.
  if (!lutY || !lutU || !lutV || !bp) return;
  trapezoidLut(lutY, bp->y);
  trapezoidLut(lutU, bp->u);
  trapezoidLut(lutV, bp->v);
}

void zrAccumulateSkinMask(ZRGrayImage* mask, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          int32_t width, int32_t height, int32_t chromaWidth, int32_t,
                          int32_t xStep, int32_t yStep, const uint8_t* lutY, const uint8_t* lutU,
                          const uint8_t* lutV, float gain, int32_t strength) {
  if (!gridOk(mask, xStep, yStep) || !planarOk(y, u, v, width, height, chromaWidth) || !lutY ||
      !lutU || !lutV) {
    return;
  }
  accumulate(mask, planar(y, u, v, width, height, chromaWidth), xStep, yStep, {lutY, lutU, lutV},
             gain, strength, false);
}

void zrAccumulateSkinMaskAlt(ZRGrayImage* mask, const ZRYUVMultiPlaneImage* img, int32_t xStep,
                             int32_t yStep, const uint8_t* lutY, const uint8_t* lutV,
                             const uint8_t* lutU, float gain, int32_t strength, int32_t mode) {
  if (!gridOk(mask, xStep, yStep) || !containerOk(img) || !lutY || !lutU || !lutV) return;
  // The parameters list lutV before lutU, and the braces put them back into the order of
  // SkinTables. A mode of 1 overwrites the mask; other modes keep the larger value.
  accumulate(mask, fromContainer(*img), xStep, yStep, {lutY, lutU, lutV}, gain, strength,
             mode == 1);
}

void zrSkinLutMaskRandomPhase(ZRGrayImage* mask, const ZRRect* region, const uint8_t* y,
                              const uint8_t* u, const uint8_t* v, int32_t width, int32_t height,
                              int32_t chromaWidth, int32_t xStep, int32_t yStep,
                              const uint8_t* lutY, const uint8_t* lutU, const uint8_t* lutV,
                              int32_t strength, float gain) {
  // Rejected calls return before any random phase is drawn, so they do not disturb the sequence.
  if (!gridOk(mask, xStep, yStep) || !region || !planarOk(y, u, v, width, height, chromaWidth) ||
      !lutY || !lutU || !lutV) {
    return;
  }
  fadedRegionMask(mask, *region, planar(y, u, v, width, height, chromaWidth), xStep, yStep,
                  {lutY, lutU, lutV}, strength, gain);
}

void zrSkinLutMaskRandomPhaseAlt(ZRGrayImage* mask, const ZRRect* region,
                                 const ZRYUVMultiPlaneImage* img, int32_t xStep, int32_t yStep,
                                 const uint8_t* lutY, const uint8_t* lutU, const uint8_t* lutV,
                                 int32_t strength, float gain) {
  if (!gridOk(mask, xStep, yStep) || !region || !containerOk(img) || !lutY || !lutU || !lutV) {
    return;
  }
  fadedRegionMask(mask, *region, fromContainer(*img), xStep, yStep, {lutY, lutU, lutV}, strength,
                  gain);
}

void zrSkinLutProductMask(ZRGrayImage* mask, const uint8_t* y, const uint8_t* chroma, int32_t width,
                          int32_t height, int32_t xStep, int32_t yStep, const uint8_t* lutY,
                          const uint8_t* lutU, const uint8_t* lutV, float gain, int32_t inverted) {
  if (!gridOk(mask, xStep, yStep) || !y || !chroma || width < 1 || height < 1 || !lutY || !lutU ||
      !lutV) {
    return;
  }
  // The scratch plane is obtained before the mask is touched, so a failed allocation leaves the
  // mask as it was.
  ZRGrayImage* blurred = zrTryCreateGrayImage(mask->width, mask->height);
  if (!blurred) {
    zrLogError("Memory allocation failed: zrSkinLutProductMask");
    return;
  }
  const SkinPlanes planes{y, nullptr, nullptr, chroma, width, height, 0, 1};
  const SkinTables luts{lutY, lutU, lutV};
  forEachGridPoint(mask, width, height, xStep, yStep, [&](uint8_t* out, int32_t x, int32_t y0) {
    const auto [v, u] = planes.chroma(x, y0);
    const float product = static_cast<float>(luts.y[planes.luma(x, y0)]) / 255.0f *
                          static_cast<float>(luts.v[v]) / 255.0f * static_cast<float>(luts.u[u]) /
                          255.0f;
    // The inverted form keeps the larger of the old value and 255 minus the scaled product: a
    // product of 1 with gain 200 gives 55. The direct form replaces the old value.
    if (inverted) {
      *out = std::max(*out, zrTruncToByte(std::max(255.0f - product * gain, 0.0f)));
    } else {
      *out = zrTruncToByte(product * gain);
    }
  });
  // Twice the step, made odd: a step of 4 gives 9. The vertical pass uses this window as well,
  // whatever yStep is.
  const int32_t window = (2 * xStep) | 1;
  // The horizontal pass goes to the scratch plane and the vertical pass brings it back, so the
  // blur covers the whole mask, including pixels the grid did not visit.
  zrBoxBlurHorizontal(mask, blurred, window, 1);
  zrBoxBlurVertical(blurred, mask, window, 1);
  zrReleaseGrayImage(&blurred);
}

int32_t zrLimitedColourOffset(uint32_t colour, int32_t percent, ZRTrapezoidBreakpoints* bp) {
  const int32_t b = static_cast<int32_t>(colour & 255);
  const int32_t g = static_cast<int32_t>(colour >> 8 & 255);
  const int32_t r = static_cast<int32_t>(colour >> 16 & 255);
  // The weights add up to 256 and the 128 rounds, so a grey of 200 stays 200.
  const int32_t y = (29 * b + 150 * g + 77 * r + 128) >> 8;
  // 32896 is 128 x 256 + 128, the chroma midpoint and the rounding half. It keeps the sum positive
  // before the shift: u lies between 1 and 255.
  const int32_t u = (127 * b - 85 * g - 43 * r + 32896) >> 8;
  const int32_t v = (-21 * b - 107 * g + 128 * r + 32896) >> 8;
  if (!bp) return u;
  const float dy = static_cast<float>(y) - bp->meanY;
  const float du = static_cast<float>(u) - bp->meanU;
  const float dv = static_cast<float>(v) - bp->meanV;
  const auto factor = [](float difference, float limit) {
    return std::fabs(difference) > limit ? limit / std::fabs(difference) : 1.0f;
  };
  // One common factor shrinks all three differences, which preserves their proportions.
  // Differences of 80, 10 and -25 give factors 0.5, 1 and 0.8; with 0.5 and 50 percent the offsets
  // are 20, 2.5 and -6.25.
  const float f = std::min({factor(dy, 40.0f), factor(du, 20.0f), factor(dv, 20.0f)});
  const auto scaled = [&](float difference) {
    return difference * f * static_cast<float>(percent) / 100.0f;
  };
  bp->offsetY = scaled(dy);
  bp->offsetU = scaled(du);
  bp->offsetV = scaled(dv);
  return u;
}

ZRGrayImage* zrLoadSilhouette(int32_t which) {
  ZRGrayImage* image = zrCreateGrayImage(256, 256);
  if (!image) return nullptr;
  // A non-zero argument picks template 0, and zero picks template 1, the one zrStampSilhouette
  // uses. The caller receives the new image and has to release it.
  const auto& figure = ZRSilhouetteTemplates[which != 0 ? 0 : 1];
  std::copy(figure.begin(), figure.end(), image->data);
  return image;
}

void zrStampSilhouette(ZRGrayImage* out, const ZRSkinRegion* region, int32_t sourceWidth,
                       int32_t sourceHeight) {
  if (!zrIsUsablePlane(out) || !region) return;
  // templatePosition treats every unlisted orientation as body left, so unknown values must be
  // stopped here.
  const int32_t orientation = region->orientation;
  if (orientation != kSkinBodyBelow && orientation != kSkinBodyLeft &&
      orientation != kSkinBodyAbove && orientation != kSkinBodyRight) {
    return;
  }
  // Whole-number reduction factors. An output larger than the source gives 0 and is refused before
  // the divisions below.
  const int32_t rx = sourceWidth / out->width;
  const int32_t ry = sourceHeight / out->height;
  if (rx < 1 || ry < 1) return;
  // The region's width corresponds to 85 template pixels: a region 340 wide with rx = 2 gives 170
  // / 85, so t = 2.
  const float t = static_cast<float>((region->x1 - region->x0) / rx) / 85.0f;
  // Stops regions with no width after reduction, or with swapped ends, before templatePosition
  // divides by t.
  if (!(t > 0.0f)) return;
  const auto px = static_cast<float>(region->pointX / rx);
  const auto py = static_cast<float>(region->pointY / ry);
  const auto& figure = ZRSilhouetteTemplates[1];
  for (int32_t i = 0; i < out->height; ++i) {
    uint8_t* row = out->row(i);
    for (int32_t j = 0; j < out->width; ++j) {
      const TemplatePosition at = templatePosition(orientation, i, j, px, py, t);
      const bool onFigure =
          at.inside && at.row >= 0 && at.row < 256 && at.column >= 0 && at.column < 256;
      // Every output pixel is overwritten. The template is inverted, so its 255 becomes 0, and
      // pixels off the figure get 255.
      row[j] = onFigure ? 255 - figure[static_cast<size_t>(at.row) * 256 + at.column] : 255;
    }
  }
}
