// Pass 2: half size to half size. Output (X, Y) weighs the first pass's results at its own
// position and step / 2 half-size samples away against the unfiltered source at (2X, 2Y), so every
// output stays tied to the sample it stands for. The right tap is the centre over the whole last
// stretch of a row.
#include <algorithm>
#include <type_traits>

#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/chroma/chroma_kernel.h"
#include "filters/chroma/chroma_vector.h"

namespace chroma {
namespace {

// Computes one output. The 8-bit filter uses it for the columns near both ends of a row and for
// narrow planes, the 16-bit filter for every column.
template <int Class, class Sample>
void pass2Sample(const ZRChromaFilterJobOf<Sample>& job, const RowTaps& row, int32_t column,
                 int32_t rightStretch) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t guideScale = job.guideScale;
  // Three index spaces meet here. For column 3, y 4, width 100 and a guide 200 wide, the half-size
  // index is 2 * 50 + 3 = 103, the source index 4 * 100 + 6 = 406 and the guide index 2 * (4 * 200
  // + 6) = 1612.
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const ptrdiff_t sourceAt = ptrdiff_t{row.y} * job.width + 2 * column;
  const ptrdiff_t guideAt = guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  const ptrdiff_t left = column < halfStep ? 0 : -halfStep;
  const ptrdiff_t right = column >= rightStretch ? 0 : halfStep;
  const ptrdiff_t offsets[kTapCount] = {row.up, left, 0, right, row.down};
  // A half-size column spans two source columns, hence the factor 2: step 6 and guide scale 2 move
  // 3 half-size columns but 12 guide columns.
  const ptrdiff_t guideOffsets[kTapCount] = {row.guideUp, 2 * left * guideScale, 0,
                                             2 * right * guideScale, row.guideDown};
  Sample3 taps[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    taps[i] = {job.inU[at + offsets[i]], job.inV[at + offsets[i]],
               job.guide[guideAt + guideOffsets[i]]};
  }
  // The reference is the unfiltered source, not the first pass's result. The centre tap shares its
  // guide sample, so its guide weight is fixed at 255.
  const Sample3 reference{job.origU[sourceAt], job.origV[sourceAt], job.guide[guideAt]};
  const Sums sums =
      weighTaps<Class, 12, true, Sample>(reference, taps, weightRowAt(job, 2 * column, row.y));
  // The weight sum starts at 1, so the division is defined even when all five taps weigh 0, and
  // the source value then comes through unchanged.
  job.outU[at] = static_cast<Sample>(divideRounded(sums.u, sums.weight));
  job.outV[at] = static_cast<Sample>(divideRounded(sums.v, sums.weight));
}

// Sixteen outputs from `column` on; with bothGroups false only the first eight are stored.
template <int Class>
void pass2Vector(const ZRChromaFilterJob& job, const LevelPairTables& tables, const RowTaps& row,
                 int32_t column, bool bothGroups) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t guideScale = job.guideScale;
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const ptrdiff_t sourceAt = ptrdiff_t{row.y} * job.width + 2 * column;
  const uint8_t* guide = job.guide + guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  const ptrdiff_t guideStride = 2 * guideScale;
  // The two mask positions are those of the first output in each group of eight, given in
  // full-size columns.
  const LevelTables levels = levelTablesAt(tables, job, 2 * column, 2 * (column + 8), row.y);

  const uint8x16_t referenceU = zrLoadPairs(job.origU + sourceAt).val[0];
  const uint8x16_t referenceV = zrLoadPairs(job.origV + sourceAt).val[0];
  const uint8x16_t referenceGuide = gather(guide, guideStride);
  const ptrdiff_t offsets[kTapCount] = {row.up, -halfStep, 0, halfStep, row.down};
  const ptrdiff_t guideOffsets[kTapCount] = {row.guideUp, -job.step * guideScale, 0,
                                             job.step * guideScale, row.guideDown};
  SumLanes sums(referenceU, referenceV);
  for (int i = 0; i < kTapCount; ++i) {
    // Unlike the source, the half-size planes hold the wanted samples side by side, so a plain
    // load of sixteen does. For a lone last group the right tap's load still ends inside the row,
    // because the tail is at least 8 there.
    const uint8x16_t tapU = vld1q_u8(job.inU + at + offsets[i]);
    const uint8x16_t tapV = vld1q_u8(job.inV + at + offsets[i]);
    const uint8x16_t guideWeight =
        i == kCentreTap ? vdupq_n_u8(255)
                        : rangeWeights<Class>(referenceGuide,
                                              gather(guide + guideOffsets[i], guideStride), levels);
    sums.add(tapWeights<12>(rangeWeights<Class>(referenceU, tapU, levels),
                            rangeWeights<Class>(referenceV, tapV, levels), guideWeight),
             tapU, tapV);
  }
  const Quotients quotients(sums.weight);
  store(job.outU + at, quotients.of(sums.u), bothGroups);
  store(job.outV + at, quotients.of(sums.v), bothGroups);
}

template <int Class, class Sample>
void pass2Body(const ZRChromaFilterJobOf<Sample>& job) {
  constexpr bool kGrouped = std::is_same_v<Sample, uint8_t>;
  const int32_t halfStep = job.step / 2;
  // Must agree with secondTail. Width 116 and step 6 give a tail of 12 and a right stretch from 55
  // - 12 = 43; the 40 columns from 3 on are two calls of sixteen and a lone group of eight.
  const int32_t rightStretch = ((job.width - job.step) >> 1) - job.tail;
  const LevelPairTables tables(job.weightRows, job.weightSteps);
  for (int32_t y = job.firstRow; y < job.endRow; y += 2) {
    // The tap distance is given in samples of the half-size plane: step 6 and width 100 make 3 *
    // 50 = 150, the same picture distance as the 6 full-size rows that rowTaps uses for the guide.
    const RowTaps row = rowTaps(job, y, ptrdiff_t{halfStep} * (job.width >> 1));
    walkColumns<kGrouped>(
        halfStep, rightStretch, job.width >> 1, 1, 16,
        [&](int32_t column) { pass2Sample<Class>(job, row, column, rightStretch); },
        [&](int32_t column, bool bothGroups) {
          // The vector body accepts only the 8-bit job, so without this compile-time test the
          // 16-bit instantiation would not compile, although walkColumns does not call it there.
          if constexpr (kGrouped) pass2Vector<Class>(job, tables, row, column, bothGroups);
        });
  }
}

}  // namespace
}  // namespace chroma

void zrChromaPass2Class1(ZRChromaFilterJob* job) { chroma::pass2Body<1>(*job); }
void zrChromaPass2Class2(ZRChromaFilterJob* job) { chroma::pass2Body<2>(*job); }
void zrChromaPass2Class3(ZRChromaFilterJob* job) { chroma::pass2Body<3>(*job); }
void zrChromaPass2Class4(ZRChromaFilterJob* job) { chroma::pass2Body<4>(*job); }
void zrChromaPass2Class5(ZRChromaFilterJob* job) { chroma::pass2Body<5>(*job); }

// The sample type follows from the job type. Differences are shifted right by 2 before the weight
// lookup, so a 10-bit difference of 40 weighs like an 8-bit difference of 10.
void zrChromaPass2Class1_16(ZRChromaFilterJob16* job) { chroma::pass2Body<1>(*job); }
void zrChromaPass2Class2_16(ZRChromaFilterJob16* job) { chroma::pass2Body<2>(*job); }
void zrChromaPass2Class3_16(ZRChromaFilterJob16* job) { chroma::pass2Body<3>(*job); }
void zrChromaPass2Class4_16(ZRChromaFilterJob16* job) { chroma::pass2Body<4>(*job); }
void zrChromaPass2Class5_16(ZRChromaFilterJob16* job) { chroma::pass2Body<5>(*job); }
