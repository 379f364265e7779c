// The intake of 10-bit NV21-like frames of 16-bit samples into the plain engine's store. Nothing
// in the library calls it.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// Stores frame s = framesAdded: the 16-bit luma compacted in place, an 8-bit copy of it in the
// slot's storage (v >> 2 for types 17 and 18, whose values sit in the low ten bits; (v + 128) >> 8
// saturated for type 19, whose values sit in the top ten and which are brought down by 6), and the
// chroma split in place into a U plane followed by a V plane (type 17 pairs V first, 18 and 19 U
// first). Returns 0, also when the store is full (then nothing is stored), or 1 (logged) when the
// slot's buffers cannot be had or a burst waits between its phases.
int32_t azrAddFrame_10BIT_NV21(uint16_t* luma, uint16_t* chroma, int32_t type,
                               ZRLumenstackEngine* engine);
