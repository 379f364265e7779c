// Twelve built-in tone curves: 0 the identity, 1 a gentle shadow and highlight trim, 2 to 11
// S-curves through (128, 128) of rising contrast. Each is 256 non-decreasing entries from 0 to 255.
#pragma once

#include <array>
#include <cstdint>

#include "base/gray_image.h"

inline constexpr int kPresetCurveCount = 12;

extern const std::array<std::array<uint8_t, 256>, kPresetCurveCount> ZRPresetCurves;

// Applies preset curve `index` (0 to 11; others are refused with a log line), first raised to
// `gamma` when that is not 1, by gain on the given number of cores. Planes as for
// zrApplyToneGainNEON.
void zrApplyPresetCurve(ZRGrayImage* y, ZRGrayImage* u, ZRGrayImage* v, int32_t index,
                        int32_t colourBoost, float gamma, int32_t cores);
