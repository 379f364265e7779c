// The alignment of phase 1: feature points on the base frame, a 4 x 4 grid of transforms for each
// kept frame, the frames that cannot be trusted or that show ghosts left out, the area that every
// frame covers, the grids composed with the output scale, and the block weight mask.
//
// Layout of the per-burst tables afterwards, with M the frames that take part: entries 0 .. M - 2
// are the aligned frames, M - 1 the base, and plane-table entry M the plane the merge writes. Grid
// layers 0 .. M - 2 belong to the aligned frames; layer M - 1 holds the base's output geometry.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "image/yuv_image.h"

// Aligns the n kept frames of the store, the base in slot baseSlot; out is the host's output.
// Returns M (1 or more), or -1 on a cancel, when the base frame cannot be prepared or when memory
// runs out; the tables are then empty.
int32_t zrAlignFrames(int32_t n, int32_t baseSlot, const ZRYUVMultiPlaneImage* out,
                      ZRLumenstackEngine* engine);

// Loads the base frame into the tracker and finds its feature points (at most 200 one pyramid
// level coarser with coarseFeatures, else 800) into the tracker's saved features. The pyramids go
// into workBuffer unless the tracker has its own. Returns 0, or 1 on failure.
int32_t zrFindReferenceFeatures(const ZRGrayImage* base, ZRTrackerContext* context, int32_t variant,
                                int32_t coarseFeatures, int32_t coarseMode, int32_t cores,
                                uint8_t* workBuffer, int64_t workBufferSize, uint8_t* scratch);

// The pyramid level at which the corners are found, by the width: -1 (full size) up to 2000,
// 0 up to 4000, 1 above. Nothing in the library calls it; zrFindReferenceFeatures has its own
// coarser step.
int32_t zrFeatureDetectionLevel(int32_t width, int32_t height, int32_t variant);

// Plane-table entry alignedFrameCount becomes the base slot's planes, and the entry after it the
// plane that the merge writes: the output (luma at the work image's pointer, chroma in the work
// planes) or the intermediate planes. U and V may be null.
void zrSetBaseAndOutputPlanes(ZRLumenstackEngine* engine, const ZRGrayImage* frameY,
                              const ZRGrayImage* frameU, const ZRGrayImage* frameV,
                              const ZRYUVMultiPlaneImage* out);

// Turns the weight maps, which hold the aligned frames' small images, into per-pixel weights
// (0 used .. 5 left out) against the base, and writes one ghost score per frame. Returns the
// burst's motion level in [1, 8], or 0 when the weights could not be made. The masks' scratch is
// the work buffer beyond the tracker's two pyramids.
float zrComputeGhostMasks(ZRTrackerContext* context, int32_t deghosting, int32_t iso,
                          uint8_t* workBuffer, int64_t workBufferSize, int32_t cores,
                          const ZRGrayImage* planes, ZRGrayImage** weightMaps, int32_t x0,
                          int32_t x1, int32_t y0, int32_t y1, int32_t count, float* scores,
                          int32_t mode, int32_t fractionThreshold, float cap);

// Keeps the frames whose ghost score is not above limit (a not-a-number score stays), compacted
// toward index 0 with their transforms, planes and weight maps; the base's output-geometry layer
// follows them. Sets dropFlags[j] for a dropped frame when given. Returns the frames kept, also
// written to *count.
int32_t zrDropGhostedFrames(ZRLumenstackEngine* engine, int32_t* count, const float* scores,
                            float limit, int32_t* dropFlags);

// The margin update of validCrop for a width x height frame, and scaledWarp = 1 unless both
// margins are within one pixel of 0 and the zoom is exactly 1. Nothing in the library calls it.
void zrApplyMarginsToValidCrop(ZRLumenstackEngine* engine, int32_t width, int32_t height);
