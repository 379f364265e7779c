// The per-burst tables of the aligned frames as the steps after the motion fits edit them: the
// weight maps' scale and the crop they cover, a frame's entries moved to another index as frames
// leave, and grids set to the identity. Alignment, motion solving and the small-motion check all
// use them.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "motion/transform.h"

// Limits validCrop to what the weight maps cover at full scale.
void zrClampValidCropToWeightMaps(ZRLumenstackEngine* engine);

// The weight maps' reduction for a frame of cols x rows: 2 below 2000 on the smaller side, else 4.
int32_t zrWeightMapReduction(int32_t cols, int32_t rows, int32_t variant, int32_t windowCols,
                             int32_t windowRows);

// Moves aligned frame `from` to index `to`: its two grid layers and plane records are copied and
// its weight map exchanged with the one at `to`, so that no map is lost or shared.
void zrMoveAlignedFrame(ZRLumenstackEngine* engine, int32_t from, int32_t to);

// Moves the base frame's entries from index `from` to `to` once frames left: its output-geometry
// layer of both grids is copied and its weight-map pointer exchanged.
void zrMoveBaseEntries(ZRLumenstackEngine* engine, int32_t from, int32_t to);

// Every transform of both grids (gridX x gridY blocks) becomes the identity. Nothing in the
// library calls it.
void zrSetIdentityBlockTransforms(ZRTransform3x3* toReference, ZRTransform3x3* toFrame,
                                  int32_t gridX, int32_t gridY);
