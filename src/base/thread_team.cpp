/*
 * Starts threads that each run one body on their own copy of the arguments, and later joins them.
 * The team owns the thread records and the copies, so it must outlive its threads. A started team
 * needs a join, which also frees it.
 */
#include "base/thread_team.h"

#include <pthread.h>

#include "base/memory.h"
#include "base/platform/thread_identity.h"

struct ZRTeamThread {
  const char* name;
  ZRParallelBody body;
  void* argsCopy;
  bool started;
};

struct ZRThreadTeam {
  int32_t count;
  ZRTeamThread threads[kMaxThreads];
  pthread_t handles[kMaxThreads];
  ZRBuffer<uint8_t> copies;
};

namespace {

void* teamThreadMain(void* argument) {
  const auto* self = static_cast<const ZRTeamThread*>(argument);
  zrNameThread(self->name);
  self->body(self->argsCopy);
  return nullptr;
}

}  // namespace

int32_t zrStartThreadTeam(ZRThreadTeam** team, int32_t n, ZRParallelBody body,
                          ZRParallelSplitter splitter, void* args, int32_t argSize,
                          const char* name) {
  *team = nullptr;
  if (n < 1 || n > kMaxThreads) return -1;
  ZROwned<ZRThreadTeam> created = zrTryMakeOwned<ZRThreadTeam>();
  // The 64-bit product keeps n times argSize from overflowing.
  if (!created || !created->copies.tryAllocate(int64_t{n} * argSize)) return -1;
  created->count = n;

  const ZRParallelLoop loop{body, splitter, args, argSize};
  for (int32_t i = 0; i < n; ++i) {
    ZRTeamThread& thread = created->threads[i];
    thread = {name, body, created->copies.data() + i * argSize, false};
    // The copy must be ready before the thread that reads it starts.
    loop.preparePart(i, n, false, thread.argsCopy);
    thread.started = pthread_create(&created->handles[i], nullptr, teamThreadMain, &thread) == 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    // A part whose thread did not start runs here, after the others are under way, and delays the
    // return.
    if (!created->threads[i].started) body(created->threads[i].argsCopy);
  }
  *team = created.release();
  return 0;
}

int32_t zrJoinThreadTeam(ZRThreadTeam** team) {
  // Clears the caller's pointer, so a second join finds null and does nothing. The team is freed
  // on return, after the last pthread_join.
  const ZROwned<ZRThreadTeam> ended(std::exchange(*team, nullptr));
  for (int32_t i = 0; ended && i < ended->count; ++i) {
    if (ended->threads[i].started) pthread_join(ended->handles[i], nullptr);
  }
  return 0;
}
