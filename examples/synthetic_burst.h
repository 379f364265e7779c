/*
 * A made-up hand-held burst, for trying the engine without a camera: a scene with flat walls,
 * colour patches, fine texture and sharp edges, seen through a slightly shaking and rolling
 * camera, with sensor noise and a dark ball that crosses the picture during the burst. The ball
 * crosses colour patches that are all as bright, so every frame is as bright as the others and
 * the ball stands out from its background in luma, where the engine finds what moved.
 *
 * Frames are NV21, width x height luma bytes then (height / 2) rows of width bytes of V, U pairs.
 * Everything is drawn from a formula, so a clean copy of any frame can be drawn as well.
 */
#ifndef LUMENSTACK_SYNTHETIC_BURST_H
#define LUMENSTACK_SYNTHETIC_BURST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the camera and the ball stood for one frame. */
typedef struct SyntheticPose {
  double shiftX, shiftY; /* pixels the scene moved in the picture */
  double rollRadians;    /* turn of the picture around its centre */
  double ballX;          /* centre of the ball, in fractions of the width; below 0: no ball */
} SyntheticPose;

typedef struct SyntheticBurst {
  int width, height; /* even */
  int frames;
  double noise;      /* standard deviation of the noise of every sample */
  double shake;      /* largest shift, in fractions of the width */
  double roll;       /* largest roll, in radians */
  int movingBall;    /* non-zero: the ball crosses the picture */
  int scene;         /* 0 the usual scene, 1 another one */
  int unevenPatches; /* non-zero: the patches differ in luma, one about as dark as the ball */
  uint32_t seed;
} SyntheticBurst;

/* Defaults: 5 frames, noise 8, shake 0.4 % of the width, roll 0.1 degree, a moving ball, patches
 * of one luma. */
SyntheticBurst syntheticBurstDefaults(int width, int height);

/* Bytes of one NV21 frame. */
size_t syntheticFrameBytes(const SyntheticBurst* burst);

/* The pose of frame `index`: frame 0 sits still, the others shake by random amounts. */
SyntheticPose syntheticPose(const SyntheticBurst* burst, int index);

/* Draws a frame of the given pose into `nv21` (syntheticFrameBytes bytes); noise when `noisy`. */
void syntheticDrawFrame(const SyntheticBurst* burst, SyntheticPose pose, int noisy, int index,
                        uint8_t* nv21);

/* Draws a band of that frame: the luma rows 2 firstPair to 2 endPair - 1 and the chroma rows
 * firstPair to endPair - 1 (both cut to the picture), with the bytes that syntheticDrawFrame gives
 * them. Bands that do not overlap may be drawn at once, on threads of their own. */
void syntheticDrawRowPairs(const SyntheticBurst* burst, SyntheticPose pose, int noisy, int index,
                           int firstPair, int endPair, uint8_t* nv21);

#ifdef __cplusplus
}
#endif

#endif
