// The darkness class of a scene from one frame's luma.
#pragma once

#include <cstdint>

// 0 (bright) to 10 (very dark): the truncated mean of every 32nd sample of every 32nd row (rows
// width bytes apart) against referenceLevel; each class boundary is a strict "greater than" on
// the ratio. 0, logged, for a null or empty image.
int32_t zrLowLightSceneValue(int32_t referenceLevel, const uint8_t* luma, int32_t width,
                             int32_t height);
