// Pass 3: the twice-filtered half-size planes back to full size. Each half-size sample stands for
// a 2 x 2 block; each of the block's four outputs weighs the sample and its four nearest neighbours
// against its own source and guide values, so the smoothing follows the full-size edges and an
// output that resembles none of the five keeps its source value. Outputs are written after their
// own source samples are read, and no other block reads those, so the pass may work in place.
#include <algorithm>

#include "filters/chroma/chroma_filter.h"
#include "filters/chroma/chroma_filter16.h"
#include "filters/chroma/chroma_kernel.h"
#include "filters/chroma/chroma_vector.h"

namespace chroma {
namespace {

// The four outputs of block `column`, each against its own references.
template <int Class, class Sample>
void pass3Block(const ZRChromaFilterJobOf<Sample>& job, const RowTaps& row, int32_t column,
                int32_t rightStretch) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t guideScale = job.guideScale;
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const ptrdiff_t guideAt = guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  Sample3 taps[kTapCount];
  fetchTaps(job, at, guideAt,
            tapOffsets(row, column < halfStep ? 0 : -halfStep,
                       column >= rightStretch ? 0 : halfStep, 2 * guideScale),
            taps);
  const WeightRow weightRow = weightRowAt(job, 2 * column, row.y);
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const int32_t x = 2 * column + dx;
      const ptrdiff_t out = ptrdiff_t{row.y + dy} * job.width + x;
      const Sample3 reference{job.origU[out], job.origV[out],
                              job.guide[guideScale * (ptrdiff_t{row.y + dy} * job.guideWidth + x)]};
      const Sums sums = weighTaps<Class, 13, false, Sample>(reference, taps, weightRow);
      job.outU[out] = static_cast<Sample>(divideRounded(sums.u, sums.weight));
      job.outV[out] = static_cast<Sample>(divideRounded(sums.v, sums.weight));
    }
  }
}

// Eight blocks from `column` on, sixteen outputs in each of the two rows; with bothGroups false
// only the first four blocks are stored.
template <int Class>
void pass3Vector(const ZRChromaFilterJob& job, const LevelPairTables& tables, const RowTaps& row,
                 int32_t column, bool bothGroups) {
  const int32_t halfStep = job.step / 2;
  const ptrdiff_t guideScale = job.guideScale;
  const ptrdiff_t at = ptrdiff_t{row.y / 2} * (job.width >> 1) + column;
  const uint8_t* guide = job.guide + guideScale * (ptrdiff_t{row.y} * job.guideWidth + 2 * column);
  const TapOffsets offsets = tapOffsets(row, -halfStep, halfStep, 2 * guideScale);
  const LevelTables levels = levelTablesAt(tables, job, 2 * column, 2 * (column + 4), row.y);
  Lanes taps[kTapCount];
  for (int i = 0; i < kTapCount; ++i) {
    taps[i] = {loadTwice(job.inU + at + offsets.plane[i]),
               loadTwice(job.inV + at + offsets.plane[i]),
               gatherTwice(guide + offsets.guide[i], 2 * guideScale)};
  }
  for (int dy = 0; dy < 2; ++dy) {
    const ptrdiff_t out = ptrdiff_t{row.y + dy} * job.width + 2 * column;
    const Lanes reference{vld1q_u8(job.origU + out), vld1q_u8(job.origV + out),
                          gather(guide + dy * guideScale * job.guideWidth, guideScale)};
    storeMeans<Class, 13, false>(reference, taps, levels, job.outU + out, job.outV + out,
                                 bothGroups);
  }
}

template <int Class, class Sample>
void pass3Body(const ZRChromaFilterJobOf<Sample>& job) {
  const int32_t halfStep = job.step / 2;
  const int32_t rightStretch = ((job.width - job.step) >> 1) - job.tail;
  walkRowPairs(
      job, ptrdiff_t{halfStep} * (job.width >> 1), halfStep, rightStretch, job.width >> 1, 1, 8,
      [&](const RowTaps& row, int32_t column) {
        pass3Block<Class>(job, row, column, rightStretch);
      },
      [&](const auto& tables, const RowTaps& row, int32_t column, bool bothGroups) {
        pass3Vector<Class>(job, tables, row, column, bothGroups);
      });
}

}  // namespace
}  // namespace chroma

void zrChromaPass3Class1(ZRChromaFilterJob* job) { chroma::pass3Body<1>(*job); }
void zrChromaPass3Class2(ZRChromaFilterJob* job) { chroma::pass3Body<2>(*job); }
void zrChromaPass3Class3(ZRChromaFilterJob* job) { chroma::pass3Body<3>(*job); }
void zrChromaPass3Class4(ZRChromaFilterJob* job) { chroma::pass3Body<4>(*job); }
void zrChromaPass3Class5(ZRChromaFilterJob* job) { chroma::pass3Body<5>(*job); }

void zrChromaPass3Class1_16(ZRChromaFilterJob16* job) { chroma::pass3Body<1>(*job); }
void zrChromaPass3Class2_16(ZRChromaFilterJob16* job) { chroma::pass3Body<2>(*job); }
void zrChromaPass3Class3_16(ZRChromaFilterJob16* job) { chroma::pass3Body<3>(*job); }
void zrChromaPass3Class4_16(ZRChromaFilterJob16* job) { chroma::pass3Body<4>(*job); }
void zrChromaPass3Class5_16(ZRChromaFilterJob16* job) { chroma::pass3Body<5>(*job); }
