/*
 * Runs the shared three-pass driver on 16-bit planes, supplying the 16-bit pass bodies and
 * settings taken from whole table entries, while the mask stays 8-bit.
 */
#include "filters/chroma/chroma_filter16.h"

#include "filters/chroma/chroma_driver.h"

namespace chroma {

// This specialisation has to be declared before filterThreePass<uint16_t> is instantiated below.
// Each table runs from class 1 to class 5, because runPasses indexes it with Class - 1.
template <>
struct Kernels<uint16_t> {
  using Kernel = void (*)(ZRChromaFilterJob16*);
  static constexpr Kernel kPass1[] = {zrChromaPass1Class1_16, zrChromaPass1Class2_16,
                                      zrChromaPass1Class3_16, zrChromaPass1Class4_16,
                                      zrChromaPass1Class5_16};
  static constexpr Kernel kPass2[] = {zrChromaPass2Class1_16, zrChromaPass2Class2_16,
                                      zrChromaPass2Class3_16, zrChromaPass2Class4_16,
                                      zrChromaPass2Class5_16};
  static constexpr Kernel kPass3[] = {zrChromaPass3Class1_16, zrChromaPass3Class2_16,
                                      zrChromaPass3Class3_16, zrChromaPass3Class4_16,
                                      zrChromaPass3Class5_16};
};

}  // namespace chroma

void zrChromaFilterThreePass16(const ZRGray16Image* guide, const ZRGray16Image* srcU,
                               const ZRGray16Image* srcV, ZRGray16Image* dstU, ZRGray16Image* dstV,
                               ZRGray16Image* halfU1, ZRGray16Image* halfV1, ZRGray16Image* halfU2,
                               ZRGray16Image* halfV2, const ZRGrayImage* mask, int mode,
                               float strength, int cores) {
  // The planes are listed in the field order of Planes; the name only labels the driver's log
  // lines.
  chroma::filterThreePass<uint16_t>(
      {guide, srcU, srcV, dstU, dstV, halfU1, halfV1, halfU2, halfV2, mask},
      zrChromaSettings16(strength, mode), mode, cores, "zrChromaFilterThreePass16");
}
