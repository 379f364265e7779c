// The float warp of 16-bit samples. Nothing in a burst calls it.
#include "warp/warp_float16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/log.h"
#include "base/parallel_for.h"
#include "base/saturate.h"
#include "warp/warp_geometry.h"
#include "warp/warp_launch.h"
#include "warp/warp_sampling.h"
#include "warp/warp_weights.h"

namespace {

// Merges 1 to 10 inputs into one output plane: an output sample is the weighted mean of what the
// inputs hold at positions given by the block's transforms. The entry points fill a
// ZRWarpMergeJob, launch checks it and starts the parallel run, and zrWarpFloat16Body builds a
// FloatWarpBlock of the job's count for each block of its part. A block takes its area from
// areaOf, sets a Track per input at each row, then reads weights and samples, stores and advances.
// The blocks share the output plane without a lock, since areaOf gives no sample to two of them.
constexpr int32_t kFloatWarpModeCode = 4;
constexpr float kMosaicBilinearGain = 8.0f;
// Lifts v above 0 before its floor is taken by truncation.
constexpr float kFloorLift = 10000.0f;

enum class Path { kInterleaved, kMosaicBilinear, kMosaicNearest };

// The layout is tested before the sampling code, and a mosaic job with a code other than the
// bilinear one falls to the nearest cell.
Path pathOf(const ZRWarpMergeJob& job) {
  if (job.interleavedInput != 0) return Path::kInterleaved;
  return job.samplingCode == kWarpSamplingCodeBilinear ? Path::kMosaicBilinear
                                                       : Path::kMosaicNearest;
}

int32_t evenBelow(int32_t value) { return value & ~1; }

// The columns (or rows) of one block: `start` and `end` set the positions and steps, `last` is
// the last one covered.
struct Span {
  int32_t start;
  int32_t end;
  int32_t last;
};

// One axis of the even split. Cells reach one past the last even start; a shared start moves the
// last block column two columns back; nothing lies before 0 or beyond the plane.
Span spanOf(int32_t index, int32_t size, int32_t blocks, int32_t clipLow, int32_t clipHigh,
            bool clipped, bool cells, bool lastColumnRule) {
  // In 64 bits because index * size can pass the range of int32_t. 100 columns in 3 blocks give 0
  // to 32, 33 to 65 and 66 to 99, without gap or overlap before the rounding below.
  int32_t low = static_cast<int32_t>(int64_t{index} * size / blocks);
  int32_t high = static_cast<int32_t>(int64_t{index + 1} * size / blocks) - 1;
  if (clipped) {
    low = std::max(low, clipLow);
    high = std::min(high, clipHigh);
  }
  // Even starts keep cells and the channel pattern in step with the plane. A block from 33 starts
  // at 32, a column the block before it also covers, and areaOf settles which of them writes it.
  int32_t start = evenBelow(low);
  // For 101 columns in 2 blocks, the last has low 50 and high 100, so it starts at 48 and the
  // first block writes only up to 47.
  if (lastColumnRule && index == blocks - 1 && high % 2 == 0) start -= 2;
  start = std::max(start, 0);
  int32_t last = high;
  if (cells && high >= start) last = start + evenBelow(high - start) + 1;
  return {start, high, std::min(last, size - 1)};
}

// The spans stay whole and set the steps; only written shrinks, so giving columns to a later block
// moves no position.
struct Area {
  Span columns;
  Span rows;
  ZRRect written;
};

// A later block's span takes every column from its start on, so a block writes up to the nearest
// later start.
Area areaOf(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  const bool clipped = job.scaledOutput == 0;
  const bool cells = pathOf(job) != Path::kInterleaved;
  const auto columns = [&](int32_t index) {
    return spanOf(index, job.outputWidth, job.blocksX, job.clipX0, job.clipX1, clipped, cells,
                  true);
  };
  const auto rows = [&](int32_t index) {
    return spanOf(index, job.outputHeight, job.blocksY, job.clipY0, job.clipY1, clipped, cells,
                  false);
  };
  Area area{columns(blockX), rows(blockY), {}};
  int32_t lastColumn = area.columns.last;
  // Every later block is looked at, since narrow blocks can share a start. Without a clip, five
  // columns in five blocks start at 0, 0, 2, 2 and 2: blocks 0, 2 and 3 end before their start and
  // write nothing, block 1 writes 0 to 1 and block 4 writes 2 to 4.
  for (int32_t later = blockX + 1; later < job.blocksX; ++later) {
    const Span span = columns(later);
    if (span.last >= span.start) lastColumn = std::min(lastColumn, span.start - 1);
  }
  int32_t lastRow = area.rows.last;
  for (int32_t later = blockY + 1; later < job.blocksY; ++later) {
    const Span span = rows(later);
    if (span.last >= span.start) lastRow = std::min(lastRow, span.start - 1);
  }
  area.written = {area.columns.start, area.rows.start, lastColumn, lastRow};
  return area;
}

// ---- Reads ----

// Limits a position to the plane; NaN gives 0.
float inside(float position, int32_t last) { return zrClampWarpPosition(position, last); }

// The nearest index of the wanted parity (0 even, 1 odd) within 0..last; when the plane has no
// such index, the nearest index at all.
int32_t siteIndex(int32_t index, int32_t parity, int32_t last) {
  index = std::clamp(index, 0, last);
  if ((index & 1) == parity) return index;
  // Tries the higher neighbour first: index 4 with parity 1 gives 5, or 3 when last is 4.
  if (index + 1 <= last) return index + 1;
  return index > 0 ? index - 1 : index;
}

// A mosaic input: rows `stride` samples apart, `columns` x `rows` sites.
struct MosaicInput {
  const uint16_t* data;
  // run sets this to the width of input 0 for every input, and takes the two limits below from
  // input 0 too, so all inputs are read with its shape.
  int32_t stride;
  int32_t lastColumn;
  int32_t lastRow;

  // The site (row, column) of a channel whose sites have these parities, or the nearest one.
  uint16_t site(int32_t row, int32_t column, int32_t rowParity, int32_t columnParity) const {
    const int32_t y = siteIndex(row, rowParity, lastRow);
    const int32_t x = siteIndex(column, columnParity, lastColumn);
    return data[static_cast<ptrdiff_t>(y) * stride + x];
  }
  // Channel 1, whose sites have an even row + column.
  uint16_t green(int32_t row, int32_t column) const {
    // The row is clamped before its parity picks the column. Row 10 with lastRow 9 and column 4
    // reads row 9, where channel 1 sits on odd columns, hence column 5.
    const int32_t y = std::clamp(row, 0, lastRow);
    const int32_t x = siteIndex(column, y & 1, lastColumn);
    return data[static_cast<ptrdiff_t>(y) * stride + x];
  }
  // Caps the upper end only, so row and column must not be negative; nearestCell clamps them
  // before it calls.
  uint16_t at(int32_t row, int32_t column) const {
    return data[static_cast<ptrdiff_t>(std::min(row, lastRow)) * stride +
                std::min(column, lastColumn)];
  }
};

// Channel 1 at (x, y): the checkerboard seen as a square lattice turned by 45 degrees.
int32_t sampleGreen(const MosaicInput& input, float x, float y) {
  x = inside(x, input.lastColumn);
  y = inside(y, input.lastRow);
  const float u = (x + y) / 2.0f;
  // Truncation alone would round a negative value towards 0. At x = 3, y = 2 the value is -0.5:
  // lifted it is 9999.5, truncated 9999, so iv is -1 and not 0. This holds while x - y is at most
  // 20000.
  const float lifted = (y - x) / 2.0f + kFloorLift;
  const int32_t iu = zrTruncToInt(u);
  const int32_t iv = zrTruncToInt(lifted) - static_cast<int32_t>(kFloorLift);
  const ZRBilinearWeights weights =
      ZRBilinearWeights::make(u - static_cast<float>(iu),
                              lifted - static_cast<float>(iv + static_cast<int32_t>(kFloorLift)));
  // Undoes the turn. row + column is 2 * iu, hence even, so the corner is a channel 1 site. For x
  // = 3, y = 2 the four reads are (1, 3), (2, 4), (2, 2) and (3, 3), the neighbours of row 2,
  // column 3.
  const int32_t row = iu + iv;
  const int32_t column = iu - iv;
  return zrBilinearBlend(weights, input.green(row, column), input.green(row + 1, column + 1),
                         input.green(row + 1, column - 1), input.green(row + 2, column));
}

// Channels 0 and 2 at (x, y), on their lattices of step 2: `oddColumns` for channel 0.
int32_t sampleSparse(const MosaicInput& input, float x, float y, bool oddColumns) {
  x = inside(x, input.lastColumn);
  y = inside(y, input.lastRow);
  const int32_t tx = zrTruncToInt(x);
  const int32_t ty = zrTruncToInt(y);
  // Steps down to the site at or before the position: x = 4.5 with odd columns gives column 3 and
  // a weight of 1.5 / 2 = 0.75 below. At x = 0 the column is -1, which site() moves to column 1 if
  // there is one, so both reads fall on the same site.
  const int32_t column = oddColumns ? tx - ((tx & 1) == 0 ? 1 : 0) : evenBelow(tx);
  const int32_t row = oddColumns ? evenBelow(ty) : ty - ((ty & 1) == 0 ? 1 : 0);
  const ZRBilinearWeights weights = ZRBilinearWeights::make((x - static_cast<float>(column)) / 2.0f,
                                                            (y - static_cast<float>(row)) / 2.0f);
  const int32_t rowParity = oddColumns ? 0 : 1;
  const int32_t columnParity = oddColumns ? 1 : 0;
  return zrBilinearBlend(weights, input.site(row, column, rowParity, columnParity),
                         input.site(row, column + 2, rowParity, columnParity),
                         input.site(row + 2, column, rowParity, columnParity),
                         input.site(row + 2, column + 2, rowParity, columnParity));
}

// ---- The block ----

// One input's position at the start of a row and its steps.
struct Track {
  // Kept unclamped: the reads clamp a copy, so a track that starts outside the plane still enters
  // it at the right column.
  float x;
  float y;
  float dx;
  float dy;
};

uint16_t toSample(float value) { return zrTruncTo<uint16_t>(value); }

// Warps one block for a count known at build time, which sizes its arrays. Construct it, then call
// run: run sets the inputs, output and maps before the first row, and each row begins with
// startRow, whose tracks the reads and advance build on. It keeps a reference to the job, which
// must outlive it.
template <int N>
class FloatWarpBlock {
 public:
  FloatWarpBlock(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY)
      : job_(job), area_(areaOf(job, blockX, blockY)) {
    const int32_t block = blockY * job.blocksX + blockX;
    const ptrdiff_t layerSize = static_cast<ptrdiff_t>(job.blocksX) * job.blocksY;
    // Input k has its own layer of the grid. With 4 x 3 blocks, block (1, 2) has index 9, and
    // input 2 reads transform 2 * 12 + 9 = 33.
    for (int32_t k = 0; k < N; ++k) transforms_[k] = &job.sampleMaps[k * layerSize + block];
  }

  void run() {
    const ZRRect& w = area_.written;
    if (w.x1 < w.x0 || w.y1 < w.y0) return;
    const Path path = pathOf(job_);
    int32_t inputWidth = 0;
    if (path == Path::kInterleaved) {
      inputWidth = job_.inputWidth16;
      // In this layout planes16 is the output alone; in the mosaic layout it lists the N inputs
      // and then the output.
      output_ = job_.planes16;
      for (int32_t k = 0; k < N; ++k) interleaved_[k] = job_.inputs16[k]->data;
      interleavedLastColumn_ = inputWidth - 1;
      interleavedLastRow_ = job_.inputs16[0]->height - 1;
    } else {
      const ZRPlane16& input0 = job_.planes16[0];
      inputWidth = input0.width;
      output_ = &job_.planes16[N];
      for (int32_t k = 0; k < N; ++k) {
        mosaic_[k] = {job_.planes16[k].data, input0.width, input0.width - 1, input0.height - 1};
      }
    }
    // A single input outside the bilinear mosaic path has a constant weight and needs no map.
    // startRow tests the same condition before it uses maps_, so the two must change together.
    const bool readsMaps = path == Path::kMosaicBilinear || N > 1;
    if (readsMaps) maps_ = ZRWarpMapSet::make(job_.weightMaps, inputWidth);

    switch (path) {
      case Path::kInterleaved:
        for (int32_t y = area_.rows.start; y <= w.y1; ++y) interleavedRow(y);
        break;
      case Path::kMosaicBilinear:
        for (int32_t y = area_.rows.start; y <= w.y1; y += 2) mosaicRows<true>(y);
        break;
      case Path::kMosaicNearest:
        for (int32_t y = area_.rows.start; y <= w.y1; y += 2) mosaicRows<false>(y);
        break;
    }
  }

 private:
  // The positions at the row's start and its steps; a block one column wide steps by m0 and m3.
  void startRow(int32_t y) {
    const int32_t start = area_.columns.start;
    const int32_t end = area_.columns.end;
    const auto row = static_cast<float>(y);
    for (int32_t k = 0; k < N; ++k) {
      const ZRTransform3x3& m = *transforms_[k];
      const ZRWarpPoint first = zrApplyWarpTransform(m, static_cast<float>(start), row);
      const ZRWarpPoint last = zrApplyWarpTransform(m, static_cast<float>(end), row);
      track_[k] = {first.x, first.y, m.m[0], m.m[3]};
      // A single column leaves no distance to divide by. Otherwise positions 10 at column 32 and
      // 76 at column 65 give a step of 66 / 33 = 2.
      if (end != start) {
        const auto span = static_cast<float>(end - start);
        track_[k].dx = (last.x - first.x) / span;
        track_[k].dy = (last.y - first.y) / span;
      }
    }
    if (N > 1 || pathOf(job_) == Path::kMosaicBilinear) {
      // Fixed for the whole row from the last input's y at the row's start, though that y may
      // drift by dy along the row.
      mapRow_ = maps_.rowOffset(mapIndex(track_[N - 1].y));
    }
  }

  int32_t mapIndex(float position) const {
    // Rounds the position to a whole sample before scaling: at a scale of 0.25, 9.6 becomes 10,
    // then 2.5, then 2.
    return zrTruncToInt(maps_.scale * static_cast<float>(zrTruncToInt(position + 0.5f)));
  }

  int32_t mapWeight(int32_t k, int32_t offset) const {
    // Turns the map around: 0 gives the full weight, and the min makes a byte of kWarpMapWeightMax
    // or more weigh 0 instead of going negative.
    return kWarpMapWeightMax - std::min(maps_.byte(k, offset), kWarpMapWeightMax);
  }

  // The weights of modes that give the last input 5, at the last input's running position.
  void lastFixedWeights(int32_t weights[N]) const {
    // This constant keeps the weight sum above 0 in the paths that use it, whatever the maps hold.
    weights[N - 1] = kWarpMapWeightMax;
    if constexpr (N > 1) {
      const int32_t offset = mapRow_ + maps_.column(mapIndex(track_[N - 1].x));
      for (int32_t k = 0; k < N - 1; ++k) weights[k] = mapWeight(k, offset);
    }
  }

  static float blend(const int32_t weights[N], const int32_t samples[N], float gain) {
    int32_t sum = 0;
    int32_t weightSum = 0;
    for (int32_t k = 0; k < N; ++k) {
      sum += weights[k] * samples[k];
      weightSum += weights[k];
    }
    // The sum is 0 when every map weighs its input 0, which can happen in the bilinear mosaic
    // path; the sample then becomes 0 without a division by zero.
    if (weightSum == 0) return 0.0f;
    // Weights 5 and 3 over samples 100 and 180 give 1040 / 8 = 130, or 1040 with the gain of 8.
    return gain * static_cast<float>(sum) / static_cast<float>(weightSum);
  }

  void store(int32_t x, int32_t y, float value) {
    const ZRRect& w = area_.written;
    // Cells can stick out of the area: at x = 100 in 101 columns, x + 1 would land on the first
    // sample of the next row.
    if (x < w.x0 || x > w.x1 || y < w.y0 || y > w.y1) return;
    output_->data[static_cast<ptrdiff_t>(y) * output_->width + x] = toSample(value);
  }

  void advance(float steps) {
    for (int32_t k = 0; k < N; ++k) {
      track_[k].x += steps * track_[k].dx;
      track_[k].y += steps * track_[k].dy;
    }
  }

  // ---- Interleaved ----

  int32_t interleavedSample(int32_t k, int32_t channel) const {
    const float x = inside(track_[k].x, interleavedLastColumn_);
    const float y = inside(track_[k].y, interleavedLastRow_);
    const int32_t column = zrTruncToInt(x);
    const int32_t row = zrTruncToInt(y);
    const ZRBilinearWeights weights =
        ZRBilinearWeights::make(x - static_cast<float>(column), y - static_cast<float>(row));
    const int32_t nextColumn = std::min(column + 1, interleavedLastColumn_);
    const int32_t nextRow = std::min(row + 1, interleavedLastRow_);
    const auto at = [&](int32_t r, int32_t c) {
      const ptrdiff_t pixel = static_cast<ptrdiff_t>(r) * (interleavedLastColumn_ + 1) + c;
      return interleaved_[k][pixel * 3 + channel];
    };
    return zrBilinearBlend(weights, at(row, column), at(row, nextColumn), at(nextRow, column),
                           at(nextRow, nextColumn));
  }

  void interleavedRow(int32_t y) {
    startRow(y);
    for (int32_t x = area_.columns.start; x <= area_.written.x1; ++x) {
      // Makes a mosaic out of three-channel pixels: row 0 takes channels 1, 0, 1, 0 and row 1
      // takes 2, 1, 2, 1.
      const int32_t channel = (x + y) % 2 == 0 ? 1 : (y % 2 == 0 ? 0 : 2);
      int32_t weights[N];
      int32_t samples[N];
      lastFixedWeights(weights);
      for (int32_t k = 0; k < N; ++k) samples[k] = interleavedSample(k, channel);
      store(x, y, blend(weights, samples, 1.0f));
      advance(1.0f);
    }
  }

  // ---- Mosaic ----

  // Cells of the row pair y, y + 1. The second row of a cell lies the last input's m4 below the
  // first, for every input.
  template <bool Bilinear>
  void mosaicRows(int32_t y) {
    startRow(y);
    const float down = transforms_[N - 1]->m[4];
    for (int32_t x = area_.columns.start; x <= area_.written.x1; x += 2) {
      int32_t weights[N];
      int32_t samples[4][N];
      if constexpr (Bilinear) {
        sumWeights(weights);
        for (int32_t k = 0; k < N; ++k) {
          const MosaicInput& input = mosaic_[k];
          const float x0 = track_[k].x;
          const float y0 = track_[k].y;
          // Within a cell, x moves by dx to the right and y moves by down below; the dy of one
          // column and any shift of x between the two rows are left out.
          const float x1 = x0 + track_[k].dx;
          const float y1 = y0 + down;
          samples[0][k] = sampleGreen(input, x0, y0);
          samples[1][k] = sampleSparse(input, x1, y0, true);
          samples[2][k] = sampleSparse(input, x0, y1, false);
          samples[3][k] = sampleGreen(input, x1, y1);
        }
      } else {
        lastFixedWeights(weights);
        for (int32_t k = 0; k < N; ++k) nearestCell(k, samples);
      }
      const float gain = Bilinear ? kMosaicBilinearGain : 1.0f;
      store(x, y, blend(weights, samples[0], gain));
      store(x + 1, y, blend(weights, samples[1], gain));
      store(x, y + 1, blend(weights, samples[2], gain));
      store(x + 1, y + 1, blend(weights, samples[3], gain));
      advance(2.0f);
    }
  }

  // Every input weighs its own map; one input reads the first map row at a quarter of its column.
  void sumWeights(int32_t weights[N]) const {
    if constexpr (N == 1) {
      // 41.3 rounds to 41, and a quarter of that is 10.25, so map column 10. With one input the
      // weight cancels out in blend unless it is 0, so the map only decides between the sample and
      // 0.
      const float x = track_[0].x;
      weights[0] = mapWeight(
          0, maps_.column(zrTruncToInt(0.25f * static_cast<float>(zrTruncToInt(x + 0.5f)))));
    } else {
      const int32_t offset = mapRow_ + maps_.column(mapIndex(track_[N - 1].x));
      for (int32_t k = 0; k < N; ++k) weights[k] = mapWeight(k, offset);
    }
  }

  // The whole input cell nearest the position, kept inside the input.
  void nearestCell(int32_t k, int32_t samples[4][N]) const {
    const MosaicInput& input = mosaic_[k];
    // The last start that leaves room for a whole cell: 10 rows give 8 and 9 rows give 6. With a
    // single row it is 0, and at() repeats that row.
    const int32_t lastCellRow = std::max(evenBelow(input.lastRow - 1), 0);
    const int32_t lastCellColumn = std::max(evenBelow(input.lastColumn - 1), 0);
    // Adding 1 before rounding down to even picks the nearest even row: 4.9 gives 4 and 5.0 gives
    // 6.
    const int32_t row = std::clamp(evenBelow(zrTruncToInt(track_[k].y + 1.0f)), 0, lastCellRow);
    const int32_t column =
        std::clamp(evenBelow(zrTruncToInt(track_[k].x + 1.0f)), 0, lastCellColumn);
    samples[0][k] = input.at(row, column);
    samples[1][k] = input.at(row, column + 1);
    samples[2][k] = input.at(row + 1, column);
    samples[3][k] = input.at(row + 1, column + 1);
  }

  const ZRWarpMergeJob& job_;
  Area area_;
  const ZRTransform3x3* transforms_[N] = {};
  Track track_[N] = {};
  const ZRPlane16* output_ = nullptr;
  const uint16_t* interleaved_[N] = {};
  int32_t interleavedLastColumn_ = 0;
  int32_t interleavedLastRow_ = 0;
  MosaicInput mosaic_[N] = {};
  ZRWarpMapSet maps_{};
  int32_t mapRow_ = 0;
};

// Turns the run-time count into a type: Counts starts at 0, so a count of 3 matches 2 + 1. The ||
// stops at the first match, and a count outside the list runs nothing.
template <int... Counts>
void runBlock(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY,
              std::integer_sequence<int, Counts...>) {
  static_cast<void>(
      ((job.count == Counts + 1 && (FloatWarpBlock<Counts + 1>(job, blockX, blockY).run(), true)) ||
       ...));
}

// The maps a path reads: every input's in the mosaic bilinear path, all but the last input's in
// the others.
bool mapsPresent(ZRWarpWeightMaps maps, int32_t count, bool everyInput) {
  return zrWarpMapsUsable(maps, everyInput ? kWarpWeightedSum : kWarpMapWeights, count);
}

bool countUsable(int32_t count) { return count >= 1 && count <= kWarpMaxInputs16; }

// The checks that both layouts share, once their planes are known to be there.
int32_t launch(const char* name, const ZRWarpMergeJob& job, int32_t cores) {
  const char* fault = nullptr;
  if (job.interleavedInput != 0 && job.samplingCode != kWarpSamplingCodeBilinear) {
    fault = "interleaved inputs take bilinear sampling only";
  } else if (job.blocksX < 1 || job.blocksY < 1 || job.blocksX > 4096 || job.blocksY > 4096) {
    // The upper bound keeps blocksX * blocksY within 2^24, well inside int32_t.
    fault = "the block grid is empty or too large";
  } else if (job.sampleMaps == nullptr || job.planes16 == nullptr) {
    fault = "a transform grid or plane is missing";
  } else if (!mapsPresent(
                 job.weightMaps, job.count,
                 job.interleavedInput == 0 && job.samplingCode == kWarpSamplingCodeBilinear)) {
    fault = "a weight map is missing or smaller than map 0";
  }
  if (fault != nullptr) {
    zrLogError("%s: %s (count %d)", name, fault, job.count);
    return 1;
  }
  const int32_t parts = std::max(cores, 1);
  ZRWarpMergeJob copy = job;
  // An inclusive index: 12 blocks over 4 parts give 2, and 3 blocks over 4 parts give -1. The max
  // above keeps parts from being 0 in this division.
  copy.lastBlock = job.blocksX * job.blocksY / parts - 1;
  zrRunParallel<zrWarpFloat16Body, zrWarpMergeSplitBlocks>(copy, parts);
  return 0;
}

bool interleavedUsable(const ZRPlane16* const* inputs, int32_t inputWidth, const ZRPlane16* output,
                       int32_t count) {
  if (inputs == nullptr || output == nullptr || output->data == nullptr || inputWidth < 1 ||
      output->width < 0 || output->height < 0) {
    return false;
  }
  for (int32_t k = 0; k < count; ++k) {
    if (inputs[k] == nullptr || inputs[k]->data == nullptr) return false;
  }
  // Comes after the loop, which has shown inputs[0] to be there, given a count of at least 1. A
  // height of 0 would make the last row -1.
  return inputs[0]->height >= 1;
}

bool mosaicUsable(const ZRPlane16* planes, int32_t count) {
  if (planes == nullptr || planes[0].width < 1 || planes[0].height < 1) return false;
  // Goes up to and including count, since the output follows the inputs; the area rule inside
  // binds the inputs only.
  for (int32_t k = 0; k <= count; ++k) {
    const ZRPlane16& plane = planes[k];
    if (plane.data == nullptr || plane.width < 0 || plane.height < 0) return false;
    if (k < count && plane.view().area() < planes[0].view().area()) return false;
  }
  return true;
}

ZRWarpMergeJob floatJob(ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                        const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                        int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lut,
                        int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  ZRWarpMergeJob job{};
  job.blocksX = blocksX;
  job.blocksY = blocksY;
  job.forwardMaps = forwardMaps;
  job.sampleMaps = sampleMaps;
  job.count = count;
  job.lutC = lut;
  job.weightMaps = weightMaps;
  job.clipX0 = clipX0;
  job.clipX1 = clipX1;
  job.clipY0 = clipY0;
  job.clipY1 = clipY1;
  // Makes areaOf leave out the clip bounds, so the warp covers the whole output.
  job.scaledOutput = 1;
  job.samplingCode = samplingCode;
  return job;
}

int32_t launchInterleaved(const char* name, const ZRPlane16* const* inputs, int32_t inputWidth,
                          const ZRPlane16* output, ZRWarpWeightMaps weightMaps,
                          const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                          int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                          int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                          int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  // Any other mode code returns 0, the same as success, before anything is checked or written.
  if (modeCode != kFloatWarpModeCode) return 0;
  // The count is tested first because the second check loops up to it and reads inputs[0].
  if (!countUsable(count) || !interleavedUsable(inputs, inputWidth, output, count)) {
    zrLogError("%s: the count is outside 1 to 10, or an input or the output is missing (count %d)",
               name, count);
    return 1;
  }
  ZRWarpMergeJob job = floatJob(weightMaps, forwardMaps, sampleMaps, clipX0, clipX1, clipY0, clipY1,
                                count, lut, samplingCode, blocksX, blocksY);
  job.outputWidth = output->width;
  job.outputHeight = output->height;
  job.planes16 = output;
  job.inputs16 = inputs;
  job.inputWidth16 = inputWidth;
  job.interleavedInput = 1;
  return launch(name, job, cores);
}

int32_t launchMosaic(const char* name, const ZRPlane16* planes, ZRWarpWeightMaps weightMaps,
                     const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                     int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1, int32_t count,
                     ZRWarpLut lut, int32_t cores, int32_t modeCode, int32_t samplingCode,
                     int32_t blocksX, int32_t blocksY) {
  if (modeCode != kFloatWarpModeCode) return 0;
  // Here too the count goes first, as mosaicUsable reads planes[count].
  if (!countUsable(count) || !mosaicUsable(planes, count)) {
    zrLogError(
        "%s: the count is outside 1 to 10, or a plane is missing or smaller than input 0 "
        "(count %d)",
        name, count);
    return 1;
  }
  ZRWarpMergeJob job = floatJob(weightMaps, forwardMaps, sampleMaps, clipX0, clipX1, clipY0, clipY1,
                                count, lut, samplingCode, blocksX, blocksY);
  job.outputWidth = planes[count].width;
  job.outputHeight = planes[count].height;
  job.planes16 = planes;
  job.interleavedInput = 0;
  return launch(name, job, cores);
}

}  // namespace

// Gives the covered and the written rectangle by the same areaOf the run uses, so the two agree.
// blocksX and blocksY must not be 0, as spanOf divides by them. A block that writes nothing has a
// written end before its start.
ZRWarpBlockArea zrWarpFloat16BlockArea(const ZRWarpMergeJob& job, int32_t blockX, int32_t blockY) {
  const Area area = areaOf(job, blockX, blockY);
  return {{area.columns.start, area.rows.start, area.columns.last, area.rows.last}, area.written};
}

// Runs the blocks of one part. It repeats the layout check of launch, so a job handed in directly
// is held to it as well.
void zrWarpFloat16Body(ZRWarpMergeJob& job) {
  if (job.blocksY < 1) return;
  if (job.interleavedInput != 0 && job.samplingCode != kWarpSamplingCodeBilinear) return;
  zrWarpForEachPartBlock(job, [&job](int32_t blockX, int32_t blockY, int32_t) {
    runBlock(job, blockX, blockY, std::make_integer_sequence<int, kWarpMaxInputs16>{});
  });
}

// Returns 1 when the checks refuse the job, with the reason logged, and 0 otherwise. The inputs
// hold three samples per pixel, while the output gets one per site.
int32_t zrWarpFloat16(const ZRPlane16* const* inputs, int32_t inputWidth, const ZRPlane16* output,
                      ZRWarpWeightMaps weightMaps, const ZRTransform3x3* forwardMaps,
                      const ZRTransform3x3* sampleMaps, int32_t clipX0, int32_t clipX1,
                      int32_t clipY0, int32_t clipY1, int32_t count, ZRWarpLut lut, int32_t cores,
                      int32_t modeCode, int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return launchInterleaved("zrWarpFloat16", inputs, inputWidth, output, weightMaps, forwardMaps,
                           sampleMaps, clipX0, clipX1, clipY0, clipY1, count, lut, cores, modeCode,
                           samplingCode, blocksX, blocksY);
}

// Does the same work as zrWarpFloat16; only the name in the log differs.
int32_t zrWarpFloat16Twin(const ZRPlane16* const* inputs, int32_t inputWidth,
                          const ZRPlane16* output, ZRWarpWeightMaps weightMaps,
                          const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                          int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                          int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                          int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return launchInterleaved("zrWarpFloat16Twin", inputs, inputWidth, output, weightMaps, forwardMaps,
                           sampleMaps, clipX0, clipX1, clipY0, clipY1, count, lut, cores, modeCode,
                           samplingCode, blocksX, blocksY);
}

// Takes one array with the inputs first and the output at planes[count], each holding one sample
// per site in the channel pattern that zrWarpFloat16 writes.
int32_t zrWarpFloat16Bayer(const ZRPlane16* planes, ZRWarpWeightMaps weightMaps,
                           const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                           int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                           int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                           int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return launchMosaic("zrWarpFloat16Bayer", planes, weightMaps, forwardMaps, sampleMaps, clipX0,
                      clipX1, clipY0, clipY1, count, lut, cores, modeCode, samplingCode, blocksX,
                      blocksY);
}

// Differs from zrWarpFloat16Bayer only in the name it logs.
int32_t zrWarpFloat16BayerTwin(const ZRPlane16* planes, ZRWarpWeightMaps weightMaps,
                               const ZRTransform3x3* forwardMaps, const ZRTransform3x3* sampleMaps,
                               int32_t clipX0, int32_t clipX1, int32_t clipY0, int32_t clipY1,
                               int32_t count, ZRWarpLut lut, int32_t cores, int32_t modeCode,
                               int32_t samplingCode, int32_t blocksX, int32_t blocksY) {
  return launchMosaic("zrWarpFloat16BayerTwin", planes, weightMaps, forwardMaps, sampleMaps, clipX0,
                      clipX1, clipY0, clipY1, count, lut, cores, modeCode, samplingCode, blocksX,
                      blocksY);
}
