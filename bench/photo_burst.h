// Bursts made from a photograph, as a hand-held camera takes them: the photograph becomes the
// scene, and each frame sees it moved by a little shake (a sub-pixel shift and a roll), in
// full-range BT.601 NV21 with noise of its own from a fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Photo {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // 8-bit R, G, B, rows width * 3 bytes apart.
};

// Reads a JPEG as 8-bit RGB, whatever colour space its file holds (grey included; CMYK fails).
// On failure returns false, leaves `photo` empty and says why in `error`.
bool readPhoto(const std::string& path, Photo& photo, std::string& error);

// The photograph scaled to width x height by bilinear interpolation between its pixel centres,
// rounded to 8 bits. A photograph of another shape gives its middle, cut to the frame's shape;
// none is stretched.
Photo scalePhoto(const Photo& photo, int32_t width, int32_t height);

// The middle width x height pixels of the photograph, one to one, as a camera's crop; a
// photograph smaller than that is scaled up to cover it, as scalePhoto does.
Photo middleOfPhoto(const Photo& photo, int32_t width, int32_t height);

// How the camera moved for one frame: a shift in pixels and a roll about the picture's centre.
struct Shake {
  float dx;
  float dy;
  float rollDegrees;
};

// A hand's shake over a burst of five frames, in pixels of a 4000-pixel-wide frame; the first frame
// is where the camera pointed.
inline constexpr Shake kHandShake[] = {{0.0f, 0.0f, 0.0f},
                                       {1.37f, -0.62f, 0.08f},
                                       {-2.21f, 1.45f, -0.11f},
                                       {0.84f, 2.73f, 0.05f},
                                       {-1.58f, -1.94f, -0.14f}};

// One NV21 frame of the scene's size: the scene moved by the shake (bilinear between scene
// pixels; where the shake reaches past the scene's edge, its nearest edge pixel), with normal
// noise of standard deviation lumaNoise on every luma sample and chromaNoise on every V and U
// sample. The same seed gives the same noise on every target.
std::vector<uint8_t> drawShakenFrame(const Photo& scene, const Shake& shake, float lumaNoise,
                                     float chromaNoise, uint32_t seed);
