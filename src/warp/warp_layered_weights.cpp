// Layered map weights: map weights read where one more transform layer points. No burst reaches
// this mode.
#include "warp/warp_block_kernel.h"

void zrWarpLayeredWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct) {
  zrRunWarpBlock<kWarpLayeredMapWeights>(job, bilinear, direct, ZRAnyWarpCount{job.count});
}
