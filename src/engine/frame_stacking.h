// Frame stacking: N aligned planes summed sample by sample, each sum mapped through a table of
// 255 N + 1 entries, which averages the frames and applies a tone curve in one step. Only the
// single-call pipeline uses it, with N = 1, to tone-map the planes of one frame.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"

// The argument block of the parallel loop: rows y0 .. y1 of the planes.
struct ZRStackJob {
  const ZRGrayImage* planes;  // N inputs, then the output; every plane has entry 0's pitch.
  const uint8_t* lut;
  ZRRect rows;  // Only y0 and y1 are used: whole rows.
  int32_t count;
};

// Rows rows->y0 .. rows->y1 of the output = lut[sum of the N inputs]. Returns 0; nothing is
// written for y1 < y0.
int32_t zrStackAllFixedsize(const ZRGrayImage* planes, const uint8_t* lut, const ZRRect* rows,
                            int32_t count);

// The parallel body and its splitter.
int32_t zrStackBody(ZRStackJob* job);
void zrSplitStackRows(int32_t part, int32_t parts, int32_t flag, ZRStackJob* job);

// Stacks the whole planes on the worker pool. Nothing in the library calls it.
int32_t zrStackFramesParallel(const ZRGrayImage* planes, const uint8_t* lut, int32_t count,
                              int32_t cores);

// Tone-maps one frame's planes into the engine's working image through 256-entry tables, and
// trades a step of sharpening for a step of noise reduction. The working image must have its
// three planes.
void zrApplyToneLutsToFrame(ZRLumenstackEngine* engine, ZRGrayImage** y, ZRGrayImage** u,
                            ZRGrayImage** v);
