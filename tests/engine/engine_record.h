// An engine record with no geometry or buffers beyond the allocation's defaults, for tests that
// set the fields a routine reads and call it directly. The record is released at the end.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"

class EngineRecord {
 public:
  explicit EngineRecord(int32_t cols = 64, int32_t rows = 64) {
    EXPECT_EQ(zrAllocateEngine(cols, rows, kNormalEngine, &engine_), 0);
  }
  EngineRecord(const EngineRecord&) = delete;
  EngineRecord& operator=(const EngineRecord&) = delete;
  ~EngineRecord() { zrDestroyEngine(&engine_); }

  ZRLumenstackEngine* operator->() { return engine_; }
  ZRLumenstackEngine* get() { return engine_; }
  ZRLumenstackEngine** address() { return &engine_; }

 private:
  ZRLumenstackEngine* engine_ = nullptr;
};
