// Pass 1: the full-size source to half size. Output (x / 2, y / 2) is computed at every even
// (x, y) from the centre and its neighbours `step` samples away; near the borders a missing
// neighbour is the centre again. The right neighbour is the centre over the whole last stretch of
// a row, so where the stretches lie is part of the result.
#include <algorithm>
#include <type_traits>

#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/chroma/chroma_kernel.h"
#include "filters/chroma/chroma_vector.h"

namespace chroma {
namespace {

// One output, with the neighbour conditions tested at the sample itself, which keeps every read
// inside the planes at any width.
template <int Class, class Sample>
void pass1Sample(const ZRChromaFilterJobOf<Sample>& job, const RowTaps& row, int32_t x,
                 int32_t rightStretch) {
  const int32_t step = job.step;
  const int32_t guideScale = job.guideScale;
  const ptrdiff_t at = ptrdiff_t{row.y} * job.width + x;
  const ptrdiff_t guideAt = guideScale * (ptrdiff_t{row.y} * job.guideWidth + x);
  const ptrdiff_t left = x < step ? 0 : -step;
  const ptrdiff_t right = x >= rightStretch ? 0 : step;
  const ptrdiff_t offsets[kTapCount] = {row.up, left, 0, right, row.down};
  const ptrdiff_t guideOffsets[kTapCount] = {row.guideUp, left * guideScale, 0, right * guideScale,
                                             row.guideDown};
  Sample3 taps[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    taps[i] = {job.inU[at + offsets[i]], job.inV[at + offsets[i]],
               job.guide[guideAt + guideOffsets[i]]};
  }
  const Sample3 reference{job.origU[at], job.origV[at], job.guide[guideAt]};
  const Sums sums = weighTaps<Class, 12, true, Sample>(reference, taps, weightRowAt(job, x, row.y));
  const ptrdiff_t out = ptrdiff_t{row.y / 2} * (job.width >> 1) + x / 2;
  job.outU[out] = static_cast<Sample>(divideRounded(sums.u, sums.weight));
  job.outV[out] = static_cast<Sample>(divideRounded(sums.v, sums.weight));
}

// Sixteen outputs from the 32 source columns at x; with bothGroups false only the first eight
// are stored, the second group's loads still lying inside the row.
template <int Class>
void pass1Vector(const ZRChromaFilterJob& job, const LevelPairTables& tables, const RowTaps& row,
                 int32_t x, bool bothGroups) {
  const int32_t step = job.step;
  const ptrdiff_t guideScale = job.guideScale;
  const ptrdiff_t at = ptrdiff_t{row.y} * job.width + x;
  const uint8_t* guide = job.guide + guideScale * (ptrdiff_t{row.y} * job.guideWidth + x);
  const ptrdiff_t guideStride = 2 * guideScale;
  const LevelTables levels = levelTablesAt(tables, job, x, x + 16, row.y);

  const uint8x16_t referenceU = zrLoadPairs(job.origU + at).val[0];
  const uint8x16_t referenceV = zrLoadPairs(job.origV + at).val[0];
  const uint8x16_t referenceGuide = gather(guide, guideStride);
  const ptrdiff_t offsets[kTapCount] = {row.up, -step, 0, step, row.down};
  const ptrdiff_t guideOffsets[kTapCount] = {row.guideUp, -step * guideScale, 0, step * guideScale,
                                             row.guideDown};
  SumLanes sums(referenceU, referenceV);
  for (int i = 0; i < kTapCount; ++i) {
    const uint8x16_t tapU = zrLoadPairs(job.inU + at + offsets[i]).val[0];
    const uint8x16_t tapV = zrLoadPairs(job.inV + at + offsets[i]).val[0];
    const uint8x16_t guideWeight =
        i == kCentreTap ? vdupq_n_u8(255)
                        : rangeWeights<Class>(referenceGuide,
                                              gather(guide + guideOffsets[i], guideStride), levels);
    sums.add(tapWeights<12>(rangeWeights<Class>(referenceU, tapU, levels),
                            rangeWeights<Class>(referenceV, tapV, levels), guideWeight),
             tapU, tapV);
  }
  const Quotients quotients(sums.weight);
  const ptrdiff_t out = ptrdiff_t{row.y / 2} * (job.width >> 1) + x / 2;
  store(job.outU + out, quotients.of(sums.u), bothGroups);
  store(job.outV + out, quotients.of(sums.v), bothGroups);
}

template <int Class, class Sample>
void pass1Body(const ZRChromaFilterJobOf<Sample>& job) {
  constexpr bool kGrouped = std::is_same_v<Sample, uint8_t>;
  const int32_t step = job.step;
  const int32_t rightStretch = job.width - step - job.tail;
  const LevelPairTables tables(job.weightRows, job.weightSteps);
  for (int32_t y = job.firstRow; y < job.endRow; y += 2) {
    const RowTaps row = rowTaps(job, y, ptrdiff_t{step} * job.width);
    walkColumns<kGrouped>(
        step, rightStretch, 2 * (job.width >> 1), 2, 32,
        [&](int32_t x) { pass1Sample<Class>(job, row, x, rightStretch); },
        [&](int32_t x, bool bothGroups) {
          if constexpr (kGrouped) pass1Vector<Class>(job, tables, row, x, bothGroups);
        });
  }
}

}  // namespace
}  // namespace chroma

void zrChromaPass1Class1(ZRChromaFilterJob* job) { chroma::pass1Body<1>(*job); }
void zrChromaPass1Class2(ZRChromaFilterJob* job) { chroma::pass1Body<2>(*job); }
void zrChromaPass1Class3(ZRChromaFilterJob* job) { chroma::pass1Body<3>(*job); }
void zrChromaPass1Class4(ZRChromaFilterJob* job) { chroma::pass1Body<4>(*job); }
void zrChromaPass1Class5(ZRChromaFilterJob* job) { chroma::pass1Body<5>(*job); }

void zrChromaPass1Class1_16(ZRChromaFilterJob16* job) { chroma::pass1Body<1>(*job); }
void zrChromaPass1Class2_16(ZRChromaFilterJob16* job) { chroma::pass1Body<2>(*job); }
void zrChromaPass1Class3_16(ZRChromaFilterJob16* job) { chroma::pass1Body<3>(*job); }
void zrChromaPass1Class4_16(ZRChromaFilterJob16* job) { chroma::pass1Body<4>(*job); }
void zrChromaPass1Class5_16(ZRChromaFilterJob16* job) { chroma::pass1Body<5>(*job); }
