// A host as a camera application would write one: an engine for a burst geometry, the burst's
// frames in one of the input layouts through one of the frame functions, a guarded output buffer,
// and the output read back as planes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumenstack.h"
#include "support/burst_scene.h"
#include "support/planes.h"

enum class FrameCall { kAddFrame, kAddFramePlanar, kAddFrameAndAllocate, kAddMultiplane };

struct HostBurst {
  int32_t type = 8;
  FrameCall call = FrameCall::kAddFrame;
  int32_t padCols = 0;
  int32_t padRows = 0;
  int32_t outputCols = -1;  // -1: the input size.
  int32_t outputRows = -1;
  int32_t rowStride = -1;
  int32_t colStride = -1;
  float zoom = 1.0f;
  int32_t zoomCenter[2] = {0, 0};
  int32_t region[4] = {-1, -1, -1, -1};
  int32_t flip = 0;
  int32_t rotation = 0;
  bool split = false;  // Phase 1 and phase 2 apart.
  int32_t variantFlag = 0;
  int32_t hostBase = -1;
  int32_t cores = 2;
  int32_t noiseReduction = 3;
  int32_t colorNoiseReduction = 3;
  int32_t sharpening = 2;
  int32_t contrastStretching = 0;
  int32_t dynamicRangeBoost = 0;
  int32_t lowIntensityBoost = 0;
  int32_t colorBoost = 0;
  int32_t deghosting = 60;
  std::optional<int32_t> phase2Deghosting;  // Of a split burst: phase 2's own, else deghosting.
  int32_t iso = 400;
  float sharpnessRatio = 0.85f;  // Of the split call's phase 1.
  bool separateChromaOutput = false;
  // Of kAddMultiplane: luma and chroma rows padded, V and U interleaved in one plane, as a
  // camera's image reader hands them over; otherwise tight planes, U and V apart.
  bool interleavedMultiplane = false;
  // Of a split burst: runs on the engine between its two phases.
  std::function<void(ZRLumenstackEngine*)> betweenPhases;
  BurstScene scene;
};

// What a host sees of one burst.
struct HostResult {
  int32_t initResult = 1;
  int32_t processResult = 1;
  int32_t phase1Result = 0;
  int32_t width = 0;  // Of the picture as written (swapped by a quarter turn).
  int32_t height = 0;
  int32_t outputLayout = 8;
  PlanarFrame picture;
  std::vector<uint8_t> lumaBuffer;  // The whole output buffers, to compare runs.
  std::vector<uint8_t> chromaBuffer;
};

// The layout the output takes for an input layout.
inline int32_t outputLayoutOf(int32_t type) {
  return type == 11 || type == 12 || type == 13 ? type : 8;
}

class Host {
 public:
  explicit Host(const HostBurst& burst) : burst_(burst) {}
  ~Host() {
    if (engine_) ZRReleaseLumenstack(&engine_);
  }

  int32_t initialise() {
    const BurstScene& s = burst_.scene;
    const int32_t outCols = burst_.outputCols < 0 ? s.width : burst_.outputCols;
    const int32_t outRows = burst_.outputRows < 0 ? s.height : burst_.outputRows;
    return ZRLumenstack_InitializeWithSpecificCores(
        s.frames, burst_.type, s.width, s.height, burst_.padRows, burst_.padCols, burst_.zoom,
        outCols, outRows, burst_.zoomCenter[0], burst_.zoomCenter[1], burst_.region[0],
        burst_.region[1], burst_.region[2], burst_.region[3], burst_.rowStride, burst_.colStride,
        burst_.cores, -1, burst_.variantFlag, &engine_);
  }

  ZRLumenstackEngine* engine() { return engine_; }

  // Runs one burst into a new output buffer filled with `fill`. `scene` may hold the frames of
  // the burst's scene, drawn once for several runs.
  HostResult run(uint8_t fill, const std::vector<PlanarFrame>* scene = nullptr) {
    HostResult result;
    if (!engine_) {
      result.initResult = initialise();
      if (result.initResult != 0) return result;
    }
    result.initResult = 0;
    const int32_t width = ZRLumenstack_GetOuputWidth(engine_);
    const int32_t height = ZRLumenstack_GetOuputHeight(engine_);
    // The plain engine writes its output with strides of its size, whatever the host gave.
    const bool ownStrides = burst_.variantFlag == 1 || burst_.rowStride < 0 || burst_.colStride < 0;
    const int32_t stride = ownStrides ? width : burst_.rowStride;
    const int32_t rowsBefore = ownStrides ? height : burst_.colStride;
    const int32_t layout = outputLayoutOf(burst_.type);
    const size_t lumaBytes = size_t(stride) * rowsBefore * (layout == 12 || layout == 13 ? 2 : 1);
    const size_t chromaBytes = layout == 12 || layout == 13 ? 0 : size_t(stride) * rowsBefore / 2;
    TestPlane<uint8_t> luma(
        int32_t(burst_.separateChromaOutput ? lumaBytes : lumaBytes + chromaBytes), 1, fill);
    TestPlane<uint8_t> chroma(int32_t(std::max<size_t>(chromaBytes, 1)), 1, fill);
    if (burst_.separateChromaOutput) {
      ZRLumenstack_AddOutputBufferPlanes(luma.data, chroma.data, engine_);
    } else {
      ZRLumenstack_AddOutputBuffer(luma.data, engine_);
    }
    ZRLumenstack_SetBaseFrameIndex(burst_.hostBase, engine_);
    std::vector<LayoutFrame> frames;  // Non-copying intake keeps using them until the end.
    for (int32_t i = 0; i < burst_.scene.frames; ++i) {
      const PlanarFrame planar = scene ? (*scene)[size_t(i)] : burst_.scene.frame(i);
      frames.push_back(toLayout(planar, burst_.type, burst_.padCols, burst_.padRows));
      EXPECT_EQ(addFrame(planar, frames.back()), 0) << "frame " << i;
    }
    if (burst_.split) {
      result.phase1Result = ZRLumenstack_Process_phase1(
          burst_.deghosting, nullptr, burst_.sharpnessRatio, nullptr, 0, 0.0f, engine_);
      if (burst_.betweenPhases) burst_.betweenPhases(engine_);
      result.processResult = ZRLumenstack_Process_phase2(
          burst_.noiseReduction, burst_.colorNoiseReduction, burst_.sharpening,
          burst_.contrastStretching, burst_.iso, 2.0f, burst_.dynamicRangeBoost,
          burst_.lowIntensityBoost, burst_.colorBoost,
          burst_.phase2Deghosting.value_or(burst_.deghosting), burst_.flip, burst_.rotation,
          engine_);
    } else {
      EXPECT_FALSE(burst_.betweenPhases) << "a hook between the phases needs a split burst";
      result.processResult = ZRLumenstack_Process(
          burst_.noiseReduction, burst_.colorNoiseReduction, burst_.sharpening,
          burst_.contrastStretching, burst_.iso, 2.0f, burst_.dynamicRangeBoost,
          burst_.lowIntensityBoost, burst_.colorBoost, burst_.deghosting, engine_);
    }
    const bool quarterTurn = burst_.rotation == 90 || burst_.rotation == 270;
    result.width = quarterTurn ? height : width;
    result.height = quarterTurn ? width : height;
    const int32_t pitch = quarterTurn ? rowsBefore : stride;
    const int32_t rows = quarterTurn ? stride : rowsBefore;
    result.outputLayout = layout;
    result.picture = readOutput(luma.data, burst_.separateChromaOutput ? chroma.data : nullptr,
                                layout, result.width, result.height, pitch, rows);
    result.lumaBuffer = luma.values();
    result.chromaBuffer = chroma.values();
    return result;
  }

 private:
  int32_t addFrame(const PlanarFrame& planar, LayoutFrame& frame) {
    switch (burst_.call) {
      case FrameCall::kAddFrame:
        return ZRLumenstack_AddFrame(frame.luma.data(), engine_);
      case FrameCall::kAddFramePlanar: {
        // Grey and packed frames hold no chroma of their own; a second buffer is left alone.
        const bool noChroma = burst_.type == 1 || burst_.type == 12 || burst_.type == 13;
        uint8_t* chroma = !frame.chroma.empty() ? frame.chroma.data()
                          : noChroma            ? unusedChroma_.data
                                                : nullptr;
        return ZRLumenstack_AddFramePlanar(frame.luma.data(), chroma, 0, engine_);
      }
      case FrameCall::kAddFrameAndAllocate:
        return ZRLumenstack_AddFrameAndAllocate(frame.luma.data(), engine_);
      case FrameCall::kAddMultiplane: {
        if (burst_.interleavedMultiplane) return addInterleavedMultiplane(planar);
        // Tight planes, U and V apart, each row of chroma with its own stride.
        multiplane_.push_back(planar);
        PlanarFrame& p = multiplane_.back();
        return ZRLumenstack_AddMultiplaneYUV420Frame(p.y.data(), p.u.data(), p.v.data(), 0, p.width,
                                                     1, p.width / 2, 1, p.width / 2, engine_);
      }
    }
    return 1;
  }

  int32_t addInterleavedMultiplane(const PlanarFrame& planar) {
    const int32_t w = planar.width, h = planar.height;
    const int32_t stride = w + kMultiplaneRowPad;
    std::vector<uint8_t>& buffer = interleaved_.emplace_back(size_t(stride) * (h + h / 2), 7);
    uint8_t* chroma = buffer.data() + size_t(stride) * h;
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(&planar.y[size_t(y) * w], w, &buffer[size_t(y) * stride]);
    for (int32_t r = 0; r < h / 2; ++r) {
      for (int32_t x = 0; x < w / 2; ++x) {
        chroma[r * stride + 2 * x] = planar.vAt(x, r);
        chroma[r * stride + 2 * x + 1] = planar.uAt(x, r);
      }
    }
    return ZRLumenstack_AddMultiplaneYUV420Frame(buffer.data(), chroma + 1, chroma, 0, stride, 2,
                                                 stride, 2, stride, engine_);
  }

  static constexpr int32_t kMultiplaneRowPad = 12;
  HostBurst burst_;
  ZRLumenstackEngine* engine_ = nullptr;
  std::vector<PlanarFrame> multiplane_;
  std::vector<std::vector<uint8_t>> interleaved_;
  TestPlane<uint8_t> unusedChroma_{1, 1, 0};
};
