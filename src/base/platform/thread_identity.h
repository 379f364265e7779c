// What the kernel knows of the calling thread: its name, its id and the processors it runs on.
#pragma once

#include <cstdint>

// Gives the calling thread the first 15 characters of `name`; null leaves it unnamed. A failure is
// logged and otherwise harmless.
void zrNameThread(const char* name);

// Pins the calling thread to the processors whose bits are set. A failure is logged and leaves the
// thread as it was.
void zrSetThreadAffinity(uint32_t mask);

// The processor that runs the calling thread, or -1.
int32_t zrGetCurrentCpu();

// The kernel's id of the calling thread, by raw system call and through the C library.
int32_t zrGetThreadIdSyscall();
int32_t zrGetThreadId();

// The number of processors online, at least 1.
int32_t zrGetCpuCount();
