// The runs and components that every run-based labelling builds, and the table sizes they live
// in: a component is a list of horizontal runs with its bounding box.
#pragma once

#include <cstdint>

inline constexpr int32_t kComponentBlobs = 50'000;
inline constexpr int32_t kComponentRuns = 200'000;
inline constexpr int32_t kComponentRowRuns = 2'000;

struct ZRBlob;

// One horizontal run, columns x0 .. x1 of row y.
struct ZRRun {
  int32_t x0;
  int32_t x1;
  int32_t y;
  int32_t flag;  // A component's flag becomes 1 when a run with flag 1 joins it.
  ZRBlob* blob;  // Null for a run that belongs to no component.
  ZRRun* next;   // The component's next run; null at its end.
};

// A run of the labelling by value tolerance, with the range of its samples.
struct ZRRangeRun : ZRRun {
  int32_t minimum;
  int32_t maximum;
  int32_t count;
};

// One component. A slot whose head is null is empty: never used, or merged into another.
struct ZRBlob {
  int32_t x0;  // The bounding box, inclusive.
  int32_t x1;
  int32_t y0;
  int32_t y1;
  int32_t index;  // Its slot.
  int32_t flag;
  int32_t work[5];  // Cleared by the final passes; nothing reads them.
  ZRRun* tail;
  ZRRun* head;
};

// Opens a component for `run` in the table of kComponentBlobs slots, `*count` of them in use: the
// next slot while there is one, then the lowest empty slot. Returns 0, or 1 when no slot is free
// (the run then belongs to no component).
int32_t zrNewBlob(int32_t* count, ZRBlob* blobs, ZRRun* run);

// Moves every run of `from` into `into`, whose box and flag grow to cover both; `from` is emptied.
void zrMergeBlobs(ZRBlob* from, ZRBlob* into);
