// Two builds of the library, timed in one run: intake, phase 1, phase 2 and the whole burst, on
// each core count, for a baseline library and for today's, with the five frames added both ways:
// copied (ZRLumenstack_AddFrameAndAllocate) and in place (ZRLumenstack_AddFrame, the host's buffers
// refilled before each burst, outside its time, as a camera refills them from its sensor). Both
// libraries export the same names, so neither is linked: each is loaded by path and its functions
// are taken by name. Bursts alternate between the two (baseline, today, today, baseline...) so that
// the drift of a shared machine falls on both, and each figure is the quickest of the rounds.
//
// The burst is made from a photograph: a JPEG, scaled to the frame size, then five NV21 frames of
// it, each moved by a hand-held shake (a sub-pixel shift and a little roll) and given noise of its
// own from a fixed seed, so that alignment, motion and ghost masks meet real texture. Processing
// uses noise reduction 5, colour noise reduction 5, sharpening 3, ISO 800 and de-ghosting 60, on
// engines that have served a burst before. It prints how many frames each library merged, and
// each library's memory beyond the host's buffers and what it keeps after many bursts. Then the
// longest burst the header allows, 64 frames (the five drawn frames over and over) added in place
// with a named base, processed as ZRLumenstack_Process(3, 5, 1, 0, 400, 2.0f, 0, 0, 0, 60) does:
// each library's peak resident memory and peak address space beyond the host's buffers, on each
// of its core counts. Under a user-mode emulator (an armv7 build run by qemu-arm) the system's
// memory figures are the emulator's, so the program's own map is sampled instead (PeakWatch).
// Last, with --space-taken, that burst again with most of a 32-bit address space already taken:
// what it returns, the error lines it logs and whether its bytes are those of the burst with the
// space free.
//
//   lumenstack_compare --baseline LIB --today LIB [--baseline-name NAME] [--rounds N (0: no
//                      timing)] [--cores 1,8] [--size 4000x3000] [--photo FILE]
//                      [--memory-bursts N] [--long-burst-cores 1,6,32 (0 skips it)]
//                      [--space-taken 2.5,2.9 (GB)] [--space-taken-cores 6]
//                      [--pad-cols N (bytes after each row of the timed bursts' frames; 0)]
//                      [--zoom Z (of the timed bursts, 1 to 8; 1)]
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lumenstack.h"
#include "photo_burst.h"
#include "process_memory.h"

namespace {

constexpr int32_t kFrames = 5;
constexpr int32_t kLongBurstFrames = 64;
constexpr int32_t kNV21 = 8;
constexpr int32_t kNoiseReduction = 5;
constexpr int32_t kColorNoiseReduction = 5;
constexpr int32_t kSharpening = 3;
constexpr int32_t kIso = 800;
constexpr int32_t kDeghosting = 60;
constexpr float kSharpnessRatio = 0.85f;
// The long burst's strengths, ISO and gain.
constexpr int32_t kLongNoiseReduction = 3;
constexpr int32_t kLongColorNoiseReduction = 5;
constexpr int32_t kLongSharpening = 1;
constexpr int32_t kLongIso = 400;
constexpr float kLongGain = 2.0f;
constexpr const char* kDefaultPhoto = "/usr/share/backgrounds/mate/nature/Wood.jpg";

// The exported functions that a burst needs, named as the library names them.
struct Library {
  std::string path;
  std::string name;
  void* handle = nullptr;
  decltype(&::ZRInitializeLumenstackWithCores) ZRInitializeLumenstackWithCores = nullptr;
  decltype(&::ZRReleaseLumenstack) ZRReleaseLumenstack = nullptr;
  decltype(&::ZRLumenstack_GetVersion) ZRLumenstack_GetVersion = nullptr;
  decltype(&::ZRLumenstack_AddOutputBuffer) ZRLumenstack_AddOutputBuffer = nullptr;
  decltype(&::ZRLumenstack_AddFrame) ZRLumenstack_AddFrame = nullptr;
  decltype(&::ZRLumenstack_AddFrameAndAllocate) ZRLumenstack_AddFrameAndAllocate = nullptr;
  decltype(&::ZRLumenstack_SetBaseFrameIndex) ZRLumenstack_SetBaseFrameIndex = nullptr;
  decltype(&::ZRLumenstack_Process) ZRLumenstack_Process = nullptr;
  decltype(&::ZRLumenstack_Process_phase1) ZRLumenstack_Process_phase1 = nullptr;
  decltype(&::ZRLumenstack_Process_phase2) ZRLumenstack_Process_phase2 = nullptr;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "lumenstack_compare: %s\n", message.c_str());
  std::exit(1);
}

template <typename Function>
void bind(const Library& library, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library.handle, symbol));
  if (!function) fail(library.path + " has no " + symbol);
}

// Each library keeps its own symbols, so two builds of the same names live side by side.
void load(Library& library) {
  library.handle = dlopen(library.path.c_str(), RTLD_LOCAL | RTLD_NOW);
  if (!library.handle) fail(dlerror());
  bind(library, "ZRInitializeLumenstackWithCores", library.ZRInitializeLumenstackWithCores);
  bind(library, "ZRReleaseLumenstack", library.ZRReleaseLumenstack);
  bind(library, "ZRLumenstack_GetVersion", library.ZRLumenstack_GetVersion);
  bind(library, "ZRLumenstack_AddOutputBuffer", library.ZRLumenstack_AddOutputBuffer);
  bind(library, "ZRLumenstack_AddFrame", library.ZRLumenstack_AddFrame);
  bind(library, "ZRLumenstack_AddFrameAndAllocate", library.ZRLumenstack_AddFrameAndAllocate);
  bind(library, "ZRLumenstack_SetBaseFrameIndex", library.ZRLumenstack_SetBaseFrameIndex);
  bind(library, "ZRLumenstack_Process", library.ZRLumenstack_Process);
  bind(library, "ZRLumenstack_Process_phase1", library.ZRLumenstack_Process_phase1);
  bind(library, "ZRLumenstack_Process_phase2", library.ZRLumenstack_Process_phase2);
}

struct Settings {
  Library baseline{"", "baseline"};
  Library today{"", "today"};
  int32_t rounds = 5;
  std::vector<int32_t> cores{1, 8};
  int32_t width = 4000;
  int32_t height = 3000;
  std::string photo = kDefaultPhoto;
  int32_t memoryBursts = 100;
  std::vector<int32_t> longBurstCores{1, 6, 32};
  std::vector<double> spaceTaken;  // In bytes.
  int32_t spaceTakenCores = 6;
  int32_t padCols = 0;  // Bytes after each row of the timed bursts' frames.
  float zoom = 1.0f;    // Of the timed bursts.
};

int32_t positive(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 1 << 20) fail(std::string("not a count: ") + text);
  return static_cast<int32_t>(value);
}

// "1,8": counts from 1 to 32; "0" is no list, where that is allowed.
std::vector<int32_t> coreList(const char* value, bool noneAllowed) {
  std::vector<int32_t> counts;
  if (noneAllowed && std::strcmp(value, "0") == 0) return counts;
  for (const char* item = value; *item;) {
    char* end = nullptr;
    const long count = std::strtol(item, &end, 10);
    if (end == item || count < 1 || count > 32) fail(std::string("not a core list: ") + value);
    counts.push_back(static_cast<int32_t>(count));
    item = *end == ',' ? end + 1 : end;
  }
  return counts;
}

// "2.5,2.9": sizes in GB, of at most 4.3 (the whole of a 32-bit space).
std::vector<double> gigabyteList(const char* value) {
  std::vector<double> sizes;
  for (const char* item = value; *item;) {
    char* end = nullptr;
    const double size = std::strtod(item, &end);
    if (end == item || !(size > 0 && size <= 4.3)) fail(std::string("not a list of GB: ") + value);
    sizes.push_back(size * 1e9);
    item = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

Settings readSettings(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) fail("no value after " + option);
    const char* value = argv[++i];
    if (option == "--baseline") {
      settings.baseline.path = value;
    } else if (option == "--today") {
      settings.today.path = value;
    } else if (option == "--baseline-name") {
      settings.baseline.name = value;
    } else if (option == "--rounds") {
      settings.rounds = positive(value);
    } else if (option == "--memory-bursts") {
      settings.memoryBursts = positive(value);
    } else if (option == "--photo") {
      settings.photo = value;
    } else if (option == "--size") {
      if (std::sscanf(value, "%dx%d", &settings.width, &settings.height) != 2 ||
          settings.width < 64 || settings.height < 64 || settings.width % 2 ||
          settings.height % 2) {
        fail(std::string("not an even size of at least 64x64: ") + value);
      }
    } else if (option == "--cores") {
      settings.cores = coreList(value, false);
    } else if (option == "--long-burst-cores") {
      settings.longBurstCores = coreList(value, true);
    } else if (option == "--space-taken") {
      settings.spaceTaken = gigabyteList(value);
    } else if (option == "--pad-cols") {
      settings.padCols = positive(value);
    } else if (option == "--zoom") {
      settings.zoom = std::strtof(value, nullptr);
      if (!(settings.zoom >= 1.0f && settings.zoom <= 8.0f)) fail("--zoom takes 1 to 8");
    } else if (option == "--space-taken-cores") {
      settings.spaceTakenCores = coreList(value, false).front();
    } else {
      fail("unknown option " + option);
    }
  }
  if (settings.baseline.path.empty() || settings.today.path.empty()) {
    fail(
        "usage: lumenstack_compare --baseline LIB --today LIB [--baseline-name NAME] [--rounds N]"
        " [--cores 1,8] [--size WxH] [--photo FILE] [--memory-bursts N]"
        " [--long-burst-cores 1,6,32] [--space-taken 2.5,2.9] [--space-taken-cores 6]"
        " [--pad-cols N] [--zoom Z]");
  }
  if (settings.cores.empty()) fail("no core counts");
  return settings;
}

static_assert(std::size(kHandShake) == kFrames);
constexpr float kLumaNoise = 3.0f;
constexpr float kChromaNoise = 2.0f;

// One frame of the burst: the scene moved by the frame's shake, scaled to the frame's width.
std::vector<uint8_t> drawFrame(const Photo& scene, int32_t frame) {
  const float shakeScale = float(scene.width) / 4000.0f;
  const Shake& shake = kHandShake[frame];
  const Shake scaled{shake.dx * shakeScale, shake.dy * shakeScale, shake.rollDegrees};
  return drawShakenFrame(scene, scaled, kLumaNoise, kChromaNoise, 1000u + uint32_t(frame));
}

Photo readPhoto(const std::string& path) {
  Photo photo;
  std::string error;
  if (!readPhoto(path, photo, error)) fail(error);
  return photo;
}

using Frames = std::vector<std::vector<uint8_t>>;

// Dense NV21 frames with padCols bytes (zero) after each of their rows, luma and chroma, as a
// camera's buffers often have.
Frames withPads(const Frames& frames, int32_t width, int32_t padCols) {
  if (padCols == 0) return frames;
  Frames padded;
  for (const auto& frame : frames) {
    const size_t rows = frame.size() / size_t(width);
    std::vector<uint8_t>& rowsWithPads = padded.emplace_back(rows * size_t(width + padCols), 0);
    for (size_t r = 0; r < rows; ++r) {
      std::copy_n(frame.begin() + ptrdiff_t(r * size_t(width)), width,
                  rowsWithPads.begin() + ptrdiff_t(r * size_t(width + padCols)));
    }
  }
  return padded;
}

// How a burst's frames reach the engine.
enum class Road { kCopied, kInPlace };
constexpr Road kRoads[] = {Road::kCopied, Road::kInPlace};

const char* roadName(Road road) { return road == Road::kCopied ? "copied" : "in place"; }

struct StageTimes {
  double intake = INFINITY;
  double phase1 = INFINITY;
  double phase2 = INFINITY;
  double burst = INFINITY;

  void keepQuickest(const StageTimes& other) {
    intake = std::min(intake, other.intake);
    phase1 = std::min(phase1, other.phase1);
    phase2 = std::min(phase2, other.phase2);
    burst = std::min(burst, other.burst);
  }
};

// An engine of the benchmark's burst that writes into `output`.
ZRLumenstackEngine* makeEngine(const Library& library, int32_t width, int32_t height, int32_t cores,
                               uint8_t* output, int32_t frames = kFrames, int32_t padCols = 0,
                               float zoom = 1.0f) {
  ZRLumenstackEngine* engine = nullptr;
  if (library.ZRInitializeLumenstackWithCores(frames, kNV21, width, height, 0, padCols, zoom, width,
                                              height, 0, 0, -1, -1, -1, -1, -1, -1, cores, 0,
                                              &engine) != 0) {
    fail(library.name + " refused a burst of " + std::to_string(width) + "x" +
         std::to_string(height));
  }
  library.ZRLumenstack_AddOutputBuffer(output, engine);
  return engine;
}

// One engine of one library, writing into a buffer of its own, with host buffers of its own for
// the frames it takes in place.
class Engine {
 public:
  Engine(const Library& library, int32_t width, int32_t height, int32_t cores, int32_t padCols,
         float zoom)
      : library_(library),
        output_(size_t(width) * height * 3 / 2),
        engine_(makeEngine(library, width, height, cores, output_.data(), kFrames, padCols, zoom)) {
  }
  ~Engine() { library_.ZRReleaseLumenstack(&engine_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  StageTimes run(const Frames& frames, Road road) {
    using Clock = std::chrono::steady_clock;
    // The engine rewrites frames taken in place, so each burst starts from the drawn ones. The
    // buffers stay the same from burst to burst, as a host's do.
    if (road == Road::kInPlace) {
      hostFrames_.resize(frames.size());
      for (size_t i = 0; i < frames.size(); ++i)
        hostFrames_[i].assign(frames[i].begin(), frames[i].end());
    }
    const auto start = Clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
      const int32_t refused = road == Road::kInPlace
                                  ? library_.ZRLumenstack_AddFrame(hostFrames_[i].data(), engine_)
                                  : library_.ZRLumenstack_AddFrameAndAllocate(
                                        const_cast<uint8_t*>(frames[i].data()), engine_);
      if (refused) fail(library_.name + " refused a frame");
    }
    const auto added = Clock::now();
    merged_ = library_.ZRLumenstack_Process_phase1(kDeghosting, nullptr, kSharpnessRatio, nullptr,
                                                   0, 0.0f, engine_);
    if (merged_ < 1) fail(library_.name + " failed phase 1");
    const auto aligned = Clock::now();
    if (library_.ZRLumenstack_Process_phase2(kNoiseReduction, kColorNoiseReduction, kSharpening, 0,
                                             kIso, 1.0f, 0, 0, 0, kDeghosting, 0, 0, engine_)) {
      fail(library_.name + " failed phase 2");
    }
    const auto done = Clock::now();
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    return {seconds(added - start), seconds(aligned - added), seconds(done - aligned),
            seconds(done - start)};
  }

  const std::vector<uint8_t>& output() const { return output_; }
  // How many frames the last burst merged.
  int32_t merged() const { return merged_; }

 private:
  const Library& library_;
  std::vector<uint8_t> output_;
  ZRLumenstackEngine* engine_;
  Frames hostFrames_;
  int32_t merged_ = 0;
};

struct Memory {
  double peak = 0;
  double growth = 0;
};

// Memory beyond the host's buffers while a burst runs with its frames added in place, and what is
// still held after `bursts` bursts compared with after the first.
Memory measureMemory(const Library& library, const Frames& drawn, int32_t width, int32_t height,
                     int32_t cores, int32_t bursts) {
  Frames frames = drawn;
  std::vector<uint8_t> output(drawn[0].size(), 0);
  Memory memory;
  // Everything the engine holds counts, so it is made after the host's buffers are in memory.
  resetPeak();
  const double before = statusBytes("VmRSS:");
  ZRLumenstackEngine* engine = makeEngine(library, width, height, cores, output.data());
  double afterFirst = 0;
  for (int32_t burst = 0; burst < bursts; ++burst) {
    frames = drawn;
    for (auto& frame : frames) {
      if (library.ZRLumenstack_AddFrame(frame.data(), engine)) fail("a frame was refused");
    }
    if (library.ZRLumenstack_Process(kNoiseReduction, kColorNoiseReduction, kSharpening, 0, kIso,
                                     1.0f, 0, 0, 0, kDeghosting, engine)) {
      fail(library.name + " failed a burst");
    }
    if (burst == 0) {
      memory.peak = statusBytes("VmHWM:") - before;
      afterFirst = statusBytes("VmRSS:");
    }
  }
  memory.growth = statusBytes("VmRSS:") - afterFirst;
  library.ZRReleaseLumenstack(&engine);
  return memory;
}

// 64-bit FNV-1a, to tell pictures apart across processes.
uint64_t digest(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// The long burst's frames: the drawn ones over and over, each a buffer of its own, for the engine
// works in them.
Frames longBurstFrames(const Frames& drawn) {
  Frames frames;
  for (int32_t i = 0; i < kLongBurstFrames; ++i) frames.push_back(drawn[i % drawn.size()]);
  return frames;
}

// One burst of kLongBurstFrames frames added in place. The host names the base frame, so that
// selection keeps every frame and the burst is as long as it can be.
struct LongBurst {
  bool engineMade = false;
  bool framesAdded = false;
  int32_t merged = 0;  // -1: phase 1 failed.
  int32_t result = 1;  // Phase 2's, or 1 where anything before it failed.
  uint64_t picture = 0;
  double seconds = 0;  // From the engine's making to its release.
};

// The host's frames and picture are all in memory before the burst: `output` is of a frame's size.
LongBurst runLongBurst(const Library& library, Frames& frames, std::vector<uint8_t>& output,
                       int32_t width, int32_t height, int32_t cores) {
  const auto start = std::chrono::steady_clock::now();
  LongBurst burst;
  ZRLumenstackEngine* engine = nullptr;
  burst.engineMade = library.ZRInitializeLumenstackWithCores(
                         kLongBurstFrames, kNV21, width, height, 0, 0, 1.0f, width, height, 0, 0,
                         -1, -1, -1, -1, -1, -1, cores, 0, &engine) == 0;
  if (!burst.engineMade) return burst;
  library.ZRLumenstack_AddOutputBuffer(output.data(), engine);
  library.ZRLumenstack_SetBaseFrameIndex(0, engine);
  burst.framesAdded = true;
  for (auto& frame : frames) {
    burst.framesAdded =
        burst.framesAdded && library.ZRLumenstack_AddFrame(frame.data(), engine) == 0;
  }
  // ZRLumenstack_Process's two halves, so that the frames merged can be told.
  burst.merged = burst.framesAdded
                     ? library.ZRLumenstack_Process_phase1(kDeghosting, nullptr, kSharpnessRatio,
                                                           nullptr, 0, 0.0f, engine)
                     : -1;
  if (burst.merged >= 0) {
    burst.result = library.ZRLumenstack_Process_phase2(
        kLongNoiseReduction, kLongColorNoiseReduction, kLongSharpening, 0, kLongIso, kLongGain, 0,
        0, 0, kDeghosting, 0, 0, engine);
  }
  library.ZRReleaseLumenstack(&engine);
  burst.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  burst.picture = digest(output);
  return burst;
}

// The peaks of the long burst beyond the host's buffers: the resident memory, and the address
// space that the process has mapped.
struct LongBurstMemory {
  double resident = 0;
  double addressSpace = 0;
  bool sampled = false;
  LongBurst burst;
};

// Each thread that allocates would otherwise get a heap of its own, reserving 64 MB of address
// space whether it uses it or not, in an order that varies from run to run; with one heap for the
// whole process the address space shows what the library maps.
void oneHeap() { mallopt(M_ARENA_MAX, 1); }

LongBurstMemory measureLongBurst(const Library& library, const Frames& drawn, int32_t width,
                                 int32_t height, int32_t cores) {
  oneHeap();
  Frames frames = longBurstFrames(drawn);
  std::vector<uint8_t> output(drawn[0].size(), 0);
  PeakWatch watch;
  if (!watch.valid()) fail("no reservation of the address space already used");
  LongBurstMemory memory;
  memory.burst = runLongBurst(library, frames, output, width, height, cores);
  const MappedBytes peaks = watch.peaks();
  memory.resident = peaks.resident;
  memory.addressSpace = peaks.addressSpace;
  memory.sampled = watch.sampled();
  if (memory.burst.merged < 1 || memory.burst.result != 0) {
    fail(library.name + " failed the long burst");
  }
  return memory;
}

// The long burst with `taken` bytes of the address space in use before the engine is made: the
// host's frames and all else the process holds, and an inaccessible reservation for the rest.
struct CrowdedBurst {
  LongBurst burst;
  bool reserved = false;
  int32_t errorLines = 0;
  std::array<char, 200> firstError{};
};

CrowdedBurst runCrowdedBurst(const Library& library, const Frames& drawn, int32_t width,
                             int32_t height, int32_t cores, double taken) {
  oneHeap();
  Frames frames = longBurstFrames(drawn);
  std::vector<uint8_t> output(drawn[0].size(), 0);
  CrowdedBurst crowded;
  const double used = runsEmulated() ? mappedBytes().addressSpace : statusBytes("VmSize:");
  if (taken > used && mmap(nullptr, size_t(taken - used), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == MAP_FAILED) {
    return crowded;
  }
  crowded.reserved = true;
  // The library logs to the standard error; it goes to a file while the burst runs.
  std::FILE* log = std::tmpfile();
  if (!log) fail("no file for the log");
  std::fflush(stderr);
  const int standardError = dup(2);
  dup2(fileno(log), 2);
  crowded.burst = runLongBurst(library, frames, output, width, height, cores);
  std::fflush(stderr);
  dup2(standardError, 2);
  close(standardError);
  std::rewind(log);
  char line[1024];
  while (std::fgets(line, sizeof line, log)) {
    if (std::strncmp(line, "E/", 2) != 0) continue;
    if (crowded.errorLines++ == 0) {
      line[std::strcspn(line, "\n")] = '\0';
      const size_t length = std::min(std::strlen(line), crowded.firstError.size() - 1);
      std::memcpy(crowded.firstError.data(), line, length);
    }
  }
  std::fclose(log);
  return crowded;
}

// measure() in a child process, so that neither library meets memory that the allocator kept
// from the other's bursts, nor from the timed rounds.
template <class Result, class Measure>
Result measureApart(const Library& library, Measure measure) {
  int ends[2];
  if (pipe(ends) != 0) fail("no pipe for the memory figures");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) fail("no process for the memory figures");
  if (child == 0) {
    close(ends[0]);
    const Result result = measure();
    const bool written = write(ends[1], &result, sizeof result) == ssize_t(sizeof result);
    _exit(written ? 0 : 1);
  }
  close(ends[1]);
  Result result;
  const bool read = ::read(ends[0], &result, sizeof result) == ssize_t(sizeof result);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the memory of " + library.name + " could not be measured");
  }
  return result;
}

std::string coreWord(int32_t cores) {
  return std::to_string(cores) + (cores == 1 ? " core" : " cores");
}

// Each core count's quickest times on each road, indexed by Road.
using RoadTimes = std::array<StageTimes, std::size(kRoads)>;

struct StageRow {
  const char* name;
  double StageTimes::*field;
};
constexpr StageRow kStageRows[] = {{"intake", &StageTimes::intake},
                                   {"phase 1", &StageTimes::phase1},
                                   {"phase 2", &StageTimes::phase2},
                                   {"burst", &StageTimes::burst}};

void printTables(const Settings& settings, const std::vector<RoadTimes>& baseline,
                 const std::vector<RoadTimes>& today) {
  const std::string& old = settings.baseline.name;
  const size_t counts = settings.cores.size();
  std::printf(
      "\nTimes in ms, quickest of %d rounds, with the frames copied and in place; today/%s is "
      "today's time over the baseline's.\n\n",
      settings.rounds, old.c_str());
  std::printf("| stage |");
  for (const int32_t cores : settings.cores) {
    const std::string word = coreWord(cores);
    std::printf(" %s %s | today %s | today/%s |", old.c_str(), word.c_str(), word.c_str(),
                old.c_str());
  }
  std::printf("\n|---|");
  for (size_t i = 0; i < counts; ++i) std::printf("---:|---:|---:|");
  std::printf("\n");
  for (const StageRow& row : kStageRows) {
    for (const Road road : kRoads) {
      std::printf("| %s, %s |", row.name, roadName(road));
      for (size_t i = 0; i < counts; ++i) {
        const double before = baseline[i][size_t(road)].*row.field;
        const double after = today[i][size_t(road)].*row.field;
        std::printf(" %.1f | %.1f | %.2f |", before * 1e3, after * 1e3, after / before);
      }
      std::printf("\n");
    }
  }

  std::printf(
      "\nIn place over copied: a stage's time with the frames in place over its time "
      "with them copied.\n\n| stage |");
  for (const int32_t cores : settings.cores) {
    const std::string word = coreWord(cores);
    std::printf(" %s %s | today %s |", old.c_str(), word.c_str(), word.c_str());
  }
  std::printf("\n|---|");
  for (size_t i = 0; i < counts; ++i) std::printf("---:|---:|");
  std::printf("\n");
  const auto inPlaceOverCopied = [](const RoadTimes& times, double StageTimes::*field) {
    return times[size_t(Road::kInPlace)].*field / (times[size_t(Road::kCopied)].*field);
  };
  for (const StageRow& row : kStageRows) {
    std::printf("| %s |", row.name);
    for (size_t i = 0; i < counts; ++i) {
      std::printf(" %.2f | %.2f |", inPlaceOverCopied(baseline[i], row.field),
                  inPlaceOverCopied(today[i], row.field));
    }
    std::printf("\n");
  }

  if (counts < 2) return;
  const std::string first = coreWord(settings.cores[0]);
  std::printf("\nSpeed-up: the time on %s over the time on more.\n\n", first.c_str());
  std::printf("| stage |");
  for (size_t i = 1; i < counts; ++i) {
    std::printf(" %s %d vs %d | today %d vs %d |", old.c_str(), settings.cores[i],
                settings.cores[0], settings.cores[i], settings.cores[0]);
  }
  std::printf("\n|---|");
  for (size_t i = 1; i < counts; ++i) std::printf("---:|---:|");
  std::printf("\n");
  for (const StageRow& row : kStageRows) {
    for (const Road road : kRoads) {
      std::printf("| %s, %s |", row.name, roadName(road));
      const size_t r = size_t(road);
      for (size_t i = 1; i < counts; ++i) {
        std::printf(" %.2fx | %.2fx |", baseline[0][r].*row.field / (baseline[i][r].*row.field),
                    today[0][r].*row.field / (today[i][r].*row.field));
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = readSettings(argc, argv);
  load(settings.baseline);
  load(settings.today);
  const int32_t width = settings.width, height = settings.height;

  const Photo photo = readPhoto(settings.photo);
  Frames frames;
  {
    const Photo scene = scalePhoto(photo, width, height);
    for (int32_t i = 0; i < kFrames; ++i) frames.push_back(drawFrame(scene, i));
  }

  const char* slash = std::strrchr(settings.photo.c_str(), '/');
  std::printf(
      "Burst: %d NV21 frames of %dx%d from %s (%dx%d, scaled bilinear), shaken, with noise; "
      "strengths %d %d %d, ISO %d, de-ghosting %d\n",
      kFrames, width, height, slash ? slash + 1 : settings.photo.c_str(), photo.width, photo.height,
      kNoiseReduction, kColorNoiseReduction, kSharpening, kIso, kDeghosting);
  std::printf("%s: %s\n", settings.baseline.name.c_str(),
              settings.baseline.ZRLumenstack_GetVersion());
  std::printf("today: %s\n", settings.today.ZRLumenstack_GetVersion());
  if (settings.rounds > 0 && settings.rounds < 3)
    std::printf("Fewer than 3 rounds: these times are not for quoting.\n");

  const int32_t memoryCores = *std::max_element(settings.cores.begin(), settings.cores.end());
  Memory baselineMemory, todayMemory;
  if (settings.memoryBursts > 0) {
    for (const auto& [library, memory] : {std::pair{&settings.baseline, &baselineMemory},
                                          std::pair{&settings.today, &todayMemory}}) {
      *memory = measureApart<Memory>(*library, [&, library = library] {
        return measureMemory(*library, frames, width, height, memoryCores, settings.memoryBursts);
      });
    }
  }
  std::vector<LongBurstMemory> baselineLong, todayLong;
  for (const int32_t cores : settings.longBurstCores) {
    for (const auto& [library, results] :
         {std::pair{&settings.baseline, &baselineLong}, std::pair{&settings.today, &todayLong}}) {
      results->push_back(measureApart<LongBurstMemory>(*library, [&, library = library] {
        return measureLongBurst(*library, frames, width, height, cores);
      }));
    }
  }

  std::vector<CrowdedBurst> baselineCrowded, todayCrowded;
  for (const double taken : settings.spaceTaken) {
    for (const auto& [library, results] : {std::pair{&settings.baseline, &baselineCrowded},
                                           std::pair{&settings.today, &todayCrowded}}) {
      results->push_back(measureApart<CrowdedBurst>(*library, [&, library = library] {
        return runCrowdedBurst(*library, frames, width, height, settings.spaceTakenCores, taken);
      }));
    }
  }
  // The pictures of the bursts with the space free, where the long bursts did not give them.
  LongBurst baselineFree, todayFree;
  const auto spaceTakenCores = std::find(settings.longBurstCores.begin(),
                                         settings.longBurstCores.end(), settings.spaceTakenCores);
  if (!settings.spaceTaken.empty()) {
    if (spaceTakenCores != settings.longBurstCores.end()) {
      const size_t i = size_t(spaceTakenCores - settings.longBurstCores.begin());
      baselineFree = baselineLong[i].burst;
      todayFree = todayLong[i].burst;
    } else {
      for (const auto& [library, free] :
           {std::pair{&settings.baseline, &baselineFree}, std::pair{&settings.today, &todayFree}}) {
        *free = measureApart<LongBurst>(*library, [&, library = library] {
          oneHeap();
          Frames longFrames = longBurstFrames(frames);
          std::vector<uint8_t> output(frames[0].size(), 0);
          return runLongBurst(*library, longFrames, output, width, height,
                              settings.spaceTakenCores);
        });
      }
    }
  }

  const Frames timedFrames = withPads(frames, width, settings.padCols);
  // Every engine serves one burst on each road before the timed rounds, and shows whether the two
  // libraries and the two roads write the same bytes.
  std::vector<std::unique_ptr<Engine>> baselineEngines, todayEngines;
  bool same = true;
  for (const int32_t cores : settings.rounds > 0 ? settings.cores : std::vector<int32_t>{}) {
    baselineEngines.push_back(std::make_unique<Engine>(settings.baseline, width, height, cores,
                                                       settings.padCols, settings.zoom));
    todayEngines.push_back(std::make_unique<Engine>(settings.today, width, height, cores,
                                                    settings.padCols, settings.zoom));
    // Each engine's in-place picture against its own copied one, and every engine's against the
    // first's.
    std::vector<uint8_t> copied;
    for (const Road road : kRoads) {
      baselineEngines.back()->run(timedFrames, road);
      todayEngines.back()->run(timedFrames, road);
      same = same && baselineEngines.back()->output() == todayEngines.back()->output() &&
             todayEngines.back()->output() == todayEngines.front()->output();
      if (copied.empty()) {
        copied = todayEngines.back()->output();
      } else {
        same = same && todayEngines.back()->output() == copied;
      }
    }
  }

  std::vector<RoadTimes> baseline(settings.cores.size()), today(settings.cores.size());
  // The two take turns burst by burst; which goes first alternates from round to round, so that
  // neither always runs in the other's wake. The roads take turns the same way.
  for (int32_t round = 0; round < settings.rounds; ++round) {
    for (size_t i = 0; i < settings.cores.size(); ++i) {
      for (size_t k = 0; k < std::size(kRoads); ++k) {
        const Road road = kRoads[(k + size_t(round) / 2) % std::size(kRoads)];
        StageTimes& before = baseline[i][size_t(road)];
        StageTimes& after = today[i][size_t(road)];
        if (round % 2 == 0) before.keepQuickest(baselineEngines[i]->run(timedFrames, road));
        after.keepQuickest(todayEngines[i]->run(timedFrames, road));
        if (round % 2 == 1) before.keepQuickest(baselineEngines[i]->run(timedFrames, road));
      }
    }
  }

  if (settings.rounds > 0) {
    std::printf("Timed bursts: %d frames of %dx%d NV21, %d pad bytes after each row, zoom %.2f\n\n",
                kFrames, width, height, settings.padCols, double(settings.zoom));
    printTables(settings, baseline, today);
    std::printf("\nFrames merged: %d of %d by %s, %d by today's library (%s)\n",
                baselineEngines.front()->merged(), kFrames, settings.baseline.name.c_str(),
                todayEngines.front()->merged(), coreWord(settings.cores.front()).c_str());
    std::printf("Output: %s\n",
                same ? "the same bytes from both libraries on every core count and road"
                     : "DIFFERENT bytes between the libraries, core counts or roads");
  }
  if (settings.memoryBursts > 0) {
    std::printf("Memory on %s, frames added in place:\n", coreWord(memoryCores).c_str());
    for (const auto& [library, memory] :
         {std::pair{&settings.baseline, baselineMemory}, std::pair{&settings.today, todayMemory}}) {
      // A loss of a few pages would print as "-0.0".
      const double gained = std::max(0.0, memory.growth);
      std::printf(
          "  %s: %.1f MB at peak beyond the host's buffers, %.1f MB gained over %d bursts\n",
          library->name.c_str(), memory.peak / 1e6, gained / 1e6, settings.memoryBursts);
    }
  }
  if (!settings.longBurstCores.empty()) {
    const char* old = settings.baseline.name.c_str();
    std::printf(
        "\nMemory of one burst of %d frames added in place, in MB beyond the host's buffers: the "
        "peak resident memory and the peak address space; today - %s is today's less the "
        "baseline's; seconds from the engine's making to its release, on a machine that may be "
        "busy.%s\n\n",
        kLongBurstFrames, old,
        todayLong.front().sampled
            ? " Emulated: the program's own map, read all the while, not the emulator's figures."
            : "");
    std::printf(
        "| cores | resident %s | resident today | today - %s | address space %s |"
        " address space today | today - %s | frames merged | seconds |\n"
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
        old, old, old, old);
    for (size_t i = 0; i < settings.longBurstCores.size(); ++i) {
      const LongBurstMemory& before = baselineLong[i];
      const LongBurstMemory& after = todayLong[i];
      std::printf("| %d | %.1f | %.1f | %+.1f | %.1f | %.1f | %+.1f | %d, %d | %.1f, %.1f |\n",
                  settings.longBurstCores[i], before.resident / 1e6, after.resident / 1e6,
                  (after.resident - before.resident) / 1e6, before.addressSpace / 1e6,
                  after.addressSpace / 1e6, (after.addressSpace - before.addressSpace) / 1e6,
                  before.burst.merged, after.burst.merged, before.burst.seconds,
                  after.burst.seconds);
      same = same && before.burst.picture == after.burst.picture &&
             after.burst.picture == todayLong.front().burst.picture;
    }
    std::printf("Output of the %d-frame bursts: %s\n", kLongBurstFrames,
                same ? "the same bytes from both libraries on every core count"
                     : "DIFFERENT bytes between the libraries or core counts");
  }
  if (!settings.spaceTaken.empty()) {
    std::printf(
        "\nThe burst of %d frames on %s with the address space already taken (GB: all that "
        "the process held when the engine was made, the host's frames among it); the bytes are "
        "compared with those of the burst with the space free.\n\n"
        "| taken | library | result | error lines | first error line | bytes | seconds |\n"
        "|---:|---|---:|---:|---|---|---:|\n",
        kLongBurstFrames, coreWord(settings.spaceTakenCores).c_str());
    for (size_t i = 0; i < settings.spaceTaken.size(); ++i) {
      for (const auto& [library, crowded, free] :
           {std::tuple{&settings.baseline, &baselineCrowded[i], &baselineFree},
            std::tuple{&settings.today, &todayCrowded[i], &todayFree}}) {
        if (!crowded->reserved) {
          std::printf("| %.2f | %s | no reservation of that size | | | | |\n",
                      settings.spaceTaken[i] / 1e9, library->name.c_str());
          continue;
        }
        const bool done = crowded->burst.result == 0;
        const bool sameBytes = done && free->result == 0 && crowded->burst.picture == free->picture;
        std::printf("| %.2f | %s | %d | %d | %s | %s | %.1f |\n", settings.spaceTaken[i] / 1e9,
                    library->name.c_str(), crowded->burst.result, crowded->errorLines,
                    crowded->firstError.data(),
                    !crowded->burst.engineMade    ? "none: no engine"
                    : !crowded->burst.framesAdded ? "none: a frame was refused"
                    : !done                       ? "none: the burst failed"
                    : sameBytes                   ? "the same"
                                                  : "DIFFERENT",
                    crowded->burst.seconds);
        // Today's library gives the same picture and logs nothing, or fails with one line.
        if (library == &settings.today) {
          same = same && (done ? sameBytes && crowded->errorLines == 0 : crowded->errorLines == 1);
        }
      }
    }
  }
  return same ? 0 : 3;
}
