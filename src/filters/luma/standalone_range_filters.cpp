/*
 * Filters planes by the mean of nearby samples, where a sample counts less the more it differs
 * from the pixel. Some kernels work on 16 pixels per vector call and store the mean itself; the
 * scalar ones on rectangles mix it with the pixel by a share looked up in a coarse weight image.
 * The 16-bit whole-plane filter chains three of these steps, whose regions must tile the plane and
 * whose blend must follow the frame filter. The table-driven filter needs a weight table filled
 * beforehand. Nothing is kept between calls.
 */
#include "filters/luma/standalone_range_filters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/plane_checks.h"
#include "base/saturate.h"
#include "filters/luma/frame_range_filter.h"
#include "filters/luma/luma_range_filter.h"
#include "filters/luma/range_rules.h"
#include "filters/luma/scaled_blend.h"
#include "filters/luma/window_range_filter.h"

namespace {

using Offset = ZRFrameTap;

// The 15-sample neighbourhoods: the pixel itself, which weighs the limit, comes on top.
constexpr std::array<Offset, 14> kBlendTaps = {{{0, -6},
                                                {0, -1},
                                                {0, 1},
                                                {0, 6},
                                                {-1, -4},
                                                {-1, 0},
                                                {-1, 4},
                                                {1, -4},
                                                {1, 0},
                                                {1, 4},
                                                {-4, -2},
                                                {-4, 2},
                                                {4, -2},
                                                {4, 2}}};
// Entries are row offset, then column offset. The offsets are even, so a sample shares the row and
// column parity of its pixel; the row replacement in zrLumaRangeEdges16 relies on this.
constexpr std::array<Offset, 14> kTaps16 = {{{0, -6},
                                             {0, -2},
                                             {0, 2},
                                             {0, 6},
                                             {-2, -4},
                                             {-2, 0},
                                             {-2, 4},
                                             {2, -4},
                                             {2, 0},
                                             {2, 4},
                                             {-4, -2},
                                             {-4, 2},
                                             {4, -2},
                                             {4, 2}}};

// Row offsets that the first number of a kRectTaps entry selects; index 2 is the pixel's own row.
constexpr std::array<int32_t, 5> kRectRows = {-4, -2, 0, 2, 4};
// The entry {2, 0} is the pixel itself, which weighs the full limit, so the weight sum cannot be
// 0.
constexpr std::array<ZRWindowTap, 16> kRectTaps = {{{0, -2},
                                                    {0, 2},
                                                    {1, -4},
                                                    {1, 0},
                                                    {1, 4},
                                                    {2, -6},
                                                    {2, -2},
                                                    {2, 0},
                                                    {2, 2},
                                                    {2, 6},
                                                    {3, -4},
                                                    {3, -2},
                                                    {3, 0},
                                                    {3, 4},
                                                    {4, -2},
                                                    {4, 2}}};

// Columns reach from -6 to 7, which the padding in zrStrengthRangeFilterNEON has to cover. The
// pixel itself is the first entry.
constexpr std::array<ZRWindowTap, 15> kStrengthTaps = {{{2, 0},
                                                        {2, -6},
                                                        {2, -2},
                                                        {2, 3},
                                                        {2, 7},
                                                        {1, -4},
                                                        {1, 0},
                                                        {1, 5},
                                                        {3, -4},
                                                        {3, 0},
                                                        {3, 5},
                                                        {0, -2},
                                                        {0, 3},
                                                        {4, -2},
                                                        {4, 3}}};

// Levels 0 to 9. LevelLookup is given this count so that its result can index the share array
// directly.
constexpr int32_t kBlendLevels = 10;

// The rectangle's corners cut to the plane.
ZRRect clipped(const ZRRect& rect, int32_t width, int32_t height) {
  // Both corners are inclusive here, hence width - 1 and height - 1. A rectangle outside the plane
  // comes out with its corners crossed, and the callers' loops then do nothing.
  return {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, width - 1),
          std::min(rect.y1, height - 1)};
}

// One share per level, worked out once per call. At strength 3, level 0 gives 0.3 and level 7
// reaches 1.0, where levels 8 and 9 stay capped.
std::array<float, kBlendLevels> blendShares(float strength) {
  std::array<float, kBlendLevels> shares;
  for (int32_t level = 0; level < kBlendLevels; ++level) {
    shares[level] = std::min(1.0f, strength / 10.0f + 0.1f * static_cast<float>(level));
  }
  return shares;
}

// The weighted mean of the pixel and its 14 samples, as a float.
template <class Sample, class RowOf>
float windowMean(const Sample* const* rows, int32_t x, int32_t centre, int32_t limit,
                 const std::array<Offset, 14>& taps, const RowOf& rowOf, int32_t shift) {
  // Starting with the pixel at full weight keeps the divisor positive for a positive limit. With
  // limit 30 and centre 100, a sample of 110 weighs 20 and one of 130 weighs 0; these two alone
  // would give (3000 + 2200) / 50 = 104.
  int64_t weightSum = limit;
  int64_t sum = int64_t{limit} * centre;
  for (const Offset& tap : taps) {
    const int32_t value = rows[rowOf(tap.dy)][x + shift + tap.dx];
    const int32_t weight = std::max(0, limit - std::abs(value - centre));
    weightSum += weight;
    sum += int64_t{weight} * value;
  }
  return static_cast<float>(sum) / static_cast<float>(weightSum);
}

// The table levels of a weight image, read at (trunc(x f), trunc(y f)) and limited to the table.
class LevelLookup {
 public:
  // An image without data or with an empty side is treated like a missing one, so that at() can
  // rely on at least one row and column. The image is not owned and must outlive the lookup.
  LevelLookup(const ZRGrayImage* weights, float scale, int32_t levels)
      : weights_(weights && weights->data && weights->width > 0 && weights->height > 0 ? weights
                                                                                       : nullptr),
        scale_(scale),
        levels_(levels) {}

  int32_t at(int32_t x, int32_t y) const {
    if (!weights_) return 0;
    // One scale serves both axes, so each index is capped at the last row or column in case the
    // scale overshoots on one of them.
    const int32_t row =
        std::min(static_cast<int32_t>(static_cast<float>(y) * scale_), weights_->height - 1);
    const int32_t column =
        std::min(static_cast<int32_t>(static_cast<float>(x) * scale_), weights_->width - 1);
    // The cap keeps a large weight byte from indexing past the caller's table.
    return std::min<int32_t>(weights_->row(row)[column], levels_ - 1);
  }

 private:
  const ZRGrayImage* weights_;
  float scale_;
  int32_t levels_;
};

}  // namespace

// Columns outside the blocks keep what dst held. With x0 = 0 and x1 = 99 the starts are 0, 16, 32
// and 48, so columns 6 to 69 are written. The rows stop 4 short of the corners because the taps
// reach 4 rows up and down.
void zrLumaRangeRectNEON(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect) {
  const ZRRect r = clipped(*rect, src->width, src->height);
  for (int32_t y = r.y0 + 4; y <= r.y1 - 4; ++y) {
    for (int32_t start = r.x0; start + 7 < r.x1 - 38; start += 16) {
      const int32_t x = start + 6;
      const uint8_t* rows[5];
      for (size_t i = 0; i < kRectRows.size(); ++i) rows[i] = src->row(y + kRectRows[i]) + x;
      // Index 2 names the centre row. Limit 30 fits the 16-bit product lanes: six products of at
      // most 30 x 255 add up to 45900.
      const uint8x16_t filtered =
          zrWindowRangeFilter16<kRectTaps, ZRWindowQuotient::kFloor>(rows, 2, 30);
      vst1q_u8(dst->row(y) + x, filtered);
    }
  }
}

// Both row bounds are inclusive and the 4-row margin is taken inside them, so rows firstRow to
// firstRow + 3 are not written. A caller that splits the plane into bands must overlap them by 8
// rows.
void zrLumaRangeKernelNEONAlt(const ZRGrayImage* src, ZRGrayImage* dst, int32_t firstRow,
                              int32_t lastRow) {
  const int32_t width = src->width;
  if (width < 46) return;
  // The division drops any remainder, so only whole blocks of 16 columns are written.
  const int32_t blocks = (zrLumaRightFrameStart(width) - 6) / 16;
  for (int32_t y = std::max(firstRow + 4, 4); y <= std::min(lastRow, src->height - 1) - 4; ++y) {
    for (int32_t block = 0; block < blocks; ++block) {
      const int32_t x = 6 + 16 * block;
      const uint8_t* rows[5];
      for (size_t i = 0; i < kLumaKernelRows.size(); ++i)
        rows[i] = src->row(y + kLumaKernelRows[i]) + x;
      const uint8x16_t filtered =
          zrWindowRangeFilter16<kLumaKernelTaps, ZRWindowQuotient::kEstimate>(rows, 2, 30);
      vst1q_u8(dst->row(y) + x, filtered);
    }
  }
}

void zrLumaRangeBlendRect(const ZRGrayImage* src, ZRGrayImage* dst, const ZRRect* rect,
                          const ZRGrayImage* weights, float strength) {
  const ZRRect r = clipped(*rect, src->width, src->height);
  const std::array<float, kBlendLevels> shares = blendShares(zrClampStrength(strength));
  float scale = 0.0f;
  if (weights && weights->data) {
    // The smaller of the two ratios keeps the lookup inside the weight image on both axes. A plane
    // one pixel high or wide divides by zero here, but the loops below then have no pixel to
    // visit.
    scale = std::min(static_cast<float>(weights->height - 1) / static_cast<float>(src->height - 1),
                     static_cast<float>(weights->width - 1) / static_cast<float>(src->width - 1));
  }
  const LevelLookup levels(weights, scale, kBlendLevels);
  for (int32_t y = r.y0 + 4; y <= r.y1 - 4; ++y) {
    const uint8_t* rows[9];
    for (int32_t dy = -4; dy <= 4; ++dy) rows[dy + 4] = src->row(y + dy);
    const auto rowOf = [](int32_t dy) { return dy + 4; };
    // The margin is 7 columns although the taps reach only 6.
    for (int32_t x = r.x0 + 7; x <= r.x1 - 7; ++x) {
      const int32_t centre = rows[4][x];
      const float mean = windowMean(rows, x, centre, 30, kBlendTaps, rowOf, 0);
      const float share = shares[levels.at(x, y)];
      // The fraction is dropped: share 0.3 with mean 104 and centre 100 gives 101.2, stored as
      // 101.
      dst->row(y)[x] = zrTruncToByte(share * mean + (1.0f - share) * static_cast<float>(centre));
    }
  }
}

void zrLumaRangeBlendRect16(const ZRPlane16* src, ZRPlane16* dst, const ZRRect* rect,
                            const ZRGrayImage* weights, float strength) {
  const ZRGray16Image in = src->view();
  const ZRRect r = clipped(*rect, in.width, in.height);
  const std::array<float, kBlendLevels> shares = blendShares(zrClampStrength(strength));
  // Unlike the 8-bit version, the scale comes from the widths alone and is used for rows too;
  // LevelLookup caps a row that runs past the image. With widths 80 and 640 it is 0.125, so pixel
  // (100, 50) reads column 12, row 6.
  const float scale = weights && weights->data
                          ? static_cast<float>(weights->width) / static_cast<float>(in.width)
                          : 0.0f;
  const LevelLookup levels(weights, scale, kBlendLevels);
  for (int32_t y = r.y0 + 4; y <= r.y1 - 4; ++y) {
    const uint16_t* rows[9];
    for (int32_t dy = -4; dy <= 4; ++dy) rows[dy + 4] = in.row(y + dy);
    const auto rowOf = [](int32_t dy) { return dy + 4; };
    for (int32_t x = r.x0 + 7; x <= r.x1 - 7; ++x) {
      const int32_t centre = rows[4][x];
      const float mean = windowMean(rows, x, centre, 100, kTaps16, rowOf, 0);
      const float share = shares[levels.at(x, y)];
      // The index assumes rows packed without padding, one every in.width samples.
      dst->data[static_cast<ptrdiff_t>(y) * in.width + x] =
          zrTruncTo<uint16_t>(share * mean + (1.0f - share) * static_cast<float>(centre));
    }
  }
}

// Writes the unblended mean; zrLumaBlendWeightsScaled16 has to follow on the same region to apply
// the weights.
void zrLumaRangeEdges16(const ZRPlane16* src, ZRPlane16* dst, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1) {
  const ZRGray16Image in = src->view();
  ZRGray16Image out = dst->view();
  const int32_t height = in.height;
  // Rows above the plane take the first row of the pixel's parity, rows below it the last.
  zrShiftedFrameFilter(in, out, kTaps16, 240, x0, x1, y0, y1, [&](int32_t y, int32_t dy) {
    const int32_t row = y + dy;
    // Row 3 with dy -4 lands on -1 and takes row 1. At height 100, row 97 with dy 4 takes row 99,
    // and row 98 takes row 98 itself.
    if (row < 0) return y & 1;
    if (row < height) return row;
    return (height - 1) % 2 == y % 2 ? height - 1 : height - 2;
  });
}

// Works on the filtered samples that dst already holds, so the region must have been filtered
// first.
void zrLumaBlendWeightsScaled16(const ZRPlane16* src, ZRPlane16* dst, const ZRGrayImage* weights,
                                int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t strength) {
  const ZRGray16Image in = src->view();
  ZRGray16Image out = dst->view();
  zrBlendByScaledWeights<8>(in, out, weights, x0, x1, y0, y1, strength);
}

void zrLuminanceFilter16(const ZRPlane16* src, ZRPlane16* dst, const ZRGrayImage* weights,
                         int32_t strength) {
  const ZRGray16Image in = src->view();
  const ZRGray16Image out = dst->view();
  if (!zrDistinctPlanesOfOneSize("zrLuminanceFilter16", &in, &out)) return;
  const int32_t width = src->width;
  const int32_t height = src->height;
  // From this size on the interior has at least one row, and the frame strips do not overlap.
  if (width < 32 || height < 9) {
    std::memcpy(dst->data, src->data, sizeof(uint16_t) * src->view().area());
    return;
  }
  strength = std::clamp(strength, 0, 10);
  // The corners of this rectangle are inclusive, while those of the frame strips end one past the
  // last pixel. The interior leaves margins of 4 rows and 7 columns, exactly what the strips
  // cover: at 32 x 9 it is row 4, columns 7 to 24.
  const ZRRect whole{0, 0, width - 1, height - 1};
  zrLumaRangeBlendRect16(src, dst, &whole, weights, static_cast<float>(strength));
  const ZRRect frame[4] = {{0, 0, width, 4},
                           {0, height - 4, width, height},
                           {0, 4, 7, height - 4},
                           {width - 7, 4, width, height - 4}};
  for (const ZRRect& part : frame) zrLumaRangeEdges16(src, dst, part.x0, part.x1, part.y0, part.y1);
  // The interior was blended while it was filtered; only the strips still need it. As they are
  // disjoint, no pixel is blended twice.
  for (const ZRRect& part : frame) {
    zrLumaBlendWeightsScaled16(src, dst, weights, part.x0, part.x1, part.y0, part.y1, strength);
  }
}

void zrStrengthRangeFilterNEON(const ZRGrayImage* src, ZRGrayImage* dst, int32_t, float strength,
                               int32_t firstRow, int32_t endRow) {
  const int32_t width = src->width;
  const int32_t height = src->height;
  if (width < 16) return;
  const auto limit = static_cast<uint8_t>(ZRStrengthRule(strength).limit);
  // The region ends on a block edge and leaves out the last whole block: width 100 gives 8 x 11 =
  // 88.
  const int32_t regionEnd = 8 * ((width >> 3) - 1);
  constexpr int32_t kPad = 8;
  // Each source row with the first block turned into its left margin, and a spare vector behind.
  ZRBuffer<uint8_t> padded;
  const int32_t paddedWidth = kPad + width + 16;
  // Without memory the function returns with dst untouched.
  if (!padded.allocate(5 * paddedWidth)) return;
  constexpr std::array<int32_t, 5> kRows = {-4, -1, 0, 1, 4};
  for (int32_t y = std::max(firstRow, 0); y < std::min(endRow, height); ++y) {
    const uint8_t* rows[5];
    for (size_t r = 0; r < kRows.size(); ++r) {
      const int32_t dy = kRows[r];
      // Applies to the near rows as well as the far ones: in rows 0 to 4 both upper rows become
      // the pixel's own, and in the last four rows both lower ones do.
      const bool replaced = (dy < 0 && y < 5) || (dy > 0 && y > height - 5);
      const uint8_t* row = src->row(replaced ? y : y + dy);
      uint8_t* out = padded.data() + r * paddedWidth;
      // The + 9 keeps the operand of % positive: c = -8 reads column 1, c = -2 column 7 and c = -1
      // column 0.
      for (int32_t c = -kPad; c < 0; ++c) out[kPad + c] = row[(c + 9) % 8];
      std::memcpy(out + kPad, row, width);
      // Repeats the last sample so that loads near the right end stay within the padded row.
      std::memset(out + kPad + width, row[width - 1], 16);
      rows[r] = out + kPad;
    }
    for (int32_t x = 0; x < regionEnd; x += 16) {
      const uint8_t* at[5];
      for (int r = 0; r < 5; ++r) at[r] = rows[r] + x;
      uint8_t filtered[16];
      vst1q_u8(filtered,
               (zrWindowRangeFilter16<kStrengthTaps, ZRWindowQuotient::kRounded>(at, 2, limit)));
      // The region's length is a multiple of 8, not of 16, so the last vector may be stored by
      // half: with a region of 88, the one at 80 writes 8 bytes.
      std::memcpy(dst->row(y) + x, filtered, std::min(16, regionEnd - x));
    }
  }
}

// The table must hold 256 x 512 floats. Difference 0 sits at index 255 of its row with weight 1.
// In row 0 a difference of 1 already falls to 0, while in row 255 a difference of 25 weighs 0.5.
void zrBuildRangeWeightTable(float* table) {
  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t d = -255; d <= 255; ++d) {
      const float fall =
          256.0f * static_cast<float>(std::abs(d)) / (50.0f * static_cast<float>(r + 1));
      table[r * 512 + d + 255] = std::max(0.0f, 1.0f - fall);
    }
  }
}

void zrTableRangeFilterRows(const uint8_t* src, uint8_t* dst, const uint8_t* levels, int32_t width,
                            int32_t, int32_t yStart, int32_t height, int32_t ry, int32_t rx,
                            int32_t step, const float* table) {
  // A step of 0 would keep the window loops from ever advancing.
  step = std::max(step, 1);
  ry = std::max(ry, 0);
  rx = std::max(rx, 0);
  // The max with ry keeps the window's top row at 0 or below it when yStart is negative.
  for (int32_t y = std::max(yStart + ry + 1, ry); y <= height - ry - 1; ++y) {
    for (int32_t x = rx + 1; x <= width - rx - 1; ++x) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(y) * width + x;
      const int32_t centre = src[at];
      const float* weights = table + levels[at] * 512;
      float weightSum = 0.0f;
      float sum = 0.0f;
      for (int32_t i = y - ry; i <= y + ry; i += step) {
        for (int32_t j = x - rx; j <= x + rx; j += step) {
          const int32_t value = src[static_cast<ptrdiff_t>(i) * width + j];
          // The difference lies in -255 to 255, so the index stays within the 511 filled entries.
          const float weight = weights[centre - value + 255];
          weightSum += weight;
          sum += weight * static_cast<float>(value);
        }
      }
      // The pixel is among its own samples only when step divides both ry and rx: with rx = 3 and
      // step = 2 the columns are -3, -1, 1 and 3. The weight sum can therefore be 0, and the
      // centre is kept.
      dst[at] = weightSum > 0.0f ? zrTruncToByte(sum / weightSum) : static_cast<uint8_t>(centre);
    }
  }
}
