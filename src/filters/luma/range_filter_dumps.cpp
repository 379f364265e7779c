/*
 * Stores a vector's lanes in a stack array and hands it to one template that deduces the lane
 * count; a null stream prints nothing and a null name prints as empty text.
 */
#include "filters/luma/range_filter_dumps.h"

namespace {

template <class Lane, int Lanes>
void dumpLanes(const Lane (&lanes)[Lanes], const char* name, FILE* stream) {
  if (!stream) return;
  std::fprintf(stream, "%s = ", name ? name : "");
  // The cast lets one integer format serve both lane widths.
  for (Lane lane : lanes) std::fprintf(stream, "%02d ", static_cast<int>(lane));
  std::fprintf(stream, "\n");
}

}  // namespace

void zrDumpU8x16(uint8x16_t vector, const char* name, FILE* stream) {
  uint8_t lanes[16];
  vst1q_u8(lanes, vector);
  dumpLanes(lanes, name, stream);
}

void zrDumpU8x8(uint8x8_t vector, const char* name, FILE* stream) {
  uint8_t lanes[8];
  vst1_u8(lanes, vector);
  dumpLanes(lanes, name, stream);
}

void zrDumpU16x8(uint16x8_t vector, const char* name, FILE* stream) {
  uint16_t lanes[8];
  vst1q_u16(lanes, vector);
  dumpLanes(lanes, name, stream);
}
