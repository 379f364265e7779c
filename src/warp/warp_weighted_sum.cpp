// The weighted sum: every input weighs its own map, sampled bilinearly. No burst reaches this mode.
#include "warp/warp_block_kernel.h"

void zrWarpWeightedSumBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct) {
  zrRunWarpBlock<kWarpWeightedSum>(job, bilinear, direct, ZRAnyWarpCount{job.count});
}
