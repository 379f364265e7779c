// Rank selection and descending sorts on plain arrays. The selections never reorder their input.
#pragma once

#include <cstdint>

// The median of count values; an even count of distinct values gives the mean of the middle two,
// ties give the tied value. A count below 1 gives 0. Values at or beyond +-1e8 are never chosen.
float zrMedianFloat(const float* values, int32_t count);

// The value a quarter of the way from the top; one value gives itself, none gives 0.
float zrUpperQuartileFloat(const float* values, int32_t count);

// Sort values[lo..hi] (both included) in descending order; every move of a value moves the index
// entry at the same position too. The order among equal values is that of the partitioning.
void zrSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi);
void zrSortFloatDescending(float* values, int32_t lo, int32_t hi);
