#include "engine/frame_intake_10bit.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/profile.h"
#include "image/chroma_split.h"

int32_t azrAddFrame_10BIT_NV21(uint16_t* luma, uint16_t* chroma, int32_t type,
                               ZRLumenstackEngine* e) {
  const ZRProfileScope timer("azrAddFrame_10BIT_NV21");
  if (!zrTakesFrames(e, "azrAddFrame_10BIT_NV21")) return 1;
  const int32_t s = e->framesAdded;
  if (s >= e->totalFrames) return 0;
  const int32_t w = e->cols;
  const int32_t h = e->rows;
  const int32_t pad = e->extraPadCols;
  const ptrdiff_t area = static_cast<ptrdiff_t>(w) * h;
  ZRSlotStorage& storage = e->slotStorage[s];
  // Quiet allocations: the line below names the failure. The V table is made last, so with it all
  // three are there; a refusal between them leaves them to be made again by the next frame.
  if (!storage.y) storage.y = static_cast<uint8_t*>(zrTryMalloc(static_cast<uint64_t>(area)));
  const bool tables = e->frameV10 || (e->frameY10.tryAllocateZeroed(e->totalFrames) &&
                                      e->frameU10.tryAllocateZeroed(e->totalFrames) &&
                                      e->frameV10.tryAllocateZeroed(e->totalFrames));
  if (!storage.y || !tables) {
    zrLogError("Memory allocation failed: azrAddFrame_10BIT_NV21");
    return 1;
  }
  e->ownsFrameBuffers = 1;

  // Rows of w + pad samples become rows of w, through the work buffer.
  if (pad > 0) {
    auto* work = reinterpret_cast<uint16_t*>(e->workBuffer);
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(work + static_cast<ptrdiff_t>(y) * w,
                  luma + static_cast<ptrdiff_t>(y) * (w + pad), 2 * static_cast<size_t>(w));
    }
    std::memcpy(luma, work, 2 * static_cast<size_t>(area));
  }
  for (ptrdiff_t i = 0; i < area; ++i) {
    const uint16_t v = luma[i];
    if (type == 19) {
      storage.y[i] = static_cast<uint8_t>(std::min((v + 128) >> 8, 255));
      luma[i] = static_cast<uint16_t>(v >> 6);
    } else {
      storage.y[i] = static_cast<uint8_t>(v >> 2);
    }
  }
  e->frameY[s] = {w, h, storage.y};
  e->frameY10[s] = {w, h, luma};
  if (type == 19) {
    // The chroma rows keep their pads until the split, so the samples are found row by row.
    for (int32_t row = 0; row < h / 2; ++row) {
      uint16_t* samples = chroma + static_cast<ptrdiff_t>(row) * (w + pad);
      for (int32_t x = 0; x < w; ++x) samples[x] = static_cast<uint16_t>(samples[x] >> 6);
    }
  }

  // The first sample of each pair into one plane, the second into another, then back in place as
  // U followed by V.
  const ptrdiff_t plane = static_cast<ptrdiff_t>(w / 2) * (h / 2);
  auto* first = reinterpret_cast<uint16_t*>(e->workBuffer);
  uint16_t* second = first + plane;
  zrSplitUV16(chroma, second, first, w / 2, h / 2, w + pad);
  const bool vFirst = type == 17;
  std::memcpy(chroma, vFirst ? second : first, 2 * static_cast<size_t>(plane));
  std::memcpy(chroma + plane, vFirst ? first : second, 2 * static_cast<size_t>(plane));
  e->frameU10[s] = {w / 2, h / 2, chroma};
  e->frameV10[s] = {w / 2, h / 2, chroma + plane};
  e->frameU[s] = {0, 0, nullptr};
  e->frameV[s] = {0, 0, nullptr};
  // No host calls this intake, so its planes in place are left out of the check of host buffers.
  storage.hostPlanes[0] = storage.hostPlanes[1] = storage.hostPlanes[2] = {};
  zrCountStoredFrame(e);
  return 0;
}
