// What every sharpening driver checks of its planes before it touches a pixel, and the way the
// drivers run a job whose body and splitter take a pointer to it.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/gray_image.h"
#include "base/log.h"
#include "base/parallel_for.h"

// True when both planes are present, hold samples and have one size; otherwise logs the caller's
// name and returns false.
template <class Sample>
bool zrCheckPlanePair(const ZRImagePlane<Sample>* src, const ZRImagePlane<Sample>* dst,
                      const char* caller) {
  if (!src || !dst || !src->data || !dst->data || src->width <= 0 || src->height <= 0 ||
      src->width != dst->width || src->height != dst->height) {
    zrLogError("%s: planes missing or of different sizes", caller);
    return false;
  }
  return true;
}

template <class Sample>
bool zrCheckPlane(const ZRImagePlane<Sample>* plane, const char* caller) {
  return zrCheckPlanePair(plane, plane, caller);
}

// The whole of src into dst, for planes too small for a filter. Nothing when they are one.
template <class Sample>
void zrCopyPlane(const ZRImagePlane<Sample>* src, ZRImagePlane<Sample>* dst) {
  if (src->data != dst->data) std::memmove(dst->data, src->data, src->area() * sizeof(Sample));
}

// zrRunParallel for a body `void (Job*)` and a splitter `int (int, int, int, Job*)`.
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
