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

enum { kDrawsPerSample = 12 };

/* Sums of uniforms: close enough to a normal distribution, and the same everywhere. The sum is
 * taken in whole numbers: twelve 24-bit draws fit 28 bits, so it is the exact sum of the uniforms,
 * without a conversion and a floating-point add for every draw. */
static double normal(uint32_t* state) {
  uint32_t sum = 0;
  for (int i = 0; i < kDrawsPerSample; ++i) sum += nextRandom(state) >> 8;
  return sum * (1.0 / 16777216.0) - kDrawsPerSample / 2.0;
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

/* How one frame's camera stood, worked out once: what turns a point of the picture into a point of
 * the scene. */
typedef struct Camera {
  const SyntheticBurst* burst;
  double centreX, centreY;
  double shiftX, shiftY;
  double cosine, sine;
  double ballX;
} Camera;

static Camera cameraOf(const SyntheticBurst* burst, SyntheticPose pose) {
  const double turn = pose.rollRadians + kSceneTiltRadians;
  const Camera camera = {burst,       burst->width / 2.0, burst->height / 2.0, pose.shiftX,
                         pose.shiftY, cos(turn),          sin(turn),           pose.ballX};
  return camera;
}

/* The scene at a point of the picture, in pixels from its top left corner. */
static Colour sampleAt(const Camera* camera, double px, double py) {
  const double x = px - camera->centreX - camera->shiftX;
  const double y = py - camera->centreY - camera->shiftY;
  const double sceneX = camera->cosine * x + camera->sine * y + camera->centreX;
  const double sceneY = -camera->sine * x + camera->cosine * y + camera->centreY;
  return sceneAt(camera->burst, sceneX / camera->burst->width, sceneY / camera->burst->height,
                 camera->ballX);
}

/* Each pixel averages four points of the scene a quarter and three quarters of the way across it
 * and down it, so edges look like a lens drew them. A chroma sample covers two by two pixels and
 * averages the four inner ones of their points: every point is looked up once, for luma and
 * chroma alike. */
static double averageOfFour(double topLeft, double topRight, double bottomLeft,
                            double bottomRight) {
  double sum = 0;
  sum += topLeft / 4;
  sum += topRight / 4;
  sum += bottomLeft / 4;
  sum += bottomRight / 4;
  return sum;
}

/* The generator is linear over the bits of its state: one draw multiplies the state by a matrix
 * of bits, and many draws by a power of it. A band of rows starts its noise where drawing the
 * frame from its first row would have reached, so bands may be drawn in any order. Column j holds
 * what bit j becomes. */
typedef struct BitMatrix {
  uint32_t column[32];
} BitMatrix;

static uint32_t multiply(const BitMatrix* matrix, uint32_t state) {
  uint32_t product = 0;
  for (int bit = 0; bit < 32; ++bit) {
    if (state >> bit & 1u) product ^= matrix->column[bit];
  }
  return product;
}

/* The matrix of `draws` draws. */
static BitMatrix drawsMatrix(uint64_t draws) {
  BitMatrix power, result;
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t state = 1u << bit;
    nextRandom(&state);
    power.column[bit] = state;
    result.column[bit] = 1u << bit;
  }
  for (; draws; draws >>= 1) {
    BitMatrix next;
    for (int bit = 0; bit < 32; ++bit) {
      if (draws & 1u) result.column[bit] = multiply(&power, result.column[bit]);
      next.column[bit] = multiply(&power, power.column[bit]);
    }
    power = next;
  }
  return result;
}

static uint32_t skipDraws(uint32_t state, uint64_t draws) {
  const BitMatrix matrix = drawsMatrix(draws);
  return multiply(&matrix, state);
}

/* Points looked up at once: two rows of pixels, kChunkPixels wide (even). */
enum { kChunkPixels = 128 };

typedef struct RowPairChunk {
  Colour points[4][2 * kChunkPixels]; /* four rows of points, two a pixel across */
  double noise[3][kChunkPixels];      /* of the top row, the bottom row and the chroma samples */
} RowPairChunk;

void syntheticDrawRowPairs(const SyntheticBurst* burst, SyntheticPose pose, int noisy, int index,
                           int firstPair, int endPair, uint8_t* nv21) {
  const int width = burst->width, height = burst->height;
  const int pairs = (height + 1) / 2;
  if (firstPair < 0) firstPair = 0;
  if (endPair > pairs) endPair = pairs;
  const Camera camera = cameraOf(burst, pose);
  const double noise = burst->noise;
  uint8_t* chroma = nv21 + (size_t)width * height;

  /* The frame draws the noise of its luma row by row, then that of its chroma. */
  const uint64_t lumaRowDraws = (uint64_t)width * kDrawsPerSample;
  const uint64_t chromaRowDraws = (uint64_t)(width / 2) * 2 * kDrawsPerSample;
  const uint32_t start = burst->seed * 747796405u + (uint32_t)index * 2891336453u + 7u;
  const BitMatrix lumaRowSkip = drawsMatrix(lumaRowDraws);
  uint32_t lumaState = noisy ? skipDraws(start, lumaRowDraws * 2 * (uint64_t)firstPair) : 0;
  uint32_t chromaState =
      noisy
          ? skipDraws(start, lumaRowDraws * (uint64_t)height + chromaRowDraws * (uint64_t)firstPair)
          : 0;

  RowPairChunk chunk;
  for (int pair = firstPair; pair < endPair; ++pair) {
    const int top = 2 * pair;
    const int hasBottom = top + 1 < height, hasChroma = pair < height / 2;
    uint32_t topState = lumaState, bottomState = multiply(&lumaRowSkip, lumaState);
    for (int x0 = 0; x0 < width; x0 += kChunkPixels) {
      const int x1 = x0 + kChunkPixels < width ? x0 + kChunkPixels : width;
      for (int row = 0; row < 4; ++row) {
        const double py = top + 0.25 + 0.5 * row;
        for (int column = 0; column < 2 * (x1 - x0); ++column) {
          chunk.points[row][column] = sampleAt(&camera, x0 + 0.25 + 0.5 * column, py);
        }
      }
      const int chromaEnd = x1 / 2 < width / 2 ? x1 / 2 : width / 2;
      const int lumaSamples = x1 - x0, bottomSamples = hasBottom ? lumaSamples : 0;
      const int chromaSamples = hasChroma ? 2 * (chromaEnd - x0 / 2) : 0;
      /* Each draw waits for the one before it in its stream: the three streams take turns, so
       * that their draws overlap. */
      for (int i = 0; noisy && i < lumaSamples; ++i) {
        chunk.noise[0][i] = normal(&topState);
        if (i < bottomSamples) chunk.noise[1][i] = normal(&bottomState);
        if (i < chromaSamples) chunk.noise[2][i] = normal(&chromaState);
      }
      for (int half = 0; half < 1 + hasBottom; ++half) {
        const Colour* upper = chunk.points[2 * half];
        const Colour* lower = chunk.points[2 * half + 1];
        const double* rowNoise = chunk.noise[half];
        uint8_t* out = nv21 + (size_t)(top + half) * width;
        for (int x = x0; x < x1; ++x) {
          const int column = 2 * (x - x0);
          const double luma = averageOfFour(upper[column].y, upper[column + 1].y, lower[column].y,
                                            lower[column + 1].y);
          out[x] = toByte(noisy ? luma + noise * rowNoise[x - x0] : luma);
        }
      }
      if (!hasChroma) continue;
      const Colour* upper = chunk.points[1];
      const Colour* lower = chunk.points[2];
      const double* chromaNoise = chunk.noise[2];
      uint8_t* out = chroma + (size_t)pair * width;
      for (int x = x0 / 2; x < chromaEnd; ++x) {
        const int column = 4 * x + 1 - 2 * x0;
        const double v = averageOfFour(upper[column].v, upper[column + 1].v, lower[column].v,
                                       lower[column + 1].v);
        const double u = averageOfFour(upper[column].u, upper[column + 1].u, lower[column].u,
                                       lower[column + 1].u);
        out[2 * x] = toByte(noisy ? v + noise * chromaNoise[2 * x - x0] : v);
        out[2 * x + 1] = toByte(noisy ? u + noise * chromaNoise[2 * x + 1 - x0] : u);
      }
    }
    lumaState = bottomState;
  }
}

void syntheticDrawFrame(const SyntheticBurst* burst, SyntheticPose pose, int noisy, int index,
                        uint8_t* nv21) {
  syntheticDrawRowPairs(burst, pose, noisy, index, 0, (burst->height + 1) / 2, nv21);
}
