// Ranks, sorts and merges of plain arrays. The rank searches never reorder or copy their input;
// the sorts and the quickselect work in place.
#pragma once

#include <cstdint>

// The value at a rank, found by counting: each value between the bounds found so far is tried, and
// the one with few enough smaller and larger values is the answer. Values at or beyond +-1e8 (the
// integer forms: +-99,999,999) are never tried. When no value qualifies, the search ends on the
// midpoint of its bounds: an even count of distinct values gives the mean of the two middle ones.
// Costs count^2 comparisons at worst, so it suits the few hundred values of a frame's statistics.
float zrMedianFloat(const float* values, int32_t count);     // 0 for an empty array.
int32_t zrMedianInt(const int32_t* values, int32_t count);   // 0 for an empty array.
uint8_t zrMedianByte(const uint8_t* values, int32_t count);  // 0 for an empty array.
double zrMedianDouble(const double* values, int32_t count);  // 0 for an empty array.

// Three quarters, one eighth and seven eighths of the way up. A single value is its own quantile;
// where too few values lie beyond the rank, the smallest or largest value is the answer.
float zrUpperQuartileFloat(const float* values, int32_t count);
float zrLowerOctileFloat(const float* values, int32_t count);
float zrUpperOctileFloat(const float* values, int32_t count);

// The index of the first largest value; 0 for fewer than two values.
int32_t zrArgMaxInt(const int32_t* values, int32_t count);

// Quicksorts into descending order over the inclusive range lo..hi. Each move of a value moves the
// index entry at the same position, so indices[i] tells where values[i] came from. Equal values
// end up in an order that depends on the algorithm alone, the same on every target.
void zrSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi);
void zrSortFloatDescendingWithIndex(float* values, int32_t* indices, int32_t lo, int32_t hi);
void zrSortFloatDescending(float* values, int32_t lo, int32_t hi);

// Sorts just enough that the k largest values of lo..hi come first, in descending order.
void zrPartialSortIntDescendingWithIndex(int32_t* values, int32_t* indices, int32_t lo, int32_t hi,
                                         int32_t k);

// Merges the descending runs lo..mid-1 and mid..hi (inclusive) through the scratch arrays, which
// hold at least hi + 1 entries, back into place. On ties the right run's value goes first.
void zrMergeIntDescending(int32_t* values, int32_t* scratch, int32_t lo, int32_t mid, int32_t hi);
void zrMergeIntDescendingWithIndex(int32_t* values, int32_t* scratchValues, int32_t* indices,
                                   int32_t* scratchIndices, int32_t lo, int32_t mid, int32_t hi);

// The element of rank (count - 1) / 2 from the bottom, found by reordering the array in place.
// Element 0 for fewer than two values; the array must not be empty.
int32_t zrQuickSelectMedianInt(int32_t* values, int32_t count);
uint8_t zrQuickSelectMedianByte(uint8_t* values, int32_t count);
