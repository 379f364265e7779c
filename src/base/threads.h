// Thin wrappers over POSIX threads, mutexes and condition variables that log their failures, and a
// thread that tells whether it is running.
#pragma once

#include <pthread.h>

#include <cstdint>

// Each returns 1 on success; on failure it logs the system's reason and returns 0.
int32_t zrMutexInit(pthread_mutex_t* mutex);
int32_t zrMutexDestroy(pthread_mutex_t* mutex);
int32_t zrMutexLock(pthread_mutex_t* mutex);
int32_t zrMutexUnlock(pthread_mutex_t* mutex);
int32_t zrCondInit(pthread_cond_t* cond);
int32_t zrCondDestroy(pthread_cond_t* cond);
int32_t zrCondSignal(pthread_cond_t* cond);
int32_t zrCondBroadcast(pthread_cond_t* cond);
int32_t zrCondWait(pthread_cond_t* cond, pthread_mutex_t* mutex);

// 1 when the mutex was taken. A mutex held elsewhere gives 0 without a message.
int32_t zrMutexTryLock(pthread_mutex_t* mutex);

// 1 when the mutex could be taken at this moment (it is released again at once), else 0.
int32_t zrMutexIsFree(pthread_mutex_t* mutex);

using ZRThreadProc = void (*)(void* argument);

// A procedure and its argument, as a thread receives them.
struct ZRThreadProcCall {
  ZRThreadProc fn;
  void* arg;
};

// Calls call->fn(call->arg) and returns 0.
int32_t zrRunThreadProc(const ZRThreadProcCall* call);

// Does nothing; returns 0.
int32_t zrThreadStub();

enum ZRThreadState : int32_t { kThreadStarting = 0, kThreadRunning = 1, kThreadFinished = 2 };

struct ZRThread {
  int32_t tid;  // The kernel's id while fn runs, else -1.
  int32_t state;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  ZRThreadProc fn;
  void* arg;
  pthread_t handle;
};

// Runs fn(arg) on a new joinable thread and returns once it has started: 1, or 0 when no thread
// could be made (logged; nothing then needs joining).
int32_t zrThreadStart(ZRThread* thread, ZRThreadProc fn, void* arg);

// Waits for the thread to end and releases its mutex and condition variable.
void zrThreadJoin(ZRThread* thread);

int32_t zrThreadGetId(ZRThread* thread);

// 1 between the start of fn and its return.
int32_t zrThreadIsRunning(ZRThread* thread);
