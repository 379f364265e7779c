/*
 * Asks the kernel about the calling thread and sets its name and processors, partly by raw system
 * calls. The setters log a failure and return normally.
 */
#include "base/platform/thread_identity.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/log.h"

void zrNameThread(const char* name) {
  if (!name) return;
  char shortName[16] = {};
  // The kernel's name field is 16 bytes with the terminator, so 15 characters fit.
  std::snprintf(shortName, sizeof shortName, "%.15s", name);
  if (prctl(PR_SET_NAME, shortName, 0, 0, 0) != 0) {
    zrLogError("cannot set thread name to '%s'", shortName);
  } else if (prctl(PR_GET_NAME, shortName, 0, 0, 0) != 0) {
    zrLogError("cannot get thread name");
  }
}

// Bit i stands for processor i: a mask of 5 allows processors 0 and 2.
void zrSetThreadAffinity(uint32_t mask) {
  // The kernel's masks are made of longs.
  const unsigned long kernelMask = mask;
  if (syscall(SYS_sched_setaffinity, zrGetThreadId(), sizeof kernelMask, &kernelMask) != 0) {
    // Saved first, since logging may change errno.
    const int error = errno;
    zrLogError("Error in the syscall setaffinity: mask=%d=0x%x err=%d=0x%x",
               static_cast<int32_t>(mask), mask, error, error);
  }
}

int32_t zrGetCurrentCpu() {
  unsigned cpu = 0;
  return syscall(SYS_getcpu, &cpu, nullptr, nullptr) < 0 ? -1 : static_cast<int32_t>(cpu);
}

int32_t zrGetThreadIdSyscall() { return static_cast<int32_t>(syscall(SYS_gettid)); }

int32_t zrGetThreadId() { return gettid(); }

int32_t zrGetCpuCount() {
  // sysconf gives -1 on failure, which becomes 1.
  return static_cast<int32_t>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}
