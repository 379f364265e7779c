// How the filters that work on pairs of rows share their rows out. Every bound is even, so a part
// always holds whole pairs and no two parts write the same row of a half-size plane. The shares
// tile the rows without overlap; some may be empty, and a negative part gets nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/saturate.h"
#include "base/work_split.h"

// Rounds toward zero to an even number.
constexpr int32_t zrEvenFloor(int32_t value) { return value / 2 * 2; }

// Cuts at trunc(first + size / parts x part) in single precision, rounded down to even. The last
// part ends at `lastEnd`, which callers give as the whole's end or that end made even.
inline ZRSpan zrEvenPairShare(int part, int parts, ZRSpan whole, int32_t lastEnd) {
  if (part < 0 || parts < 1) return {0, 0};
  const ZRSpan share = zrFloatShare(part, parts, whole);
  return {zrEvenFloor(share.first), part == parts - 1 ? lastEnd : zrEvenFloor(share.end)};
}

// Front-loaded shares for a pool whose workers take the parts in order as they become free: the
// four quarters of the parts hold about 60, 24, 9.6 and 6.4 per cent of the rows, so the last
// parts handed out are short and the workers finish close together. Cuts are formed in single
// precision and rounded down to even; the last part ends at `lastEnd`.
inline ZRSpan zrGuidedPairShare(int part, int parts, ZRSpan whole, int32_t lastEnd) {
  if (part < 0 || parts < 1) return {0, 0};
  const auto span = static_cast<float>(whole.size());
  const auto partCount = static_cast<float>(parts);
  const int quarter = parts / 4;
  const int half = parts / 2;
  const int threeQuarters = 3 * parts / 4;
  const float firstDensity = span * 2.4f / partCount;
  const float secondDensity = span * 0.96f / partCount;
  const float thirdDensity = span * 0.384f / partCount;
  const auto cut = [](float at) { return static_cast<float>(zrTruncToInt(at)); };
  const float secondStart =
      cut(static_cast<float>(whole.first) + firstDensity * static_cast<float>(quarter));
  const float thirdStart = cut(secondStart + secondDensity * static_cast<float>(quarter));
  const float fourthStart = cut(thirdStart + thirdDensity * static_cast<float>(quarter));
  const float fourthDensity = 4.0f * (static_cast<float>(whole.end) - fourthStart) / partCount;
  const auto start = [&](int i) {
    float at;
    if (i < quarter) {
      at = static_cast<float>(whole.first) + firstDensity * static_cast<float>(i);
    } else if (i < half) {
      at = secondStart + secondDensity * static_cast<float>(i - quarter);
    } else if (i < threeQuarters) {
      at = thirdStart + thirdDensity * static_cast<float>(i - half);
    } else {
      at = fourthStart + fourthDensity * static_cast<float>(i - threeQuarters);
    }
    return zrEvenFloor(std::min(zrTruncToInt(at), whole.end));
  };
  return {start(part), part == parts - 1 ? lastEnd : start(part + 1)};
}
