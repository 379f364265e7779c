// The last step of phase 2: the merged NV21 picture in the host's output buffer mirrored, rotated
// and converted into the output layout.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// The host's output as phase 2 writes it: luma at outputY in rows of outputRowStride bytes,
// chroma at outputUV or behind outputColStride luma rows.
ZRYUVMultiPlaneImage zrOutputImage(const ZRLumenstackEngine* engine);

// Mirrors (flip non-zero) and rotates (0, 90, 180, 270) the outputCols x outputRows picture at the
// top left of the output, then writes it in the output layout: NV21, or for the planar and packed
// inputs their own layout. Only the picture moves; the bytes beyond it keep their content. After
// 90 or 270 degrees the picture is outputRows wide, with rows outputColStride bytes apart.
// workBuffer holds the picture while it is transformed.
void zrWriteOutputLayout(ZRLumenstackEngine* engine, int32_t flip, int32_t rotation);
