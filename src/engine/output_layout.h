// The last step of phase 2: the merged NV21 picture in the host's output buffer mirrored, rotated
// and converted into the output layout.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// The host's output as phase 2 writes it: luma at outputY in rows of outputRowStride bytes,
// chroma at outputUV or behind outputColStride luma rows (always there for the packed layouts,
// whose luma buffer holds the whole picture).
ZRYUVMultiPlaneImage zrOutputImage(const ZRLumenstackEngine* engine);

// Writes the two dense chroma planes (outputCols / 2 x outputRows / 2 samples) into the output's
// NV21 chroma, whose rows lie outputRowStride bytes apart like the luma rows whatever the
// parities of the width and the stride; the bytes after each row's pairs are set to 128.
void zrWriteOutputChroma(const ZRLumenstackEngine* engine, const ZRGrayImage* planeU,
                         const ZRGrayImage* planeV, const ZRYUVMultiPlaneImage* out);

// Mirrors (flip non-zero) and rotates (0, 90, 180, 270) the outputCols x outputRows picture at the
// top left of the output, then writes it in the output layout: NV21, or for the planar and packed
// inputs their own layout. Only the picture moves; the bytes beyond it keep their content. After
// 90 or 270 degrees the picture is outputRows wide, with rows outputColStride bytes apart.
// workBuffer holds the picture while it is transformed.
void zrWriteOutputLayout(ZRLumenstackEngine* engine, int32_t flip, int32_t rotation);
