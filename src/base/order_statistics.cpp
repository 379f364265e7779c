/*
 * Finds medians and quantiles, and sorts, merges and selects in place. The zrMedian, quartile and
 * octile functions leave their input alone: they try values as pivots, count what lies below and
 * above, and narrow an interval until a value fits the rank. The quick-select functions reorder
 * the array instead. Sorting and merging run in descending order and can carry an index array
 * along.
 */
#include "base/order_statistics.h"

#include <type_traits>
#include <utility>

#include "base/simd.h"

namespace {

// How far up the array the wanted value lies: it has more than `belowLimit` smaller values no
// more, and more than `aboveLimit` larger ones no more.
struct Rank {
  // For the median of 5 values both limits are 2, so the value with two on each side fits. For 4
  // values both are 1.5: the second smallest has two larger ones and the third has two smaller
  // ones, so neither fits and the search ends between them.
  double belowLimit;
  double aboveLimit;
};

// Thresholds are taken in double precision from the count as a float, as the rank was always
// defined; it matters only for counts beyond 2^24.
Rank rankAt(double fraction, int32_t count) {
  const double n = static_cast<float>(count);
  return {fraction * n - 0.5, (1.0 - fraction) * n - 0.5};
}

// The search interval starts at these bounds, exclusive. A value at or beyond them is never tried
// as the answer, though the tallies still count it.
template <class T>
struct Bounds {
  static constexpr T kLow = -99999999;
  static constexpr T kHigh = 99999999;
};
template <>
struct Bounds<float> {
  static constexpr float kLow = -100000000.0f;
  static constexpr float kHigh = 100000000.0f;
};
template <>
struct Bounds<double> {
  static constexpr double kLow = -100000000.0;
  static constexpr double kHigh = 100000000.0;
};

struct Tally {
  int32_t smaller;
  int32_t larger;
};

template <class T>
Tally tallyEach(const T* values, int32_t count, T pivot) {
  Tally tally{0, 0};
  for (int32_t i = 0; i < count; ++i) {
    tally.smaller += values[i] < pivot;
    tally.larger += values[i] > pivot;
  }
  return tally;
}

template <class T>
Tally tallyAround(const T* values, int32_t count, T pivot) {
  return tallyEach(values, count, pivot);
}

// Four lanes at a time; the counts are exact, so this changes nothing but the speed.
template <>
Tally tallyAround<float>(const float* values, int32_t count, float pivot) {
  const float32x4_t pivots = vdupq_n_f32(pivot);
  uint32x4_t smaller = vdupq_n_u32(0);
  uint32x4_t larger = vdupq_n_u32(0);
  int32_t i = 0;
  // A true comparison sets all bits of its lane, which is -1 as an integer, so subtracting the
  // mask adds one to that lane's count.
  for (; i + 4 <= count; i += 4) {
    const float32x4_t v = vld1q_f32(values + i);
    smaller = vsubq_u32(smaller, vcltq_f32(v, pivots));
    larger = vsubq_u32(larger, vcgtq_f32(v, pivots));
  }
  uint32_t smallerLanes[4];
  uint32_t largerLanes[4];
  vst1q_u32(smallerLanes, smaller);
  vst1q_u32(largerLanes, larger);
  // The zero to three values that do not fill a vector are counted one by one.
  Tally tally = tallyEach(values + i, count - i, pivot);
  for (int lane = 0; lane < 4; ++lane) {
    tally.smaller += static_cast<int32_t>(smallerLanes[lane]);
    tally.larger += static_cast<int32_t>(largerLanes[lane]);
  }
  return tally;
}

template <class T>
T midpoint(T low, T high) {
  if constexpr (std::is_floating_point_v<T>) {
    return (low + high) * static_cast<T>(0.5);
  } else {
    // Division truncates toward zero: -3 and 0 give -1. Both ends lie within the bounds, so the
    // sum fits 32 bits.
    return static_cast<T>((low + high) / 2);
  }
}

// What to return when no value fits the rank: halfway between the two neighbours, or, if only one
// end of the interval moved, the value at that end.
enum class Fallback { kMidpoint, kExtreme };

template <class T, class Wide = T>
T searchRank(const T* values, int32_t count, Rank rank, Fallback fallback) {
  Wide low = Bounds<Wide>::kLow;
  Wide high = Bounds<Wide>::kHigh;
  bool lowMoved = false;
  bool highMoved = false;
  for (int32_t i = 0; i < count; ++i) {
    const Wide v = values[i];
    // Each trial costs a pass over the whole array, so values already ruled out are skipped. The
    // strict comparison also skips repeats of a value that has become an end.
    if (!(low < v && v < high)) continue;
    const Tally tally = tallyAround(values, count, values[i]);
    // Too many smaller values put v above the wanted rank, so it becomes the new upper end; too
    // many larger ones make it the lower end.
    if (tally.smaller > rank.belowLimit) {
      high = v;
      highMoved = true;
    } else if (tally.larger > rank.aboveLimit) {
      low = v;
      lowMoved = true;
    } else {
      return values[i];
    }
  }
  // A rank beyond the last value would otherwise meet a bound of 1e8 halfway.
  if (fallback == Fallback::kExtreme && lowMoved != highMoved) {
    return static_cast<T>(lowMoved ? low : high);
  }
  return static_cast<T>(midpoint(low, high));
}

template <class T, class Wide = T>
T median(const T* values, int32_t count) {
  if (count < 1) return T{0};
  return searchRank<T, Wide>(values, count, rankAt(0.5, count), Fallback::kMidpoint);
}

float quantile(const float* values, int32_t count, double fraction) {
  // A single value is returned whatever its size, even outside the search bounds. For a count of 0
  // the untouched bounds average to 0.
  if (count == 1) return values[0];
  return searchRank(values, count, rankAt(fraction, count), Fallback::kExtreme);
}

template <class T, class Moved>
void swapAt(T* values, Moved* alongside, int32_t a, int32_t b) {
  std::swap(values[a], values[b]);
  if (alongside) std::swap(alongside[a], alongside[b]);
}

// Hoare's partitioning around the middle value, descending. Sorts the left part by recursion and
// goes on with the right one in the same call; `wanted` stops once the left parts hold that many.
template <class T>
void quicksortDescending(T* values, int32_t* indices, int32_t lo, int32_t hi, int32_t wanted) {
  while (lo < hi) {
    const T pivot = values[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    // Both scans stop at values equal to the pivot, which keeps them inside the range. Equal
    // values may be swapped, so the order of their indices is not kept.
    while (i <= j) {
      while (values[i] > pivot) ++i;
      while (values[j] < pivot) --j;
      if (i <= j) swapAt(values, indices, i++, j--);
    }
    if (j > lo) quicksortDescending(values, indices, lo, j, wanted);
    // Counted from the current lo, not the original one, so the first `wanted` places are right
    // and some places after them may be sorted as well.
    if (j - lo + 1 >= wanted) return;
    lo = i;
  }
}

// Merges the descending runs lo to mid - 1 and mid to hi, hi included. On a tie the right run's
// value goes first. The scratch arrays are written at the same positions as the values, so they
// must reach index hi.
template <class T>
void mergeDescending(T* values, T* scratch, int32_t* indices, int32_t* scratchIndices, int32_t lo,
                     int32_t mid, int32_t hi) {
  int32_t left = lo;
  int32_t right = mid;
  int32_t out = lo;
  const auto take = [&](int32_t& from) {
    scratch[out] = values[from];
    if (indices) scratchIndices[out] = indices[from];
    ++out;
    ++from;
  };
  while (left < mid && right <= hi) take(values[left] > values[right] ? left : right);
  while (left < mid) take(left);
  while (right <= hi) take(right);
  for (int32_t i = lo; i <= hi; ++i) {
    values[i] = scratch[i];
    if (indices) indices[i] = scratchIndices[i];
  }
}

// Selection by median-of-three partitioning, narrowing to the side that holds rank k.
template <class T>
T quickSelect(T* values, int32_t count) {
  if (count < 2) return values[0];
  // The lower median for an even count: of 4 values, k = 1 picks the second smallest.
  const int32_t k = (count - 1) / 2;
  int32_t low = 0;
  int32_t high = count - 1;
  const auto order = [&](int32_t a, int32_t b) {
    if (values[a] > values[b]) std::swap(values[a], values[b]);
  };
  while (high > low + 1) {
    const int32_t middle = low + (high - low) / 2;
    // After these steps the median of the three sits at low + 1 as the pivot, with no larger value
    // at low and no smaller one at high. The scans below have no bounds checks and rely on this to
    // stop.
    std::swap(values[middle], values[low + 1]);
    order(low, high);
    order(low + 1, high);
    order(low, low + 1);
    int32_t i = low + 1;
    int32_t j = high;
    const T pivot = values[low + 1];
    for (;;) {
      do ++i;
      while (values[i] < pivot);
      do --j;
      while (values[j] > pivot);
      if (j < i) break;
      std::swap(values[i], values[j]);
    }
    // Puts the pivot at j, its final sorted place. If j is k, both ends move past each other and
    // the loop stops; otherwise only the side holding k is kept.
    values[low + 1] = values[j];
    values[j] = pivot;
    if (j >= k) high = j - 1;
    if (j <= k) low = i;
  }
  if (high == low + 1) order(low, high);
  return values[k];
}

}  // namespace

float zrMedianFloat(const float* values, int32_t count) { return median(values, count); }
int32_t zrMedianInt(const int32_t* values, int32_t count) { return median(values, count); }
// Searches in int32_t, because neither the bounds nor the sum of two bytes fits a byte: 101 and
// 200 add up to 301 and give 150.
uint8_t zrMedianByte(const uint8_t* values, int32_t count) {
  return median<uint8_t, int32_t>(values, count);
}
double zrMedianDouble(const double* values, int32_t count) { return median(values, count); }

float zrUpperQuartileFloat(const float* values, int32_t count) {
  return quantile(values, count, 0.75);
}
float zrLowerOctileFloat(const float* values, int32_t count) {
  return quantile(values, count, 0.125);
}
float zrUpperOctileFloat(const float* values, int32_t count) {
  return quantile(values, count, 0.875);
}

// Gives the first of equal maxima, and 0 for a count below 2.
int32_t zrArgMaxInt(const int32_t* values, int32_t count) {
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (values[i] > values[best]) best = i;
  }
  return best;
}

void zrSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi) {
  quicksortDescending(values, indices, lo, hi, INT32_MAX);
}
void zrSortFloatDescendingWithIndex(float* values, int32_t* indices, int32_t lo, int32_t hi) {
  quicksortDescending(values, indices, lo, hi, INT32_MAX);
}
void zrSortFloatDescending(float* values, int32_t lo, int32_t hi) {
  quicksortDescending<float>(values, nullptr, lo, hi, INT32_MAX);
}
// Only the first k places from lo are sure to be sorted; the entries after them are no larger but
// may be in any order.
void zrPartialSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi,
                                         int32_t k) {
  quicksortDescending(values, indices, lo, hi, k);
}

void zrMergeIntDescending(int32_t* values, int32_t* scratch, int32_t lo, int32_t mid, int32_t hi) {
  mergeDescending<int32_t>(values, scratch, nullptr, nullptr, lo, mid, hi);
}
void zrMergeIntDescendingWithIndex(int32_t* values, int32_t* scratchValues, int32_t* indices,
                                   int32_t* scratchIndices, int32_t lo, int32_t mid, int32_t hi) {
  mergeDescending(values, scratchValues, indices, scratchIndices, lo, mid, hi);
}

int32_t zrQuickSelectMedianInt(int32_t* values, int32_t count) {
  return quickSelect(values, count);
}
uint8_t zrQuickSelectMedianByte(uint8_t* values, int32_t count) {
  return quickSelect(values, count);
}
