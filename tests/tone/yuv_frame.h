// Random planar YUV frames for the tone tests.
#pragma once

#include <cstdint>

#include "support/planes.h"
#include "support/random.h"

// Chroma of chromaWidth x chromaHeight and luma `block` times that in each direction, all random.
struct YuvFrame {
  TestPlane<> y, u, v;

  YuvFrame(int chromaWidth, int chromaHeight, int block, uint32_t seed)
      : y(block * chromaWidth, block * chromaHeight),
        u(chromaWidth, chromaHeight),
        v(chromaWidth, chromaHeight) {
    Random random(seed);
    for (auto* plane : {&y, &u, &v}) {
      for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random.between(0, 255));
    }
  }
};
