/*
 * Turns the error numbers of mutex and condition variable calls into 1 or 0 with a log line, and
 * builds on that a thread whose id and state others can read. The starter and the new thread meet
 * through the mutex and condition variable inside ZRThread: the thread publishes its state and the
 * starter waits for it. A successful start needs one zrThreadJoin, and the id and state may be
 * asked for only between the two.
 */
#include "base/threads.h"

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/platform/thread_identity.h"

namespace {

// The pthread calls return their error number instead of setting errno, so `result` itself goes to
// strerror. `message` needs one %s for the reason.
int32_t checked(int result, const char* message) {
  if (result == 0) return 1;
  zrLogError(message, std::strerror(result));
  return 0;
}

// Id and state change under one lock, so a reader that takes the mutex sees neither without its
// lock partner having settled.
void publishState(ZRThread* thread, int32_t tid, ZRThreadState state) {
  zrMutexLock(&thread->mutex);
  thread->tid = tid;
  thread->state = state;
  zrCondSignal(&thread->cond);
  zrMutexUnlock(&thread->mutex);
}

// The id goes back to -1 once fn returns, because the kernel may give the number to another thread
// later.
void* threadMain(void* argument) {
  auto* thread = static_cast<ZRThread*>(argument);
  publishState(thread, zrGetThreadId(), kThreadRunning);
  thread->fn(thread->arg);
  publishState(thread, -1, kThreadFinished);
  return nullptr;
}

}  // namespace

int32_t zrMutexInit(pthread_mutex_t* mutex) {
  return checked(pthread_mutex_init(mutex, nullptr), "mutex creation failed (%s)!");
}
int32_t zrMutexDestroy(pthread_mutex_t* mutex) {
  return checked(pthread_mutex_destroy(mutex), "mutex destroy failed (%s)!");
}
int32_t zrMutexLock(pthread_mutex_t* mutex) {
  return checked(pthread_mutex_lock(mutex), "mutex lock failed (%s)!");
}
int32_t zrMutexUnlock(pthread_mutex_t* mutex) {
  return checked(pthread_mutex_unlock(mutex), "mutex unlock failed (%s)!");
}
int32_t zrCondInit(pthread_cond_t* cond) {
  return checked(pthread_cond_init(cond, nullptr), "cond creation failed (%s)!");
}
int32_t zrCondDestroy(pthread_cond_t* cond) {
  return checked(pthread_cond_destroy(cond), "cond destroy failed (%s)!");
}
int32_t zrCondSignal(pthread_cond_t* cond) {
  return checked(pthread_cond_signal(cond), "cond signal failed (%s)!");
}
int32_t zrCondBroadcast(pthread_cond_t* cond) {
  return checked(pthread_cond_broadcast(cond), "cond broadcast failed (%s)!");
}
// The caller must hold the mutex, and must test its condition in a loop, since a wait can return
// without a signal.
int32_t zrCondWait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  return checked(pthread_cond_wait(cond, mutex), "cond wait failed (%s)!");
}

// EBUSY is sorted out before checked() could log it; other errors are logged and give 0 too.
int32_t zrMutexTryLock(pthread_mutex_t* mutex) {
  const int result = pthread_mutex_trylock(mutex);
  return result == EBUSY ? 0 : checked(result, "mutex trylock failed (%s)!");
}

int32_t zrMutexIsFree(pthread_mutex_t* mutex) {
  if (!zrMutexTryLock(mutex)) return 0;
  zrMutexUnlock(mutex);
  return 1;
}

int32_t zrRunThreadProc(const ZRThreadProcCall* call) {
  call->fn(call->arg);
  return 0;
}

int32_t zrThreadStub() { return 0; }

int32_t zrThreadStart(ZRThread* thread, ZRThreadProc fn, void* arg) {
  thread->tid = -1;
  thread->state = kThreadStarting;
  thread->fn = fn;
  thread->arg = arg;
  if (!zrMutexInit(&thread->mutex)) return 0;
  if (!zrCondInit(&thread->cond)) {
    zrMutexDestroy(&thread->mutex);
    return 0;
  }
  // Held until the wait below releases it: the new thread blocks in publishState till then, so fn
  // cannot run before `handle` is stored. The wait ends on any state but kThreadStarting, as a
  // short fn may already have finished by the time this thread wakes.
  zrMutexLock(&thread->mutex);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Process scope is asked for; Linux and Android refuse it and keep their one, system-wide scope,
  // which serves as well.
  pthread_attr_setscope(&attributes, PTHREAD_SCOPE_PROCESS);
  const int created = pthread_create(&thread->handle, &attributes, threadMain, thread);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    zrLogError("thread creation failed (%s)!", std::strerror(created));
    // Unlocked first, because destroying a locked mutex is undefined.
    zrMutexUnlock(&thread->mutex);
    zrMutexDestroy(&thread->mutex);
    zrCondDestroy(&thread->cond);
    return 0;
  }
  while (thread->state == kThreadStarting) zrCondWait(&thread->cond, &thread->mutex);
  zrMutexUnlock(&thread->mutex);
  return 1;
}

void zrThreadJoin(ZRThread* thread) {
  // The join comes first: the thread's last publishState still uses the mutex and the condition
  // variable.
  checked(pthread_join(thread->handle, nullptr), "thread join failed (%s)!");
  zrMutexDestroy(&thread->mutex);
  zrCondDestroy(&thread->cond);
}

int32_t zrThreadGetId(ZRThread* thread) {
  zrMutexLock(&thread->mutex);
  const int32_t tid = thread->tid;
  zrMutexUnlock(&thread->mutex);
  return tid;
}

int32_t zrThreadIsRunning(ZRThread* thread) {
  zrMutexLock(&thread->mutex);
  const int32_t running = thread->state == kThreadRunning;
  zrMutexUnlock(&thread->mutex);
  return running;
}
