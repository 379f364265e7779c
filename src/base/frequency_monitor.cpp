/*
 * Reads single numbers from small system files, logs them per processor, and folds the current
 * clocks into means that live in one file-wide record. All files of a call are read before the
 * means change. The record has no lock, so calls from two threads could mix their updates.
 */
#include "base/frequency_monitor.h"

#include <cstdio>

#include "base/log.h"

namespace {

struct FrequencyMeans {
  int32_t mean[kMonitoredCpus];
  int32_t samples = 1;  // The first reading counts twice, as it always has.
  bool started = false;
};

FrequencyMeans gMeans;

// One decimal number from a file; -1 when there is none.
int32_t readNumber(const char* root, const char* path) {
  char fullPath[256];
  std::snprintf(fullPath, sizeof fullPath, "%s%s", root, path);
  FILE* file = std::fopen(fullPath, "rt");
  if (!file) return -1;
  int value = -1;
  if (std::fscanf(file, "%d", &value) != 1) value = -1;
  std::fclose(file);
  return value;
}

int32_t readCpuNumber(const char* root, int cpu, const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/cpufreq/%s", cpu, name);
  return readNumber(root, path);
}

}  // namespace

void zrLogCpuGpuFrequencies() { zrLogCpuGpuFrequenciesBelow(""); }

void zrLogCpuGpuFrequenciesBelow(const char* root) {
  int32_t current[kMonitoredCpus];
  int32_t maximum[kMonitoredCpus];
  for (int cpu = 0; cpu < kMonitoredCpus; ++cpu) {
    const int32_t utilization = readCpuNumber(root, cpu, "cpu_utilization");
    maximum[cpu] = readCpuNumber(root, cpu, "cpuinfo_max_freq");
    current[cpu] = readCpuNumber(root, cpu, "scaling_cur_freq");
    zrLogInfo("CPU%d FREQ: %d/%d utilization: %d", cpu, current[cpu], maximum[cpu], utilization);
  }
  // Read for completeness; the graphics clocks are not part of the report.
  readNumber(root, "/sys/class/kgsl/kgsl-3d0/gpuclk");
  readNumber(root, "/sys/class/kgsl/kgsl-3d0/max_gpuclk");

  // A clock that could not be read was logged above as -1 but enters the mean as 0.
  for (int cpu = 0; cpu < kMonitoredCpus; ++cpu) {
    if (current[cpu] < 0) current[cpu] = 0;
    if (!gMeans.started) gMeans.mean[cpu] = current[cpu];
  }
  gMeans.started = true;
  // The old mean weighs as much as the readings behind it. With a first reading of 1000 the mean
  // stays (1000 + 1000 x 1) / 2 = 1000; a second of 1600 then gives (1600 + 1000 x 2) / 3 = 1200.
  // The product needs 64 bits.
  const int64_t samples = gMeans.samples;
  for (int cpu = 0; cpu < kMonitoredCpus; ++cpu) {
    gMeans.mean[cpu] =
        static_cast<int32_t>((current[cpu] + int64_t{gMeans.mean[cpu]} * samples) / (samples + 1));
    zrLogInfo("MEAN CPU%d FREQ: %d/%d", cpu, gMeans.mean[cpu], maximum[cpu]);
  }
  ++gMeans.samples;
}

void zrResetFrequencyMeans() { gMeans = {}; }
