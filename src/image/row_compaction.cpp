#include "image/row_compaction.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"

namespace {

// A wave smaller than this share of the rows still to write is not taken: each wave is one parallel
// loop, and what follows the waves takes a fixed number of loops.
constexpr int32_t kWaveShare = 8;

uint8_t* destRow(const ZRRowBands& bands, int32_t r) {
  return bands.dest + static_cast<ptrdiff_t>(r) * bands.width;
}

const uint8_t* sourceRow(const ZRRowBands& bands, int32_t r) {
  return bands.source + r * bands.stride;
}

// Rows of a wave: no destination in it reaches a source byte still to be read.
struct ZRWaveJob {
  ZRRowBands move;
  ZRSpan rows;
};

void moveWaveRows(const ZRWaveJob& job) {
  for (int32_t r = job.rows.first; r < job.rows.end; ++r) {
    std::memcpy(destRow(job.move, r), sourceRow(job.move, r), static_cast<size_t>(job.move.width));
  }
}

void splitWaveRows(int part, int parts, bool, ZRWaveJob& job) {
  job.rows = zrEvenShare(part, parts, job.rows);
}

ZRSpan bandRows(const ZRRowBands& bands, int32_t band) {
  return zrEvenShare(band, bands.bands, bands.rows);
}

// The first row of a band whose source ends beyond the band's destination.
int32_t firstSavedRow(const ZRRowBands& bands, ZRSpan rows) {
  const uint8_t* bandEnd = destRow(bands, rows.end);
  int32_t r = rows.end;
  while (r > rows.first && sourceRow(bands, r - 1) + bands.width > bandEnd) --r;
  return r;
}

// Where a band's saved rows start in scratch: after those of the bands below it.
ptrdiff_t savedOffset(const ZRRowBands& bands, int32_t band) {
  ptrdiff_t before = 0;
  for (int32_t b = 0; b < band; ++b) {
    const ZRSpan rows = bandRows(bands, b);
    before += static_cast<ptrdiff_t>(rows.end - firstSavedRow(bands, rows)) * bands.width;
  }
  return before;
}

// One pass of zrCompactRows' own loops over the bands.
struct ZRBandJob {
  ZRRowBands bands;
  ZRSpan bandsOfPart;
};

void saveTailsOfPart(const ZRBandJob& job) { zrSaveBandTails(job.bands, job.bandsOfPart); }

void moveBandsOfPart(const ZRBandJob& job) { zrMoveBands(job.bands, job.bandsOfPart); }

void splitBands(int part, int parts, bool, ZRBandJob& job) {
  job.bandsOfPart = zrEvenShare(part, parts, {0, job.bands.bands});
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

ZRRowBands zrCompactRowsBeforeBands(uint8_t* dest, const uint8_t* source, ptrdiff_t stride,
                                    int32_t width, int32_t rows, int32_t cores) {
  ZRRowBands left{dest, source, stride, width, {0, 0}, 0, nullptr};
  if (rows < 1 || width < 1 || (source == dest && stride == width)) return left;
  if (cores <= 1) {
    // In order, each row moves down over bytes that no later row reads.
    for (int32_t r = 0; r < rows; ++r) {
      std::memmove(destRow(left, r), sourceRow(left, r), static_cast<size_t>(width));
    }
    return left;
  }
  // Waves while they are large: the destination of all their rows lies below every source still to
  // be read.
  int32_t first = 0;
  for (int32_t end;
       first < rows && (end = zrNextWave(dest - source, width, 0, stride, first, rows)) > first;
       first = end) {
    zrRunParallel<moveWaveRows, splitWaveRows>(ZRWaveJob{left, {first, end}}, cores);
  }
  if (first < rows) {
    left.rows = {first, rows};
    left.bands = std::min(cores, rows - first);
  }
  return left;
}

int64_t zrBandTailBytes(const ZRRowBands& bands) { return savedOffset(bands, bands.bands); }

void zrSaveBandTails(const ZRRowBands& bands, ZRSpan bandsOfPart) {
  for (int32_t band = bandsOfPart.first; band < bandsOfPart.end; ++band) {
    const ZRSpan rows = bandRows(bands, band);
    uint8_t* saved = bands.scratch + savedOffset(bands, band);
    for (int32_t r = firstSavedRow(bands, rows); r < rows.end; ++r, saved += bands.width) {
      std::memcpy(saved, sourceRow(bands, r), static_cast<size_t>(bands.width));
    }
  }
}

void zrMoveBands(const ZRRowBands& bands, ZRSpan bandsOfPart) {
  const size_t width = static_cast<size_t>(bands.width);
  for (int32_t band = bandsOfPart.first; band < bandsOfPart.end; ++band) {
    const ZRSpan rows = bandRows(bands, band);
    const int32_t firstSaved = firstSavedRow(bands, rows);
    // Each row moves down over its own source or none that is still to be read.
    for (int32_t r = rows.first; r < firstSaved; ++r) {
      if (destRow(bands, r) != sourceRow(bands, r)) {
        std::memmove(destRow(bands, r), sourceRow(bands, r), width);
      }
    }
    const uint8_t* saved = bands.scratch + savedOffset(bands, band);
    for (int32_t r = firstSaved; r < rows.end; ++r, saved += width) {
      std::memcpy(destRow(bands, r), saved, width);
    }
  }
}

void zrCompactRows(uint8_t* dest, const uint8_t* source, ptrdiff_t stride, int32_t width,
                   int32_t rows, uint8_t* scratch, int32_t cores) {
  ZRRowBands left = zrCompactRowsBeforeBands(dest, source, stride, width, rows, cores);
  if (left.bands == 0) return;
  left.scratch = scratch;
  const ZRBandJob job{left, {0, left.bands}};
  zrRunParallel<saveTailsOfPart, splitBands>(job, cores);
  zrRunParallel<moveBandsOfPart, splitBands>(job, cores);
}
