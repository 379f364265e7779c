// The 16-bit planes' kernels. Map weights, the mode that the 16-bit launcher selects by default,
// have every count from 1 to 10 built in; the other modes share one kernel per flag pair that
// takes the count at run time, which keeps this uncalled code small. No burst reaches them.
#include <utility>

#include "warp/warp_block_kernel.h"

namespace {

template <int... Counts>
void runMapWeights(const ZRWarpBlockJob16& job, bool bilinear, bool direct,
                   std::integer_sequence<int, Counts...>) {
  static_cast<void>(
      ((job.count == Counts + 1 &&
        (zrRunWarpBlock<kWarpMapWeights>(job, bilinear, direct, ZRFixedWarpCount<Counts + 1>{}),
         true)) ||
       ...));
}

}  // namespace

void zrWarpMerge16Block(const ZRWarpBlockJob16& job, int32_t mode, bool bilinear, bool direct) {
  if (job.count < 1 || job.count > kWarpMaxInputs16) return;
  const ZRAnyWarpCount count{job.count};
  switch (mode) {
    case kWarpMapWeights:
      runMapWeights(job, bilinear, direct, std::make_integer_sequence<int, kWarpMaxInputs16>{});
      break;
    case kWarpFixedWeights:
      zrRunWarpBlock<kWarpFixedWeights>(job, bilinear, direct, count);
      break;
    case kWarpLayeredMapWeights:
      zrRunWarpBlock<kWarpLayeredMapWeights>(job, bilinear, direct, count);
      break;
    default:
      zrRunWarpBlock<kWarpWeightedSum>(job, bilinear, direct, count);
      break;
  }
}
