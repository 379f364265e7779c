// Frame intake: one host frame into the next slot of the frame store, as a dense luma plane of the
// processing crop and dense half-size U and V planes (a quarter for input type 15).
//
// Without copying (allocate 0) the planes are written back into the start of the host's luma and
// chroma buffers, which then hold the slot's pixels until the burst ends. With copying the planes
// go into storage of the slot, allocated on its first use and kept until release. A slot's storage
// stays with it whatever its records point at, so the two kinds of adding may be mixed freely.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "image/yuv_image.h"

// The normal engine's intake of a frame of the engine's layout: luma at frame, chroma at chroma
// (null: after the luma and its extra rows). Returns 0, or 1 when the store is full or a slot
// buffer cannot be allocated; then nothing is stored. Packed input is first rewritten as NV21 in
// the host's buffer.
int32_t zrLumenstack_AddFrameSR(uint8_t* frame, uint8_t* chroma, int32_t allocate,
                                ZRLumenstackEngine* engine);

// The plain engine's intake: whole frames, the same planes. Packed input is rewritten in the
// host's buffer only without copying. Without copying, a planar frame's U and V planes stay where
// the host put them (V after U's rows and their extra rows), their rows closed up.
int32_t zrAddFrameToStore(uint8_t* frame, uint8_t* chroma, int32_t allocate,
                          ZRLumenstackEngine* engine);

// Packs a frame of three planes (strides as zrPackMultiplaneToNV21 takes them) into a buffer of
// the engine and adds it, copied, as NV21. Returns as the intake does.
int32_t zrAddMultiplaneFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                             int32_t yRowStride, int32_t uPixelStride, int32_t uRowStride,
                             int32_t vPixelStride, int32_t vRowStride, ZRLumenstackEngine* engine);

// Whether a frame of the engine's layout at frame and chroma (null: after the luma) may be added:
// false, with one error line that names `function`, when its bytes overlap the planes that a frame
// of the burst under way keeps in place (they hold that frame, no longer the host's), or when a
// chroma given apart overlaps the frame's own luma.
bool zrFrameClearOfKeptPlanes(const ZRLumenstackEngine* engine, uint8_t* frame, uint8_t* chroma,
                              const char* function);

// The crop's luma rows first to last, both included: row r from src + r x srcStride to dst +
// r x width, width bytes.
struct ZRCropCopyJob {
  int32_t first;
  int32_t last;
  uint8_t* dst;
  const uint8_t* src;
  int32_t srcStride;
  int32_t width;
};

// The intake's form of the crop copy: its source already points at the crop's first row and
// column. The form over a ZRCropRowCopyJob (image/chroma_split.h) takes offsets instead; both copy
// with zrCopyRows.
void zrCopyCropRowsBody(const ZRCropCopyJob& job);

// Cuts the job's rows into parts of chunk = (last - first + 1) / parts rows: part i gets first +
// i chunk to first + (i + 1) chunk - 1, and the last part ends at last. A negative part gets rows
// 0 to 0.
void zrCropRowRangeSplit(int part, int parts, bool pooled, ZRCropCopyJob& job);

// The size of each chroma plane of a slot, from the geometry.
ZRGrayImage zrSlotChromaSize(const ZRLumenstackEngine* engine);
