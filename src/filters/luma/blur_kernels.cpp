/*
 * Hands out pointers into kernel sets and disc masks that are built once, on first use, and live
 * until the program ends. Tables fills the sizes from a formula, replaces a few small ones with
 * listed taps and renews their sums; the getters map a size to an entry and pass it out through
 * handOut. The kernel pointers are writable and lead into shared storage, so a reversal in
 * threePair shows to each holder of that set.
 */
#include "filters/luma/blur_kernels.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

constexpr int32_t kOutOfRangeTaps = 21;
constexpr int32_t kLargestTaps = kMaxBlurSize;

// Kernel p is a row kernel and p + pairs its column partner. Entries past `taps`, and kernels 4
// and 5 of a two-pair set, stay zero.
struct KernelSet {
  std::array<std::array<int16_t, kLargestTaps>, 6> kernels{};
  int32_t taps = 0;
  int32_t sum = 0;
};

// A tent of `taps` taps: 1, 2, ... up to the middle and back down.
int16_t tent(int32_t taps, int32_t t) { return static_cast<int16_t>(std::min(t + 1, taps - t)); }

void setKernel(KernelSet& set, int index, std::initializer_list<int16_t> taps) {
  std::copy(taps.begin(), taps.end(), set.kernels[index].begin());
}

int32_t sumOf(const KernelSet& set, int index) {
  int32_t sum = 0;
  for (int32_t t = 0; t < set.taps; ++t) sum += set.kernels[index][t];
  return sum;
}

// The normalisation identity: the sum over the pairs (first, first + pairs) of the products of the
// kernel sums.
void normalise(KernelSet& set, int pairs) {
  // Has to run again after taps change, as handOut passes this sum on. Size 4 of set A: 52 x 14 +
  // (-2) x 4 + 0 x 0 = 720.
  set.sum = 0;
  for (int p = 0; p < pairs; ++p) set.sum += sumOf(set, p) * sumOf(set, p + pairs);
}

// A broad tent pair, and, past the smallest sizes, flatter pairs that widen its shoulders.
KernelSet generatedSet(int32_t taps, int pairs, int32_t size) {
  KernelSet set;
  set.taps = taps;
  for (int32_t t = 0; t < taps; ++t) {
    set.kernels[0][t] = static_cast<int16_t>(2 * tent(taps, t));
    set.kernels[pairs][t] = tent(taps, t);
    // Size 6 with two pairs: the tent 1 2 3 3 2 1 sums to 12, so S = 24 x 12 + 6 x 12 = 360.
    if (size > 5) {
      set.kernels[1][t] = 1;
      set.kernels[pairs + 1][t] = tent(taps, t);
    }
    if (pairs == 3 && size > 5) {
      // The alternating taps sum to 0 over an even count and to 1 over an odd one, so this pair
      // adds 0 or `taps` to S.
      set.kernels[2][t] = static_cast<int16_t>(t % 2 == 0 ? 1 : -1);
      set.kernels[5][t] = 1;
    }
  }
  normalise(set, pairs);
  return set;
}

// A 21-tap set whose sum is `sum`: the main pair carries nearly all of it and a flat kernel against
// a unit impulse the rest.
KernelSet outOfRangeSet(int pairs, int32_t sum) {
  KernelSet set;
  set.taps = kOutOfRangeTaps;
  int32_t tentSquare = 0;
  for (int32_t t = 0; t < kOutOfRangeTaps; ++t) tentSquare += tent(kOutOfRangeTaps, t);
  tentSquare *= tentSquare;
  // For 727,635: the tent sums to 121, its square is 14,641, scale is 49 and rest 10,226. The flat
  // kernel gets 486 per tap and its middle tap the remainder of 20 as well, so the division loses
  // nothing.
  const int32_t scale = sum / tentSquare;
  const int32_t rest = sum - scale * tentSquare;
  for (int32_t t = 0; t < kOutOfRangeTaps; ++t) {
    set.kernels[0][t] = static_cast<int16_t>(scale * tent(kOutOfRangeTaps, t));
    set.kernels[pairs][t] = tent(kOutOfRangeTaps, t);
    set.kernels[1][t] = static_cast<int16_t>(rest / kOutOfRangeTaps);
  }
  set.kernels[1][kOutOfRangeTaps / 2] =
      static_cast<int16_t>(rest / kOutOfRangeTaps + rest % kOutOfRangeTaps);
  set.kernels[pairs + 1][kOutOfRangeTaps / 2] = 1;
  normalise(set, pairs);
  return set;
}

struct Tables {
  std::array<KernelSet, 21> twoPair20;  // Entry 0 for sizes out of range.
  std::array<KernelSet, 41> twoPair40;
  std::array<KernelSet, 21> threePairA;
  std::array<KernelSet, 21> threePairB;

  Tables() {
    for (int32_t n = 1; n <= kMaxBlurSize; ++n) {
      twoPair40[n] = generatedSet(std::max(n, 2), 2, n);
      if (n <= 20) {
        twoPair20[n] = generatedSet(std::max(n, 2), 2, n);
        threePairA[n] = generatedSet(std::max(n, 3), 3, n);
        threePairB[n] = generatedSet(std::max(n, 3), 3, n);
      }
    }
    // Sizes 4 and 5 of set A have no third pair.
    for (int32_t n : {4, 5}) {
      threePairA[n].kernels[2] = {};
      normalise(threePairA[n], 3);
    }
    twoPair20[0] = outOfRangeSet(2, 727635);
    threePairA[0] = outOfRangeSet(3, 557591);
    // Follows the ordinary formula for 21 taps, unlike set A's entry 0: S = 29,282 + 2,541 + 21 =
    // 31,844.
    threePairB[0] = generatedSet(kOutOfRangeTaps, 3, kOutOfRangeTaps);

    // The listed taps have to come after the loop, which would overwrite them. Clearing drops the
    // generated taps, since setKernel touches only the kernels it is given. Two negative kernels
    // still make a positive sum, here (-54) x (-18) = 972.
    KernelSet& two3 = twoPair20[3];
    two3.kernels = {};
    setKernel(two3, 0, {-18, -18, -18});
    setKernel(two3, 2, {-6, -6, -6});
    setKernel(two3, 3, {9, -4, -4});
    KernelSet& two4 = twoPair20[4];
    two4.kernels = {};
    setKernel(two4, 0, {-16, -16, -16, -16});
    setKernel(two4, 2, {-4, -4, -4, -4});
    setKernel(two4, 3, {7, -2, -2, -2});
    KernelSet& a4 = threePairA[4];
    a4.kernels = {};
    setKernel(a4, 0, {12, 14, 14, 12});
    setKernel(a4, 1, {-4, 3, 3, -4});
    setKernel(a4, 3, {2, 4, 4, 4});
    setKernel(a4, 4, {7, -1, -1, -1});
    setKernel(a4, 5, {0, 6, -3, -3});
    KernelSet& b4 = threePairB[4];
    b4.kernels = {};
    setKernel(b4, 0, {-7, -12, -12, -7});
    setKernel(b4, 1, {7, -5, -5, 7});
    setKernel(b4, 3, {-3, -5, -2, -3});
    setKernel(b4, 4, {-3, 2, 5, -3});
    setKernel(b4, 5, {5, -3, 3, -2});
    KernelSet& forty3 = twoPair40[3];
    forty3.kernels = {};
    setKernel(forty3, 0, {-8, -9, -8});
    setKernel(forty3, 1, {1, -1, 1});
    setKernel(forty3, 2, {-3, -3, -3});
    setKernel(forty3, 3, {-2, 4, -2});
    for (KernelSet* set : {&two3, &two4, &forty3}) normalise(*set, 2);
    for (KernelSet* set : {&a4, &b4}) normalise(*set, 3);
  }
};

// The local static is initialised once even if threads arrive together. The reference is not const
// because threePair reverses kernels in place.
Tables& tables() {
  static Tables instance;
  return instance;
}

void handOut(KernelSet& set, int pairs, int16_t** const* outputs, int32_t* S) {
  for (int k = 0; k < 2 * pairs; ++k) *outputs[k] = set.kernels[k].data();
  *S = set.sum;
}

void threePair(std::array<KernelSet, 21>& table, int32_t n, int16_t** k1, int16_t** k2,
               int16_t** k3, int16_t** k4, int16_t** k5, int16_t** k6, int32_t* S,
               int32_t reverse) {
  // Sizes 1 to 3 are one set.
  KernelSet& set = table[n >= 1 && n <= 20 ? std::max(n, 3) : 0];
  if (reverse != 0) {
    // The span follows the size asked for: size 2 gets the 3-tap set but reverses only 2 taps,
    // size 30 reverses 21, and sizes of 0 or less reverse none. S does not depend on the order.
    const int32_t span = std::clamp(n, 0, set.taps);
    for (auto& kernel : set.kernels) std::reverse(kernel.begin(), kernel.begin() + span);
  }
  int16_t** const outputs[6] = {k1, k2, k3, k4, k5, k6};
  handOut(set, 3, outputs, S);
}

struct DiscMasks {
  std::array<std::array<uint8_t, kMaxBlurSize * kMaxBlurSize>, kMaxBlurSize + 1> masks{};

  DiscMasks() {
    for (int32_t d = 2; d <= kMaxBlurSize; ++d) {
      const double centre = (d - 1) / 2.0;
      const double radiusSquare = (d / 2.0) * (d / 2.0);
      for (int32_t i = 0; i < d; ++i) {
        for (int32_t j = 0; j < d; ++j) {
          // At d = 4 the centre is 1.5 and the limit 4: a corner lies at 4.5 and gets 0, the cell
          // beside it at 2.5 gets 1. Rows are packed d apart.
          const double distance = (i - centre) * (i - centre) + (j - centre) * (j - centre);
          masks[d][i * d + j] = distance <= radiusSquare ? 1 : 0;
        }
      }
    }
    masks[1] = masks[2];
  }
};

}  // namespace

void zrGetTwoPairKernels20(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                           int32_t* S) {
  int16_t** const outputs[4] = {k1, k2, k3, k4};
  // Sizes 1 and 2 are one set.
  handOut(tables().twoPair20[n >= 1 && n <= 20 ? std::max(n, 2) : 0], 2, outputs, S);
}

void zrGetTwoPairKernels40(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                           int32_t* S) {
  if (n < 1 || n > kMaxBlurSize) return;
  int16_t** const outputs[4] = {k1, k2, k3, k4};
  handOut(tables().twoPair40[std::max(n, 2)], 2, outputs, S);
}

void zrGetThreePairKernelsA(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                            int16_t** k5, int16_t** k6, int32_t* S, int32_t reverse) {
  threePair(tables().threePairA, n, k1, k2, k3, k4, k5, k6, S, reverse);
}

void zrGetThreePairKernelsB(int32_t n, int16_t** k1, int16_t** k2, int16_t** k3, int16_t** k4,
                            int16_t** k5, int16_t** k6, int32_t* S, int32_t reverse) {
  threePair(tables().threePairB, n, k1, k2, k3, k4, k5, k6, S, reverse);
}

// The mask's rows are 21 apart for a diameter out of range and 2 apart for diameter 1, whatever d
// was passed.
void zrGetDiscMask(int32_t d, const uint8_t** mask) {
  static const DiscMasks discs;
  *mask = discs.masks[d >= 1 && d <= kMaxBlurSize ? d : 21].data();
}
