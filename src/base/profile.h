// Marks the pipeline's stages for a profiler. The marks measure nothing in this build.
#pragma once

#include <cstdint>

inline void zrProfileStart(int32_t /*id*/) {}

// The stage's time: always 0.
inline int64_t zrProfileStop(const char* /*label*/, int32_t /*id*/) { return 0; }

// Brackets the rest of a scope as one stage.
class ZRProfileScope {
 public:
  explicit ZRProfileScope(const char* label, int32_t id = 0) : label_(label), id_(id) {
    zrProfileStart(id);
  }
  ZRProfileScope(const ZRProfileScope&) = delete;
  ZRProfileScope& operator=(const ZRProfileScope&) = delete;
  ~ZRProfileScope() { zrProfileStop(label_, id_); }

 private:
  const char* label_;
  int32_t id_;
};
