// A plain scalar statement of the warp-and-merge kernel, one pixel and one lane at a time, for the
// tests to hold the vector kernels to. It follows the written rules step by step and shares no
// code with the library's kernel beyond the reciprocal and the conversions of base/.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gray_image.h"
#include "motion/transform.h"

struct ReferenceBlock {
  std::vector<const ZRGrayImage*> inputs;  // All of input 0's size.
  std::vector<const ZRGrayImage*> maps;    // As many as the mode reads, all of map 0's size.
  const ZRTransform3x3* ownTransform;      // The block's transform in layer 0.
  int32_t blocksX;
  int32_t blocksY;
  int32_t blockX;
  int32_t blockY;
  ZRRect rect;
  int mode;  // 0 to 3.
  bool bilinear;
  bool direct;
  const uint8_t* lut;
};

// Writes the block's rectangle of `output` (a view of the output plane).
void referenceWarpBlock(const ReferenceBlock& block, ZRGrayImage& output);
