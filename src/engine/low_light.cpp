#include "engine/low_light.h"

#include "base/log.h"

namespace {

constexpr int32_t kSampleStep = 32;

// A ratio above threshold[k] gives class k; none gives the darkest class.
constexpr float kClassThresholds[] = {1.0f, 0.8f,   0.5f,  0.3f,  0.17f,
                                      0.1f, 0.065f, 0.04f, 0.02f, 0.01f};

}  // namespace

int32_t zrLowLightSceneValue(int32_t referenceLevel, const uint8_t* luma, int32_t width,
                             int32_t height) {
  if (!luma || width < 1 || height < 1) {
    zrLogError("ZRLumenstack_GetLowLightSceneValue: no image");
    return 0;
  }
  int64_t sum = 0;
  int64_t count = 0;
  // In 64 bits: the step after the last sample of a size near the largest int passes it.
  for (int64_t y = 0; y < height; y += kSampleStep) {
    const uint8_t* row = luma + y * width;
    for (int64_t x = 0; x < width; x += kSampleStep) sum += row[x];
    count += 1 + (width - 1) / kSampleStep;
  }
  const auto mean = static_cast<int32_t>(sum / count);
  const float ratio = static_cast<float>(mean) / static_cast<float>(referenceLevel);
  int32_t sceneClass = 0;
  for (const float threshold : kClassThresholds) {
    if (ratio > threshold) return sceneClass;
    ++sceneClass;
  }
  return sceneClass;
}
