/*
 * Keeps the per-frame tables of a burst in step when an entry changes its index, and fits the
 * valid crop to the area that the weight maps cover. The block grids hold kBlocksPerFrame
 * transforms per frame, one frame after another, so an entry's blocks start at kBlocksPerFrame
 * times its index.
 */
#include "engine/aligned_frame_tables.h"

#include <algorithm>
#include <utility>

// Only the shorter side counts: 4000 x 3000 gives 4, 2592 x 1944 gives 2.
int32_t zrWeightMapReduction(int32_t cols, int32_t rows, int32_t, int32_t, int32_t) {
  return std::min(cols, rows) < 2000 ? 2 : 4;
}

void zrClampValidCropToWeightMaps(ZRLumenstackEngine* e) {
  if (!e->warpWeightMaps || !e->warpWeightMaps[0]) return;
  const int32_t f =
      zrWeightMapReduction(e->processingCols, e->processingRows, e->engineVariant, -1, -1);
  const int32_t coveredCols = e->warpWeightMaps[0]->width * f;
  const int32_t coveredRows = e->warpWeightMaps[0]->height * f;
  // x1 and y1 are inclusive. A map 1000 wide at factor 4 covers columns 0 to 3999, so an x1 of
  // 4000 becomes 3999.
  if (coveredCols <= e->validCrop.x1) e->validCrop.x1 = coveredCols - 1;
  if (coveredRows <= e->validCrop.y1) e->validCrop.y1 = coveredRows - 1;
}

// Grids and planes are copied, so `from` keeps its own and those of `to` are lost. The weight maps
// are swapped, which keeps each in the table exactly once.
void zrMoveAlignedFrame(ZRLumenstackEngine* e, int32_t from, int32_t to) {
  if (from == to) return;
  ZRBurstTables& t = e->burst;
  std::copy_n(t.toReferenceGrids.data() + kBlocksPerFrame * from, kBlocksPerFrame,
              t.toReferenceGrids.data() + kBlocksPerFrame * to);
  std::copy_n(t.toFrameGrids.data() + kBlocksPerFrame * from, kBlocksPerFrame,
              t.toFrameGrids.data() + kBlocksPerFrame * to);
  t.warpPlanesY[to] = t.warpPlanesY[from];
  t.warpPlanesU[to] = t.warpPlanesU[from];
  t.warpPlanesV[to] = t.warpPlanesV[from];
  std::swap(e->warpWeightMaps[from], e->warpWeightMaps[to]);
}

// Unlike zrMoveAlignedFrame, this leaves the warp planes alone.
void zrMoveBaseEntries(ZRLumenstackEngine* e, int32_t from, int32_t to) {
  ZRBurstTables& t = e->burst;
  std::copy_n(t.toReferenceGrids.data() + kBlocksPerFrame * from, kBlocksPerFrame,
              t.toReferenceGrids.data() + kBlocksPerFrame * to);
  std::copy_n(t.toFrameGrids.data() + kBlocksPerFrame * from, kBlocksPerFrame,
              t.toFrameGrids.data() + kBlocksPerFrame * to);
  // Swapped, as the frames' maps are: each map has one owner.
  std::swap(e->warpWeightMaps[from], e->warpWeightMaps[to]);
}

// The identity is its own inverse, so both directions get the same value. Each array needs room
// for gridX x gridY entries, such as 192 for 16 x 12.
void zrSetIdentityBlockTransforms(ZRTransform3x3* toReference, ZRTransform3x3* toFrame,
                                  int32_t gridX, int32_t gridY) {
  std::fill_n(toReference, int64_t{gridX} * gridY, kIdentityTransform);
  std::fill_n(toFrame, int64_t{gridX} * gridY, kIdentityTransform);
}
