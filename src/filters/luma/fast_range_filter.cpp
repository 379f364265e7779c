/*
 * Smooths 8-bit and 16-bit planes with a sparse range filter: a pixel is averaged with 23
 * scattered neighbours, each weighted by how far its difference from the centre stays below a
 * limit, and the mean is then blended with the original. Limit and blend come from a rule applied
 * to a block weight, and eight pixels in a row share one pair. The public functions check the
 * planes and build a job, the bodies unpack it, and the shared kernel walks the rows. Within a
 * row, inner groups are read straight from memory, edge groups are gathered sample by sample, and
 * a scalar loop finishes the rest. A separate scalar path for 10-bit data works pixel by pixel.
 */
#include "filters/luma/fast_range_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/plane_checks.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "filters/luma/neighbour_sets.h"
#include "filters/luma/range_rules.h"
#include "filters/luma/sparse_range_pixel.h"
#include "filters/luma/window_range_filter.h"

namespace {

// An output row reads seven source rows, at these offsets before mirroring.
constexpr std::array<int32_t, 7> kRowOffsets = {-11, -8, -5, 0, 2, 7, 15};
// The index of offset 0 in kRowOffsets. That offset is never mirrored, so rows[kCentreRow] is the
// output row's own source row.
constexpr int kCentreRow = 3;
// Pixels are handled in runs of eight because one block weight, and so one limit and blend, covers
// eight columns.
constexpr int32_t kGroup = 8;
// Three groups are the least the row scheme can take. The last group reads up to 16 columns to its
// left, which in a row of 24 is exactly column 0.
constexpr int32_t kMinWidth = 3 * kGroup;
// With 31 rows, row 14 still looks down 15 rows to row 29, and row 15 is the first to look up
// instead, reaching row 0. With 30 rows the flip would begin at row 14 and reach row -1.
constexpr int32_t kMinHeight = 31;

struct Tap {
  int8_t row;  // Index into kRowOffsets.
  int8_t dx;
};

using TapSet = std::array<Tap, 23>;

// The 23 neighbours of ZRNeighbourOffsets24 with its vector-friendly columns, by source row.
constexpr TapSet kInteriorTaps = {{{0, -10}, {0, 0},   {0, 5},  {1, 2},  {1, -15}, {1, -7},
                                   {1, 12},  {1, 8},   {2, 1},  {2, 3},  {2, -8},  {3, -7},
                                   {3, -1},  {4, -12}, {4, 15}, {4, 12}, {4, -13}, {5, 8},
                                   {5, 0},   {6, 13},  {6, 7},  {6, -2}, {6, -7}}};

// The group before the last, under the block-weight rule: (12, 2) moves to (-6, 2).
constexpr TapSet kInteriorTapsRightEdge = [] {
  TapSet taps = kInteriorTaps;
  for (Tap& tap : taps) {
    // Row index 4 stands for the source row two below, since a tap holds an index into kRowOffsets
    // and not the offset itself.
    if (tap.row == 4 && tap.dx == 12) tap.dx = -6;
  }
  return taps;
}();

// The last full group reads nothing to its right.
constexpr TapSet kLastGroupTaps = {{{0, -10}, {0, -8},  {0, 0},   {1, -16}, {1, -15}, {1, -8},
                                    {1, -7},  {1, -2},  {2, -8},  {2, -7},  {2, -4},  {3, -7},
                                    {3, -1},  {4, -16}, {4, -13}, {4, -12}, {4, -8},  {4, -6},
                                    {5, 0},   {6, -7},  {6, -5},  {6, -2},  {6, -1}}};

// The samples after the last full group: 11 neighbours, each counted twice.
constexpr std::array<Tap, 11> kTailTaps = {{{0, -10},
                                            {0, 0},
                                            {1, -15},
                                            {1, -7},
                                            {2, -8},
                                            {3, -7},
                                            {3, -1},
                                            {4, -12},
                                            {5, 0},
                                            {6, -7},
                                            {6, -2}}};

// The seven source rows of output row y: rows near the top look down instead of up, rows near the
// bottom up instead of down.
template <class Sample>
std::array<const Sample*, 7> sourceRows(const ZRImagePlane<Sample>& src, int32_t y) {
  std::array<const Sample*, 7> rows;
  for (size_t r = 0; r < kRowOffsets.size(); ++r) {
    int32_t dy = kRowOffsets[r];
    // Rows 0 to 10 turn their upward offsets down, and the last 16 rows turn their downward
    // offsets up. Row 5 therefore reads rows 16, 13, 10, 5, 7, 12 and 20. The result stays inside
    // the plane only at heights of kMinHeight or more, which fastKernel checks first.
    if ((y < 11 && dy < 0) || (y >= src.height - 16 && dy > 0)) dy = -dy;
    rows[r] = src.row(y + dy);
  }
  return rows;
}

// ---- The arithmetic of one vector of pixels ----

// (weighted sum + weight sum / 2) / weight sum through the twice-refined reciprocal estimate, and
// the centre where no neighbour weighs anything.
inline uint32x4_t roundedMean(uint32x4_t weightedSum, uint32x4_t weightSum, uint32x4_t centre) {
  // Adding half the weight sum rounds to the nearest: a sum of 1007 over a weight of 10 becomes
  // 1012 / 10, so 101 and not 100. A lane without weight still goes through the reciprocal, and
  // its meaningless quotient is then replaced by the centre in the final select.
  const uint32x4_t numerator = vaddq_u32(weightedSum, vshrq_n_u32(weightSum, 1));
  const float32x4_t reciprocal = zrRefinedReciprocals(zrToFloats(weightSum));
  const uint32x4_t mean =
      vreinterpretq_u32_s32(zrTruncInRange(vmulq_f32(zrToFloats(numerator), reciprocal)));
  return vbslq_u32(vceqq_u32(weightSum, vdupq_n_u32(0)), centre, mean);
}

// Sixteen 8-bit pixels, two groups of eight with their own limit and blend. Products are summed
// four at a time in 16-bit lanes, which holds for limits up to 64: 4 x 64 x 255 < 2^16.
template <const TapSet& Taps, class Fetch>
inline uint8x16_t filterBytes(const Fetch& fetch, uint8x16_t centre, uint8x16_t limit,
                              uint16x8_t blendLow, uint16x8_t blendHigh) {
  // The pixels are widened in halves, and each half has its own blend because it belongs to a
  // different group. The limit vector is split the same way, so one pass over the taps serves two
  // block weights at once.
  const uint16x8_t centreLow = zrWidenLow(centre);
  const uint16x8_t centreHigh = zrWidenHigh(centre);
  ZRByteWeightedSums<4> sums;
  // The centre weighs the limit.
  sums.add(limit, centre);
  for (size_t k = 0; k < Taps.size(); ++k) {
    const uint8x16_t value = fetch(k, Taps[k]);
    // The saturating subtraction is the range rule itself: with a limit of 20, a difference of 5
    // weighs 15, and one of 20 or more weighs 0. As the centre weighs the full limit, the weight
    // sum is 0 only where the limit is 0, and such pixels come out unchanged.
    sums.add(vqsubq_u8(limit, zrAbsDiff(value, centre)), value);
  }
  const auto mean = [&](int i, uint32x4_t centreLanes) {
    return vreinterpretq_s32_u32(roundedMean(sums.weightedSum(i), sums.weightSum(i), centreLanes));
  };
  const uint16x8_t meanLow =
      zrNarrowToUint16(mean(0, zrWidenLow(centreLow)), mean(1, zrWidenHigh(centreLow)));
  const uint16x8_t meanHigh =
      zrNarrowToUint16(mean(2, zrWidenLow(centreHigh)), mean(3, zrWidenHigh(centreHigh)));
  const uint16x8_t full = vdupq_n_u16(kFullBlend);
  const auto blend = [&](uint16x8_t mean, uint16x8_t centreLanes, uint16x8_t share) {
    // The shares of mean and centre add up to kFullBlend, so the mix stays between the two. Adding
    // 64 before the shift by 7 rounds to the nearest: a mixed sum of 12750 gives 100, where a
    // plain shift would give 99.
    const uint16x8_t mixed = vmlaq_u16(vmulq_u16(share, mean), vsubq_u16(full, share), centreLanes);
    return vshrq_n_u16(vaddq_u16(mixed, vdupq_n_u16(64)), 7);
  };
  return zrNarrowToBytes(blend(meanLow, centreLow, blendLow),
                         blend(meanHigh, centreHigh, blendHigh));
}

// Eight 16-bit pixels of one group. Products and their sums are 32 bits wide, which holds for any
// sample value.
template <const TapSet& Taps, class Fetch>
inline uint16x8_t filterWords(const Fetch& fetch, uint16x8_t centre, uint16x8_t limit,
                              uint32x4_t blend) {
  const uint32x4_t centreLow = zrWidenLow(centre);
  const uint32x4_t centreHigh = zrWidenHigh(centre);
  // The weight sum stays in 16-bit lanes. It can reach 24 times the limit, counting the centre, so
  // limits above 2730 would overflow it. The products are kept in 32 bits from the start.
  uint16x8_t weightSum = limit;
  uint32x4_t sumLow = vmulq_u32(zrWidenLow(limit), centreLow);
  uint32x4_t sumHigh = vmulq_u32(zrWidenHigh(limit), centreHigh);
  for (size_t k = 0; k < Taps.size(); ++k) {
    const uint16x8_t value = fetch(k, Taps[k]);
    // Unsigned lanes would wrap on a negative difference, so the smaller value is subtracted from
    // the larger.
    const uint16x8_t difference = vsubq_u16(vmaxq_u16(value, centre), vminq_u16(value, centre));
    const uint16x8_t weight = vqsubq_u16(limit, difference);
    weightSum = vaddq_u16(weightSum, weight);
    sumLow = vmlaq_u32(sumLow, zrWidenLow(weight), zrWidenLow(value));
    sumHigh = vmlaq_u32(sumHigh, zrWidenHigh(weight), zrWidenHigh(value));
  }
  const uint32x4_t meanLow = roundedMean(sumLow, zrWidenLow(weightSum), centreLow);
  const uint32x4_t meanHigh = roundedMean(sumHigh, zrWidenHigh(weightSum), centreHigh);
  // The blend is done in 32 bits, since a 16-bit sample multiplied by its share would not fit in a
  // 16-bit lane.
  const uint32x4_t rest = vsubq_u32(vdupq_n_u32(kFullBlend), blend);
  const auto mix = [&](uint32x4_t mean, uint32x4_t centreLanes) {
    const uint32x4_t mixed = vmlaq_u32(vmulq_u32(blend, mean), rest, centreLanes);
    return vreinterpretq_s32_u32(vshrq_n_u32(vaddq_u32(mixed, vdupq_n_u32(64)), 7));
  };
  return zrNarrowToUint16(mix(meanLow, centreLow), mix(meanHigh, centreHigh));
}

// ---- What differs between 8-bit and 16-bit samples ----

template <class Sample>
struct SampleLanes;

// Gives the row code one interface for both sample sizes: vector type, load, store and filter. A
// 16-byte vector holds two groups of 8-bit samples, so filter takes two parameter sets, the first
// for the low half and the second for the high half.
template <>
struct SampleLanes<uint8_t> {
  using Vector = uint8x16_t;
  static constexpr int32_t kGroups = 2;
  static Vector load(const uint8_t* from) { return vld1q_u8(from); }
  static void store(uint8_t* to, Vector v) { vst1q_u8(to, v); }
  // Writes eight bytes only. An edge group fills just the low half of the vector, and a full store
  // would overwrite the next group or run past the end of the row.
  static void storeFirstGroup(uint8_t* to, Vector v) { vst1_u8(to, vget_low_u8(v)); }

  template <const TapSet& Taps, class Fetch>
  static Vector filter(const Fetch& fetch, Vector centre, const ZRRangeParameters (&groups)[2]) {
    const uint8x16_t limit = vcombine_u8(vdup_n_u8(static_cast<uint8_t>(groups[0].limit)),
                                         vdup_n_u8(static_cast<uint8_t>(groups[1].limit)));
    return filterBytes<Taps>(fetch, centre, limit,
                             vdupq_n_u16(static_cast<uint16_t>(groups[0].blend)),
                             vdupq_n_u16(static_cast<uint16_t>(groups[1].blend)));
  }
};

template <>
struct SampleLanes<uint16_t> {
  using Vector = uint16x8_t;
  // Eight 16-bit samples fill a vector, so one group is one step, and storing the first group is
  // the same as storing the whole vector.
  static constexpr int32_t kGroups = 1;
  static Vector load(const uint16_t* from) { return vld1q_u16(from); }
  static void store(uint16_t* to, Vector v) { vst1q_u16(to, v); }
  static void storeFirstGroup(uint16_t* to, Vector v) { vst1q_u16(to, v); }

  template <const TapSet& Taps, class Fetch>
  static Vector filter(const Fetch& fetch, Vector centre, const ZRRangeParameters (&groups)[1]) {
    return filterWords<Taps>(fetch, centre, vdupq_n_u16(static_cast<uint16_t>(groups[0].limit)),
                             vdupq_n_u32(static_cast<uint32_t>(groups[0].blend)));
  }
};

// ---- Rows ----

template <class Sample, class Rule>
struct RowContext {
  // Everything the row functions need for one output row. The source and the weights are held by
  // reference, so both must outlive the context; fastKernel builds a new one for each row.
  const ZRImagePlane<Sample>& src;
  std::array<const Sample*, 7> rows;
  Sample* out;
  const ZRBlockWeights& weights;
  const uint8_t* blockRow;
  Rule rule;
  // Counts full groups only. The samples from groups x 8 up to the width belong to filterTail.
  int32_t groups;

  ZRRangeParameters parametersOf(int32_t group) const {
    return rule.at(weights.at(blockRow, group));
  }
};

// Groups whose neighbours all lie inside the row, read straight from it, a whole vector at a time.
// A count that is not a multiple of the vector ends with a step that overlaps the one before.
template <class Sample, class Rule>
void filterInnerGroups(const RowContext<Sample, Rule>& row, int32_t firstGroup, int32_t endGroup) {
  using Lanes = SampleLanes<Sample>;
  constexpr int32_t kStep = Lanes::kGroups;
  // With less than one vector of groups, the overlapping last step would have to start before
  // firstGroup, so nothing is done; filterRow sends such short runs to the edge path.
  if (endGroup - firstGroup < kStep) return;
  // Where each tap's column lies in its row, found once for the row; the reach is added so that
  // every start stays inside its row, whose groups here all lie at least that far in.
  constexpr int32_t kReach = 2 * kGroup;
  std::array<const Sample*, kInteriorTaps.size()> tapStarts;
  for (size_t k = 0; k < kInteriorTaps.size(); ++k) {
    tapStarts[k] = row.rows[kInteriorTaps[k].row] + kInteriorTaps[k].dx + kReach;
  }
  for (int32_t group = firstGroup;; group += kStep) {
    // Pulls the last step back so that it ends exactly at endGroup. For groups 2 to 6 with a step
    // of 2 the vectors start at 2, 4 and 5, and group 5 is computed twice. Both times the result
    // is the same, because the input comes from src and never from the output row.
    group = std::min(group, endGroup - kStep);
    const int32_t x = group * kGroup;
    ZRRangeParameters parameters[kStep];
    for (int32_t i = 0; i < kStep; ++i) parameters[i] = row.parametersOf(group + i);
    // The loads need no bounds test because of the range filterRow passes. Group 2 starts at
    // column 16 and reaches 15 to the left, to column 1, and the last vector's furthest read ends
    // two columns before the end of the last full group.
    const auto fetch = [&](size_t k, Tap) { return Lanes::load(tapStarts[k] + (x - kReach)); };
    const auto centre = Lanes::load(row.rows[kCentreRow] + x);
    Lanes::store(row.out + x, Lanes::template filter<kInteriorTaps>(fetch, centre, parameters));
    if (group + kStep >= endGroup) break;
  }
}

// One group at the edge of the row, its neighbours gathered one by one. Columns left of the row
// repeat its first eight; columns right of the last full group repeat the eight before them.
template <const TapSet& Taps, class Sample, class Rule>
void filterEdgeGroup(const RowContext<Sample, Rule>& row, int32_t group) {
  using Lanes = SampleLanes<Sample>;
  constexpr int32_t kLanes = Lanes::kGroups * kGroup;
  const int32_t x = group * kGroup;
  const int32_t fullWidth = row.groups * kGroup;
  // Columns outside the row are shifted by whole groups, not mirrored. Column -10 becomes 6 and
  // column -7 becomes 1; with a full width of 64, column 70 becomes 62. The taps go no further
  // left than column -15 here, so a shift of two groups is enough.
  const auto column = [&](int32_t c) {
    if (c < -kGroup) return c + 2 * kGroup;
    if (c < 0) return c + kGroup;
    return c >= fullWidth ? c - kGroup : c;
  };
  // For 8-bit samples the upper half of each vector stays zero. It passes through the filter as
  // padding, and storeFirstGroup drops its result.
  alignas(16) Sample gathered[Taps.size()][kLanes] = {};
  for (size_t k = 0; k < Taps.size(); ++k) {
    for (int32_t lane = 0; lane < kGroup; ++lane) {
      gathered[k][lane] = row.rows[Taps[k].row][column(x + lane + Taps[k].dx)];
    }
  }
  alignas(16) Sample centre[kLanes] = {};
  // Copies one group instead of loading a vector from the row, because a 16-byte load at the last
  // group could read past the row's end.
  std::memcpy(centre, row.rows[kCentreRow] + x, kGroup * sizeof(Sample));
  ZRRangeParameters parameters[Lanes::kGroups];
  // All groups of the vector get the same parameters, though only the first one's result is kept.
  for (auto& p : parameters) p = row.parametersOf(group);
  const auto fetch = [&](size_t k, Tap) { return Lanes::load(gathered[k]); };
  Lanes::storeFirstGroup(row.out + x,
                         Lanes::template filter<Taps>(fetch, Lanes::load(centre), parameters));
}

// The samples after the last full group, with the block weight of that group and no rounding.
template <class Sample, class Rule>
void filterTail(const RowContext<Sample, Rule>& row) {
  // None of the taps here has a positive column offset, so nothing is read to the right of the
  // pixel and the row's end needs no handling. When the width is a multiple of eight the loop
  // doesn't run.
  const ZRRangeParameters parameters = row.parametersOf(row.groups - 1);
  for (int32_t x = row.groups * kGroup; x < row.src.width; ++x) {
    const int32_t centre = row.rows[kCentreRow][x];
    int32_t weightSum = 0;
    int64_t weightedSum = 0;
    for (const Tap& tap : kTailTaps) {
      const int32_t value = row.rows[tap.row][x + tap.dx];
      const int32_t weight = std::clamp(parameters.limit - std::abs(value - centre), 0, 255);
      weightSum += weight;
      weightedSum += int64_t{weight} * value;
    }
    // Each neighbour counts twice while the centre still weighs the limit once. With a limit of
    // 20, a centre of 100 and a single neighbour in range at 110, that neighbour weighs 10, so the
    // total is 2000 + 2 x 1100 = 4200 over 40, which is 105.
    const int32_t totalWeight = parameters.limit + 2 * weightSum;
    const int64_t total = int64_t{parameters.limit} * centre + 2 * weightedSum;
    const int64_t mean =
        totalWeight == 0
            ? centre
            : zrTruncToInt(static_cast<float>(total) / static_cast<float>(totalWeight));
    row.out[x] = static_cast<Sample>(
        (parameters.blend * mean + (kFullBlend - parameters.blend) * centre) >> 7);
  }
}

// Under the block-weight rule the group before the last reaches one neighbour inwards instead of
// past its right edge.
template <class Rule>
inline constexpr bool kMovesRightEdgeTap = std::is_same_v<Rule, ZRBlockWeightRule>;

// Each pixel of the row is covered by one of five steps: the first two groups, the inner run, the
// group before the last, the last group and the tail. A 64-pixel row has groups 0 to 7: 0 and 1
// are edge groups, 2 to 5 the inner run, 6 and 7 have steps of their own, and the tail is empty.
// At least three groups are required.
template <class Sample, class Rule>
void filterRow(const RowContext<Sample, Rule>& row) {
  const int32_t last = row.groups - 1;
  const int32_t beforeLast = row.groups - 2;
  // With only three groups the one before the last is group 1, so the bound stops this loop after
  // group 0 and leaves group 1 to its own step below.
  for (int32_t group = 0; group < std::min(2, beforeLast); ++group) {
    filterEdgeGroup<kInteriorTaps>(row, group);
  }
  const int32_t innerGroups = beforeLast - 2;
  // An 8-bit row of five groups has a single inner group, too few for a vector of two, so it is
  // gathered like an edge group. Both paths use the same taps and arithmetic.
  if (innerGroups >= SampleLanes<Sample>::kGroups) {
    filterInnerGroups(row, 2, beforeLast);
  } else {
    for (int32_t group = 2; group < beforeLast; ++group) filterEdgeGroup<kInteriorTaps>(row, group);
  }
  if constexpr (kMovesRightEdgeTap<Rule>) {
    filterEdgeGroup<kInteriorTapsRightEdge>(row, beforeLast);
  } else {
    filterEdgeGroup<kInteriorTaps>(row, beforeLast);
  }
  filterEdgeGroup<kLastGroupTaps>(row, last);
  filterTail(row);
}

bool fitsReach(int32_t width, int32_t height) { return width >= kMinWidth && height >= kMinHeight; }

template <class Sample, class Rule>
void fastKernel(const ZRImagePlane<Sample>& src, ZRImagePlane<Sample>& dst, const ZRGrayImage* mask,
                Rule rule, int32_t first, int32_t last) {
  // The row range is clipped to the plane, so an empty or outlying span returns before any row is
  // touched.
  first = std::max(first, 0);
  last = std::min(last, src.height);
  if (first >= last) return;
  // Planes too small for the mirrored rows and shifted columns are copied unfiltered. The single
  // copy covers all rows of the span, which relies on rows lying one after another without
  // padding.
  if (!fitsReach(src.width, src.height)) {
    std::memcpy(dst.row(first), src.row(first), sizeof(Sample) * src.width * (last - first));
    return;
  }
  const ZRBlockWeights weights(mask);
  for (int32_t y = first; y < last; ++y) {
    filterRow(RowContext<Sample, Rule>{src, sourceRows(src, y), dst.row(y), weights,
                                       weights.rowOf(y), rule, src.width / kGroup});
  }
}

template <auto Body, class Sample>
void runFastFilter(const char* name, const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst,
                   const ZRGrayImage* weights, float strength, int32_t threads) {
  // Common entry of the three vector filters, with the body fixed at compile time. Source and
  // destination must be different planes, since later rows still read source rows above them. The
  // job spans all rows, so one thread can run the body directly and several threads get it cut by
  // zrSplitBilateralRows.
  const ZRProfileScope stage(name);
  if (!zrDistinctPlanesOfOneSize(name, src, dst)) return;
  const ZRBilateralJobOf<Sample> job{src, dst, weights, 0, src->height, strength};
  if (threads <= 1) {
    Body(job);
  } else {
    zrRunParallel<Body, zrSplitBilateralRows<Sample>>(job, threads);
  }
}

}  // namespace

// Limit and blend depend on both the strength and the block weight. With this rule the group
// before the last keeps the normal tap set.
void zrBilateralFastKernel(const ZRGrayImage* src, ZRGrayImage* dst, const ZRGrayImage* weights,
                           float strength, int32_t first, int32_t last) {
  fastKernel(*src, *dst, weights, ZRStrengthRule(strength), first, last);
}

// The strength is accepted only to keep the signature in line with the plain kernel; limit and
// blend come from the block weight alone. The rule's type also selects the moved tap in the group
// before the last.
void zrBilateralFastExtraWeightKernel(const ZRGrayImage* src, ZRGrayImage* dst,
                                      const ZRGrayImage* weights, float, int32_t first,
                                      int32_t last) {
  fastKernel(*src, *dst, weights, ZRBlockWeightRule{}, first, last);
}

// Differs from the 8-bit form only in the sample type, which leads fastKernel to the one-group
// vectors and 32-bit products.
void zrBilateralFastExtraWeight10BitKernel(const ZRGray16Image* src, ZRGray16Image* dst,
                                           const ZRGrayImage* weights, float, int32_t first,
                                           int32_t last) {
  fastKernel(*src, *dst, weights, ZRBlockWeightRule{}, first, last);
}

void zrBilateralFastBody(const ZRBilateralJob& job) {
  zrBilateralFastKernel(job.src, job.dst, job.weights, job.strength, job.firstRow, job.lastRow);
}

void zrBilateralFastExtraWeightBody(const ZRBilateralJob& job) {
  zrBilateralFastExtraWeightKernel(job.src, job.dst, job.weights, job.strength, job.firstRow,
                                   job.lastRow);
}

void zrBilateralFastExtraWeight10BitBody(const ZRBilateral16Job& job) {
  zrBilateralFastExtraWeight10BitKernel(job.src, job.dst, job.weights, job.strength, job.firstRow,
                                        job.lastRow);
}

template <class Sample>
void zrSplitBilateralRows(int part, int parts, bool, ZRBilateralJobOf<Sample>& job) {
  // The share is taken of the job's own row range, and the job is then overwritten with it, so
  // each part must start from a fresh copy of the whole job.
  const ZRSpan band = zrProportionalShare(part, parts, {job.firstRow, job.lastRow});
  job.firstRow = band.first;
  job.lastRow = band.end;
}

// The template is defined in this source file, so both job types are instantiated here for callers
// elsewhere to link against.
template void zrSplitBilateralRows(int, int, bool, ZRBilateralJob&);
template void zrSplitBilateralRows(int, int, bool, ZRBilateral16Job&);

void zrBilateralFilterNEON_FAST(const ZRGrayImage* src, ZRGrayImage* dst,
                                const ZRGrayImage* weights, float strength, int32_t threads) {
  runFastFilter<zrBilateralFastBody>("zrBilateralFilterNEON_FAST", src, dst, weights, strength,
                                     threads);
}

void zrBilateralFilterNEON_FAST_EXTRAWEIGHT(const ZRGrayImage* src, ZRGrayImage* dst,
                                            const ZRGrayImage* weights, float strength,
                                            int32_t threads) {
  runFastFilter<zrBilateralFastExtraWeightBody>("zrBilateralFilterNEON_FAST_EXTRAWEIGHT", src, dst,
                                                weights, strength, threads);
}

void zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit(const ZRGray16Image* src, ZRGray16Image* dst,
                                                  const ZRGrayImage* weights, float strength,
                                                  int32_t threads) {
  runFastFilter<zrBilateralFastExtraWeight10BitBody>("zrBilateralFilterNEON_FAST_EXTRAWEIGHT_10Bit",
                                                     src, dst, weights, strength, threads);
}

// ---- The scalar 10-bit member ----

void zrBilateralFilterCPU_10BitBody(const ZRBilateral10BitJob& job) {
  const ZRGray16Image& src = *job.src;
  const ZRBlockWeights weights(job.weights);
  // Built once for the whole span, even when rule 0 leaves it unused, so that the pixel loop only
  // has to look up the block weight.
  const ZRStrengthRule strengthRule(job.strength, 4);
  const int32_t first = std::max(job.firstRow, 0);
  const int32_t last = std::min(job.lastRow, src.height);
  for (int32_t y = first; y < last; ++y) {
    uint16_t* out = job.dst->row(y);
    for (int32_t x = 0; x < src.width; ++x) {
      // The weight is looked up for each pixel, not for a group of eight, so this path needs no
      // groups, edge cases or tail.
      const int32_t blockWeight = weights.atPixel(x, y);
      const ZRRangeParameters parameters =
          job.rule == 0 ? ZRBlockWeightRule{}.at(blockWeight) : strengthRule.at(blockWeight);
      // Neighbours are requested with clamped reach, and there is no minimum plane size or copying
      // fallback here, unlike in fastKernel. The offsets come from a 10-bit table of their own, so
      // the result need not match the vector path's.
      out[x] = zrSparseRangePixel<uint16_t, ZRNeighbourReach::kClamped, ZRBlendRounding::kNearest>(
          src, x, y, kNeighbourOffsets24_10Bit, parameters);
    }
  }
}

void zrSplitBilateral10BitRows(int part, int parts, bool, ZRBilateral10BitJob& job) {
  const ZRSpan band = zrProportionalShare(part, parts, {job.firstRow, job.lastRow});
  job.firstRow = band.first;
  job.lastRow = band.end;
}

void zrBilateralFilterCPU_10Bit(const ZRGray16Image* src, ZRGray16Image* dst,
                                const ZRGrayImage* weights, float strength, int32_t rule,
                                int32_t threads) {
  if (!zrDistinctPlanesOfOneSize("zrBilateralFilterCPU_10Bit", src, dst)) return;
  // A rule of 0 selects the block-weight rule and any other value the strength rule; the body
  // decides that, so the value simply travels in the job. There is no direct call for a single
  // thread here, as there is in runFastFilter.
  zrRunParallelStatic<zrBilateralFilterCPU_10BitBody, zrSplitBilateral10BitRows>(
      ZRBilateral10BitJob{0, src->height, src, dst, weights, strength, rule}, threads);
}
