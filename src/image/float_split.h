// The cut that the single-precision splitters share: part i starts at trunc(first + step x i).
#pragma once

#include <cstdint>

#include "base/saturate.h"
#include "base/work_split.h"

// Part `part` of `parts`: from trunc(first + step x part) to trunc(first + step x (part + 1)),
// exclusive, with step = span / parts in single precision; the last part ends at lastEnd. A
// negative part gets nothing.
inline ZRSpan zrFloatCut(int part, int parts, int32_t first, float span, int32_t lastEnd) {
  if (part < 0 || parts < 1) return {0, 0};
  const float step = span / static_cast<float>(parts);
  const auto cut = [&](int i) {
    return zrTruncToInt(static_cast<float>(first) + step * static_cast<float>(i));
  };
  return {cut(part), part == parts - 1 ? lastEnd : cut(part + 1)};
}
