// The 16-bit planes' kernels: every count from 1 to 10 and every mode, each with its count built
// in. No burst reaches them.
#include <utility>

#include "warp/warp_block_kernel.h"

namespace {

template <class Count>
void runMode(const ZRWarpBlockJob16& job, int32_t mode, bool bilinear, bool direct, Count count) {
  switch (mode) {
    case kWarpFixedWeights:
      zrRunWarpBlock<kWarpFixedWeights>(job, bilinear, direct, count);
      break;
    case kWarpMapWeights:
      zrRunWarpBlock<kWarpMapWeights>(job, bilinear, direct, count);
      break;
    case kWarpLayeredMapWeights:
      zrRunWarpBlock<kWarpLayeredMapWeights>(job, bilinear, direct, count);
      break;
    default:
      zrRunWarpBlock<kWarpWeightedSum>(job, bilinear, direct, count);
      break;
  }
}

template <int... Counts>
void runCount(const ZRWarpBlockJob16& job, int32_t mode, bool bilinear, bool direct,
              std::integer_sequence<int, Counts...>) {
  static_cast<void>(
      ((job.count == Counts + 1 &&
        (runMode(job, mode, bilinear, direct, ZRFixedWarpCount<Counts + 1>{}), true)) ||
       ...));
}

}  // namespace

void zrWarpMerge16Block(const ZRWarpBlockJob16& job, int32_t mode, bool bilinear, bool direct) {
  runCount(job, mode, bilinear, direct, std::make_integer_sequence<int, kWarpMaxInputs16>{});
}
