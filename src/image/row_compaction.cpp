#include "image/row_compaction.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "base/work_split.h"

namespace {

// A wave smaller than this share of the rows still to write is not taken: each wave is one parallel
// loop, and what follows the waves takes a fixed number of loops.
constexpr int32_t kWaveShare = 8;

// Dense destination rows, source rows `stride` apart, in one buffer.
struct ZRRowMove {
  uint8_t* dest;
  const uint8_t* source;
  ptrdiff_t stride;
  int32_t width;

  uint8_t* destRow(int32_t r) const { return dest + static_cast<ptrdiff_t>(r) * width; }
  const uint8_t* sourceRow(int32_t r) const { return source + r * stride; }
};

// Rows of a wave: no destination in it reaches a source byte still to be read.
struct ZRWaveJob {
  ZRRowMove move;
  ZRSpan rows;
};

void moveWaveRows(const ZRWaveJob& job) {
  for (int32_t r = job.rows.first; r < job.rows.end; ++r) {
    std::memcpy(job.move.destRow(r), job.move.sourceRow(r), static_cast<size_t>(job.move.width));
  }
}

void splitWaveRows(int part, int parts, bool, ZRWaveJob& job) {
  job.rows = zrEvenShare(part, parts, job.rows);
}

// The rows left after the waves, in `bands` bands of their own, some bands to each part. A band
// writes only its own destination rows, so the sources it reads there are its own; the rows whose
// sources reach into a later band's destination are saved first.
struct ZRBandJob {
  ZRRowMove move;
  ZRSpan rows;
  int32_t bands;
  ZRSpan bandsOfPart;
  uint8_t* scratch;
};

ZRSpan bandRows(const ZRBandJob& job, int32_t band) {
  return zrEvenShare(band, job.bands, job.rows);
}

// The first row of a band whose source ends beyond the band's destination.
int32_t firstSavedRow(const ZRRowMove& move, ZRSpan band) {
  const uint8_t* bandEnd = move.destRow(band.end);
  int32_t r = band.end;
  while (r > band.first && move.sourceRow(r - 1) + move.width > bandEnd) --r;
  return r;
}

void saveBandTails(const ZRBandJob& job) {
  for (int32_t band = job.bandsOfPart.first; band < job.bandsOfPart.end; ++band) {
    const ZRSpan rows = bandRows(job, band);
    for (int32_t r = firstSavedRow(job.move, rows); r < rows.end; ++r) {
      std::memcpy(job.scratch + (job.move.destRow(r) - job.move.dest), job.move.sourceRow(r),
                  static_cast<size_t>(job.move.width));
    }
  }
}

void moveBands(const ZRBandJob& job) {
  const size_t width = static_cast<size_t>(job.move.width);
  for (int32_t band = job.bandsOfPart.first; band < job.bandsOfPart.end; ++band) {
    const ZRSpan rows = bandRows(job, band);
    const int32_t saved = firstSavedRow(job.move, rows);
    // Each row moves down over its own source or none that is still to be read.
    for (int32_t r = rows.first; r < saved; ++r) {
      if (job.move.destRow(r) != job.move.sourceRow(r)) {
        std::memmove(job.move.destRow(r), job.move.sourceRow(r), width);
      }
    }
    for (int32_t r = saved; r < rows.end; ++r) {
      std::memcpy(job.move.destRow(r), job.scratch + (job.move.destRow(r) - job.move.dest), width);
    }
  }
}

void splitBands(int part, int parts, bool, ZRBandJob& job) {
  job.bandsOfPart = zrEvenShare(part, parts, {0, job.bands});
}

}  // namespace

int32_t zrRowsBelowSource(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                          ptrdiff_t sourceStep, int32_t first, int32_t rows) {
  const ptrdiff_t room = sourceStart0 + first * sourceStep - destEnd0;
  if (room < 0) return first;
  return static_cast<int32_t>(std::clamp<ptrdiff_t>(room / destStep, first, rows));
}

int32_t zrNextWave(ptrdiff_t destEnd0, ptrdiff_t destStep, ptrdiff_t sourceStart0,
                   ptrdiff_t sourceStep, int32_t first, int32_t rows) {
  const int32_t end = zrRowsBelowSource(destEnd0, destStep, sourceStart0, sourceStep, first, rows);
  return end == rows || (end - first) * kWaveShare >= rows - first ? end : first;
}

void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores) {
  if (rows < 1 || width < 1 || (source == dest && stride == width)) return;
  const ZRRowMove move{dest, source, stride, width};
  if (cores <= 1) {
    // In order, each row moves down over bytes that no later row reads.
    for (int32_t r = 0; r < rows; ++r) {
      std::memmove(move.destRow(r), move.sourceRow(r), static_cast<size_t>(width));
    }
    return;
  }
  // Waves while they are large: the destination of all their rows lies below every source still to
  // be read.
  int32_t first = 0;
  for (int32_t end;
       first < rows && (end = zrNextWave(dest - source, width, 0, stride, first, rows)) > first;
       first = end) {
    zrRunParallel<moveWaveRows, splitWaveRows>(ZRWaveJob{move, {first, end}}, cores);
  }
  if (first == rows) return;
  const int32_t bands = std::min(cores, rows - first);
  const ZRBandJob job{move, {first, rows}, bands, {0, bands}, scratch};
  zrRunParallel<saveBandTails, splitBands>(job, cores);
  zrRunParallel<moveBands, splitBands>(job, cores);
}
