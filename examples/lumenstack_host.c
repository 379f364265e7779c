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
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lumenstack.h"
#include "synthetic_burst.h"

/* What an engine takes: at most 64 frames; sides from 4 (its smallest area to merge) with buffers
 * of four bytes a pixel that fit 32 bits. The sides end at 65500 for the JPEG writer, not for the
 * engine: that is the largest side a JPEG file holds. */
enum { kMaxFrames = 64, kMinSide = 4, kMaxSide = 65500, kJpegQuality = 95 };
/* This comes to 536870911. Two sides within kMaxSide can still exceed it: 23170x23170 is 536848900
   pixels and passes, 23172x23172 is 536941584 and does not. */
static const int64_t kMaxPixels = INT32_MAX / 4;

/* The strings are borrowed from argv, not copied. A width of 0 means that no size was given, so
   the struct has to be zeroed and given its defaults before the options are parsed. */
typedef struct Options {
  int width, height;
  const char* files[kMaxFrames];
  int fileCount;
  const char* outputDir;
  int frames;      /* made up: how many; from files: the first so many */
  int framesGiven; /* non-zero when --frames was given */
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
      "  --size WxH                 size of the frames, needed with files (made up: 1600x1200);\n"
      "                             both even, sides 4 to 65500 (the most a JPEG file\n"
      "                             holds), at most 536870911 pixels\n"
      "  --frames N                 1 to 64: frames to make up (5), or the first N of the files\n"
      "  --out DIR                  where to write the pictures (.)\n"
      "  --cores N                  worker threads, 0 for 8 (0); the made-up frames are drawn\n"
      "                             on N threads, or on every processor for 0\n"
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

/* Takes the text only if the whole of it is a number in range, so "12x" and "" both fail. errno is
   cleared first because strtol sets it on overflow but does not reset it. On failure the value is
   left as it was. */
static int parseInt(const char* text, int low, int high, int* value) {
  char* end = NULL;
  errno = 0;
  const long parsed = strtol(text, &end, 10);
  if (errno || end == text || *end || parsed < low || parsed > high) return 0;
  *value = (int)parsed;
  return 1;
}

/* Reads the width up to the "x", then the height from the character after it to the end of the
   text. Neither result is written unless both numbers pass, so a bad size leaves the options
   unchanged. */
static int parseSize(const char* text, int* width, int* height) {
  char* end = NULL;
  errno = 0;
  const long w = strtol(text, &end, 10);
  if (errno || end == text || (*end != 'x' && *end != 'X')) return 0;
  const char* rest = end + 1;
  const long h = strtol(rest, &end, 10);
  if (errno || end == rest || *end) return 0;
  if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide || w % 2 || h % 2) return 0;
  /* The product is taken in 64 bits: 65500 * 65500 is 4290250000, too large for a 32-bit long. */
  if ((int64_t)w * h > kMaxPixels) return 0;
  *width = (int)w;
  *height = (int)h;
  return 1;
}

/* Reads the options; 0 to go on, else the exit code. */
static int parseOptions(int argc, char** argv, Options* o) {
  /* Each whole-number option is a row with the field it sets and its inclusive range, so one
     branch below parses them all. A new option of this kind needs a row here and a line in the
     usage text. */
  struct {
    const char* name;
    int* value;
    int low, high;
  } const numbers[] = {
      {"--frames", &o->frames, 1, kMaxFrames},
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
      /* Negative, so that main can tell a request for help from an error and exit with 0. */
      return -1;
    }
    if (arg[0] != '-') {
      if (o->fileCount == kMaxFrames) {
        fprintf(stderr, "lumenstack_host: at most %d frame files\n", kMaxFrames);
        return 2;
      }
      o->files[o->fileCount++] = arg;
      continue;
    }
    /* Stays -1 for the options that are not whole numbers, which are then matched by name. */
    int number = -1;
    for (size_t n = 0; n < sizeof numbers / sizeof numbers[0]; ++n) {
      if (!strcmp(arg, numbers[n].name)) number = (int)n;
    }
    if (number < 0 && strcmp(arg, "--size") && strcmp(arg, "--out") && strcmp(arg, "--zoom")) {
      fprintf(stderr, "lumenstack_host: unknown option %s (see --help)\n", arg);
      return 2;
    }
    if (i + 1 == argc) {
      fprintf(stderr, "lumenstack_host: %s needs a value (see --help)\n", arg);
      return 2;
    }
    /* The value is taken whatever it starts with, so "--cores -1" is reported as out of range and
       not as an unknown option. */
    const char* value = argv[++i];
    if (number >= 0) {
      if (!parseInt(value, numbers[number].low, numbers[number].high, numbers[number].value)) {
        fprintf(stderr, "lumenstack_host: %s takes a whole number from %d to %d, not \"%s\"\n", arg,
                numbers[number].low, numbers[number].high, value);
        return 2;
      }
      /* Asking for 5 frames differs from leaving the default of 5: with files, only the former
         limits how many are read. */
      if (numbers[number].value == &o->frames) o->framesGiven = 1;
    } else if (!strcmp(arg, "--size")) {
      if (!parseSize(value, &o->width, &o->height)) {
        fprintf(stderr,
                "lumenstack_host: bad size \"%s\": give WxH, both even, sides from %d to %d (the "
                "most a JPEG file holds), at most %lld pixels (such as 23170x23170)\n",
                value, kMinSide, kMaxSide, (long long)kMaxPixels);
        return 2;
      }
    } else if (!strcmp(arg, "--out")) {
      if (!*value) {
        fprintf(stderr, "lumenstack_host: --out takes a folder, not an empty name\n");
        return 2;
      }
      o->outputDir = value;
    } else {
      char* end = NULL;
      o->zoom = strtof(value, &end);
      /* The range test is written as a negation so that "nan" fails too, since every comparison
         with NaN is false. */
      if (end == value || *end || !(o->zoom >= 1.0f && o->zoom <= 16.0f)) {
        fprintf(stderr, "lumenstack_host: --zoom takes a number from 1 to 16, not \"%s\"\n", value);
        return 2;
      }
    }
  }
  /* Checked after the loop, so that --size may come before or after the file names. */
  if (o->fileCount && !o->width) {
    fprintf(stderr, "lumenstack_host: give the size of the frames with --size WxH\n");
    return 2;
  }
  if (!o->fileCount && !o->width) {
    o->width = 1600;
    o->height = 1200;
  }
  /* The engine rounds the zoomed area to the nearest pixel, then down to a multiple of 4. */
  if (((int)((float)o->width / o->zoom + 0.5f) & ~3) < kMinSide ||
      ((int)((float)o->height / o->zoom + 0.5f) & ~3) < kMinSide) {
    /* A side of 16 at zoom 3 gives 5.33 + 0.5, cut to 5 and then to 4, which passes. At zoom 5 it
       gives 3.2 + 0.5, cut to 3 and then to 0, and is refused. */
    fprintf(stderr,
            "lumenstack_host: --zoom %g leaves less than %dx%d of the %dx%d frames to merge\n",
            (double)o->zoom, kMinSide, kMinSide, o->width, o->height);
    return 2;
  }
  return 0;
}

/* Says what the host is doing when a stage of its work takes longer than a second: a watcher
 * thread waits for the stage to end and prints its text on standard output if it does not. */
typedef struct SlowStage {
  /* Guards `done`, which the working thread sets and the watcher reads. */
  pthread_mutex_t lock;
  pthread_cond_t ended;
  int done;
  /* Non-zero when the watcher thread was started and so has to be joined. */
  int watching;
  pthread_t watcher;
  /* Written before the watcher starts and not changed afterwards, so it is read without needing
     the lock; longer texts are cut to 159 characters. */
  char text[160];
} SlowStage;

/* The deadline is an absolute time on the monotonic clock, the one that beginStage gives the
   condition variable. Setting the system's time therefore neither hastens nor delays the message. */
static void* watchStage(void* argument) {
  SlowStage* stage = argument;
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += 1;
  pthread_mutex_lock(&stage->lock);
  int timedOut = 0;
  /* A condition variable can wake without a signal, so `done` is tested again each time. As the
     deadline is absolute, such a wake does not lengthen the wait. A stage that ended before the
     watcher got here skips the wait. */
  while (!stage->done && !timedOut) {
    timedOut = pthread_cond_timedwait(&stage->ended, &stage->lock, &deadline) == ETIMEDOUT;
  }
  /* The stage may end just as the wait times out, in which case nothing is printed. The lock is
     held while printing, so endStage cannot return before the message is out. */
  if (!stage->done) {
    printf("%s ...\n", stage->text);
    /* Without the flush the message could sit in the buffer until the stage is long over when
       output goes to a pipe or a file. */
    fflush(stdout);
  }
  pthread_mutex_unlock(&stage->lock);
  return NULL;
}

/* Needs a matching endStage on every path. The watcher keeps a pointer to the stage, so the struct
   must stay in place until then. */
static void beginStage(SlowStage* stage, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(stage->text, sizeof stage->text, format, arguments);
  va_end(arguments);
  stage->done = 0;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  /* Condition variables use the realtime clock by default, which would not match the watcher's
     deadline. */
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_mutex_init(&stage->lock, NULL);
  pthread_cond_init(&stage->ended, &attributes);
  pthread_condattr_destroy(&attributes);
  /* Without a watcher the stage only goes unannounced. */
  stage->watching = pthread_create(&stage->watcher, NULL, watchStage, stage) == 0;
}

static void endStage(SlowStage* stage) {
  pthread_mutex_lock(&stage->lock);
  stage->done = 1;
  pthread_cond_signal(&stage->ended);
  pthread_mutex_unlock(&stage->lock);
  /* The watcher must be gone before the lock and the condition variable that it uses are
     destroyed. The signal above wakes it at once, so a short stage does not wait out the second. */
  if (stage->watching) pthread_join(stage->watcher, NULL);
  pthread_cond_destroy(&stage->ended);
  pthread_mutex_destroy(&stage->lock);
}

/* The burst in memory: frameCount frames of frameBytes each. */
typedef struct Burst {
  /* Each of the first frameCount entries is a malloc'd buffer that the burst owns; freeBurst
     releases them. */
  uint8_t* frames[kMaxFrames];
  int frameCount;
  size_t frameBytes;
} Burst;

/* Goes by frameCount alone, so it also serves a burst that was only partly filled when something
   failed, and an empty one. */
static void freeBurst(Burst* burst) {
  for (int i = 0; i < burst->frameCount; ++i) free(burst->frames[i]);
  burst->frameCount = 0;
}

/* Makes and removes a file in the output directory, so that a typo in --out costs no more than
 * this; 0 when it can be written, with one line on standard error otherwise. */
static int checkOutputDir(const char* dir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/.lumenstack_host_XXXXXX", dir);
  /* mkstemp creates a file under a name that is not yet in use, so nothing already in the folder
     is overwritten. */
  const int file = mkstemp(path);
  if (file < 0) {
    fprintf(stderr, "lumenstack_host: cannot write to %s: %s\n", dir, strerror(errno));
    return 1;
  }
  close(file);
  unlink(path);
  return 0;
}

/* Reads the frames of one file until the burst holds `wanted`; 0 on success, with one line on
 * standard error otherwise. */
static int readFrameFile(const char* path, int wanted, Burst* burst) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "lumenstack_host: cannot open %s: %s\n", path, strerror(errno));
    return 1;
  }
  struct stat about;
  /* On Linux a folder can be opened for reading and fails only when read, which would otherwise be
     reported as a short file. */
  if (fstat(fileno(file), &about) == 0 && S_ISDIR(about.st_mode)) {
    fprintf(stderr, "lumenstack_host: %s is a folder, not a file of frames\n", path);
    fclose(file);
    return 1;
  }
  int status = 0, framesInFile = 0;
  while (burst->frameCount < wanted) {
    uint8_t* frame = malloc(burst->frameBytes);
    if (!frame) {
      fprintf(stderr, "lumenstack_host: no memory for a frame of %zu bytes\n", burst->frameBytes);
      status = 1;
      break;
    }
    const size_t got = fread(frame, 1, burst->frameBytes, file);
    /* The end of the file is a normal end only on a frame boundary after at least one frame. An
       empty file falls through to the message below as frame 0 with 0 bytes. */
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
    /* Reached only without --frames, when one frame more than the limit is wanted. With 64 frames
       held, a file that ends there is accepted, while a complete 65th frame is refused instead of
       being silently dropped. */
    if (burst->frameCount == kMaxFrames) {
      free(frame);
      fprintf(stderr,
              "lumenstack_host: more than the %d frames an engine holds; --frames N takes the "
              "first N\n",
              kMaxFrames);
      status = 1;
      break;
    }
    /* From here on the burst owns the buffer; the exits above free it themselves. */
    burst->frames[burst->frameCount++] = frame;
    ++framesInFile;
  }
  fclose(file);
  return status;
}

/* Reads the frames of every file in turn, or the first --frames of them. */
static int readFrameFiles(const Options* o, Burst* burst) {
  /* One more than the limit lets readFrameFile notice a surplus frame. With --frames the reading
     stops at that count, and any later files are not even opened. */
  const int wanted = o->framesGiven ? o->frames : kMaxFrames + 1;
  SlowStage stage;
  beginStage(&stage, "reading the frames");
  int status = 0;
  for (int i = 0; i < o->fileCount && !status && burst->frameCount < wanted; ++i) {
    status = readFrameFile(o->files[i], wanted, burst);
  }
  endStage(&stage);
  /* The stage has ended by now, so its message cannot land after this one. */
  if (!status && o->framesGiven && burst->frameCount < o->frames) {
    fprintf(stderr,
            "lumenstack_host: --frames %d asks for more than the %d frames the files hold\n",
            o->frames, burst->frameCount);
    status = 1;
  }
  return status;
}

/* The made-up frames are drawn in bands of rows, shared out among threads as they come free. */
enum { kBandRowPairs = 32, kMaxDrawingThreads = 64 };

/* A job is one band of one frame, numbered frame by frame. The threads change only nextJob, under
   the lock; the other fields are set before they start and then only read. */
typedef struct DrawingJobs {
  const SyntheticBurst* synthetic;
  uint8_t* const* frames;
  int bandsPerFrame;
  int jobCount;
  int nextJob;
  pthread_mutex_t lock;
} DrawingJobs;

/* Runs on the helper threads and on the calling thread alike, taking jobs until none are left.
   Each job writes its own rows, so the lock is needed only to hand out numbers and not while
   drawing. */
static void* drawBands(void* argument) {
  DrawingJobs* jobs = argument;
  for (;;) {
    pthread_mutex_lock(&jobs->lock);
    /* Each thread takes one number past the end before it stops, so nextJob finishes above
       jobCount. */
    const int job = jobs->nextJob++;
    pthread_mutex_unlock(&jobs->lock);
    if (job >= jobs->jobCount) return NULL;
    /* With 19 bands a frame, job 40 is frame 40 / 19 = 2 and band 40 % 19 = 2, which starts at row
       pair 64. */
    const int frame = job / jobs->bandsPerFrame;
    const int firstPair = job % jobs->bandsPerFrame * kBandRowPairs;
    syntheticDrawRowPairs(jobs->synthetic, syntheticPose(jobs->synthetic, frame), 1, frame,
                          firstPair, firstPair + kBandRowPairs, jobs->frames[frame]);
  }
}

static int drawingThreads(const Options* o) {
  long threads = o->cores;
  /* With --cores 0 the number of online processors is used; sysconf may return -1, which the next
     line turns into one thread. */
  if (threads < 1) threads = sysconf(_SC_NPROCESSORS_ONLN);
  if (threads < 1) threads = 1;
  return threads > kMaxDrawingThreads ? kMaxDrawingThreads : (int)threads;
}

/* Allocates every frame before drawing any, so running out of memory is found before a thread is
   started. Frames are counted as they are added, which lets main free those already made after a
   failure. */
static int makeUpBurst(const Options* o, Burst* burst) {
  SyntheticBurst synthetic = syntheticBurstDefaults(o->width, o->height);
  synthetic.frames = o->frames;
  for (int i = 0; i < synthetic.frames; ++i) {
    uint8_t* frame = malloc(burst->frameBytes);
    if (!frame) {
      fprintf(stderr, "lumenstack_host: no memory for a frame of %zu bytes\n", burst->frameBytes);
      return 1;
    }
    burst->frames[burst->frameCount++] = frame;
  }
  /* Rounded up so that the last rows get a band: a height of 1200 has 600 row pairs, and (600 +
     31) / 32 gives 19 bands, the last one starting at pair 576. */
  const int bandsPerFrame = (o->height / 2 + kBandRowPairs - 1) / kBandRowPairs;
  DrawingJobs jobs;
  jobs.synthetic = &synthetic;
  jobs.frames = burst->frames;
  jobs.bandsPerFrame = bandsPerFrame;
  jobs.jobCount = bandsPerFrame * synthetic.frames;
  jobs.nextJob = 0;
  pthread_mutex_init(&jobs.lock, NULL);
  const int threads = drawingThreads(o);
  SlowStage stage;
  beginStage(&stage, "making up %d frames of %dx%d on %d thread%s", synthetic.frames, o->width,
             o->height, threads, threads > 1 ? "s" : "");
  pthread_t helpers[kMaxDrawingThreads];
  int started = 0;
  /* One thread fewer than asked for, as the calling thread draws too. If a thread cannot be
     started, the ones that run share out its work and the picture is the same. */
  while (started < threads - 1 && pthread_create(&helpers[started], NULL, drawBands, &jobs) == 0) {
    ++started;
  }
  drawBands(&jobs);
  /* The helpers use `jobs` and `synthetic` on this function's stack, so they have to finish before
     it returns. The joins also ensure that every band is drawn. */
  for (int i = 0; i < started; ++i) pthread_join(helpers[i], NULL);
  endStage(&stage);
  pthread_mutex_destroy(&jobs.lock);
  return 0;
}

/* Encodes the whole picture in memory before opening the file, so a failed encoding leaves an
   existing file untouched. The encoder's buffer is freed here on every path. */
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
  /* Buffered bytes may reach the disk only at fclose, so a full disk can show up here after every
     fwrite succeeded. */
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
  return 0;
}

static double secondsSince(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  /* The nanosecond part may be negative and still add up: from 1.9 s to 3.1 s it is 2 - 0.8 = 1.2. */
  return (double)(now.tv_sec - start->tv_sec) + 1e-9 * (double)(now.tv_nsec - start->tv_nsec);
}

/* What a merge gave: the picture, its size, and how it went. */
typedef struct Merged {
  /* Allocated by mergeBurst and freed by main, also when the merge fails. */
  uint8_t* output;
  int width, height;
  int mergedFrames, base;
  double seconds;
} Merged;

/* Feeds the burst to a ready engine; 0 when it merged. */
static int processBurst(const Options* o, const Burst* burst, ZRLumenstackEngine* engine,
                        Merged* result) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  ZRLumenstack_AddOutputBuffer(result->output, engine);
  /* The engine copies the frames, so the host's stay as they were for base.jpg. */
  for (int i = 0; i < burst->frameCount; ++i) {
    if (ZRLumenstack_AddFrameAndAllocate(burst->frames[i], engine) != 0) {
      fprintf(stderr, "lumenstack_host: the engine refused frame %d\n", i);
      return 1;
    }
  }
  /* The result serves as both status and count: below 1 is a failure, otherwise it is the number
     of merged frames reported at the end. */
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
  /* The time covers handing over the frames and both phases, but not setting up the engine or
     writing files. */
  result->seconds = secondsSince(&start);
  result->mergedFrames = merged;
  /* Asked for here because mergeBurst releases the engine as soon as this function returns. */
  result->base = ZRLumenstack_GetBaseFrameIndex(engine);
  return 0;
}

/* Merges the burst into result->output, which the caller frees; 0 when it merged. */
static int mergeBurst(const Options* o, const Burst* burst, Merged* result) {
  enum { kNV21 = 8 };
  ZRLumenstackEngine* engine = NULL;
  if (ZRInitializeLumenstackWithCores(burst->frameCount, kNV21, o->width, o->height, 0, 0, o->zoom,
                                      o->width, o->height, 0, 0, -1, -1, -1, -1, -1, -1, o->cores,
                                      0, &engine) != 0) {
    fprintf(stderr, "lumenstack_host: the engine refused a %dx%d burst of %d frames\n", o->width,
            o->height, burst->frameCount);
    return 1;
  }
  /* The output's size comes from the engine and may differ from the input's, so the buffer and
     result.jpg use these figures, not the options. */
  result->width = ZRLumenstack_GetOuputWidth(engine);
  result->height = ZRLumenstack_GetOuputHeight(engine);
  /* NV21 takes one byte a pixel for luma and half a byte for colour, hence 3 / 2. */
  result->output = malloc((size_t)result->width * (size_t)result->height * 3 / 2);
  int status = 1;
  if (result->output) {
    SlowStage stage;
    beginStage(&stage, "merging %d frames of %dx%d", burst->frameCount, o->width, o->height);
    status = processBurst(o, burst, engine, result);
    endStage(&stage);
  } else {
    fprintf(stderr, "lumenstack_host: no memory for the output\n");
  }
  /* Released whether or not the merge worked. The output buffer belongs to the host and outlives
     the engine. */
  ZRReleaseLumenstack(&engine);
  return status;
}

/* Writes base.jpg and result.jpg, then says what was done: nothing is reported before both are
 * written. */
static int writePictures(const Options* o, const Burst* burst, const Merged* result) {
  SlowStage stage;
  beginStage(&stage, "writing base.jpg and result.jpg");
  /* The base index refers to the order in which the frames were added, which is the burst's own
     order. */
  int status = writeJpeg(o, "base.jpg", burst->frames[result->base], o->width, o->height);
  if (!status) status = writeJpeg(o, "result.jpg", result->output, result->width, result->height);
  endStage(&stage);
  if (status) return status;
  printf("merged %d of %d frames of %dx%d onto frame %d in %.3f s; wrote\n", result->mergedFrames,
         burst->frameCount, o->width, o->height, result->base, result->seconds);
  printf("  %s/base.jpg\n  %s/result.jpg\n", o->outputDir, o->outputDir);
  return 0;
}

int main(int argc, char** argv) {
  /* Zeroing gives every option not set below its default of 0, and the file count and size their
     "not given" state. */
  Options options = {0};
  options.outputDir = ".";
  options.frames = 5;
  options.zoom = 1.0f;
  options.noiseReduction = 3;
  options.colorNoiseReduction = 1;
  options.iso = 100;
  options.deghosting = 60;
  const int parsed = parseOptions(argc, argv, &options);
  if (parsed) return parsed < 0 ? 0 : parsed;

  Burst burst = {{0}, 0, 0};
  /* Both sides are even, so the halving is exact: 1600x1200 takes 2880000 bytes. */
  burst.frameBytes = (size_t)options.width * options.height * 3 / 2;
  /* Comes before any reading or drawing, which can take long. Each later step runs only if the
     ones before it succeeded. */
  int status = checkOutputDir(options.outputDir);
  if (!status)
    status = options.fileCount ? readFrameFiles(&options, &burst) : makeUpBurst(&options, &burst);
  Merged result = {NULL, 0, 0, 0, 0, 0.0};
  if (!status) status = mergeBurst(&options, &burst, &result);
  if (!status) status = writePictures(&options, &burst, &result);
  /* Reached after success and failure alike: free accepts the NULL left when no output was made,
     and a burst without frames has nothing to free. */
  free(result.output);
  freeBurst(&burst);
  return status;
}
