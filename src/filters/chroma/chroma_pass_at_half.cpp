// Pass 2: half size to half size. Output (X, Y) weighs the first pass's results at its own
// position and step / 2 half-size samples away against the unfiltered source at (2X, 2Y), so every
// output stays tied to the sample it stands for. The right tap is the centre over the whole last
// stretch of a row.
#include <algorithm>

#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/chroma/chroma_kernel.h"
#include "filters/chroma/chroma_vector.h"

namespace chroma {
namespace {

template <int Class, class Sample>
void pass2Sample(const ZRChromaFilterJobOf<Sample>& job, const RowTaps& row, int32_t column,
                 int32_t rightStretch) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const ptrdiff_t sourceAt = ptrdiff_t{row.y} * job.width + 2 * column;
  const ptrdiff_t guideAt = job.guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  Sample3 taps[kTapCount];
  fetchTaps(job, at, guideAt,
            tapOffsets(row, column < halfStep ? 0 : -halfStep,
                       column >= rightStretch ? 0 : halfStep, 2 * job.guideScale),
            taps);
  const Sample3 reference{job.origU[sourceAt], job.origV[sourceAt], job.guide[guideAt]};
  const Sums sums =
      weighTaps<Class, 12, true, Sample>(reference, taps, weightRowAt(job, 2 * column, row.y));
  job.outU[at] = static_cast<Sample>(divideRounded(sums.u, sums.weight));
  job.outV[at] = static_cast<Sample>(divideRounded(sums.v, sums.weight));
}

// Sixteen outputs from `column` on; with bothGroups false only the first eight are stored.
template <int Class>
void pass2Vector(const ZRChromaFilterJob& job, const LevelPairTables& tables, const RowTaps& row,
                 int32_t column, bool bothGroups) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const ptrdiff_t sourceAt = ptrdiff_t{row.y} * job.width + 2 * column;
  const uint8_t* guide =
      job.guide + job.guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  const ptrdiff_t guideStride = 2 * job.guideScale;
  const Lanes reference{zrLoadPairs(job.origU + sourceAt).val[0],
                        zrLoadPairs(job.origV + sourceAt).val[0], gather(guide, guideStride)};
  const TapOffsets offsets = tapOffsets(row, -halfStep, halfStep, 2 * job.guideScale);
  Lanes taps[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    // The centre's guide weight is fixed, so its guide is not fetched.
    taps[i] = {vld1q_u8(job.inU + at + offsets.plane[i]), vld1q_u8(job.inV + at + offsets.plane[i]),
               i == kCentreTap ? reference.guide : gather(guide + offsets.guide[i], guideStride)};
  }
  storeMeans<Class, 12, true>(reference, taps,
                              levelTablesAt(tables, job, 2 * column, 2 * (column + 8), row.y),
                              job.outU + at, job.outV + at, bothGroups);
}

template <int Class, class Sample>
void pass2Body(const ZRChromaFilterJobOf<Sample>& job) {
  const int32_t halfStep = job.step / 2;
  const int32_t rightStretch = ((job.width - job.step) >> 1) - job.tail;
  walkRowPairs(
      job, ptrdiff_t{halfStep} * (job.width >> 1), halfStep, rightStretch, job.width >> 1, 1, 16,
      [&](const RowTaps& row, int32_t column) {
        pass2Sample<Class>(job, row, column, rightStretch);
      },
      [&](const auto& tables, const RowTaps& row, int32_t column, bool bothGroups) {
        pass2Vector<Class>(job, tables, row, column, bothGroups);
      });
}

}  // namespace
}  // namespace chroma

void zrChromaPass2Class1(ZRChromaFilterJob* job) { chroma::pass2Body<1>(*job); }
void zrChromaPass2Class2(ZRChromaFilterJob* job) { chroma::pass2Body<2>(*job); }
void zrChromaPass2Class3(ZRChromaFilterJob* job) { chroma::pass2Body<3>(*job); }
void zrChromaPass2Class4(ZRChromaFilterJob* job) { chroma::pass2Body<4>(*job); }
void zrChromaPass2Class5(ZRChromaFilterJob* job) { chroma::pass2Body<5>(*job); }

void zrChromaPass2Class1_16(ZRChromaFilterJob16* job) { chroma::pass2Body<1>(*job); }
void zrChromaPass2Class2_16(ZRChromaFilterJob16* job) { chroma::pass2Body<2>(*job); }
void zrChromaPass2Class3_16(ZRChromaFilterJob16* job) { chroma::pass2Body<3>(*job); }
void zrChromaPass2Class4_16(ZRChromaFilterJob16* job) { chroma::pass2Body<4>(*job); }
void zrChromaPass2Class5_16(ZRChromaFilterJob16* job) { chroma::pass2Body<5>(*job); }
