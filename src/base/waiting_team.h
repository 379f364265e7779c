// A thread team apart from the worker pool, which nothing in the library uses: its threads start
// at once and wait for a go signal, and the team can also carry threads started one by one with
// copies of their arguments.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "base/parallel_body.h"
#include "base/threads.h"

enum ZRWaitingThreadState : int32_t {
  kSlotEmpty = 0,
  kSlotBusy = 1,      // A waiting worker, or a thread of zrStartThreadWithArgsCopy that runs.
  kSlotFinished = 2,  // Ended and ready to be joined.
};

struct ZRWaitingThread {
  int32_t state;
  int32_t stop;
  const char* name;  // Null: the thread keeps its inherited name.
  ZRParallelBody body;
  void* argsCopy;
  pthread_cond_t doneCond;
  pthread_cond_t goCond;
  int32_t done;
  int32_t go;
  pthread_mutex_t doneMutex;
  pthread_mutex_t goMutex;
  bool waits;              // A waiting worker runs in this slot.
  ZRThreadProc procedure;  // What a thread of zrStartThreadWithArgsCopy runs.
};

struct ZRWaitingTeam {
  int32_t count;
  ZRWaitingThread* threads;
  pthread_t handles[kMaxThreads];
};

// Starts n (1 to 32) workers, each pinned to processors 0 to 7, waiting to run body on their own
// argSize-byte argument copy. 0, or -1 with a null team when memory runs short. A worker whose
// thread cannot start leaves its slot empty. A null body starts no workers: the slots are then
// there for zrStartThreadWithArgsCopy.
int32_t zrCreateWaitingThreadTeam(ZRWaitingTeam** team, int32_t n, ZRParallelBody body,
                                  int32_t argSize);

// Waits for runs in progress, ends and joins every thread, releases the team and nulls the
// pointer. Returns 0.
int32_t zrDestroyWaitingThreadTeam(ZRWaitingTeam** team);

// A parallel-for on a fresh waiting team of min(threads, 32): part i of n on worker i. Below two
// threads, or without a team, the loop runs on the calling thread as part 0 of 1.
void zrParallelForWaitingTeam(ZRParallelBody body, ZRParallelSplitter splitter, void* args,
                              int32_t argSize, int32_t threads);

// Starts procedure on a copy of the arguments in slot `index` of the team; the slot turns
// finished when it returns. The result is that of pthread_create (EBUSY for a slot in use, EINVAL
// for an index outside the team, ENOMEM without memory for the copy).
int32_t zrStartThreadWithArgsCopy(ZRWaitingTeam* team, int32_t index, ZRThreadProc procedure,
                                  const void* args, int32_t argSize);

// Joins the threads whose slot is finished and empties those slots. Returns the team's count.
int32_t zrJoinFinishedThreads(ZRWaitingTeam* team);

// Runs procedure on a copy of the arguments on a detached thread, which releases the copy.
void zrStartDetachedThread(ZRThreadProc procedure, const void* args, int32_t argSize);
