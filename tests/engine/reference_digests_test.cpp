// The output of a set of bursts, held as digests of the host's whole output buffers (pads and
// untouched bytes included), recorded from the library at commit 9f69a06, before any work on its
// speed. Speed work changes no byte: every burst must give its recorded digest on every target
// and on 1, 3 and 8 cores. The bursts cover the roads a host can take: every input layout and
// frame function, pads, strides, zoom, a region, mirror and rotation, the boosts and filter
// strengths on a bright and a dark scene, de-ghosting, frames left out by the selection and the
// alignment, bursts of one to eleven frames, odd, middle and large sizes, and the plain engine.
//
// A change that is meant to move bytes records new digests: each failing case prints the digest
// it got, to be written into its row.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/host.h"
#include "support/byte_digest.h"

namespace {

struct DigestCase {
  const char* name;
  HostBurst burst;
  uint64_t digest;
  int32_t merged;  // Frames that phase 1 keeps, for bursts run as two phases; 0 otherwise.
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

// A small textured burst that moves a little from frame to frame, edited for each case.
HostBurst burst(void (*edit)(HostBurst&)) {
  HostBurst b;
  b.scene.width = 192;
  b.scene.height = 144;
  b.scene.frames = 4;
  b.scene.shiftPerFrame = 0.2f;
  b.scene.noise = 5.0f;
  edit(b);
  return b;
}

// A still scene of five frames with a square that jumps from frame to frame, its second phase
// apart.
void withMovingSquare(HostBurst& b) {
  b.scene.width = 320, b.scene.height = 240, b.scene.frames = 5, b.scene.movingSquare = true;
  b.scene.shiftPerFrame = 0.0f, b.scene.noise = 2.0f, b.split = true;
}

const DigestCase kCases[] = {
    // Every input layout, each through a frame function that suits it.
    {"GreyInPlace", burst([](HostBurst& b) { b.type = 1; }), 0x37b5df2f11d3edcb, 0},
    {"Nv21InPlace", burst([](HostBurst& b) { b.type = 8; }), 0x6813d0455de0a5cb, 0},
    {"Nv12Copied",
     burst([](HostBurst& b) { b.type = 9, b.call = FrameCall::kAddFrameAndAllocate; }),
     0x6813d0455de0a5cb, 0},
    {"SemiPlanar422ChromaAfterLuma",
     burst([](HostBurst& b) { b.type = 10, b.call = FrameCall::kAddFramePlanar; }),
     0x6813d0455de0a5cb, 0},
    {"Planar420Padded", burst([](HostBurst& b) { b.type = 11, b.padCols = 5, b.padRows = 3; }),
     0x0a16be4113a3d5cb, 0},
    {"PackedYuyv", burst([](HostBurst& b) { b.type = 12; }), 0x082c5a8a5a067463, 0},
    {"PackedUyvyPaddedCopied", burst([](HostBurst& b) {
       b.type = 13, b.padCols = 3, b.padRows = 2, b.call = FrameCall::kAddFrameAndAllocate;
     }),
     0xaf9edecdeb5c9d43, 0},
    {"QuarterChromaPadded", burst([](HostBurst& b) { b.type = 15, b.padCols = 4, b.padRows = 4; }),
     0xee4f7bc1981ad5cb, 0},
    {"SecondChromaBuffer",
     burst([](HostBurst& b) { b.type = 16, b.padCols = 6, b.call = FrameCall::kAddFramePlanar; }),
     0x6813d0455de0a5cb, 0},
    {"MultiplaneTight", burst([](HostBurst& b) { b.call = FrameCall::kAddMultiplane; }),
     0x6813d0455de0a5cb, 0},
    {"MultiplaneInterleavedIntoPacked", burst([](HostBurst& b) {
       b.type = 12, b.call = FrameCall::kAddMultiplane, b.interleavedMultiplane = true;
     }),
     0x082c5a8a5a067463, 0},
    {"MultiplaneInterleavedIntoPlanar", burst([](HostBurst& b) {
       b.type = 11, b.call = FrameCall::kAddMultiplane, b.interleavedMultiplane = true;
     }),
     0x0a16be4113a3d5cb, 0},

    // Output geometry: odd sizes, strides, a separate chroma buffer, zoom and a region.
    {"PaddedInputStridedOddOutput", burst([](HostBurst& b) {
       b.padCols = 7, b.padRows = 3;
       b.outputCols = 157, b.outputRows = 117, b.rowStride = 165, b.colStride = 120;
     }),
     0xf74158a378d17b0b, 0},
    {"SeparateChromaOutputStrided", burst([](HostBurst& b) {
       b.separateChromaOutput = true, b.rowStride = 200, b.colStride = 150;
     }),
     0xf7402e58c7c7b38b, 0},
    {"ZoomedToOddOutput",
     burst([](HostBurst& b) { b.zoom = 1.7f, b.outputCols = 97, b.outputRows = 73; }),
     0xfde49dde09f46a3a, 0},
    {"LargerOutput", burst([](HostBurst& b) { b.outputCols = 251, b.outputRows = 187; }),
     0x3ca2d63ad3452c50, 0},
    {"RegionOfInterest", burst([](HostBurst& b) {
       b.scene.width = 240, b.scene.height = 180;
       b.region[0] = 30, b.region[1] = 20, b.region[2] = 209, b.region[3] = 159;
       b.outputCols = 119, b.outputRows = 79;
     }),
     0xc13d63fa44f36480, 0},
    {"QuarterChromaZoomedOdd",
     burst([](HostBurst& b) { b.type = 15, b.zoom = 1.4f, b.outputCols = 101, b.outputRows = 75; }),
     0x14a28681db0aa55d, 0},

    // Mirror and rotation, in phase 2 after a separate phase 1.
    {"Mirrored", burst([](HostBurst& b) { b.split = true, b.flip = 1; }), 0x2cd7a1024980d41b, 4},
    {"Rotated90MirroredStrided", burst([](HostBurst& b) {
       b.split = true, b.rotation = 90, b.flip = 1, b.rowStride = 200, b.colStride = 152;
     }),
     0xc3bacdf880d3b1db, 4},
    {"Rotated180Planar", burst([](HostBurst& b) { b.type = 11, b.split = true, b.rotation = 180; }),
     0x1f9eab844efb183b, 4},
    // Recorded again after the layout step stopped copying the unwritten last pixel of odd packed
    // rows, whose two bytes had come from what the corner detector left in the work buffer.
    {"Rotated270PackedOdd", burst([](HostBurst& b) {
       b.type = 13, b.split = true, b.rotation = 270, b.outputCols = 155, b.outputRows = 115;
     }),
     0xa968bf84378377b1, 4},
    {"Rotated270SeparateChroma",
     burst([](HostBurst& b) { b.split = true, b.rotation = 270, b.separateChromaOutput = true; }),
     0x79ca78850f1d1a29, 4},

    // Boosts, filter strengths and ISO.
    {"DynamicRangeBoost", burst([](HostBurst& b) { b.dynamicRangeBoost = 7; }), 0x69e51c3884f876a6,
     0},
    {"ColorBoost", burst([](HostBurst& b) { b.colorBoost = 9; }), 0x17234551e93101cb, 0},
    {"EveryBoostSharpenedStretched", burst([](HostBurst& b) {
       b.dynamicRangeBoost = 5, b.lowIntensityBoost = 5, b.colorBoost = 5, b.sharpening = 8;
       b.contrastStretching = 6, b.noiseReduction = 10, b.colorNoiseReduction = 10, b.iso = 3200;
     }),
     0xbe02ab3fde621da4, 0},
    {"NoFilteringAtLowIso", burst([](HostBurst& b) {
       b.noiseReduction = 0, b.colorNoiseReduction = 0, b.sharpening = 0, b.iso = 100;
     }),
     0x68ad650209aa0ca3, 0},
    {"FullContrastUnknownIso", burst([](HostBurst& b) {
       b.contrastStretching = 10, b.sharpening = 4, b.iso = 0, b.type = 9;
     }),
     0x14fa8cf57c4242d2, 0},
    // A dim scene, where the colour boost comes in by the scene's level and the tone tables stretch
    // far. The low intensity boost shapes a gamma that no burst applies: it moves no byte here.
    {"DarkSceneBoosted", burst([](HostBurst& b) {
       b.scene.brightness = 0.15f;
       b.colorBoost = 8, b.dynamicRangeBoost = 5, b.lowIntensityBoost = 10;
     }),
     0xd8f7c3dc9cebce9f, 0},

    // Moving objects, de-ghosting and frames left out.
    {"MovingObjectLeftOutBySharpness", burst([](HostBurst& b) {
       withMovingSquare(b);
       b.deghosting = 100;
     }),
     0xb5e6a2f571917247, 1},
    {"MovingObjectWithoutDeghosting", burst([](HostBurst& b) {
       withMovingSquare(b);
       b.deghosting = 0, b.hostBase = 2, b.sharpnessRatio = 0.3f;
     }),
     0xf2cd06812731a380, 4},
    {"MovingObjectNamedBaseDeghosted", burst([](HostBurst& b) {
       withMovingSquare(b);
       b.hostBase = 2, b.sharpnessRatio = 0.3f;
     }),
     0x4b003fea01aa74d5, 4},
    {"GhostedFramesLeftOut", burst([](HostBurst& b) {
       withMovingSquare(b);
       b.hostBase = 2, b.sharpnessRatio = 0.3f, b.deghosting = 100;
     }),
     0x5e140c0ab0b73644, 1},
    {"StrictSelectionDropsFrames",
     burst([](HostBurst& b) { b.scene.frames = 6, b.split = true, b.sharpnessRatio = 0.995f; }),
     0x751cb3843068d0a1, 1},
    {"AlignmentDropsDistantFrames",
     burst([](HostBurst& b) { b.scene.frames = 5, b.scene.shiftPerFrame = 0.3f, b.split = true; }),
     0x129a8144e87fcc96, 4},

    // Burst lengths.
    {"OneFrame", burst([](HostBurst& b) { b.scene.frames = 1; }), 0x5242a138dcbc1343, 0},
    {"TwoFrames", burst([](HostBurst& b) { b.scene.frames = 2, b.split = true; }),
     0xe70973bc1a92b912, 2},
    {"FiveFramesCopied",
     burst([](HostBurst& b) { b.scene.frames = 5, b.call = FrameCall::kAddFrameAndAllocate; }),
     0x64dade8593c17faf, 0},
    {"EightFramesSelected", burst([](HostBurst& b) { b.scene.frames = 8, b.split = true; }),
     0x64dade8593c17faf, 5},
    {"ElevenFramesNamedBase", burst([](HostBurst& b) {
       b.scene.frames = 11, b.scene.shiftPerFrame = 0.1f, b.hostBase = 5, b.split = true;
     }),
     0xb303fbc246843d04, 9},

    // The plain engine, with its own intake and filter chain.
    {"PlainNv21InPlace", burst([](HostBurst& b) { b.variantFlag = 1; }), 0x9a902e67644a1e1a, 0},
    {"PlainGreyCopied", burst([](HostBurst& b) {
       b.variantFlag = 1, b.type = 1, b.call = FrameCall::kAddFrameAndAllocate;
     }),
     0x380c3ae41df14e1a, 0},
    {"PlainPackedPadded",
     burst([](HostBurst& b) { b.variantFlag = 1, b.type = 12, b.padCols = 3, b.padRows = 1; }),
     0x9f5eb36bfbba4e40, 0},
    {"PlainPlanarRotated90",
     burst([](HostBurst& b) { b.variantFlag = 1, b.type = 11, b.split = true, b.rotation = 90; }),
     0xfcc13b1004f6b9d0, 4},
    {"PlainMultiplaneBoosted", burst([](HostBurst& b) {
       b.variantFlag = 1, b.call = FrameCall::kAddMultiplane, b.dynamicRangeBoost = 6;
       b.colorBoost = 4, b.contrastStretching = 3;
     }),
     0x52573a3ccd6f301b, 0},

    // Larger bursts, where every band of a split has many rows and the pyramids more levels, of
    // sizes that are not multiples of four; one above 2.5 million pixels, where the sharpening
    // takes the taps of a 12 MP burst.
    {"OddMidSizeToOddOutput", burst([](HostBurst& b) {
       b.scene.width = 962, b.scene.height = 722, b.scene.frames = 5, b.scene.shiftPerFrame = 0.2f;
       b.outputCols = 961, b.outputRows = 721, b.split = true;
     }),
     0x6fa14d936c018582, 5},
    {"LargeOddSizeSharpenedAsTwelveMegapixels", burst([](HostBurst& b) {
       b.scene.width = 2050, b.scene.height = 1226, b.scene.frames = 2,
       b.scene.shiftPerFrame = 0.1f;
       b.split = true;
     }),
     0xd3673e0adac92d30, 2},
    {"LargeNv21", burst([](HostBurst& b) {
       b.scene.width = 1600, b.scene.height = 1200, b.scene.frames = 5,
       b.scene.shiftPerFrame = 0.25f;
       b.outputCols = 1599, b.outputRows = 1199, b.split = true;
     }),
     0x9184adeeb60be4d9, 3},
};

class ReferenceDigest : public testing::TestWithParam<DigestCase> {};

TEST_P(ReferenceDigest, EveryCoreCountGivesTheRecordedBytes) {
  const DigestCase& c = GetParam();
  std::vector<PlanarFrame> scene;
  for (int32_t i = 0; i < c.burst.scene.frames; ++i) scene.push_back(c.burst.scene.frame(i));
  for (const int32_t cores : {1, 3, 8}) {
    HostBurst b = c.burst;
    b.cores = cores;
    Host host(b);
    const HostResult r = host.run(0x5a, &scene);
    ASSERT_EQ(r.initResult, 0) << cores << " cores";
    ASSERT_EQ(r.processResult, 0) << cores << " cores";
    if (b.split) {
      EXPECT_EQ(r.phase1Result, c.merged) << c.name << ": frames merged on " << cores << " cores";
    }
    uint64_t digest = byteDigest(r.lumaBuffer);
    if (b.separateChromaOutput) digest = byteDigest(r.chromaBuffer, digest);
    char got[64];
    std::snprintf(got, sizeof got, "0x%016" PRIx64, digest);
    EXPECT_EQ(digest, c.digest) << c.name << " on " << cores << " cores gives " << got;
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, ReferenceDigest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
