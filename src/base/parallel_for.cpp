#include "base/parallel_for.h"

#include <algorithm>

#include "base/thread_team.h"
#include "base/worker_pool.h"

namespace {

constexpr int32_t kPartsPerCore = 4;
constexpr int32_t kMaxCores = kMaxParallelJobs / kPartsPerCore;

void runOnTemporaryThreads(const ZRParallelLoop& loop, int32_t threads, const char* name) {
  ZRThreadTeam* team = nullptr;
  if (threads > 1 && zrStartThreadTeam(&team, std::min(threads, kMaxThreads), loop.body,
                                       loop.splitter, loop.args, loop.argSize, name) == 0) {
    zrJoinThreadTeam(&team);
  } else {
    loop.runInline();
  }
}

}  // namespace

void zrParallelFor(ZRParallelBody body, ZRParallelSplitter splitter, void* args, int32_t argSize,
                   int32_t cores) {
  zrParallelForWithPartsPerCore(body, splitter, args, argSize, cores,
                                cores == 1 ? 1 : kPartsPerCore);
}

void zrParallelForNamed(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                        int32_t argSize, int32_t cores, const char* name) {
  zrParallelForCore(body, splitter, args, argSize, cores, name, kPartsPerCore);
}

void zrParallelForWithPartsPerCore(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                                   int32_t argSize, int32_t cores, int32_t partsPerCore) {
  if (cores == 1 && partsPerCore == 1) {
    ZRParallelLoop{body, splitter, args, argSize}.runInline();
  } else {
    zrParallelForCore(body, splitter, args, argSize, cores, nullptr, partsPerCore);
  }
}

void zrParallelForCore(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                       int32_t argSize, int32_t cores, const char* name, int32_t partsPerCore) {
  const ZRParallelLoop loop{body, splitter, args, argSize};
  if (cores < 1) return loop.runInline();
  const int64_t parts = int64_t{std::min(cores, kMaxCores)} * partsPerCore;
  if (!zrRunQueuedOnPool(loop,
                         static_cast<int32_t>(std::clamp<int64_t>(parts, 1, kMaxParallelJobs)))) {
    runOnTemporaryThreads(loop, cores, name);
  }
}

void zrParallelForTemporaryThreads(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                                   int32_t argSize, int32_t threads) {
  runOnTemporaryThreads({body, splitter, args, argSize}, threads, nullptr);
}

void zrParallelForStatic(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                         int32_t argSize, int32_t cores) {
  const ZRParallelLoop loop{body, splitter, args, argSize};
  if (cores <= 1 || !zrRunDealtOnPool(loop, cores)) runOnTemporaryThreads(loop, cores, nullptr);
}

int32_t zrPartsForCores(int32_t cores) {
  return cores <= 1 ? 1 : kPartsPerCore * std::min(cores, kMaxCores);
}
