/*
 * Moves rows down inside one buffer, where a row's destination may cover the source of another row
 * that is still unread. A plan picks the road once; after that the stage count, the chunk counts
 * and the chunk runner all read the same plan, and each chunk derives its own rows from it. Chunks
 * of one stage may run in any order or at once, but a stage must be complete before the next
 * begins, because it overwrites what the earlier one read.
 */
#include "image/row_compaction.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_body.h"

namespace {

ZRSpan bandRows(const ZRCompaction& plan, int32_t band) {
  return zrProportionalShare(band, plan.bands, {0, plan.rows});
}

// The first row of a band whose source ends beyond the band's destination, which later bands
// overwrite.
int32_t firstSavedRow(const ZRCompaction& plan, ZRSpan rows) {
  const uint8_t* bandEnd = plan.dest + static_cast<ptrdiff_t>(rows.end) * plan.width;
  // Sources ascend with r, so the rows to save are one run at the band's end. With source = dest,
  // width 4 and stride 6, a band of rows 0 to 3 ends at byte 16; row 2's source ends at 16 and
  // stays, row 3's ends at 22 and is saved.
  int32_t r = rows.end;
  while (r > rows.first && plan.source + (r - 1) * plan.stride + plan.width > bandEnd) --r;
  return r;
}

// Where a band's saved rows start in scratch: after those of the bands below it.
ptrdiff_t savedOffset(const ZRCompaction& plan, int32_t band) {
  // Recomputed from the plan by both stages, so saving and moving agree on the place without
  // shared state. Called with band = plan.bands it gives the total size.
  ptrdiff_t before = 0;
  for (int32_t b = 0; b < band; ++b) {
    const ZRSpan rows = bandRows(plan, b);
    before += static_cast<ptrdiff_t>(rows.end - firstSavedRow(plan, rows)) * plan.width;
  }
  return before;
}

// Row after row, each over its own source or over sources already read.
void moveInOrder(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                 ZRSpan rows) {
  const size_t bytes = static_cast<size_t>(width);
  for (int32_t r = rows.first; r < rows.end; ++r) {
    uint8_t* to = dest + static_cast<ptrdiff_t>(r) * width;
    const uint8_t* from = source + r * stride;
    // A row's source and destination overlap when they are less than width apart, so this has to
    // be memmove.
    if (to != from) std::memmove(to, from, bytes);
  }
}

void saveBandTail(const ZRCompaction& plan, int32_t band) {
  const ZRSpan rows = bandRows(plan, band);
  const int32_t first = firstSavedRow(plan, rows);
  zrCopyRows(plan.scratch + savedOffset(plan, band), plan.width, plan.source + first * plan.stride,
             plan.stride, plan.width, {0, rows.end - first});
}

void moveBand(const ZRCompaction& plan, int32_t band) {
  const ZRSpan rows = bandRows(plan, band);
  const int32_t first = firstSavedRow(plan, rows);
  moveInOrder(plan.dest, plan.source, plan.stride, plan.width, {rows.first, first});
  // The saved rows go last: their destination can cover sources of the band's earlier rows. For
  // width 4, stride 6 and first = 3 it is bytes 12 to 15, exactly row 2's source.
  uint8_t* tail = plan.dest + static_cast<ptrdiff_t>(first) * plan.width;
  const size_t bytes = static_cast<size_t>(rows.end - first) * static_cast<size_t>(plan.width);
  if (bytes > 0) std::memcpy(tail, plan.scratch + savedOffset(plan, band), bytes);
}

}  // namespace

void zrCopyRows(uint8_t* dest, ptrdiff_t destStride, const uint8_t* source, ptrdiff_t sourceStride,
                int32_t width, ZRSpan rows) {
  // Held in locals: the copies might alias anything behind a pointer.
  const size_t bytes = static_cast<size_t>(width);
  uint8_t* to = dest + rows.first * destStride;
  const uint8_t* from = source + rows.first * sourceStride;
  for (int32_t r = rows.first; r < rows.end; ++r, to += destStride, from += sourceStride) {
    std::memcpy(to, from, bytes);
  }
}

int32_t zrPlanWaves(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                    ptrdiff_t sourceStep, int32_t rows, int32_t ends[kMaxWaves]) {
  int32_t first = 0;
  for (int32_t wave = 0; wave < kMaxWaves; ++wave) {
    // Bytes free below the wave's first source. With destEnd0 = -8, destStep 4, sourceStep 6 and
    // 10 rows from source offset 0, the room is 8, 20, 38, then 62, and the waves end at rows 2,
    // 5, 9 and 10.
    const ptrdiff_t room = sourceStart0 + first * sourceStep - destEnd0;
    const ptrdiff_t end = room < 0 ? first : std::min<ptrdiff_t>(room / destStep, rows);
    if (end <= first) return 0;
    ends[wave] = static_cast<int32_t>(end);
    if (end == rows) return wave + 1;
    first = static_cast<int32_t>(end);
  }
  return 0;
}

ZRCompaction zrPlanCompaction(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                              int32_t rows, int32_t cores) {
  ZRCompaction plan{dest, source, stride, width, rows,   ZRCompactionRoad::kNone,
                    0,    {},     0,      0,     nullptr};
  if (rows < 1 || width < 1 || (source == dest && stride == width)) return plan;
  if (cores <= 1) {
    plan.road = ZRCompactionRoad::kInOrder;
    return plan;
  }
  // Offsets count from source, so the destination's start is zero or negative.
  plan.waves = zrPlanWaves(dest - source, width, 0, stride, rows, plan.waveEnds);
  if (plan.waves > 0) {
    plan.road = ZRCompactionRoad::kWaves;
    // Sized for an average wave: 1080 rows in 5 waves make 27 chunks, which 8 cores cut to 16.
    plan.chunksPerWave = std::clamp(rows / plan.waves / kRowsPerChunk, 1, 2 * cores);
  } else {
    plan.road = ZRCompactionRoad::kBands;
    plan.bands = std::min({cores, rows, kMaxThreads});
  }
  return plan;
}

int64_t zrCompactionScratchBytes(const ZRCompaction& plan) {
  return plan.road == ZRCompactionRoad::kBands ? savedOffset(plan, plan.bands) : 0;
}

int32_t zrCompactionStages(const ZRCompaction& plan) {
  switch (plan.road) {
    case ZRCompactionRoad::kInOrder:
      return 1;
    case ZRCompactionRoad::kWaves:
      return plan.waves;
    case ZRCompactionRoad::kBands:
      return 2;
    default:
      return 0;
  }
}

int32_t zrCompactionChunks(const ZRCompaction& plan, int32_t) {
  switch (plan.road) {
    case ZRCompactionRoad::kInOrder:
      return 1;
    case ZRCompactionRoad::kWaves:
      return plan.chunksPerWave;
    case ZRCompactionRoad::kBands:
      return plan.bands;
    default:
      return 0;
  }
}

void zrRunCompactionChunk(const ZRCompaction& plan, int32_t stage, int32_t chunk) {
  switch (plan.road) {
    case ZRCompactionRoad::kInOrder:
      return moveInOrder(plan.dest, plan.source, plan.stride, plan.width, {0, plan.rows});
    case ZRCompactionRoad::kWaves: {
      // Destinations of a wave end below its first source, so its chunks cannot spoil each other's
      // input.
      const ZRSpan wave = {stage == 0 ? 0 : plan.waveEnds[stage - 1], plan.waveEnds[stage]};
      return zrCopyRows(plan.dest, plan.width, plan.source, plan.stride, plan.width,
                        zrProportionalShare(chunk, plan.chunksPerWave, wave));
    }
    case ZRCompactionRoad::kBands:
      return stage == 0 ? saveBandTail(plan, chunk) : moveBand(plan, chunk);
    default:
      return;
  }
}

void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores, ZRStagedRunner run) {
  // The plan lives on this stack frame and the work only points to it, so run must have finished
  // with it on return.
  ZRCompaction plan = zrPlanCompaction(dest, source, stride, width, rows, cores);
  plan.scratch = scratch;
  ZRStagedWork work{[](const void* p, int32_t stage, int32_t chunk) {
                      zrRunCompactionChunk(*static_cast<const ZRCompaction*>(p), stage, chunk);
                    },
                    &plan,
                    zrCompactionStages(plan),
                    {}};
  for (int32_t stage = 0; stage < work.stages; ++stage) {
    work.chunks[stage] = zrCompactionChunks(plan, stage);
  }
  run(work, cores);
}
