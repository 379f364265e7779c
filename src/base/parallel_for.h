// Data-parallel loops. Each part of a loop gets a private copy of the job, the splitter writes the
// part's range into it, and the body runs on it. Parts run in no fixed order; all have finished
// when the call returns. The loop always runs: without memory or threads it runs on the caller.
//
// No result may depend on the number of parts, which varies with the pool's presence. A body must
// not start a loop on more than one core itself, since one loop at a time holds the pool.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/parallel_body.h"

// One core or fewer: inline, as part 0 of 1 on the caller's own block. Otherwise 4 x cores parts on
// the worker pool (cores counting as at most 512), or without a pool one part on each of
// min(cores, 32) temporary threads.
void zrParallelFor(ZRParallelBody body, ZRParallelSplitter splitter, void* args, int32_t argSize,
                   int32_t cores);

// As zrParallelFor, naming any temporary threads; one core, too, gives four parts on the pool.
void zrParallelForNamed(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                        int32_t argSize, int32_t cores, const char* name);

// As zrParallelFor, with another number of parts per core on the pool.
void zrParallelForWithPartsPerCore(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                                   int32_t argSize, int32_t cores, int32_t partsPerCore);

// What the three above have in common.
void zrParallelForCore(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                       int32_t argSize, int32_t cores, const char* name, int32_t partsPerCore);

// One part on each of min(threads, 32) temporary threads, pool or no pool.
void zrParallelForTemporaryThreads(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                                   int32_t argSize, int32_t threads);

// Exactly `cores` parts on the pool, dealt out in turn; without a pool as zrParallelFor.
void zrParallelForStatic(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                         int32_t argSize, int32_t cores);

// The number of parts that zrParallelFor makes on the pool.
int32_t zrPartsForCores(int32_t cores);

// The typed way in, and the only place where a job is cast. With
//
//   void dimBand(const DimJob& job);
//   void splitDimRows(int part, int parts, bool pooled, DimJob& job);
//
// a driver calls zrRunParallel<dimBand, splitDimRows>(DimJob{...}, cores).
template <auto Body, auto Splitter, auto Loop = zrParallelFor, class Job>
void zrRunParallel(Job job, int32_t cores) {
  static_assert(std::is_trivially_copyable_v<Job> && alignof(Job) <= 8);
  const ZRParallelBody body = [](void* copy) { Body(*static_cast<Job*>(copy)); };
  const ZRParallelSplitter splitter = [](int part, int parts, int pooled, void* copy) {
    Splitter(part, parts, pooled != 0, *static_cast<Job*>(copy));
    return 0;
  };
  Loop(body, splitter, &job, sizeof job, cores);
}

// The typed form of zrParallelForStatic.
template <auto Body, auto Splitter, class Job>
void zrRunParallelStatic(const Job& job, int32_t cores) {
  zrRunParallel<Body, Splitter, zrParallelForStatic>(job, cores);
}

// For drivers in which a negative count asks for that many temporary threads.
template <auto Body, auto Splitter, class Job>
void zrRunParallelOrTemporary(const Job& job, int32_t cores) {
  if (cores >= 0) {
    zrRunParallel<Body, Splitter>(job, cores);
  } else {
    const int32_t threads = cores < -kMaxThreads ? kMaxThreads : -cores;
    zrRunParallel<Body, Splitter, zrParallelForTemporaryThreads>(job, threads);
  }
}

// zrRunParallel for a body `void (Job*)` and a splitter `int (int, int, int, Job*)`, the form
// that drivers with pointer-style bodies use.
template <auto Body, auto Splitter, auto Loop = zrParallelFor, class Job>
void zrRunJob(const Job& job, int32_t cores) {
  zrRunParallel<[](Job& copy) { Body(&copy); },
                [](int part, int parts, bool pooled, Job& copy) {
                  Splitter(part, parts, pooled ? 1 : 0, &copy);
                },
                Loop>(job, cores);
}

// The same on -cores temporary threads when cores is negative.
template <auto Body, auto Splitter, class Job>
void zrRunJobOrTemporary(const Job& job, int32_t cores) {
  if (cores >= 0) {
    zrRunJob<Body, Splitter>(job, cores);
  } else {
    zrRunJob<Body, Splitter, zrParallelForTemporaryThreads>(
        job, cores < -kMaxThreads ? kMaxThreads : -cores);
  }
}

// A job with the body that a driver chose at run time, so that one loop serves a family.
template <class Job>
struct ZRJobForBody {
  Job job;
  void (*body)(Job*);
};

// Runs body over the parts that Splitter gives: inline for cores <= 1, on the pool above, and on
// -cores temporary threads when cores is negative and temporaryOnNegative is set.
template <auto Splitter, class Job>
void zrRunBody(void (*body)(Job*), const Job& job, int32_t cores,
               bool temporaryOnNegative = false) {
  using Run = ZRJobForBody<Job>;
  constexpr auto runBody = [](Run* run) { run->body(&run->job); };
  constexpr auto split = [](int part, int parts, int pooled, Run* run) {
    return Splitter(part, parts, pooled, &run->job);
  };
  if (temporaryOnNegative) {
    zrRunJobOrTemporary<runBody, split>(Run{job, body}, cores);
  } else {
    zrRunJob<runBody, split>(Run{job, body}, cores);
  }
}
