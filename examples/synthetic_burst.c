#include "synthetic_burst.h"

#include <math.h>

SyntheticBurst syntheticBurstDefaults(int width, int height) {
  SyntheticBurst burst;
  burst.width = width;
  burst.height = height;
  burst.frames = 5;
  burst.noise = 8.0;
  burst.shake = 0.004;
  burst.roll = 0.1 * 3.14159265358979 / 180.0;
  burst.movingBall = 1;
  burst.scene = 0;
  burst.unevenPatches = 0;
  burst.seed = 1;
  return burst;
}

size_t syntheticFrameBytes(const SyntheticBurst* burst) {
  return (size_t)burst->width * (size_t)burst->height * 3 / 2;
}

/* A small generator of its own, so that every platform draws the same burst. */
static uint32_t nextRandom(uint32_t* state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return *state;
}

static double uniform(uint32_t* state) { return (nextRandom(state) >> 8) * (1.0 / 16777216.0); }

/* Sums of uniforms: close enough to a normal distribution, and the same everywhere. */
static double normal(uint32_t* state) {
  double sum = 0;
  for (int i = 0; i < 12; ++i) sum += uniform(state);
  return sum - 6.0;
}

SyntheticPose syntheticPose(const SyntheticBurst* burst, int index) {
  SyntheticPose pose = {0, 0, 0, -1};
  uint32_t state = burst->seed * 2654435761u + (uint32_t)index * 40503u + 1u;
  if (index > 0) {
    const double reach = burst->shake * burst->width;
    pose.shiftX = reach * (2 * uniform(&state) - 1);
    pose.shiftY = reach * (2 * uniform(&state) - 1);
    pose.rollRadians = burst->roll * (2 * uniform(&state) - 1);
  }
  if (burst->movingBall) {
    const int frames = burst->frames > 1 ? burst->frames : 2;
    pose.ballX = 0.2 + 0.6 * index / (frames - 1);
  }
  return pose;
}

typedef struct Colour {
  double y, u, v;
} Colour;

static const double kBallY = 0.62, kBallRadius = 0.055;

/* The scene at (x, y), in fractions of the width (x) and of the height (y). */
static Colour sceneAt(const SyntheticBurst* burst, double x, double y, double ballX) {
  Colour c = {150, 128, 128};
  const double aspect = (double)burst->height / burst->width;
  if (burst->scene == 1) {
    /* Another place: diagonal stripes over a dark floor. */
    c.y = fmod(floor((x + y) * 23.0), 2.0) ? 70 : 190;
    c.u = 110;
    c.v = 150;
    return c;
  }
  if (y < 0.35) {
    /* A flat wall, a little warmer on the left. */
    c.y = x < 0.5 ? 170 : 120;
    c.u = x < 0.5 ? 118 : 140;
    c.v = x < 0.5 ? 142 : 120;
    /* A window frame with sharp edges. */
    if (x > 0.58 && x < 0.9 && y > 0.07 && y < 0.28) {
      const int bar = fabs(x - 0.74) < 0.006 || fabs(y - 0.175) < 0.008;
      c.y = bar ? 40 : 215;
      c.u = bar ? 128 : 122;
      c.v = 128;
    }
    return c;
  }
  if (y < 0.5) {
    /* Fine texture: a checkerboard on the left, rings on the right. */
    if (x < 0.5) {
      const int cell = ((int)floor(x * 64) + (int)floor(y * 64 * aspect)) & 1;
      c.y = cell ? 60 : 200;
    } else {
      const double dx = x - 0.75, dy = (y - 0.425) * aspect;
      c.y = 128 + 90 * sin(sqrt(dx * dx + dy * dy) * 260.0);
    }
    return c;
  }
  if (y < 0.78) {
    /* Colour patches, each flat: red, green, blue, yellow, magenta and grey, all of luma 130, or
     * of their own lumas from 41 to 210. */
    static const Colour evenPatches[6] = {{130, 98, 216}, {130, 55, 36},   {130, 197, 117},
                                          {130, 55, 140}, {130, 198, 216}, {130, 128, 128}};
    static const Colour unevenPatches[6] = {{82, 90, 240},  {145, 54, 34},   {41, 240, 110},
                                            {210, 16, 146}, {107, 202, 222}, {180, 128, 128}};
    /* The tilt brings points left of the scene into the corners; they wrap round. */
    const int patch = ((int)floor(x * 6) % 6 + 6) % 6;
    c = burst->unevenPatches ? unevenPatches[patch] : evenPatches[patch];
    /* Patches of one luma are set apart by light gaps, whose corners the alignment can follow. */
    const double across = x * 6 - floor(x * 6);
    if (!burst->unevenPatches && (across < 0.06 || fabs(y - 0.64) < 0.006)) {
      c.y = 225;
      c.u = 128;
      c.v = 128;
    }
  } else {
    /* A gravel floor: fine grain over soft blotches. */
    const double grain = sin(x * 517.0 + 3.0 * sin(y * 41.0)) * sin(y * 389.0 * aspect - x * 97.0) +
                         0.6 * sin((x + y * aspect) * 733.0 + 5.0 * sin(x * 29.0));
    c.y = 100 + 20 * sin(x * 19.0) * sin(y * 23.0) + 35 * grain;
  }
  if (ballX >= 0) {
    const double dx = x - ballX, dy = (y - kBallY) * aspect;
    if (dx * dx + dy * dy < kBallRadius * kBallRadius) {
      c.y = 30;
      c.u = 110;
      c.v = 170;
    }
  }
  return c;
}

static uint8_t toByte(double value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return (uint8_t)(value + 0.5);
}

/* The scene stands a few degrees off the picture's axes, as it would in a hand-held shot, so that
 * every edge crosses the pixel grid at all phases and no shift makes one frame look sharper. */
static const double kSceneTiltRadians = 4.0 * 3.14159265358979 / 180.0;

/* Each pixel averages four points of the scene, so edges look like a lens drew them. */
static Colour pixelAt(const SyntheticBurst* burst, SyntheticPose pose, double px, double py) {
  const double cx = burst->width / 2.0, cy = burst->height / 2.0;
  const double turn = pose.rollRadians + kSceneTiltRadians;
  const double cosine = cos(turn), sine = sin(turn);
  Colour sum = {0, 0, 0};
  for (int sample = 0; sample < 4; ++sample) {
    const double x = px + 0.25 + 0.5 * (sample & 1) - cx - pose.shiftX;
    const double y = py + 0.25 + 0.5 * (sample >> 1) - cy - pose.shiftY;
    const double sceneX = cosine * x + sine * y + cx, sceneY = -sine * x + cosine * y + cy;
    const Colour c = sceneAt(burst, sceneX / burst->width, sceneY / burst->height, pose.ballX);
    sum.y += c.y / 4;
    sum.u += c.u / 4;
    sum.v += c.v / 4;
  }
  return sum;
}

void syntheticDrawFrame(const SyntheticBurst* burst, SyntheticPose pose, int noisy, int index,
                        uint8_t* nv21) {
  const int width = burst->width, height = burst->height;
  uint32_t state = burst->seed * 747796405u + (uint32_t)index * 2891336453u + 7u;
  const double noise = noisy ? burst->noise : 0.0;
  uint8_t* chroma = nv21 + (size_t)width * height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = pixelAt(burst, pose, x, y);
      nv21[(size_t)y * width + x] = toByte(c.y + noise * normal(&state));
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const Colour c = pixelAt(burst, pose, 2 * x + 0.5, 2 * y + 0.5);
      chroma[(size_t)y * width + 2 * x] = toByte(c.v + noise * normal(&state));
      chroma[(size_t)y * width + 2 * x + 1] = toByte(c.u + noise * normal(&state));
    }
  }
}
