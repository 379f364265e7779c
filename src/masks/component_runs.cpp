/*
 * Opens components and joins them by relinking run lists in place, without allocating. Runs and
 * blobs point at each other, so both tables must stay where they are while in use.
 */
#include "masks/component_runs.h"

#include <algorithm>

int32_t zrNewBlob(int32_t* count, ZRBlob* blobs, int32_t slots, ZRRun* run, ZREmptySlots* empty) {
  int32_t slot = *count;
  if (slot < slots) {
    ++*count;
  } else {
    // The table is full; slots that merges emptied are taken again, and the count stays.
    slot = empty->lowest();
    if (slot < 0) return 1;
    empty->remove(slot);
  }
  ZRBlob& blob = blobs[slot];
  // The new component's box is its single run, which is both head and tail of the list.
  blob = ZRBlob{run->x0, run->x1, run->y, run->y, slot, run->flag, {}, run, run};
  run->blob = &blob;
  run->next = nullptr;
  return 0;
}

void zrMergeBlobs(ZRBlob* from, ZRBlob* into) {
  if (!from || !into || from == into || !from->head) return;
  // Each run moved is visited, so the cost grows with the length of `from`.
  for (ZRRun* run = from->head; run; run = run->next) run->blob = into;
  into->x0 = std::min(into->x0, from->x0);
  into->y0 = std::min(into->y0, from->y0);
  into->x1 = std::max(into->x1, from->x1);
  into->y1 = std::max(into->y1, from->y1);
  into->flag = std::max(into->flag, from->flag);
  into->tail->next = from->head;
  into->tail = from->tail;
  // A null head marks the slot as empty; entering it in the ZREmptySlots is left to the caller.
  from->head = nullptr;
  from->tail = nullptr;
}
