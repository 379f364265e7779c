// What the frame functions leave in the host's buffers, on each road (in place, copied) and each
// engine (normal, plain), worked out from the header's layout rules alone; that processing writes
// none of those bytes; which buffers the frame functions refuse; and how a host retries a burst
// of frames in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/host.h"
#include "lumenstack.h"
#include "support/intercept.h"
#include "support/random.h"

namespace {

bool isPacked(int32_t type) { return type == 12 || type == 13; }

// The bytes of a buffer of the layout that holds the chroma after the luma, C and R with pads.
size_t bufferBytes(int32_t type, int32_t stride, int32_t bufferRows) {
  const size_t luma = size_t(stride) * bufferRows;
  switch (type) {
    case 1:
      return luma;
    case 10:
    case 12:
    case 13:
      return 2 * luma;
    case 11:
      return luma + 2 * size_t(stride / 2) * (bufferRows / 2);
    default:
      return luma * 3 / 2;
  }
}

struct Crop {
  int32_t x, y, cols, rows;
};

// The frame's samples as the header's layout lines place them: luma (x, y), and U and V of the
// 4:2:0 sample (x, y) (for layout 15 the quarter sample). A packed frame is read through the NV21
// frame it is converted to first, whose chroma pairs come from the second row of each pair.
struct LayoutReader {
  int32_t type, cols, rows, stride, bufferRows;
  const uint8_t* frame;
  const uint8_t* chroma;

  uint8_t luma(int32_t x, int32_t y) const {
    return isPacked(type) ? frame[size_t(2 * stride) * y + 2 * x + (type == 12 ? 0 : 1)]
                          : frame[size_t(stride) * y + x];
  }
  // Byte `second` (0 or 1) of the chroma pair of sample (x, y).
  uint8_t pairByte(int32_t x, int32_t y, int32_t second) const {
    switch (type) {
      case 10:
        return chroma[size_t(stride) * (2 * y) + 2 * x + second];
      case 12:
      case 13: {
        const uint8_t* group = frame + size_t(2 * stride) * (2 * y + 1) + 4 * x;
        // (U, V) at bytes 1 and 3 of Y0 U Y1 V, at 0 and 2 of U Y0 V Y1.
        const int32_t u = type == 12 ? 1 : 0;
        return group[second ? u : u + 2];  // As NV21: V first.
      }
      default:
        return chroma[size_t(stride) * y + 2 * x + second];
    }
  }
  uint8_t u(int32_t x, int32_t y) const {
    if (type == 11) return chroma[size_t(stride / 2) * y + x];
    return pairByte(x, y, type == 9 || type == 10 || type == 16 ? 0 : 1);
  }
  uint8_t v(int32_t x, int32_t y) const {
    if (type == 11) return chroma[size_t(stride / 2) * (bufferRows / 2 + y) + x];
    return pairByte(x, y, type == 9 || type == 10 || type == 16 ? 1 : 0);
  }
};

// The dense NV21 frame of cols x rows that a packed frame becomes.
std::vector<uint8_t> packedAsNv21(const LayoutReader& frame) {
  std::vector<uint8_t> nv21(size_t(frame.cols) * frame.rows * 3 / 2);
  for (int32_t y = 0; y < frame.rows; ++y) {
    for (int32_t x = 0; x < frame.cols; ++x) nv21[size_t(y) * frame.cols + x] = frame.luma(x, y);
  }
  uint8_t* chroma = nv21.data() + size_t(frame.cols) * frame.rows;
  for (int32_t y = 0; y < frame.rows / 2; ++y) {
    for (int32_t x = 0; x < frame.cols / 2; ++x) {
      chroma[size_t(y) * frame.cols + 2 * x] = frame.v(x, y);
      chroma[size_t(y) * frame.cols + 2 * x + 1] = frame.u(x, y);
    }
  }
  return nv21;
}

// What the header says the buffer holds after the call: in place, the crop's dense luma at the
// buffer's start and its U and V planes where the chroma began (the plain engine's planar frame:
// U and V each where it began, rows closed up), a packed frame first rewritten as its dense NV21
// frame; copied, nothing written but a packed frame's NV21 on the normal engine; every other byte
// as it was.
std::vector<uint8_t> expectedBuffer(const std::vector<uint8_t>& original, const LayoutReader& frame,
                                    const Crop& crop, bool inPlace, bool plain) {
  std::vector<uint8_t> expected = original;
  const bool packed = isPacked(frame.type);
  if (packed && (inPlace || !plain)) {
    const std::vector<uint8_t> nv21 = packedAsNv21(frame);
    std::copy(nv21.begin(), nv21.end(), expected.begin());
  }
  if (!inPlace) return expected;
  for (int32_t y = 0; y < crop.rows; ++y) {
    for (int32_t x = 0; x < crop.cols; ++x) {
      expected[size_t(y) * crop.cols + x] = frame.luma(crop.x + x, crop.y + y);
    }
  }
  if (frame.type == 1) return expected;
  const int32_t divisor = frame.type == 15 ? 4 : 2;
  const int32_t cw = crop.cols / divisor, ch = crop.rows / divisor;
  const size_t chromaAt = size_t(frame.stride) * frame.bufferRows;
  const size_t vAt = plain && frame.type == 11
                         ? chromaAt + size_t(frame.stride / 2) * (frame.bufferRows / 2)
                         : chromaAt + size_t(cw) * ch;
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      const int32_t sx = crop.x / divisor + x, sy = crop.y / divisor + y;
      expected[chromaAt + size_t(y) * cw + x] = frame.u(sx, sy);
      expected[vAt + size_t(y) * cw + x] = frame.v(sx, sy);
    }
  }
  return expected;
}

struct BufferCase {
  int32_t type;
  bool plain;
  bool inPlace;
  float zoom;
};

std::string caseName(const BufferCase& c) {
  std::ostringstream name;
  name << "layout " << c.type << (c.plain ? ", plain engine" : ", normal engine")
       << (c.inPlace ? ", in place" : ", copied") << ", zoom " << c.zoom;
  return name.str();
}

// Small frames with odd pads, so that C and R are odd and the chroma starts off any alignment: a
// 38 x 22 frame of layout 12 with pads 3 and 1 is a buffer of 1,886 bytes.
constexpr int32_t kCols = 38, kRows = 22, kPadCols = 3, kPadRows = 1, kBurst = 2;

TEST(FrameBuffers, HoldWhatTheHeaderSaysOnEachRoadAndProcessingWritesNoneOfThem) {
  std::vector<BufferCase> cases;
  for (const int32_t type : {1, 8, 9, 10, 11, 12, 13, 15, 16}) {
    for (const bool plain : {false, true}) {
      for (const bool inPlace : {true, false}) {
        cases.push_back({type, plain, inPlace, 1.0f});
        if (!plain) cases.push_back({type, plain, inPlace, 1.6f});
      }
    }
  }
  const int32_t stride = kCols + kPadCols, bufferRows = kRows + kPadRows;
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(caseName(c));
    // Frames in place close up on a team of two threads; the rest needs no threads at all.
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                  kBurst, c.type, kCols, kRows, kPadRows, kPadCols, c.zoom, kCols, kRows, 0, 0, -1,
                  -1, -1, -1, -1, -1, c.inPlace ? 2 : 1, -1, c.plain ? 1 : 0, &engine),
              0);
    const Crop crop = {engine->cropX, engine->cropY, engine->cropCols, engine->cropRows};
    // Frames in place stay in use until the burst ends.
    std::vector<std::vector<uint8_t>> frames;
    Random random(uint32_t(c.type));
    for (int32_t i = 0; i < kBurst; ++i) {
      std::vector<uint8_t> original(bufferBytes(c.type, stride, bufferRows));
      for (uint8_t& byte : original) byte = uint8_t(random.bits());
      std::vector<uint8_t>& frame = frames.emplace_back(original);
      ASSERT_EQ(c.inPlace ? ZRLumenstack_AddFrame(frame.data(), engine)
                          : ZRLumenstack_AddFrameAndAllocate(frame.data(), engine),
                0);
      const LayoutReader reader = {c.type,
                                   kCols,
                                   kRows,
                                   stride,
                                   bufferRows,
                                   original.data(),
                                   original.data() + size_t(stride) * bufferRows};
      EXPECT_EQ(frame, expectedBuffer(original, reader, crop, c.inPlace, c.plain)) << "frame " << i;
    }
    std::vector<uint8_t> output(size_t(2) * kCols * kRows, 0);
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    const std::vector<std::vector<uint8_t>> added = frames;
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine), 0);
    ZRReleaseLumenstack(&engine);
    EXPECT_EQ(frames, added) << "processing wrote a frame's buffer";
  }
}

// A frame call at offsets into a host's arena of buffers.
struct Attempt {
  FrameCall call;
  ptrdiff_t luma;
  ptrdiff_t chroma = 0;  // Of kAddFramePlanar.
};

struct RefusalCase {
  const char* name;
  int32_t type;
  bool plain;
  std::vector<Attempt> before;  // Taken, each into a buffer filled with its frame first.
  Attempt attempt;
  bool refused;
  bool refill = false;  // The host fills the attempt's buffer with its frame again first.
};

constexpr int32_t kSceneCols = 96, kSceneRows = 64;
constexpr int32_t kStride = kSceneCols + kPadCols, kBufferRows = kSceneRows + kPadRows;
constexpr ptrdiff_t kLumaBytes = ptrdiff_t{kStride} * kBufferRows;
constexpr ptrdiff_t kNv21Bytes = kLumaBytes * 3 / 2;
constexpr ptrdiff_t kNv21Chroma = ptrdiff_t{kStride} * (kBufferRows / 2);
// The plain engine keeps a planar frame's V plane where V began, this far after U, and each plane
// of the scene's frames is this large: the plane ends 32 bytes before the V rows do.
constexpr ptrdiff_t kPlainPlanarV = ptrdiff_t{kStride / 2} * (kBufferRows / 2);
constexpr ptrdiff_t kPlainPlanarPlane = ptrdiff_t{kSceneCols / 2} * (kSceneRows / 2);

// The burst's frames in the case's layout: one luma and chroma buffer each, pads included.
LayoutFrame sceneFrame(int32_t type, int32_t index) {
  BurstScene scene;
  scene.width = kSceneCols, scene.height = kSceneRows, scene.frames = 4;
  return toLayout(scene.frame(index), type, kPadCols, kPadRows);
}

// Picture of the frames added copied, one after another.
std::vector<uint8_t> copiedBurst(int32_t type, bool plain, const std::vector<int32_t>& indices,
                                 float zoom = 1.0f) {
  ZRLumenstackEngine* engine = nullptr;
  EXPECT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                4, type, kSceneCols, kSceneRows, kPadRows, kPadCols, zoom, kSceneCols, kSceneRows,
                0, 0, -1, -1, -1, -1, -1, -1, 1, -1, plain ? 1 : 0, &engine),
            0);
  std::vector<uint8_t> output(size_t(2) * kSceneCols * kSceneRows, 0);
  ZRLumenstack_AddOutputBuffer(output.data(), engine);
  for (const int32_t index : indices) {
    // One buffer: a chroma apart goes after the luma.
    LayoutFrame frame = sceneFrame(type, index);
    frame.luma.insert(frame.luma.end(), frame.chroma.begin(), frame.chroma.end());
    EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(frame.luma.data(), engine), 0);
  }
  EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine), 0);
  ZRReleaseLumenstack(&engine);
  return output;
}

const char* functionOf(FrameCall call) {
  switch (call) {
    case FrameCall::kAddFrame:
      return "ZRLumenstack_AddFrame";
    case FrameCall::kAddFramePlanar:
      return "ZRLumenstack_AddFramePlanar";
    default:
      return "ZRLumenstack_AddFrameAndAllocate";
  }
}

TEST(FrameBuffers, BuffersThatHoldAFrameOfTheBurstOrChromaOverTheLumaAreRefused) {
  const ptrdiff_t packedBytes = 2 * kLumaBytes;
  using enum FrameCall;
  const RefusalCase cases[] = {
      {"the same buffer twice", 8, false, {{kAddFrame, 0}}, {kAddFrame, 0}, true},
      {"the same buffers twice, chroma apart",
       8,
       false,
       {{kAddFramePlanar, 0, 3 * kNv21Bytes}},
       {kAddFramePlanar, 0, 3 * kNv21Bytes},
       true},
      {"the same buffer twice on the plain engine, planar layout",
       11,
       true,
       {{kAddFrame, 0}},
       {kAddFrame, 0},
       true},
      {"a buffer that starts inside one added",
       8,
       false,
       {{kAddFrame, 0}},
       {kAddFrame, kLumaBytes / 2},
       true},
      {"a buffer that runs into one added from before",
       8,
       false,
       {{kAddFrame, 0}},
       {kAddFrame, -kNv21Bytes / 2},
       true},
      {"a copy of a buffer added in place",
       8,
       false,
       {{kAddFrame, 0}},
       {kAddFrameAndAllocate, 0},
       true},
      {"a packed copy of a buffer added in place",
       13,
       false,
       {{kAddFrame, 0}},
       {kAddFrameAndAllocate, kLumaBytes},
       true},
      {"a packed buffer whose last byte is the first of one added",
       12,
       false,
       {{kAddFrame, 0}},
       {kAddFrame, 1 - packedBytes},
       true},
      {"a buffer from the last byte of a planar V plane kept where V began",
       11,
       true,
       {{kAddFrame, 0}},
       {kAddFrame, kLumaBytes + kPlainPlanarV + kPlainPlanarPlane - 1},
       true},
      {"a buffer right after a planar V plane kept where V began",
       11,
       true,
       {{kAddFrame, 0}},
       {kAddFrame, kLumaBytes + kPlainPlanarV + kPlainPlanarPlane},
       false},
      {"chroma equal to the luma", 8, false, {}, {kAddFramePlanar, 0, 0}, true},
      {"chroma starting inside the luma's rows",
       9,
       false,
       {},
       {kAddFramePlanar, 0, kLumaBytes / 2},
       true},
      {"chroma running into the luma from before",
       11,
       true,
       {},
       {kAddFramePlanar, 0, -kNv21Chroma / 2},
       true},
      {"buffers side by side", 8, false, {{kAddFrame, 0}}, {kAddFrame, kNv21Bytes}, false},
      {"chroma ending where the luma starts",
       8,
       false,
       {},
       {kAddFramePlanar, 0, -kNv21Chroma},
       false},
      {"chroma right after the luma", 8, true, {}, {kAddFramePlanar, 0, kLumaBytes}, false},
      {"a buffer copied twice",
       8,
       false,
       {{kAddFrameAndAllocate, 0}},
       {kAddFrameAndAllocate, 0},
       false},
      {"a packed buffer copied twice on the plain engine",
       12,
       true,
       {{kAddFrameAndAllocate, 0}},
       {kAddFrameAndAllocate, 0},
       false},
      {"a packed buffer copied, filled again and copied on the normal engine",
       12,
       false,
       {{kAddFrameAndAllocate, 0}},
       {kAddFrameAndAllocate, 0},
       false,
       true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                  4, c.type, kSceneCols, kSceneRows, kPadRows, kPadCols, 1.0f, kSceneCols,
                  kSceneRows, 0, 0, -1, -1, -1, -1, -1, -1, 1, -1, c.plain ? 1 : 0, &engine),
              0);
    std::vector<uint8_t> output(size_t(2) * kSceneCols * kSceneRows, 0);
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    // Buffers lie in one arena, with room before the first.
    const ptrdiff_t unit = std::max(kNv21Bytes, packedBytes);
    std::vector<uint8_t> arena(size_t(8 * unit), 7);
    uint8_t* base = arena.data() + 2 * unit;
    std::vector<int32_t> taken;
    std::vector<ptrdiff_t> filled;  // Buffers that the host filled, and with which frame.
    std::vector<int32_t> contents;
    // The host fills a buffer that no frame of the burst was added from.
    const auto fill = [&](const Attempt& a, int32_t index) {
      if (std::find(filled.begin(), filled.end(), a.luma) == filled.end()) {
        const LayoutFrame frame = sceneFrame(c.type, index);
        const bool apart = a.call == kAddFramePlanar;
        const size_t lumaPart = apart ? size_t(kLumaBytes) : frame.luma.size();
        std::copy_n(frame.luma.begin(), lumaPart, base + a.luma);
        // The layout's chroma: R / 2 rows of C bytes.
        if (apart) std::copy_n(frame.luma.begin() + kLumaBytes, kNv21Chroma, base + a.chroma);
        filled.push_back(a.luma);
        contents.push_back(index);
      }
      return contents[size_t(std::find(filled.begin(), filled.end(), a.luma) - filled.begin())];
    };
    const auto add = [&](const Attempt& a) {
      switch (a.call) {
        case kAddFrame:
          return ZRLumenstack_AddFrame(base + a.luma, engine);
        case kAddFramePlanar:
          return ZRLumenstack_AddFramePlanar(base + a.luma, base + a.chroma, 0, engine);
        default:
          return ZRLumenstack_AddFrameAndAllocate(base + a.luma, engine);
      }
    };
    for (const Attempt& a : c.before) {
      taken.push_back(fill(a, int32_t(taken.size())));
      ASSERT_EQ(add(a), 0);
    }
    {
      // A buffer refused holds what the calls before left there; one taken is filled first.
      if (c.refill) {
        const auto at = std::find(filled.begin(), filled.end(), c.attempt.luma);
        contents.erase(contents.begin() + (at - filled.begin()));
        filled.erase(at);
      }
      const int32_t content = c.refused ? -1 : fill(c.attempt, int32_t(taken.size()));
      const std::vector<uint8_t> host(arena.begin(), arena.end());  // Before the call.
      const LogCapture log;
      const int32_t result = add(c.attempt);
      if (c.refused) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(log.errorCount(), 1) << errorLines(log);
        EXPECT_TRUE(log.contains(functionOf(c.attempt.call))) << errorLines(log);
        EXPECT_EQ(engine->framesAdded, int32_t(taken.size())) << "nothing is stored";
        EXPECT_EQ(arena, host) << "the refused call wrote the host's bytes";
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(log.errorCount(), 0) << errorLines(log);
        taken.push_back(content);
      }
    }
    // The next frame, from a buffer of its own, is taken.
    LayoutFrame next = sceneFrame(c.type, 3);
    EXPECT_EQ(ZRLumenstack_AddFrame(next.luma.data(), engine), 0);
    taken.push_back(3);
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine), 0);
    ZRReleaseLumenstack(&engine);
    EXPECT_EQ(output, copiedBurst(c.type, c.plain, taken)) << "the picture of the frames taken";
  }
}

// The header's way to retry: a buffer added in place holds the frame's planes once the call
// returns, so after a failed burst the host fills its buffers with the frames again and adds them.
TEST(FrameBuffers, RetryWithTheBuffersFilledAgainGivesTheCopiedFramesPicture) {
  struct Case {
    int32_t type;
    bool plain;
    float zoom;
    bool cancel;  // Else phase 2 finds no output buffer.
    // The retry copies every frame from the first buffer, filled with each in turn: no slot may
    // still count that buffer as one kept in place by the failed burst.
    bool copiedFromOneBuffer = false;
  };
  const Case cases[] = {
      {8, false, 1.0f, false}, {8, false, 1.3f, true},  {12, false, 1.3f, false},
      {11, true, 1.0f, true},  {16, true, 1.0f, false}, {8, false, 1.0f, false, true},
  };
  const std::vector<int32_t> indices = {0, 1, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.type << (c.plain ? ", plain" : ", normal")
                                    << ", zoom " << c.zoom << (c.cancel ? ", cancel" : "")
                                    << (c.copiedFromOneBuffer ? ", copied from one buffer" : ""));
    ZRLumenstackEngine* engine = nullptr;
    ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                  4, c.type, kSceneCols, kSceneRows, kPadRows, kPadCols, c.zoom, kSceneCols,
                  kSceneRows, 0, 0, -1, -1, -1, -1, -1, -1, 1, -1, c.plain ? 1 : 0, &engine),
              0);
    std::vector<LayoutFrame> frames;
    for (const int32_t index : indices) frames.push_back(sceneFrame(c.type, index));
    std::vector<LayoutFrame> buffers = frames;
    const auto addAll = [&] {
      for (LayoutFrame& buffer : buffers) {
        uint8_t* chroma = buffer.chroma.empty() ? nullptr : buffer.chroma.data();
        EXPECT_EQ(ZRLumenstack_AddFramePlanar(buffer.luma.data(), chroma, 0, engine), 0);
      }
    };
    std::vector<uint8_t> output(size_t(2) * kSceneCols * kSceneRows, 0);
    addAll();
    ASSERT_GE(ZRLumenstack_Process_phase1(60, nullptr, 0.85f, nullptr, 0, 0.0f, engine), 1);
    if (c.cancel) {
      ZRLumenstack_AddOutputBuffer(output.data(), engine);
      ZRLumenstack_CancelRequest(engine);
    } else {
      ZRLumenstack_AddOutputBuffer(nullptr, engine);
    }
    {
      const LogCapture quiet;
      ASSERT_EQ(ZRLumenstack_Process_phase2(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, 0, 0, engine), 1);
    }
    EXPECT_NE(buffers[0].luma, frames[0].luma) << "the buffer holds the frame's planes instead";
    buffers = frames;
    if (c.copiedFromOneBuffer) {
      for (const LayoutFrame& frame : frames) {
        std::copy(frame.luma.begin(), frame.luma.end(), buffers[0].luma.begin());
        EXPECT_EQ(ZRLumenstack_AddFrameAndAllocate(buffers[0].luma.data(), engine), 0);
      }
    } else {
      addAll();
    }
    ZRLumenstack_AddOutputBuffer(output.data(), engine);
    EXPECT_EQ(ZRLumenstack_Process(3, 3, 2, 0, 400, 1.0f, 0, 0, 0, 60, engine), 0);
    ZRReleaseLumenstack(&engine);
    EXPECT_EQ(output, copiedBurst(c.type, c.plain, indices, c.zoom));
  }
}

// A frame function that fails for want of memory stores nothing and leaves the host's buffer as
// it was, though on the way to success it rewrites that buffer: a packed frame copied on the
// normal engine, or one in place, whose buffer takes its NV21 frame. A host may then add the same
// buffer again.
TEST(FrameBuffers, AFrameRefusedMemoryLeavesTheHostsBufferAsItWas) {
  struct Case {
    int32_t type;
    bool plain;
    bool inPlace;
  };
  const Case cases[] = {{12, false, false}, {13, false, true}, {12, true, false}, {1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.type << (c.plain ? ", plain" : ", normal")
                                    << (c.inPlace ? ", in place" : ", copied"));
    LayoutFrame original = sceneFrame(c.type, 0);
    int32_t failures = 0;
    for (int64_t refused = 0;; ++refused) {
      ZRLumenstackEngine* engine = nullptr;
      ASSERT_EQ(ZRLumenstack_InitializeWithSpecificCores(
                    4, c.type, kSceneCols, kSceneRows, kPadRows, kPadCols, 1.0f, kSceneCols,
                    kSceneRows, 0, 0, -1, -1, -1, -1, -1, -1, 1, -1, c.plain ? 1 : 0, &engine),
                0);
      std::vector<uint8_t> frame = original.luma;
      int32_t result = 0;
      bool refusedAny = false;
      {
        const AllocationWatch watch(refused);
        const LogCapture log;
        result = c.inPlace ? ZRLumenstack_AddFrame(frame.data(), engine)
                           : ZRLumenstack_AddFrameAndAllocate(frame.data(), engine);
        refusedAny = watch.refusedAny();
        if (result != 0) {
          ++failures;
          EXPECT_EQ(log.errorCount(), 1) << errorLines(log);
          EXPECT_EQ(engine->framesAdded, 0) << "allocation " << refused;
          EXPECT_EQ(frame, original.luma) << "allocation " << refused;
        }
      }
      ZRReleaseLumenstack(&engine);
      if (!refusedAny) {
        EXPECT_EQ(result, 0);
        break;
      }
    }
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
