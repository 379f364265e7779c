// Pass 1: the full-size source to half size. Output (x / 2, y / 2) is computed at every even
// (x, y) from the centre and its neighbours `step` samples away; near the borders a missing
// neighbour is the centre again. The right neighbour is the centre over the whole last stretch of
// a row, so where the stretches lie is part of the result.
#include <algorithm>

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
  const ptrdiff_t at = ptrdiff_t{row.y} * job.width + x;
  const ptrdiff_t guideAt = job.guideScale * (ptrdiff_t{row.y} * job.guideWidth + x);
  Sample3 taps[kTapCount];
  fetchTaps(job, at, guideAt,
            tapOffsets(row, x < step ? 0 : -step, x >= rightStretch ? 0 : step, job.guideScale),
            taps);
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
  const ptrdiff_t at = ptrdiff_t{row.y} * job.width + x;
  const uint8_t* guide = job.guide + job.guideScale * (ptrdiff_t{row.y} * job.guideWidth + x);
  const ptrdiff_t guideStride = 2 * job.guideScale;
  const auto evenColumns = [](const uint8_t* from) { return zrLoadPairs(from).val[0]; };
  const Lanes reference{evenColumns(job.origU + at), evenColumns(job.origV + at),
                        gather(guide, guideStride)};
  const TapOffsets offsets = tapOffsets(row, -job.step, job.step, job.guideScale);
  Lanes taps[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    // The centre's guide weight is fixed, so its guide is not fetched.
    taps[i] = {evenColumns(job.inU + at + offsets.plane[i]),
               evenColumns(job.inV + at + offsets.plane[i]),
               i == kCentreTap ? reference.guide : gather(guide + offsets.guide[i], guideStride)};
  }
  const ptrdiff_t out = ptrdiff_t{row.y / 2} * (job.width >> 1) + x / 2;
  storeMeans<Class, 12, true>(reference, taps, levelTablesAt(tables, job, x, x + 16, row.y),
                              job.outU + out, job.outV + out, bothGroups);
}

template <int Class, class Sample>
void pass1Body(const ZRChromaFilterJobOf<Sample>& job) {
  const int32_t step = job.step;
  const int32_t rightStretch = job.width - step - job.tail;
  walkRowPairs(
      job, ptrdiff_t{step} * job.width, step, rightStretch, 2 * (job.width >> 1), 2, 32,
      [&](const RowTaps& row, int32_t x) { pass1Sample<Class>(job, row, x, rightStretch); },
      [&](const auto& tables, const RowTaps& row, int32_t x, bool bothGroups) {
        pass1Vector<Class>(job, tables, row, x, bothGroups);
      });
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
