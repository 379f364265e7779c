// Map weights: the mode that every burst runs. Short bursts get kernels with the frame count built
// in; longer ones share one kernel that takes it at run time, since the benchmark shows them
// gaining nothing from a constant.
#include <utility>

#include "warp/warp_block_kernel.h"

namespace {

// Ordinary bursts have up to five frames.
constexpr int kFixedCounts = 8;

template <int... Counts>
void runMapWeights(const ZRWarpBlockJob& job, bool bilinear, bool direct,
                   std::integer_sequence<int, Counts...>) {
  const bool ran =
      ((job.count == Counts + 1 &&
        (zrRunWarpBlock<kWarpMapWeights>(job, bilinear, direct, ZRFixedWarpCount<Counts + 1>{}),
         true)) ||
       ...);
  if (!ran) zrRunWarpBlock<kWarpMapWeights>(job, bilinear, direct, ZRAnyWarpCount{job.count});
}

}  // namespace

void zrWarpMapWeightsBlock(const ZRWarpBlockJob& job, bool bilinear, bool direct) {
  runMapWeights(job, bilinear, direct, std::make_integer_sequence<int, kFixedCounts>{});
}
