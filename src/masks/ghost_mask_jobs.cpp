#include "masks/ghost_mask_jobs.h"

#include <algorithm>
#include <cstring>

#include "base/item_list.h"
#include "base/profile.h"
#include "base/saturate.h"
#include "base/simd.h"
#include "base/work_split.h"
#include "image/binomial_smoothing.h"
#include "image/box_blur.h"
#include "masks/binary_morphology.h"
#include "masks/connected_components.h"
#include "masks/outside_fill.h"

namespace {

// One frame's planes: its map, and two planes of scratch that the steps hand on to each other.
struct FramePlanes {
  ZRGrayImage* map;
  ZRGrayImage a;
  ZRGrayImage b;
  uint8_t* holeWork;  // The hole filling's tables, over the group's planes: the same for all.
};

// What every step reads. A step runs once for each band of each frame, over rowBands, columnBands
// or smoothBands bands as it needs.
struct Burst {
  const ZRGrayImage* base;
  FramePlanes* frames;
  int32_t count;
  const uint8_t* lut;
  ZRRect area;
  ZRMaskInterior inner;
  int32_t fractionWindow;
  int32_t fractionThreshold;
  int32_t openWindow;
  int32_t rowBands;
  int32_t columnBands;
  int32_t smoothBands;
  int64_t* exceeding;  // Per item of the fraction's count.
  ZRHoleFillLimit* holeLimits;
};

ZRSpan rowBand(const Burst& burst, const ZRGrayImage& img, int32_t band) {
  return zrProportionalShare(band, burst.rowBands, {0, img.height});
}

// Cuts at multiples of 64 columns, so that two bands share at most one cache line a row (none
// when the width is a multiple of 64).
ZRSpan columnBand(const Burst& burst, const ZRGrayImage& img, int32_t band) {
  constexpr int32_t kLine = 64;
  const auto cut = [&](int32_t i) {
    if (i == burst.columnBands) return img.width;
    return static_cast<int32_t>(int64_t{img.width} * i / burst.columnBands / kLine * kLine);
  };
  return {cut(band), cut(band + 1)};
}

// zrFillOutsideRect(img, top, bottom, left, right, value) on the rows of one band only.
void frameRows(ZRGrayImage* img, ZRSpan rows, int32_t top, int32_t bottom, int32_t left,
               int32_t right, uint8_t value) {
  ZRGrayImage band{img->width, rows.size(), img->row(rows.first)};
  zrFillOutsideRect(&band, top - rows.first, bottom - rows.first, left, right, value);
}

// ---- The steps, in their order ----

void frameAndDifference(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.a, band);
  if (rows.empty()) return;
  const ZRMaskInterior& inner = burst.inner;
  // The interior's last row and column are cleared too, so their differences come out as 128.
  frameRows(&planes.a, rows, inner.top, inner.bottom - 1, inner.left, inner.right - 1,
            kDifferenceAgree);
  frameRows(planes.map, rows, inner.top, inner.bottom - 1, inner.left, inner.right - 1, 0);
  zrDifferenceRows(*burst.base, *planes.map, burst.lut, &planes.a, inner.left, inner.right,
                   std::max(rows.first, inner.top), std::min(rows.end, inner.bottom));
}

void smoothDifference(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  if (burst.smoothBands == 1) {
    zrSmooth3x3BinomialBand(&planes.a, &planes.b, &burst.area, 0, 0);
    return;
  }
  ZRSmoothBandJob job{&planes.a, &planes.b, burst.area, 0, 0};
  zrSplitSmoothBands(band, burst.smoothBands, 1, &job);
  if (job.rect.y1 >= job.rect.y0) {
    zrSmooth3x3BinomialBand(job.src, job.dst, &job.rect, job.topInterior, job.bottomInterior);
  }
}

void blurAcrossAndThreshold(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.b, band);
  if (rows.empty()) return;
  const ZRRect& area = burst.area;
  // Outside the region the smoothing writes nothing, and the fraction's blur reads all of it.
  frameRows(&planes.b, rows, area.y0, area.y1 + 1, area.x0, area.x1 + 1, kDifferenceAgree);
  zrBoxBlurRows(&planes.b, &planes.a, burst.fractionWindow, rows.first, rows.last());
  zrThresholdRows(planes.b, planes.map, burst.inner.left, burst.inner.right,
                  std::max(rows.first, burst.inner.top), std::min(rows.end, burst.inner.bottom),
                  kPlainMaskThreshold, kGhostMaskValue);
}

// The samples of row[0, n) above limit (a level from 0 to 254), sixteen at a time: each lane
// counts down from 0 in bytes for up to 255 steps before the bytes are summed.
int64_t countAbove(const uint8_t* row, int32_t n, uint8_t limit) {
  const uint8x16_t limits = vdupq_n_u8(limit);
  int64_t total = 0;
  int32_t x = 0;
  while (x + 16 <= n) {
    const int32_t stop = x + 16 * std::min((n - x) / 16, 255);
    uint8x16_t counts = vdupq_n_u8(0);
    for (; x < stop; x += 16) counts = vsubq_u8(counts, vcgtq_u8(vld1q_u8(row + x), limits));
    const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counts)));
    total += static_cast<int64_t>(vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1));
  }
  for (; x < n; ++x) total += row[x] > limit;
  return total;
}

void blurDownAndCount(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan columns = columnBand(burst, planes.a, band);
  // Neighbouring bands' counts share a cache line, so each is written once, at the end.
  int64_t exceeding = 0;
  const auto store = [&] { burst.exceeding[frame * burst.columnBands + band] = exceeding; };
  if (columns.empty()) return store();
  boxbv(&planes.a, &planes.b, burst.fractionWindow, columns.first, columns.last());
  const ZRRect& area = burst.area;
  const int32_t left = std::max(columns.first, area.x0);
  const int32_t right = std::min(columns.end, area.x1);
  // A blurred value counts when it lies more than the threshold above agreement.
  const int32_t limit = kDifferenceAgree + burst.fractionThreshold;
  if (right <= left || limit >= 255) return store();
  for (int32_t y = area.y0; y < area.y1; ++y) {
    exceeding +=
        limit < 0 ? right - left
                  : countAbove(planes.b.row(y) + left, right - left, static_cast<uint8_t>(limit));
  }
  store();
}

// An erosion's row half, from the map into a.
void erodeRows(const Burst& burst, int32_t frame, int32_t band, int32_t window) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.a, band);
  zrBinaryRowPassInto(ZRBinaryMorph::kErode, planes.map, &planes.a, rows.first, rows.end, window,
                      kGhostMaskValue, &burst.area);
}

void openRows(const Burst& burst, int32_t frame, int32_t band) {
  erodeRows(burst, frame, band, burst.openWindow);
}

// The opening's erosion done, its rows go straight into the closing's dilation.
void openColumnsThenDilateRows(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.a, band);
  zrBinaryColumnPassFrom(ZRBinaryMorph::kErode, &planes.a, planes.map, rows.first, rows.end,
                         burst.openWindow, kGhostMaskValue, &burst.area);
  zrBinaryRowPassInto(ZRBinaryMorph::kDilate, planes.map, &planes.b, rows.first, rows.end,
                      kClosingDilation, kGhostMaskValue, &burst.area);
}

void dilateColumns(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.a, band);
  zrBinaryColumnPassFrom(ZRBinaryMorph::kDilate, &planes.b, planes.map, rows.first, rows.end,
                         kClosingDilation, kGhostMaskValue, &burst.area);
}

void fillHoles(const Burst& burst, int32_t frame, int32_t) {
  FramePlanes& planes = burst.frames[frame];
  zrFillHolesUnlogged(planes.map, kGhostMaskValue, planes.holeWork, nullptr, nullptr,
                      &burst.holeLimits[frame]);
}

void closeRows(const Burst& burst, int32_t frame, int32_t band) {
  erodeRows(burst, frame, band, kClosingErosion);
}

void closeColumnsThenBlurAcross(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan rows = rowBand(burst, planes.a, band);
  zrBinaryColumnPassFrom(ZRBinaryMorph::kErode, &planes.a, planes.map, rows.first, rows.end,
                         kClosingErosion, kGhostMaskValue, &burst.area);
  if (!rows.empty()) zrBoxBlurRows(planes.map, &planes.b, kMapBlurWindow, rows.first, rows.last());
}

void blurMapDown(const Burst& burst, int32_t frame, int32_t band) {
  FramePlanes& planes = burst.frames[frame];
  const ZRSpan columns = columnBand(burst, planes.b, band);
  if (!columns.empty()) boxbv(&planes.b, planes.map, kMapBlurWindow, columns.first, columns.last());
}

// Enough bands for four parts a core across the burst, none thinner than minSize.
int32_t bandsFor(int32_t cores, int32_t count, int32_t size, int32_t minSize) {
  const int32_t wanted = (4 * cores + count - 1) / count;
  return std::clamp(wanted, 1, std::max(size / minSize, 1));
}

}  // namespace

ZRRect zrClippedRegion(const ZRRect& region, const ZRGrayImage& img) {
  return {std::max(region.x0, 0), std::max(region.y0, 0), std::min(region.x1, img.width - 1),
          std::min(region.y1, img.height - 1)};
}

ZRMaskInterior zrMaskInteriorOf(const ZRRect& area) {
  return {std::max(area.x0, 1), std::max(area.y0, 1), area.x1 - 2, area.y1 - 2};
}

int32_t zrFractionBlurWindow(const ZRGrayImage& img) {
  return zrTruncToInt(kFractionBlurShare * static_cast<float>(std::min(img.width, img.height)));
}

void zrDifferenceRows(const ZRGrayImage& base, const ZRGrayImage& frame, const uint8_t* lut,
                      ZRGrayImage* a, int32_t left, int32_t right, int32_t first, int32_t end) {
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* baseRow = base.row(y);
    const uint8_t* frameRow = frame.row(y);
    uint8_t* out = a->row(y);
    for (int32_t x = left; x < right; ++x) out[x] = lut[baseRow[x] * 256 + frameRow[x]];
  }
}

void zrThresholdRows(const ZRGrayImage& smoothed, ZRGrayImage* frame, int32_t left, int32_t right,
                     int32_t first, int32_t end, uint8_t threshold, uint8_t value) {
  const uint8x16_t thresholds = vdupq_n_u8(threshold);
  const uint8x16_t values = vdupq_n_u8(value);
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* in = smoothed.row(y);
    uint8_t* out = frame->row(y);
    int32_t x = left;
    for (; x + 16 <= right; x += 16) {
      vst1q_u8(out + x, vandq_u8(vcgtq_u8(vld1q_u8(in + x), thresholds), values));
    }
    for (; x < right; ++x) out[x] = in[x] > threshold ? value : 0;
  }
}

namespace {

size_t roundedUp(int64_t bytes) { return static_cast<size_t>((bytes + 7) / 8 * 8); }

// Where the pooled maps keep their state in the caller's buffer: first the per-frame records of one
// group of frames, then each frame's two planes. While the holes are filled the planes are free,
// and their bytes hold the hole-filling tables of one frame at a time.
struct ScratchLayout {
  int32_t groupFrames = 0;  // Frames built at once.
  size_t planeStride = 0;
  FramePlanes* planes = nullptr;
  int64_t* exceeding = nullptr;
  ZRHoleFillLimit* holeLimits = nullptr;
  uint8_t* planeArea = nullptr;
};

template <class T>
T* carve(uint8_t*& cursor, int64_t count) {
  T* start = reinterpret_cast<T*>(cursor);
  cursor += roundedUp(static_cast<int64_t>(sizeof(T)) * count);
  return start;
}

// At most as many frames at once as there are cores, and as many as fit in the bytes that one frame
// built alone would use; none when the buffer cannot hold those beside the records.
ScratchLayout layOut(uint8_t* buffer, int64_t bufferSize, int32_t count, int32_t cores, int32_t w,
                     int32_t h, int32_t maxColumnBands) {
  ScratchLayout layout;
  layout.planeStride = roundedUp(2 * int64_t{w} * h);
  const int32_t wanted = std::min(count, cores);
  const int64_t recordBytes =
      int64_t{wanted} * (static_cast<int64_t>(sizeof(FramePlanes) + sizeof(ZRHoleFillLimit)) +
                         8 * int64_t{maxColumnBands}) +
      32;
  uint8_t* cursor = buffer + (8 - reinterpret_cast<uintptr_t>(buffer) % 8) % 8;
  // No more of the buffer than one frame built alone would use, so that the pool costs no memory
  // that the frames in turn would not.
  const int64_t span =
      std::max<int64_t>(static_cast<int64_t>(layout.planeStride), zrHoleFillWorkSize(w, h));
  if (bufferSize - (cursor - buffer) - recordBytes < span) return {};
  layout.groupFrames = static_cast<int32_t>(
      std::min<int64_t>(wanted, span / static_cast<int64_t>(layout.planeStride)));
  layout.planes = carve<FramePlanes>(cursor, layout.groupFrames);
  layout.holeLimits = carve<ZRHoleFillLimit>(cursor, layout.groupFrames);
  layout.exceeding = carve<int64_t>(cursor, int64_t{layout.groupFrames} * maxColumnBands);
  layout.planeArea = cursor;
  return layout;
}

// The steps for the frames of one group, whose planes are laid out already.
void buildGroup(const Burst& burst, int32_t cores, float* fractions) {
  const int32_t count = burst.count;
  zrRunItems<frameAndDifference>(burst, count, burst.rowBands, cores);
  zrRunItems<smoothDifference>(burst, count, burst.smoothBands, cores);
  zrRunItems<blurAcrossAndThreshold>(burst, count, burst.rowBands, cores);
  zrRunItems<blurDownAndCount>(burst, count, burst.columnBands, cores);
  const ZRRect& area = burst.area;
  const int64_t pixels = int64_t{area.x1 - area.x0} * (area.y1 - area.y0);
  for (int32_t i = 0; fractions && i < count; ++i) {
    int64_t total = 0;
    for (int32_t band = 0; band < burst.columnBands; ++band) {
      total += burst.exceeding[i * burst.columnBands + band];
    }
    fractions[i] = static_cast<float>(total) / static_cast<float>(pixels);
  }
  zrRunItems<openRows>(burst, count, burst.rowBands, cores);
  zrRunItems<openColumnsThenDilateRows>(burst, count, burst.rowBands, cores);
  zrRunItems<dilateColumns>(burst, count, burst.rowBands, cores);
  {
    ZRProfileScope timing("fill holes");
    // One frame at a time, for the tables of each may take all of the span.
    for (int32_t i = 0; i < count; ++i) fillHoles(burst, i, 0);
    for (int32_t i = 0; i < count; ++i) zrLogHoleFillLimit(burst.holeLimits[i]);
  }
  zrRunItems<closeRows>(burst, count, burst.rowBands, cores);
  {
    ZRProfileScope timing("Gauss filter");
    zrRunItems<closeColumnsThenBlurAcross>(burst, count, burst.rowBands, cores);
    zrRunItems<blurMapDown>(burst, count, burst.columnBands, cores);
  }
}

}  // namespace

bool zrGhostMasksOnPool(ZRGrayImage* base, ZRGrayImage* const* frames, int32_t count,
                        const uint8_t* lut, const ZRRect* region, uint8_t* buffer,
                        int64_t bufferSize, int32_t fractionThreshold, int32_t openWindow,
                        int32_t cores, float* fractions) {
  const int32_t w = base->width;
  const int32_t h = base->height;
  const ZRRect area = zrClippedRegion(*region, *base);
  const ZRMaskInterior inner = zrMaskInteriorOf(area);
  if (inner.empty() || count < 1) return false;
  // Fewer frames at once give each more bands, so one frame's count bounds them all.
  const ScratchLayout layout =
      layOut(buffer, bufferSize, count, cores, w, h, bandsFor(cores, 1, w, 64));
  if (layout.groupFrames < 1) return false;

  const int32_t rowBands = bandsFor(cores, layout.groupFrames, h, 48);
  const int32_t smoothBands = area.y1 - area.y0 + 1 >= 4 ? rowBands : 1;
  Burst burst{base,
              layout.planes,
              0,
              lut,
              area,
              inner,
              zrFractionBlurWindow(*base),
              fractionThreshold,
              openWindow,
              rowBands,
              bandsFor(cores, layout.groupFrames, w, 64),
              smoothBands,
              layout.exceeding,
              layout.holeLimits};

  // The base frame's border is the same for every frame, and their differences read it.
  zrFillOutsideRect(base, inner.top, inner.bottom - 1, inner.left, inner.right - 1, 0);
  for (int32_t first = 0; first < count; first += layout.groupFrames) {
    burst.count = std::min(layout.groupFrames, count - first);
    for (int32_t i = 0; i < burst.count; ++i) {
      uint8_t* planes = layout.planeArea + layout.planeStride * i;
      layout.planes[i] = {
          frames[first + i], {w, h, planes}, {w, h, planes + int64_t{w} * h}, layout.planeArea};
    }
    buildGroup(burst, cores, fractions ? fractions + first : nullptr);
  }
  return true;
}
