#pragma once

#include "base/staged_run.h"

// Runs each stage's chunks one after another from the last, on the calling thread. A later chunk
// then writes before an earlier one reads, so a chunk that writes over bytes another chunk of its
// stage still reads spoils every run, not only those in which threads happen to meet.
inline void zrRunStagedBackwards(const ZRStagedWork& work, int32_t) {
  for (int32_t stage = 0; stage < work.stages; ++stage) {
    for (int32_t chunk = work.chunks[stage] - 1; chunk >= 0; --chunk) {
      work.runChunk(work.work, stage, chunk);
    }
  }
}
