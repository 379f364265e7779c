// A per-frame store of tracking results, kept beside the alignment tables: each record
// holds a frame's block transforms in both directions, its block errors, its planes and whether it
// is still used. Nothing in the library calls these functions; the store is made on first use.
#pragma once

#include <cstdint>

#include "base/gray_image.h"
#include "engine/engine.h"
#include "motion/transform.h"

inline constexpr int32_t kTrackRecordBlocks = 1024;

struct ZRTrackRecord {
  ZRTransform3x3 forward[kTrackRecordBlocks];
  ZRTransform3x3 inverse[kTrackRecordBlocks];
  float errors[kTrackRecordBlocks];
  const ZRGrayImage* luma;  // Set: the record is filled (see zrCollectTrackRecordTransforms).
  const ZRGrayImage* u;
  const ZRGrayImage* v;
  ZRGrayImage* weightMap;
  int32_t counters[2];
  int32_t valid;
  int32_t bounds[4];  // -1 until set.
  int32_t reserved;
};

// The short record of zrCheckSmallMotionRecords: a valid flag and a frame's block errors.
struct ZRSmallMotionRecord {
  int32_t valid;
  float errors[kBlocksPerFrame];
};

// One record per frame handed to alignment, cleared and pointed at the frame's planes and weight
// map; false when the store cannot be made.
bool zrInitTrackRecords(ZRLumenstackEngine* engine);

// Invalidates the valid records whose upper-quartile block error reaches the limit (the median
// over the first count - 1 of them plus 1.2, at most 8 with mode 1, else 5), unless keepAll > 0
// and none is below it.
void zrRejectTrackRecordsByError(ZRTrackRecord* records, int32_t count, int32_t mode,
                                 int32_t keepAll, int32_t gridX, int32_t gridY);

// Copies the gridX x gridY transforms of each valid record (skipping filled ones with skipFilled
// 1), in record order, into the two arrays. Returns the records copied.
int32_t zrCollectTrackRecordTransforms(const ZRTrackRecord* records, int32_t count,
                                       ZRTransform3x3* forward, ZRTransform3x3* inverse,
                                       int32_t skipFilled, int32_t gridX, int32_t gridY);

// With two or more records, invalidates those besides the base (record 0) whose median error
// reaches the median of them all plus 3.2, at most 8. Returns the records that stay valid.
int32_t zrCheckSmallMotionRecords(ZRSmallMotionRecord* records, int32_t count);

// The valid records of the engine's store.
int32_t zrCountValidTrackRecords(const ZRLumenstackEngine* engine);
