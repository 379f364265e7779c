/*
 * Runs threads in the slots of a team, in two ways. Waiting workers start with the team and sleep
 * until signalGo; each round runs the body on the slot's argsCopy and ends with a done flag that
 * awaitDone takes back. Other slots carry single threads that own a heap copy of their arguments
 * and report their end through the slot's atomic state. The go, stop and done flags are guarded by
 * the slot's mutexes. A round goes in the order fill argsCopy, signalGo, awaitDone, and only then
 * destroy.
 */
#include "base/waiting_team.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/memory.h"
#include "base/platform/thread_identity.h"

namespace {

constexpr uint32_t kWorkerCpuMask = 0xFF;

// A slot's state is read and written by its thread and by the team's owner.
int32_t loadState(const ZRWaitingThread& slot) {
  return __atomic_load_n(&slot.state, __ATOMIC_SEQ_CST);
}

void storeState(ZRWaitingThread& slot, int32_t state) {
  __atomic_store_n(&slot.state, state, __ATOMIC_SEQ_CST);
}

// Moves an empty slot to busy; false when it was not empty.
bool claimSlot(ZRWaitingThread& slot) {
  // Test and change are one atomic step, so of two callers after the same slot only one gets it.
  int32_t expected = kSlotEmpty;
  return __atomic_compare_exchange_n(&slot.state, &expected, int32_t{kSlotBusy}, false,
                                     __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Takes one go per round. A stop ends the thread without setting `done`, so nobody may wait for
// done after a stop.
void* waitingWorker(void* argument) {
  auto* self = static_cast<ZRWaitingThread*>(argument);
  zrNameThread(self->name);
  zrSetThreadAffinity(kWorkerCpuMask);
  for (;;) {
    zrMutexLock(&self->goMutex);
    while (!self->go) zrCondWait(&self->goCond, &self->goMutex);
    // Cleared before the body runs, so that a go given during the run is kept for the next round.
    self->go = 0;
    const bool stop = self->stop != 0;
    zrMutexUnlock(&self->goMutex);
    if (stop) return nullptr;
    self->body(self->argsCopy);
    zrMutexLock(&self->doneMutex);
    self->done = 1;
    zrCondSignal(&self->doneCond);
    zrMutexUnlock(&self->doneMutex);
  }
}

// `go` is a flag, not a count: a second signal before the worker has taken the first adds no run,
// and if it carries a stop, the pending run is dropped.
void signalGo(ZRWaitingThread& thread, bool stop) {
  zrMutexLock(&thread.goMutex);
  if (stop) thread.stop = 1;
  thread.go = 1;
  zrCondSignal(&thread.goCond);
  zrMutexUnlock(&thread.goMutex);
}

// The flag stays set until it is taken here, so a worker that finished before the caller arrived
// is not missed. Without a go beforehand this would wait forever.
void awaitDone(ZRWaitingThread& thread) {
  zrMutexLock(&thread.doneMutex);
  while (!thread.done) zrCondWait(&thread.doneCond, &thread.doneMutex);
  thread.done = 0;
  zrMutexUnlock(&thread.doneMutex);
}

// What a thread started with a copy of its arguments runs.
struct CopiedCall {
  ZRThreadProc procedure;
  ZRWaitingThread* slot;  // Null for a detached thread.
  alignas(8) uint8_t args[];
};

void* runCopiedCall(void* argument) {
  auto* call = static_cast<CopiedCall*>(argument);
  call->procedure(call->args);
  // Read before the call is freed. Storing the finished state is the thread's last use of the
  // slot, since the owner may then join it and hand the slot out again.
  ZRWaitingThread* slot = call->slot;
  zrFree(call);
  if (slot) storeState(*slot, kSlotFinished);
  return nullptr;
}

CopiedCall* copyCall(ZRThreadProc procedure, ZRWaitingThread* slot, const void* args,
                     int32_t argSize) {
  // A negative size counts as 0, and then `args` is not read and may be null. The arguments lie
  // straight behind the header in one block, so a single zrFree releases both.
  const int32_t size = std::max(argSize, 0);
  auto* call = static_cast<CopiedCall*>(zrMalloc(sizeof(CopiedCall) + static_cast<uint32_t>(size)));
  if (!call) return nullptr;
  call->procedure = procedure;
  call->slot = slot;
  if (size > 0) std::memcpy(call->args, args, static_cast<size_t>(size));
  return call;
}

}  // namespace

int32_t zrCreateWaitingThreadTeam(ZRWaitingTeam** team, int32_t n, ZRParallelBody body,
                                  int32_t argSize) {
  *team = nullptr;
  if (n < 1 || n > kMaxThreads) return -1;
  ZROwned<ZRWaitingTeam> created = zrMakeOwned<ZRWaitingTeam>();
  ZRBuffer<ZRWaitingThread> threads;
  if (!created || !threads.allocateZeroed(n)) return -1;
  for (ZRWaitingThread& thread : threads) {
    // At least one byte, so that a null result can only mean a lack of memory, even for a body
    // without arguments.
    thread.argsCopy = zrMalloc(static_cast<uint64_t>(std::max(argSize, 1)));
    if (!thread.argsCopy) {
      // The entries not reached yet are still null from the zeroed allocation.
      for (ZRWaitingThread& made : threads) zrFree(made.argsCopy);
      return -1;
    }
  }
  created->count = n;
  created->threads = threads.release();
  for (int32_t i = 0; i < n; ++i) {
    ZRWaitingThread& thread = created->threads[i];
    thread.body = body;
    zrMutexInit(&thread.doneMutex);
    zrMutexInit(&thread.goMutex);
    zrCondInit(&thread.doneCond);
    zrCondInit(&thread.goCond);
    // The worker uses body, mutexes and condition variables as soon as it starts, so they are set
    // up before this. A null body skips pthread_create and leaves `waits` false.
    thread.waits =
        body && pthread_create(&created->handles[i], nullptr, waitingWorker, &thread) == 0;
    // Busy keeps zrStartThreadWithArgsCopy from claiming a worker's slot and overwriting its
    // handle.
    thread.state = thread.waits ? kSlotBusy : kSlotEmpty;
  }
  *team = created.release();
  return 0;
}

int32_t zrDestroyWaitingThreadTeam(ZRWaitingTeam** team) {
  ZRWaitingTeam* ended = std::exchange(*team, nullptr);
  if (!ended) return 0;
  zrJoinFinishedThreads(ended);
  for (int32_t i = 0; i < ended->count; ++i) {
    ZRWaitingThread& thread = ended->threads[i];
    if (thread.waits) {
      // A worker in the middle of a run finishes it before it sees the stop.
      signalGo(thread, true);
      pthread_join(ended->handles[i], nullptr);
    } else if (loadState(thread) != kSlotEmpty) {
      // The thread still has to store its state in the slot, so it must end before the slots are
      // freed.
      pthread_join(ended->handles[i], nullptr);
    }
    zrCondDestroy(&thread.doneCond);
    zrCondDestroy(&thread.goCond);
    zrMutexDestroy(&thread.doneMutex);
    zrMutexDestroy(&thread.goMutex);
    zrFree(thread.argsCopy);
  }
  zrFree(ended->threads);
  zrFree(ended);
  return 0;
}

void zrParallelForWaitingTeam(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                              int32_t argSize, int32_t threads) {
  const ZRParallelLoop loop{body, splitter, args, argSize};
  const int32_t n = std::min(threads, kMaxThreads);
  ZRWaitingTeam* team = nullptr;
  if (n < 2 || zrCreateWaitingThreadTeam(&team, n, body, argSize) != 0) return loop.runInline();
  // A worker reads its copy as soon as it wakes, so the copies are filled before any go. With
  // threads = 40, n is 32 and part 31 goes to the last slot.
  for (int32_t i = 0; i < n; ++i) loop.preparePart(i, n, false, team->threads[i].argsCopy);
  for (int32_t i = 0; i < n; ++i) {
    ZRWaitingThread& thread = team->threads[i];
    if (thread.waits) signalGo(thread, false);
  }
  // Parts whose worker did not start run here.
  for (int32_t i = 0; i < n; ++i) {
    ZRWaitingThread& thread = team->threads[i];
    if (!thread.waits) body(thread.argsCopy);
  }
  // Needed before the destroy: a stop that overtook a go would make the worker leave with its part
  // not run.
  for (int32_t i = 0; i < n; ++i) {
    if (team->threads[i].waits) awaitDone(team->threads[i]);
  }
  zrDestroyWaitingThreadTeam(&team);
}

int32_t zrStartThreadWithArgsCopy(ZRWaitingTeam* team, int32_t index, ZRThreadProc procedure,
                                  const void* args, int32_t argSize) {
  if (!team || index < 0 || index >= team->count) return EINVAL;
  ZRWaitingThread& slot = team->threads[index];
  if (!claimSlot(slot)) return EBUSY;
  CopiedCall* call = copyCall(procedure, &slot, args, argSize);
  if (!call) {
    // Each failure empties the claimed slot again; otherwise it would answer EBUSY from then on.
    storeState(slot, kSlotEmpty);
    return ENOMEM;
  }
  zrLog(stdout, kLogInfo, kLogTag, "Creating thread: %d", index);
  const int result = pthread_create(&team->handles[index], nullptr, runCopiedCall, call);
  if (result != 0) {
    // Freed here only because no thread started; a started thread frees its call itself.
    zrFree(call);
    storeState(slot, kSlotEmpty);
  }
  return result;
}

int32_t zrJoinFinishedThreads(ZRWaitingTeam* team) {
  for (int32_t i = 0; i < team->count; ++i) {
    ZRWaitingThread& slot = team->threads[i];
    // Threads still running are passed over, so this does not wait for a procedure to end.
    if (slot.waits || loadState(slot) != kSlotFinished) continue;
    zrLog(stdout, kLogInfo, kLogTag, "Joining null: id = %d", i);
    pthread_join(team->handles[i], nullptr);
    // Emptied only after the join, so that no new thread can take over the handle too early.
    storeState(slot, kSlotEmpty);
  }
  return team->count;
}

// Nobody joins this thread or hears of its end, so the call has a null slot. When the copy or the
// thread cannot be made, the procedure does not run and the caller is not told.
void zrStartDetachedThread(ZRThreadProc procedure, const void* args, int32_t argSize) {
  CopiedCall* call = copyCall(procedure, nullptr, args, argSize);
  if (!call) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  if (pthread_create(&handle, &attributes, runCopiedCall, call) != 0) zrFree(call);
  pthread_attr_destroy(&attributes);
}
