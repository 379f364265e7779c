#include "motion/order_statistics.h"

#include <utility>

namespace {

// Walks the values in order and keeps a window (lo, hi) of candidates: a value with more than
// smallerLimit values below it becomes the upper bound, one with more than largerLimit above it the
// lower bound, and the first that is neither is the answer. Nothing is copied or moved.
float rankOfFloats(const float* values, int32_t count, double smallerLimit, double largerLimit) {
  float lo = -100000000.0f;
  float hi = 100000000.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float candidate = values[i];
    if (!(lo < candidate && candidate < hi)) continue;
    int32_t smaller = 0;
    int32_t larger = 0;
    for (int32_t j = 0; j < count; ++j) {
      smaller += values[j] < candidate;
      larger += values[j] > candidate;
    }
    if (smaller > smallerLimit) {
      hi = candidate;
    } else if (larger > largerLimit) {
      lo = candidate;
    } else {
      return candidate;
    }
  }
  return (lo + hi) * 0.5f;
}

double scaledCount(int32_t count, double fraction) {
  return fraction * static_cast<double>(static_cast<float>(count)) - 0.5;
}

template <class Value, class Carry>
void sortDescending(Value* values, Carry carry, int32_t lo, int32_t hi) {
  while (lo < hi) {
    const Value pivot = values[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    while (i <= j) {
      while (values[i] > pivot) ++i;
      while (values[j] < pivot) --j;
      if (i <= j) {
        std::swap(values[i], values[j]);
        carry(i, j);
        ++i;
        --j;
      }
    }
    if (j > lo) sortDescending(values, carry, lo, j);
    lo = i;
  }
}

}  // namespace

float zrMedianFloat(const float* values, int32_t count) {
  const double limit = scaledCount(count, 0.5);
  return rankOfFloats(values, count, limit, limit);
}

float zrUpperQuartileFloat(const float* values, int32_t count) {
  if (count == 1) return values[0];
  return rankOfFloats(values, count, scaledCount(count, 0.75), scaledCount(count, 0.25));
}

void zrSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi) {
  sortDescending(
      values, [indices](int32_t i, int32_t j) { std::swap(indices[i], indices[j]); }, lo, hi);
}

void zrSortFloatDescending(float* values, int32_t lo, int32_t hi) {
  sortDescending(
      values, [](int32_t, int32_t) {}, lo, hi);
}
