// Row splits for filters that work on pairs of rows: every boundary falls on an even row, so no two
// parts ever write the same 2 x 2 block. Both are single-precision arithmetic, and the last part
// ends at the range's end rounded down to even.
#pragma once

#include <cstdint>

#include "base/work_split.h"

// Rounds toward zero to an even number.
constexpr int32_t zrRoundToEven(int32_t value) { return value / 2 * 2; }

// Equal shares: the part's cuts are trunc(first + size / parts x part) made even.
inline ZRSpan zrEvenRowSplit(int part, int parts, ZRSpan whole) {
  if (part < 0 || parts < 1) return {0, 0};
  const float per = static_cast<float>(whole.size()) / static_cast<float>(parts);
  const auto cut = [&](int i) {
    return zrRoundToEven(
        static_cast<int32_t>(static_cast<float>(whole.first) + per * static_cast<float>(i)));
  };
  return {cut(part), part == parts - 1 ? zrRoundToEven(whole.end) : cut(part + 1)};
}

// Where part `part` starts when the parts fall in four quarters of shrinking width over the indices
// from `origin` to `end`: the quarters hold about 60, 24, 9.6 and 6.4 per cent of `span`, the
// last quarter whatever the first three leave. Each later quarter starts `join` past the cut that
// ends the one before it (1 where a part's end is its last index, inclusive). Single precision
// throughout; the start is truncated, not yet rounded to even.
inline int32_t zrFallingQuarterStart(int part, int parts, int32_t origin, int32_t span, int32_t end,
                                     int32_t join) {
  const float count = static_cast<float>(parts);
  const int32_t quarter = parts / 4;
  const float firstDensity = static_cast<float>(span) * 2.4f / count;
  const float secondDensity = static_cast<float>(span) * 0.96f / count;
  const float thirdDensity = static_cast<float>(span) * 0.384f / count;
  const float q = static_cast<float>(quarter);
  const auto secondStart = static_cast<int32_t>(static_cast<float>(origin) + firstDensity * q);
  const auto thirdStart = static_cast<int32_t>(static_cast<float>(secondStart) + secondDensity * q);
  const auto fourthStart = static_cast<int32_t>(static_cast<float>(thirdStart) + thirdDensity * q);
  const float fourthDensity = static_cast<float>(end - fourthStart) * 4.0f / count;
  const float step = static_cast<float>(join);
  float at;
  if (part < quarter) {
    at = static_cast<float>(origin) + firstDensity * static_cast<float>(part);
  } else if (part < parts / 2) {
    at =
        static_cast<float>(secondStart) + step + secondDensity * static_cast<float>(part - quarter);
  } else if (part < 3 * parts / 4) {
    at =
        static_cast<float>(thirdStart) + step + thirdDensity * static_cast<float>(part - parts / 2);
  } else {
    at = static_cast<float>(fourthStart) + step +
         fourthDensity * static_cast<float>(part - 3 * parts / 4);
  }
  return static_cast<int32_t>(at);
}

// Shrinking shares for a pool whose workers take the parts in order: the four quarters of the parts
// hold about 60, 24, 9.6 and 6.4 per cent of the rows, so the parts handed out last are the short
// ones and the workers finish together.
inline ZRSpan zrGuidedEvenRowSplit(int part, int parts, ZRSpan whole) {
  if (part < 0 || parts < 1) return {0, 0};
  const auto start = [&](int i) {
    return zrRoundToEven(zrFallingQuarterStart(i, parts, whole.first, whole.size(), whole.end, 0));
  };
  return {start(part), part == parts - 1 ? zrRoundToEven(whole.end) : start(part + 1)};
}

// The split of the pool (guided) or of every other path (equal).
inline ZRSpan zrEvenRowSplit(int part, int parts, bool pooled, ZRSpan whole) {
  return pooled ? zrGuidedEvenRowSplit(part, parts, whole) : zrEvenRowSplit(part, parts, whole);
}
