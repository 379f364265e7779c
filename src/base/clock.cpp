#include "base/clock.h"

#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/log.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

uint64_t toNs(const timespec& time) {
  return static_cast<uint64_t>(time.tv_sec) * kNsPerSecond + static_cast<uint64_t>(time.tv_nsec);
}

}  // namespace

uint64_t zrNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return toNs(now);
}

uint64_t zrAbsDiffU64(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

void zrTimerReset(ZRTimer* timer) { *timer = {0, 0}; }

void zrTimerStart(ZRTimer* timer) { *timer = {zrNowNs(), 0}; }

void zrTimerStop(ZRTimer* timer) { timer->stopNs = zrNowNs(); }

uint64_t zrTimerElapsedNs(const ZRTimer* timer) {
  const uint64_t end = timer->stopNs != 0 ? timer->stopNs : zrNowNs();
  return zrAbsDiffU64(end, timer->startNs);
}

uint64_t zrWallClockNs() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond +
         static_cast<uint64_t>(now.tv_usec) * 1000;
}

int32_t zrLocalUtcOffsetSeconds() {
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

void zrSleepNs(uint64_t ns) {
  timespec deadline{};
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) {
    zrLogError("getting current time for high resolution sleep failed (%s)!", std::strerror(errno));
    return;
  }
  deadline.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
  deadline.tv_nsec += static_cast<long>(ns % kNsPerSecond);
  if (deadline.tv_nsec >= static_cast<long>(kNsPerSecond)) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= static_cast<long>(kNsPerSecond);
  }
  int result;
  while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) == EINTR) {
  }
  if (result != 0) zrLogError("high resolution sleep failed (%s)!", std::strerror(result));
}
