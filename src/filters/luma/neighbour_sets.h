// The sparse neighbourhoods of the range filters: a pixel's neighbour i is (x + dx[i], y + dy[i]).
// Entry 0 is the pixel itself. Every offset reaches at most 15 pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct ZRNeighbourSet {
  std::span<const int32_t> dx;
  std::span<const int32_t> dy;
};

template <size_t Count>
struct ZRNeighbourTable {
  std::array<int32_t, Count> dx;
  std::array<int32_t, Count> dy;
};

// 24 entries within -15..15 in both directions.
extern const ZRNeighbourTable<24> ZRNeighbourOffsets24;
// Column offsets of the same set with two neighbours moved one column inwards, to (-8, -5) and
// (8, 7), so that every column offset of the vector filters is a whole vector or within one. Read
// with the rows of ZRNeighbourOffsets24.
extern const std::array<int32_t, 24> ZRNeighbourOffsets24_10Bit;
// 48 entries: dx within -14..15, dy within -13..15.
extern const ZRNeighbourTable<48> ZRNeighbourOffsets48;

inline constexpr ZRNeighbourSet kNeighbourOffsets24 = {ZRNeighbourOffsets24.dx,
                                                       ZRNeighbourOffsets24.dy};
inline constexpr ZRNeighbourSet kNeighbourOffsets24_10Bit = {ZRNeighbourOffsets24_10Bit,
                                                             ZRNeighbourOffsets24.dy};
inline constexpr ZRNeighbourSet kNeighbourOffsets48 = {ZRNeighbourOffsets48.dx,
                                                       ZRNeighbourOffsets48.dy};

// Mode 2 picks the 48 set, any other mode the 24 set.
inline ZRNeighbourSet zrNeighbourSetForMode(int mode) {
  return mode == 2 ? kNeighbourOffsets48 : kNeighbourOffsets24;
}
