/*
 * Fills enclosed zero regions of a mask inside a work area supplied by the caller, and computes
 * how large that area must be. The zero runs of all rows are collected into components first, and
 * only then is the mask written, so filling cannot disturb the labelling. The sizing functions and
 * the filling share one capacity calculation and one table layout; a change to either has to reach
 * both, or the tables would outgrow the work area.
 */
#include "masks/connected_components.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "masks/run_collector.h"

namespace {

constexpr size_t kAlignmentRoom = 16;

// Where the run table starts: after the component table, at a multiple of 8 bytes.
size_t runTableOffset(const ZRComponentCapacity& capacity) {
  // Rounds up to the next multiple of 8, so 52 bytes become 56 and 56 stay 56.
  return (sizeof(ZRBlob) * static_cast<size_t>(capacity.blobs) + 7) / 8 * 8;
}

size_t tableBytes(const ZRComponentCapacity& capacity) {
  return runTableOffset(capacity) + sizeof(ZRRun) * static_cast<size_t>(capacity.runs);
}

// The runs of zero pixels of one row.
void addZeroRuns(ZRRunCollector<ZRRun>& collector, const ZRGrayImage& mask, int32_t y) {
  const uint8_t* row = mask.row(y);
  int32_t x = 0;
  while (x < mask.width) {
    if (row[x] != 0) {
      ++x;
      continue;
    }
    const int32_t start = x;
    while (x < mask.width && row[x] == 0) ++x;
    collector.add(ZRRun{start, x - 1, y, 0, nullptr, nullptr});
  }
}

// Testing the box is enough, because each side of it is reached by some pixel of the component.
bool touchesBorder(const ZRBlob& blob, const ZRGrayImage& mask) {
  return blob.x0 == 0 || blob.y0 == 0 || blob.x1 >= mask.width - 1 || blob.y1 >= mask.height - 1;
}

}  // namespace

int32_t zrConnectedComponentsWorkSize() {
  return static_cast<int32_t>(tableBytes(ZRComponentCapacity{}) + kAlignmentRoom);
}

ZRComponentCapacity zrHoleFillCapacity(int32_t width, int32_t height) {
  // Zero runs of one row are a pixel apart at least, and a row keeps fewer than kComponentRowRuns.
  const int64_t rowRuns = std::min<int64_t>((int64_t{width} + 1) / 2, kComponentRowRuns - 1);
  // At least one run is assumed, even for a height of zero or less. A 5 x 4 mask can have 3 runs
  // per row, hence 12 components and 13 run slots, one being the end marker.
  const int64_t runs = std::max<int64_t>(rowRuns * std::max(height, 0), 1);
  // Every component is opened by a run, so no more slots are ever taken than there are runs.
  return {static_cast<int32_t>(std::min<int64_t>(runs, kComponentBlobs)),
          static_cast<int32_t>(std::min<int64_t>(runs + 1, kComponentRuns))};
}

int32_t zrHoleFillWorkSize(int32_t width, int32_t height) {
  return static_cast<int32_t>(tableBytes(zrHoleFillCapacity(width, height)) + kAlignmentRoom);
}

int32_t zrFillHoles(ZRGrayImage* mask, uint8_t value, void* work, int32_t* maxHoleWidth,
                    int32_t* maxHoleHeight) {
  ZRHoleFillLimit limit = ZRHoleFillLimit::kNone;
  const int32_t filled =
      zrFillHolesUnlogged(mask, value, work, maxHoleWidth, maxHoleHeight, &limit);
  zrLogHoleFillLimit(limit);
  return filled;
}

void zrLogHoleFillLimit(ZRHoleFillLimit limit) {
  if (limit == ZRHoleFillLimit::kRuns) {
    zrLogWarning("zrFillHoles: too many runs; no hole filled");
  } else if (limit == ZRHoleFillLimit::kComponents) {
    zrLogWarning("zrFillHoles: too many regions; those left without a component stay open");
  }
}

int32_t zrFillHolesUnlogged(ZRGrayImage* mask, uint8_t value, void* work, int32_t* maxHoleWidth,
                            int32_t* maxHoleHeight, ZRHoleFillLimit* limit) {
  *limit = ZRHoleFillLimit::kNone;
  if (maxHoleWidth) *maxHoleWidth = -1;
  if (maxHoleHeight) *maxHoleHeight = -1;
  if (!mask || !mask->data || mask->width < 1 || mask->height < 1 || !work) {
    // A mask of height 0 returns quietly, whereas other bad arguments are logged.
    if (!mask || mask->height != 0) zrLogError("zrFillHoles: bad mask or work area");
    return 0;
  }
  auto* base = static_cast<uint8_t*>(work);
  // Skips at most 7 bytes, which kAlignmentRoom covers: a remainder of 3 skips 5, and a remainder
  // of 0 skips none.
  base += (8 - reinterpret_cast<uintptr_t>(base) % 8) % 8;
  const ZRComponentCapacity capacity = zrHoleFillCapacity(mask->width, mask->height);
  auto* blobs = reinterpret_cast<ZRBlob*>(base);
  auto* runs = reinterpret_cast<ZRRun*>(base + runTableOffset(capacity));

  ZRRunCollector<ZRRun> collector(blobs, runs, capacity);
  for (int32_t y = 0; y < mask->height; ++y) {
    addZeroRuns(collector, *mask, y);
    collector.endRow();
  }
  if (collector.runsRefused()) {
    *limit = ZRHoleFillLimit::kRuns;
    return 0;
  }
  if (collector.componentsRefused()) *limit = ZRHoleFillLimit::kComponents;

  // Both quarters are rounded down before multiplying. A 10 x 10 mask allows a box of 4 pixels, so
  // 2 x 2 or 1 x 4 is filled but 3 x 2 is not; a mask under 4 pixels in either direction gets no
  // hole filled.
  const int64_t largestArea = int64_t{mask->width / 4} * (mask->height / 4);
  int32_t filled = 0;
  for (int32_t i = 0; i < collector.count(); ++i) {
    ZRBlob& blob = blobs[i];
    std::fill(std::begin(blob.work), std::end(blob.work), 0);
    if (!blob.head || touchesBorder(blob, *mask)) continue;
    const int32_t width = blob.x1 - blob.x0 + 1;
    const int32_t height = blob.y1 - blob.y0 + 1;
    // The box area is compared, not the pixel count, so a thin diagonal hole can be too large.
    if (int64_t{width} * height > largestArea) continue;
    for (const ZRRun* run = blob.head; run; run = run->next) {
      std::memset(mask->row(run->y) + run->x0, value, static_cast<size_t>(run->x1 - run->x0 + 1));
    }
    ++filled;
    // Width and height are tracked separately and may come from different holes.
    if (maxHoleWidth) *maxHoleWidth = std::max(*maxHoleWidth, width);
    if (maxHoleHeight) *maxHoleHeight = std::max(*maxHoleHeight, height);
  }
  return filled;
}
