// Drives the exported functions the way a careless host might: the geometry, layout, pads,
// strides, parameters, frame contents and the order of the calls all come from the input.
//
// Every buffer handed to the engine has exactly the size that the public header states, so a read
// or write beyond it is seen. Sizes stay small, so that each input runs in milliseconds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "lumenstack.h"

namespace {

// Takes values from the front of the input; once it is used up, every value is 0.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  int32_t below(int32_t limit) { return byte() % limit; }
  int32_t between(int32_t low, int32_t high) { return low + below(high - low + 1); }
  bool chance() { return byte() & 1; }
  bool empty() const { return offset_ >= size_; }

  void fill(uint8_t* bytes, size_t count) {
    // Few inputs are long enough to fill a frame: the rest repeats what there is.
    for (size_t i = 0; i < count; ++i) bytes[i] = size_ ? data_[(offset_ + i) % size_] : 0;
    offset_ += std::min<size_t>(count / 64, size_ - std::min(size_, offset_));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Host buffers of exact sizes; they live until the engine is gone.
class Buffers {
 public:
  uint8_t* make(size_t bytes, InputReader& input) {
    auto& buffer = owned_.emplace_back(std::make_unique<uint8_t[]>(bytes ? bytes : 1));
    input.fill(buffer.get(), bytes);
    return buffer.get();
  }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> owned_;
};

struct Geometry {
  int32_t frameCount;
  int32_t inputType;
  int32_t cols;
  int32_t rows;
  int32_t padRows;
  int32_t padCols;
  float zoom;
  int32_t outputCols;
  int32_t outputRows;
  int32_t centreX;
  int32_t centreY;
  int32_t region[4];
  int32_t rowStride;
  int32_t colStride;
  int32_t cores;
  int32_t variant;
};

constexpr int32_t kLayouts[] = {1, 8, 9, 10, 11, 12, 13, 15, 16, 14};

Geometry readGeometry(InputReader& input) {
  Geometry g{};
  g.frameCount = input.between(1, 5);
  g.inputType = kLayouts[input.below(std::size(kLayouts))];
  // Mostly even input sizes, as the header asks; an odd one must be refused.
  g.cols = 2 * input.between(1, 48) - (input.below(8) == 0 ? 1 : 0);
  g.rows = 2 * input.between(1, 48) - (input.below(8) == 0 ? 1 : 0);
  g.padRows = input.chance() ? 0 : input.below(5);
  g.padCols = input.chance() ? 0 : input.below(9);
  const float zooms[] = {1.0f, 0.0f, 1.25f, 2.0f, 4.5f, NAN};
  g.zoom = zooms[input.below(std::size(zooms))];
  g.outputCols = input.chance() ? g.cols : input.between(1, 96);
  g.outputRows = input.chance() ? g.rows : input.between(1, 96);
  g.centreX = input.chance() ? 0 : input.below(100);
  g.centreY = input.chance() ? 0 : input.below(100);
  if (input.below(4) == 0) {
    g.region[0] = input.below(64);
    g.region[1] = input.below(64);
    g.region[2] = 129 + input.below(64);
    g.region[3] = 129 + input.below(64);
  }
  const bool strides = input.below(4) == 0;
  g.rowStride = strides ? g.outputCols + input.between(-2, 9) : -1;
  g.colStride = strides ? g.outputRows + input.between(-2, 9) : -1;
  g.cores = input.between(1, 3);
  g.variant = input.below(3) == 0 ? 1 : 0;
  return g;
}

// Bytes of one frame in its single buffer, and the part of it that the chroma takes.
struct FrameSize {
  size_t total;
  size_t luma;
};

FrameSize frameSize(const Geometry& g) {
  const size_t stride = static_cast<size_t>(g.cols + g.padCols);
  const size_t height = static_cast<size_t>(g.rows + g.padRows);
  const size_t luma = stride * height;
  switch (g.inputType) {
    case 1:
      return {luma, luma};
    case 10:
      return {2 * luma, luma};
    case 11:
      return {luma + 2 * (height / 2) * (stride / 2), luma};
    case 12:
    case 13:
      return {2 * luma, 2 * luma};
    default:
      return {luma * 3 / 2, luma};
  }
}

// The output's bytes for the engine's layout, from the sizes and strides it reports.
struct OutputSize {
  size_t luma;
  size_t chroma;
};

OutputSize outputSize(const Geometry& g, ZRLumenstackEngine* engine) {
  const auto width = static_cast<size_t>(ZRLumenstack_GetOuputWidth(engine));
  const auto height = static_cast<size_t>(ZRLumenstack_GetOuputHeight(engine));
  const bool strides = g.variant != 1 && g.rowStride != -1 && g.colStride != -1;
  const size_t s = strides ? static_cast<size_t>(g.rowStride) : width;
  const size_t t = strides ? static_cast<size_t>(g.colStride) : height;
  // Planar output takes the buffers of NV21; packed output needs no chroma buffer.
  if (g.inputType == 12 || g.inputType == 13) return {2 * s * t, 0};
  return {s * t, s * t / 2};
}

void addFrame(const Geometry& g, ZRLumenstackEngine* engine, InputReader& input, Buffers& buffers) {
  const FrameSize size = frameSize(g);
  switch (input.below(4)) {
    case 0:
      ZRLumenstack_AddFrame(buffers.make(size.total, input), engine);
      break;
    case 1:
      ZRLumenstack_AddFrameAndAllocate(buffers.make(size.total, input), engine);
      break;
    case 2: {
      if (size.total == size.luma) {
        // Grey and packed frames have no separate chroma: a second buffer is not used.
        uint8_t* unused = input.chance() ? buffers.make(1, input) : nullptr;
        ZRLumenstack_AddFramePlanar(buffers.make(size.total, input), unused, 0, engine);
      } else if (input.chance()) {
        ZRLumenstack_AddFramePlanar(buffers.make(size.total, input), nullptr, 0, engine);
      } else {
        uint8_t* luma = buffers.make(size.luma, input);
        ZRLumenstack_AddFramePlanar(luma, buffers.make(size.total - size.luma, input), 0, engine);
      }
      break;
    }
    default: {
      // Planes of a 4:2:0 frame, the last row of each no longer than its samples.
      const int32_t cols = g.cols, rows = g.rows;
      const int32_t yRowStride = cols + input.below(5);
      uint8_t* y = buffers.make(size_t(yRowStride) * (rows - 1) + cols, input);
      const int32_t chromaCols = cols / 2, chromaRows = rows / 2;
      const bool interleaved = input.chance();
      const int32_t pixelStride = interleaved ? 2 : 1 + input.below(2);
      const int32_t rowStride = pixelStride * chromaCols + input.below(4);
      if (chromaCols < 1 || chromaRows < 1) {
        ZRLumenstack_AddMultiplaneYUV420Frame(y, y, y, 0, yRowStride, 1, 1, 1, 1, engine);
        break;
      }
      const size_t planeBytes =
          size_t(rowStride) * (chromaRows - 1) + size_t(pixelStride) * (chromaCols - 1) + 1;
      uint8_t* u = buffers.make(planeBytes + (interleaved ? 1 : 0), input);
      uint8_t* v = interleaved ? u + 1 : buffers.make(planeBytes, input);
      if (interleaved && input.chance()) std::swap(u, v);
      ZRLumenstack_AddMultiplaneYUV420Frame(y, u, v, 0, yRowStride, pixelStride, rowStride,
                                            pixelStride, rowStride, engine);
      break;
    }
  }
}

struct Parameters {
  int32_t values[10];
};

Parameters readParameters(InputReader& input) {
  Parameters p{};
  for (int32_t& value : p.values) value = input.between(-2, 12);
  p.values[4] = input.chance() ? 100 * input.below(40) : -1;  // iso
  p.values[9] = input.between(-1, 101);                       // de-ghosting
  return p;
}

void process(ZRLumenstackEngine* engine, InputReader& input) {
  const Parameters p = readParameters(input);
  const float gain = static_cast<float>(input.below(8));
  const int32_t* v = p.values;
  if (input.chance()) {
    ZRLumenstack_Process(v[0], v[1], v[2], v[3], v[4], gain, v[5], v[6], v[7], v[9], engine);
    return;
  }
  float weights[16];
  for (float& weight : weights) weight = static_cast<float>(input.below(4));
  int32_t rects[8];
  for (int32_t& value : rects) value = input.between(-4, 80);
  const float ratio = static_cast<float>(input.below(11)) / 10.0f;
  const int merged =
      ZRLumenstack_Process_phase1(v[9], input.chance() ? weights : nullptr, ratio,
                                  input.chance() ? rects : nullptr, input.below(3), 1.5f, engine);
  expect(merged != 0, "phase 1 merges at least one frame or fails with -1");
  if (input.below(8) != 0) {
    const int rotations[] = {0, 90, 180, 270, 45};
    ZRLumenstack_Process_phase2(v[0], v[1], v[2], v[3], v[4], gain, v[5], v[6], v[7], v[9],
                                input.chance(), rotations[input.below(5)], engine);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  const Geometry g = readGeometry(input);
  ZRLumenstackEngine* engine = nullptr;
  const int initialised = ZRLumenstack_InitializeWithSpecificCores(
      g.frameCount, g.inputType, g.cols, g.rows, g.padRows, g.padCols, g.zoom, g.outputCols,
      g.outputRows, g.centreX, g.centreY, g.region[0], g.region[1], g.region[2], g.region[3],
      g.rowStride, g.colStride, g.cores, -1, g.variant, &engine);
  if (initialised != 0) {
    expect(engine == nullptr, "a failed initialisation leaves no engine");
    return 0;
  }
  expect(g.cols % 2 == 0 && g.rows % 2 == 0, "odd input sizes are refused");
  Buffers buffers;
  const OutputSize output = outputSize(g, engine);
  for (int call = 0; call < 24 && !input.empty(); ++call) {
    switch (input.below(8)) {
      case 0:
      case 1:
        if (input.chance()) {
          // A packed output's chroma buffer is never used: one byte is enough.
          ZRLumenstack_AddOutputBufferPlanes(buffers.make(output.luma, input),
                                             buffers.make(output.chroma ? output.chroma : 1, input),
                                             engine);
        } else {
          ZRLumenstack_AddOutputBuffer(buffers.make(output.luma + output.chroma, input), engine);
        }
        break;
      case 2:
      case 3:
      case 4:
        addFrame(g, engine, input, buffers);
        break;
      case 5:
        process(engine, input);
        break;
      case 6:
        ZRLumenstack_SetBaseFrameIndex(input.between(-1, 5), engine);
        break;
      default:
        ZRLumenstack_CancelRequest(engine);
        break;
    }
  }
  expect(ZRReleaseLumenstack(&engine) == 0 && !engine, "release succeeds and nulls the handle");
  return 0;
}
