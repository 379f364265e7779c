#include "engine/small_motion.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/order_statistics.h"
#include "engine/aligned_frame_tables.h"

namespace {

constexpr float kSmallMotionPixels = 1.0f;
constexpr float kErrorMargin = 1.2f;

// How far a frame moved: the translation of its first block plus how far its last block moves the
// far corner of the frame.
float frameMotion(const ZRTransform3x3* blocks, int32_t blockCount, int32_t width, int32_t height) {
  const float* first = blocks[0].m;
  const float* last = blocks[blockCount - 1].m;
  const float cornerX = static_cast<float>(width - 1);
  const float cornerY = static_cast<float>(height - 1);
  const float movedX = last[0] * cornerX + last[1] * cornerY + last[2];
  const float movedY = last[3] * cornerX + last[4] * cornerY + last[5];
  return std::fabs(first[2]) + std::fabs(first[5]) + std::fabs(movedX - cornerX) +
         std::fabs(movedY - cornerY);
}

}  // namespace

bool zrCheckIfVerySmallMotion(ZRLumenstackEngine* e, const float* blockErrors, int32_t* count,
                              int32_t keepAllCount, int32_t statisticFlag, int32_t gridX,
                              int32_t gridY) {
  const int32_t total = *count;
  if (total == 0) return true;
  ZRBurstTables& t = e->burst;
  const int32_t blocks = gridX * gridY;
  // Motion is measured out to the far corner of the window, which a zoomed crop does not reach:
  // a turn or scale then counts for more than a shift. A still burst's crop is the base plane.
  const int32_t width = t.warpPlanesY[0].width;
  const int32_t height = t.warpPlanesY[0].height;

  ZRBuffer<uint8_t> moving;
  ZRBuffer<float> motion;
  ZRBuffer<float> statistic;
  if (!moving.tryAllocateZeroed(total) || !statistic.tryAllocate(total) ||
      !motion.tryAllocate(total)) {
    zrLogError("Memory allocation failed: zrCheckIfVerySmallMotion");
    return false;
  }
  for (int32_t k = 0; k < total; ++k) {
    motion[k] = frameMotion(t.toReferenceGrids.data() + blocks * k, blocks, e->cols, e->rows);
  }
  if (zrMedianFloat(motion.data(), total) < kSmallMotionPixels) {
    zrLogVerbose("Small motion detected");
    e->validCrop = {0, width - 1, 0, height - 1};
    zrClampValidCropToWeightMaps(e);
    for (int32_t k = 0; k < total; ++k) {
      if (motion[k] < kSmallMotionPixels) {
        zrSetIdentityBlockTransforms(t.toReferenceGrids.data() + blocks * k,
                                     t.toFrameGrids.data() + blocks * k, gridX, gridY);
      } else {
        moving[k] = 1;
      }
    }
  }

  float smallest = 999.0f;
  for (int32_t k = 0; k < total; ++k) {
    const float* errors = blockErrors + blocks * k;
    statistic[k] =
        statisticFlag == 1 ? zrMedianFloat(errors, blocks) : zrUpperQuartileFloat(errors, blocks);
    smallest = std::min(smallest, statistic[k]);
  }
  float limit = zrMedianFloat(statistic.data(), total) + kErrorMargin;
  limit = statisticFlag == 1 ? std::min(limit + 2.0f, 8.0f) : std::min(limit, 5.0f);
  const bool keepAll = keepAllCount > 0 && limit <= smallest;

  int32_t kept = 0;
  for (int32_t k = 0; k < total; ++k) {
    if (moving[k] || !(statistic[k] < limit || keepAll)) continue;
    zrMoveAlignedFrame(e, k, kept++);
  }
  if (kept != total) zrMoveBaseEntries(e, total, kept);
  *count = kept;
  return true;
}
