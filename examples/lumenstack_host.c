/*
 * A sample camera host: reads a burst of NV21 frames (or makes one up), merges it into one picture
 * and writes the base frame and the result as JPEG files.
 *
 *   lumenstack_host --size 4000x3000 burst.nv21          one file holding the frames back to back
 *   lumenstack_host --size 4000x3000 a.nv21 b.nv21 ...   or a file per frame
 *   lumenstack_host                                      a made-up burst
 *
 * It uses only lumenstack.h; everything else here is what a host does anyway.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "lumenstack.h"
#include "synthetic_burst.h"

enum { kMaxFrames = 50, kJpegQuality = 95 };

typedef struct Options {
  int width, height;
  const char* files[kMaxFrames];
  int fileCount;
  const char* outputDir;
  int syntheticFrames;
  int cores;
  float zoom;
  int noiseReduction, colorNoiseReduction, sharpening, contrastStretching, iso;
  int dynamicRangeBoost, lowIntensityBoost, colorBoost, deghosting;
} Options;

static void printUsage(FILE* to) {
  fputs(
      "usage: lumenstack_host [options] [FRAMES.nv21 ...]\n"
      "\n"
      "Merges a burst of NV21 frames into one picture. Give one file holding all frames back to\n"
      "back, or one file per frame; without files it makes up a hand-held burst of 5 frames.\n"
      "Writes base.jpg (the frame the others were aligned to) and result.jpg. Frames count from\n"
      "0, as in lumenstack.h and the engine's log.\n"
      "\n"
      "  --size WxH                 size of the frames (needed with files; made up: 1600x1200)\n"
      "  --frames N                 frames of the made-up burst (5)\n"
      "  --out DIR                  where to write the pictures (.)\n"
      "  --cores N                  worker threads, 0 for 8 (0)\n"
      "  --zoom Z                   digital zoom, 1 for none (1)\n"
      "  --noise-reduction N        0 to 10 (3)\n"
      "  --color-noise-reduction N  0 to 10 (1)\n"
      "  --sharpening N             0 or more (0)\n"
      "  --contrast N               contrast stretching, 0 to 10 (0)\n"
      "  --iso N                    the capture's ISO, 1 to 16000 (100)\n"
      "  --dynamic-range-boost N    0 to 10 (0)\n"
      "  --low-intensity-boost N    0 to 10 (0)\n"
      "  --color-boost N            0 to 10 (0)\n"
      "  --deghosting N             removal of moving objects, 0 to 100 (60)\n"
      "  --help                     this text\n",
      to);
}

static int parseInt(const char* text, int low, int high, int* value) {
  char* end = NULL;
  errno = 0;
  const long parsed = strtol(text, &end, 10);
  if (errno || end == text || *end || parsed < low || parsed > high) return 0;
  *value = (int)parsed;
  return 1;
}

static int parseSize(const char* text, int* width, int* height) {
  char* end = NULL;
  errno = 0;
  const long w = strtol(text, &end, 10);
  if (errno || end == text || (*end != 'x' && *end != 'X')) return 0;
  const char* rest = end + 1;
  const long h = strtol(rest, &end, 10);
  if (errno || end == rest || *end) return 0;
  if (w < 2 || h < 2 || w > 30000 || h > 30000 || w % 2 || h % 2) return 0;
  *width = (int)w;
  *height = (int)h;
  return 1;
}

/* Reads the options; 0 to go on, else the exit code. */
static int parseOptions(int argc, char** argv, Options* o) {
  struct {
    const char* name;
    int* value;
    int low, high;
  } const numbers[] = {
      {"--frames", &o->syntheticFrames, 1, kMaxFrames},
      {"--cores", &o->cores, 0, 32},
      {"--noise-reduction", &o->noiseReduction, 0, 10},
      {"--color-noise-reduction", &o->colorNoiseReduction, 0, 10},
      {"--sharpening", &o->sharpening, 0, 100},
      {"--contrast", &o->contrastStretching, 0, 10},
      {"--iso", &o->iso, 1, 16000},
      {"--dynamic-range-boost", &o->dynamicRangeBoost, 0, 10},
      {"--low-intensity-boost", &o->lowIntensityBoost, 0, 10},
      {"--color-boost", &o->colorBoost, 0, 10},
      {"--deghosting", &o->deghosting, 0, 100},
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
      printUsage(stdout);
      return -1;
    }
    if (strncmp(arg, "--", 2) != 0) {
      if (o->fileCount == kMaxFrames) {
        fprintf(stderr, "lumenstack_host: at most %d frame files\n", kMaxFrames);
        return 2;
      }
      o->files[o->fileCount++] = arg;
      continue;
    }
    if (i + 1 == argc) {
      fprintf(stderr, "lumenstack_host: %s needs a value (see --help)\n", arg);
      return 2;
    }
    const char* value = argv[++i];
    int known = 0, good = 1;
    for (size_t n = 0; n < sizeof numbers / sizeof numbers[0]; ++n) {
      if (!strcmp(arg, numbers[n].name)) {
        known = 1;
        good = parseInt(value, numbers[n].low, numbers[n].high, numbers[n].value);
        if (!good) {
          fprintf(stderr, "lumenstack_host: %s takes a whole number from %d to %d, not \"%s\"\n",
                  arg, numbers[n].low, numbers[n].high, value);
          return 2;
        }
      }
    }
    if (known) continue;
    if (!strcmp(arg, "--size")) {
      if (!parseSize(value, &o->width, &o->height)) {
        fprintf(stderr, "lumenstack_host: bad size \"%s\": give WxH, both even, 2 or more\n",
                value);
        return 2;
      }
    } else if (!strcmp(arg, "--out")) {
      o->outputDir = value;
    } else if (!strcmp(arg, "--zoom")) {
      char* end = NULL;
      o->zoom = strtof(value, &end);
      if (end == value || *end || !(o->zoom >= 1.0f && o->zoom <= 16.0f)) {
        fprintf(stderr, "lumenstack_host: --zoom takes a number from 1 to 16, not \"%s\"\n", value);
        return 2;
      }
    } else {
      fprintf(stderr, "lumenstack_host: unknown option %s (see --help)\n", arg);
      return 2;
    }
  }
  if (o->fileCount && !o->width) {
    fprintf(stderr, "lumenstack_host: give the size of the frames with --size WxH\n");
    return 2;
  }
  return 0;
}

/* The burst in memory: frameCount frames of frameBytes each. */
typedef struct Burst {
  uint8_t* frames[kMaxFrames];
  int frameCount;
  size_t frameBytes;
} Burst;

static void freeBurst(Burst* burst) {
  for (int i = 0; i < burst->frameCount; ++i) free(burst->frames[i]);
  burst->frameCount = 0;
}

/* Makes and removes a file in the output directory, so that a typo in --out costs no more than
 * this; 0 when it can be written, with one line on standard error otherwise. */
static int checkOutputDir(const char* dir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/.lumenstack_host_XXXXXX", dir);
  const int file = mkstemp(path);
  if (file < 0) {
    fprintf(stderr, "lumenstack_host: cannot write to %s: %s\n", dir, strerror(errno));
    return 1;
  }
  close(file);
  unlink(path);
  return 0;
}

/* Reads every frame of one file; 0 on success, with one line on standard error otherwise. */
static int readFrameFile(const char* path, Burst* burst) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "lumenstack_host: cannot open %s: %s\n", path, strerror(errno));
    return 1;
  }
  int status = 0, framesInFile = 0;
  for (;;) {
    uint8_t* frame = malloc(burst->frameBytes);
    if (!frame) {
      fprintf(stderr, "lumenstack_host: no memory for a frame of %zu bytes\n", burst->frameBytes);
      status = 1;
      break;
    }
    const size_t got = fread(frame, 1, burst->frameBytes, file);
    if (got == 0 && framesInFile > 0 && feof(file)) {
      free(frame);
      break;
    }
    if (got != burst->frameBytes) {
      free(frame);
      fprintf(
          stderr,
          "lumenstack_host: %s is short: frame %d has %zu of its %zu bytes (is --size right?)\n",
          path, framesInFile, got, burst->frameBytes);
      status = 1;
      break;
    }
    if (burst->frameCount == kMaxFrames) {
      free(frame);
      fprintf(stderr, "lumenstack_host: more than %d frames\n", kMaxFrames);
      status = 1;
      break;
    }
    burst->frames[burst->frameCount++] = frame;
    ++framesInFile;
  }
  fclose(file);
  return status;
}

static int makeUpBurst(const Options* o, Burst* burst) {
  SyntheticBurst synthetic = syntheticBurstDefaults(o->width, o->height);
  synthetic.frames = o->syntheticFrames;
  for (int i = 0; i < synthetic.frames; ++i) {
    uint8_t* frame = malloc(burst->frameBytes);
    if (!frame) {
      fprintf(stderr, "lumenstack_host: no memory for a frame of %zu bytes\n", burst->frameBytes);
      return 1;
    }
    syntheticDrawFrame(&synthetic, syntheticPose(&synthetic, i), 1, i, frame);
    burst->frames[burst->frameCount++] = frame;
  }
  return 0;
}

static int writeJpeg(const Options* o, const char* name, const uint8_t* nv21, int width,
                     int height) {
  int32_t size = 0;
  uint8_t* jpeg = ZRLumenstack_ConvertNV21_To_JPEG(kJpegQuality, &size, nv21, width, height);
  if (!jpeg) {
    fprintf(stderr, "lumenstack_host: could not encode %s\n", name);
    return 1;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", o->outputDir, name);
  FILE* file = fopen(path, "wb");
  const int good = file && fwrite(jpeg, 1, (size_t)size, file) == (size_t)size;
  if (file && fclose(file) != 0) {
    fprintf(stderr, "lumenstack_host: cannot write %s: %s\n", path, strerror(errno));
    free(jpeg);
    return 1;
  }
  free(jpeg);
  if (!good) {
    fprintf(stderr, "lumenstack_host: cannot write %s: %s\n", path, strerror(errno));
    return 1;
  }
  printf("  %s\n", path);
  return 0;
}

static double secondsSince(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + 1e-9 * (double)(now.tv_nsec - start->tv_nsec);
}

/* Feeds the burst to a ready engine and writes the two pictures. */
static int processBurst(const Options* o, const Burst* burst, ZRLumenstackEngine* engine,
                        uint8_t* output) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  ZRLumenstack_AddOutputBuffer(output, engine);
  /* The engine copies the frames, so the host's stay as they were for base.jpg. */
  for (int i = 0; i < burst->frameCount; ++i) {
    if (ZRLumenstack_AddFrameAndAllocate(burst->frames[i], engine) != 0) {
      fprintf(stderr, "lumenstack_host: the engine refused frame %d\n", i);
      return 1;
    }
  }
  const int merged = ZRLumenstack_Process_phase1(o->deghosting, NULL, 0.85f, NULL, 0, 0.0f, engine);
  if (merged < 1) {
    fprintf(stderr, "lumenstack_host: aligning the burst failed (see the log above)\n");
    return 1;
  }
  if (ZRLumenstack_Process_phase2(o->noiseReduction, o->colorNoiseReduction, o->sharpening,
                                  o->contrastStretching, o->iso, 1.0f, o->dynamicRangeBoost,
                                  o->lowIntensityBoost, o->colorBoost, o->deghosting, 0, 0,
                                  engine) != 0) {
    fprintf(stderr, "lumenstack_host: merging the burst failed (see the log above)\n");
    return 1;
  }
  const double seconds = secondsSince(&start);
  const int base = ZRLumenstack_GetBaseFrameIndex(engine);
  const int width = ZRLumenstack_GetOuputWidth(engine);
  const int height = ZRLumenstack_GetOuputHeight(engine);
  printf("merged %d of %d frames of %dx%d onto frame %d in %.3f s; wrote\n", merged,
         burst->frameCount, o->width, o->height, base, seconds);
  if (writeJpeg(o, "base.jpg", burst->frames[base], o->width, o->height) != 0) return 1;
  return writeJpeg(o, "result.jpg", output, width, height);
}

static int mergeBurst(const Options* o, const Burst* burst) {
  enum { kNV21 = 8 };
  ZRLumenstackEngine* engine = NULL;
  if (ZRInitializeLumenstackWithCores(burst->frameCount, kNV21, o->width, o->height, 0, 0, o->zoom,
                                      o->width, o->height, 0, 0, -1, -1, -1, -1, -1, -1, o->cores,
                                      0, &engine) != 0) {
    fprintf(stderr, "lumenstack_host: the engine refused a %dx%d burst of %d frames\n", o->width,
            o->height, burst->frameCount);
    return 1;
  }
  const size_t outputBytes = (size_t)ZRLumenstack_GetOuputWidth(engine) *
                             (size_t)ZRLumenstack_GetOuputHeight(engine) * 3 / 2;
  uint8_t* output = malloc(outputBytes);
  int status = 1;
  if (output) {
    status = processBurst(o, burst, engine, output);
  } else {
    fprintf(stderr, "lumenstack_host: no memory for the output\n");
  }
  free(output);
  ZRReleaseLumenstack(&engine);
  return status;
}

int main(int argc, char** argv) {
  Options options = {0};
  options.outputDir = ".";
  options.syntheticFrames = 5;
  options.zoom = 1.0f;
  options.noiseReduction = 3;
  options.colorNoiseReduction = 1;
  options.iso = 100;
  options.deghosting = 60;
  const int parsed = parseOptions(argc, argv, &options);
  if (parsed) return parsed < 0 ? 0 : parsed;
  if (!options.fileCount && !options.width) {
    options.width = 1600;
    options.height = 1200;
  }

  Burst burst = {{0}, 0, 0};
  burst.frameBytes = (size_t)options.width * options.height * 3 / 2;
  int status = checkOutputDir(options.outputDir);
  for (int i = 0; i < options.fileCount && !status; ++i)
    status = readFrameFile(options.files[i], &burst);
  if (!status && !options.fileCount) status = makeUpBurst(&options, &burst);
  if (!status) status = mergeBurst(&options, &burst);
  freeBurst(&burst);
  return status;
}
