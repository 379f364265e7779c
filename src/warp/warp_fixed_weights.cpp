// Fixed weights: every input weighs 1 and the last one 5, with no maps. No burst reaches this mode.
#include "warp/warp_block_kernel.h"

void zrWarpFixedWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct) {
  zrRunWarpBlock<kWarpFixedWeights>(job, bilinear, direct, ZRAnyWarpCount{job.count});
}
