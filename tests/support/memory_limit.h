// Making large allocations fail: a check run in a child process whose data memory may grow by only
// so much.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/platform/system_memory.h"

// The bytes of data memory the process holds now, as the system counts them against its limit, or
// -1.
inline int64_t dataBytesInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return -1;
}

// Lets the process take at most `headroom` more bytes of data memory. False when no such limit can
// be set, or when the system does not keep it (as under an emulator).
inline bool limitDataGrowth(int64_t headroom) {
  const int64_t inUse = dataBytesInUse();
  rlimit limit{};
  if (inUse < 0 || getrlimit(RLIMIT_DATA, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(inUse + headroom);
  if (setrlimit(RLIMIT_DATA, &limit) != 0) return false;
  void* probe = std::malloc(static_cast<size_t>(headroom) + (size_t{64} << 20));
  std::free(probe);
  return probe == nullptr;
}

enum class LimitedRun { kHeld, kFailed, kNoLimit };

// Runs check() in a child process under limitDataGrowth(headroom): kHeld when it returned true,
// kFailed when it returned false or died, kNoLimit when no limit holds here (the sanitizers, too,
// keep memory of their own).
template <class Check>
LimitedRun runWithDataLimit(int64_t headroom, Check check) {
#if defined(ZR_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
  constexpr bool kSanitized = true;
#else
  constexpr bool kSanitized = false;
#endif
  if constexpr (kSanitized) return LimitedRun::kNoLimit;
  static int exitCode;
  exitCode = -1;
  EXPECT_EXIT(
      {
        if (!limitDataGrowth(headroom)) std::_Exit(2);
        std::_Exit(check() ? 0 : 1);
      },
      [](int status) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      "");
  if (exitCode == 2) return LimitedRun::kNoLimit;
  return exitCode == 0 ? LimitedRun::kHeld : LimitedRun::kFailed;
}
