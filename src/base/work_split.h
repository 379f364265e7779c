// The arithmetic that splitters share: which rows (or columns, or blocks) fall to which part.
// Shares are disjoint, cover the whole range and may be empty. A negative part gets nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/saturate.h"

// The indices from `first` up to, but not including, `end`.
struct ZRSpan {
  int32_t first;
  int32_t end;

  int32_t size() const { return end - first; }
  int32_t last() const { return end - 1; }
  bool empty() const { return end <= first; }
  bool operator==(const ZRSpan&) const = default;
};

// `share` indices for each part while they last; the last part takes whatever is left.
inline ZRSpan zrFixedShare(int part, int parts, ZRSpan whole, int32_t share) {
  if (part < 0 || whole.empty()) return {0, 0};
  const auto cut = [&](int i) {
    return static_cast<int32_t>(std::min<int64_t>(whole.first + int64_t{share} * i, whole.end));
  };
  return {cut(part), part == parts - 1 ? whole.end : cut(part + 1)};
}

// size / parts indices for each part, rounded down to a multiple; the last part takes the rest.
inline ZRSpan zrEvenShare(int part, int parts, ZRSpan whole, int32_t multiple = 1) {
  return zrFixedShare(part, parts, whole, whole.size() / parts / multiple * multiple);
}

// Bands over the indices 0 to `last`, of max(last / parts, minPer) + 1 indices each; the late parts
// may come away empty.
inline ZRSpan zrInclusiveShare(int part, int parts, int32_t last, int32_t minPer) {
  return zrFixedShare(part, parts, {0, last + 1}, std::max(last / parts, minPer) + 1);
}

// Cuts at size x part / parts, so that shares differ by one at most.
inline ZRSpan zrProportionalShare(int part, int parts, ZRSpan whole) {
  if (part < 0 || whole.empty()) return {0, 0};
  const auto cut = [&](int i) {
    return whole.first + static_cast<int32_t>(int64_t{whole.size()} * i / parts);
  };
  return {cut(part), cut(part + 1)};
}

// Cuts at trunc(first + span / parts x part) in single precision; the last part ends at `lastEnd`,
// which a job may keep apart from first + span. No cut passes lastEnd.
inline ZRSpan zrFloatShare(int part, int parts, int32_t first, float span, int32_t lastEnd) {
  if (part < 0 || parts < 1) return {0, 0};
  const float per = span / static_cast<float>(parts);
  const auto cut = [&](int i) {
    return std::min(zrTruncToInt(static_cast<float>(first) + per * static_cast<float>(i)), lastEnd);
  };
  return {cut(part), part == parts - 1 ? lastEnd : cut(part + 1)};
}

// The same over a whole range: cuts at trunc(first + size / parts x part), the last part ending at
// the end.
inline ZRSpan zrFloatShare(int part, int parts, ZRSpan whole) {
  if (whole.empty()) return {0, 0};
  return zrFloatShare(part, parts, whole.first, static_cast<float>(whole.size()), whole.end);
}
